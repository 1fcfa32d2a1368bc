/*
 * Picks one name, looks it up and stores its number in the shared ScreenLanguage, which stays 0
 * when the name is empty or unknown.
 */
#include "program/language_choice.h"

#include "dialogs/screen_language.h"
#include "platform/base/shown_text.h"

std::string ChooseScreenLanguage(const std::string& option, const char* environment) {
  ScreenLanguage = 0;
  // The parser has checked the option's value already.
  std::string name = option;
  if (name.empty() && environment != nullptr) name = environment;
  if (name.empty()) return "";
  const int language = ScreenLanguageNamed(name);
  // Tested before the narrowing below, which would turn -1 into language 255.
  if (language < 0)
    return "unknown language " + ShownQuoted(name) + " in ZELBOR_LANG; the languages are " +
           ScreenLanguageNames();
  ScreenLanguage = static_cast<std::uint8_t>(language);
  return "";
}
