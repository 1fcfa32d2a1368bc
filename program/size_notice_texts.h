// The notice the terminal front end shows while the terminal is smaller
// than 80 x 25, in the screen's language: it is on the screen, where the
// user reads the screen's texts.
#pragma once

#include <string>

struct SizeNoticeTexts {
  std::string notice;  // UTF-8; "{size}" stands for the terminal's size
  std::string quit;    // the keys that end the program meanwhile
};

// The texts in the language ScreenLanguage names.
SizeNoticeTexts SizeNoticeInScreenLanguage();
