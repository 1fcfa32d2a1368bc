// The notice for a terminal smaller than 80 x 25 speaks the screen's
// language, and at 80 columns (the common 80 x 24 terminal) its notice
// and its quit line each fit into one row, so that neither is broken.
#include <gtest/gtest.h>

#include <string>

#include "dialogs/screen_language.h"
#include "program/size_notice_texts.h"

namespace {

int Columns(const std::string& text) {
  int columns = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;
  return columns;
}

TEST(SizeNoticeTexts, FollowTheScreensLanguageAndFitEightyColumns) {
  struct Case {
    const char* language;
    const char* notice;
    const char* quit;
  };
  const Case cases[] = {
      {"de", "zelbor braucht ein Terminal mit mindestens 80x25 Zeichen; dieses hat {size}.",
       "Mit q oder Esc wird das Programm beendet."},
      {"en", "zelbor needs a terminal of at least 80x25 characters; this one has {size}.",
       "Press q or Esc to quit."},
  };
  for (const Case& c : cases) {
    ScreenLanguage = static_cast<std::uint8_t>(ScreenLanguageNamed(c.language));
    const SizeNoticeTexts texts = SizeNoticeInScreenLanguage();
    EXPECT_EQ(texts.notice, c.notice) << c.language;
    EXPECT_EQ(texts.quit, c.quit) << c.language;
    std::string notice = texts.notice;
    const std::size_t size = notice.find("{size}");
    ASSERT_NE(size, std::string::npos) << c.language;
    EXPECT_EQ(notice.find("{size}", size + 1), std::string::npos) << c.language;
    // The widest size a terminal of fewer than 25 rows or 80 columns has
    // that is still shown on one row of 80: "79x1000" and "1000x24".
    notice.replace(size, 6, "1000x24");
    EXPECT_LE(Columns(notice), 80) << c.language << ": " << notice;
    EXPECT_LE(Columns(texts.quit), 80) << c.language;
  }
  ScreenLanguage = 0;
}

}  // namespace
