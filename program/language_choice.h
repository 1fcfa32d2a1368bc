// The language of the full screen, from the command line and the
// environment: --lang wins over ZELBOR_LANG, and without either the screen
// is German, the system's own language.
#pragma once

#include <string>

// Sets ScreenLanguage from the --lang value (empty when not given) and the
// value of ZELBOR_LANG (nullptr when unset; empty counts as unset). Returns
// a one-line error when ZELBOR_LANG is what decides and names no language,
// and "" otherwise.
std::string ChooseScreenLanguage(const std::string& option, const char* environment);
