/*
 * Keeps the index of the language on screen and turns it into texts: a name is looked up to give
 * an index, and that index picks the entry of a TranslatedText. Names must differ, since the
 * lookup stops at the first match.
 */
#include "dialogs/screen_language.h"

namespace {

consteval bool LanguageNamesDiffer() {
  for (std::size_t i = 0; i < ScreenLanguageCount; ++i)
    for (std::size_t j = i + 1; j < ScreenLanguageCount; ++j)
      if (TranslationSources[i].language == TranslationSources[j].language) return false;
  return true;
}
static_assert(LanguageNamesDiffer(), "two languages of the screen have one name");

}  // namespace

std::uint8_t ScreenLanguage = 0;

int ScreenLanguageNamed(std::string_view name) {
  for (std::size_t i = 0; i < ScreenLanguageCount; ++i)
    if (TranslationSources[i].language == name) return static_cast<int>(i);
  return -1;
}

std::string ScreenLanguageNames() {
  std::string names;
  for (const TranslationSource& source : TranslationSources) {
    if (!names.empty()) names += ", ";
    names += source.language;
  }
  return names;
}

ScreenText InScreenLanguage(const TranslatedText& texts) {
  // An index past the last language falls back to the German text instead of reading beyond the
  // array.
  return ScreenLanguage < ScreenLanguageCount ? texts[ScreenLanguage] : texts[0];
}
