// The language of the full screen. German is the system's own: its texts
// are written in German where they are used. Every other language is a
// translation of them, one PO file a language (po/LANG.po), which the build
// embeds and the compiler reads: a text of the screen that some language
// lacks does not compile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/translation_catalogue.h"
#include "platform/base/types.h"

struct TranslationSource {
  std::string_view language;  // the PO file's name without .po: "en"
  std::string_view po;        // the file as it stands
};

// German first: its texts are the sources and need no catalogue.
inline constexpr TranslationSource TranslationSources[] = {
    {"de", ""},
#include "screen_translations.inc"
};
inline constexpr std::size_t ScreenLanguageCount = std::size(TranslationSources);

// The language the screen shows its texts in, an index into
// TranslationSources: 0, German, unless the start chose another.
extern std::uint8_t ScreenLanguage;

// The language of that name ("de", "en"), or -1 when there is none.
int ScreenLanguageNamed(std::string_view name);
// The names of all languages, German first: "de, en".
std::string ScreenLanguageNames();

// One text of the screen in every language, in the order of
// TranslationSources.
using TranslatedText = std::array<ScreenText, ScreenLanguageCount>;

// Each catalogue is read once for each file that uses it, and on its own,
// so that no single constant evaluation grows with the number of languages.
template <std::size_t Language>
inline constexpr TranslationCatalogue ScreenCatalogue =
    ParseCatalogue(TranslationSources[Language].po);

// The German text and its translations, found while compiling.
consteval TranslatedText Translations(std::string_view german) {
  TranslatedText texts{};
  texts[0] = Cp437Text(german);
  [&]<std::size_t... Languages>(std::index_sequence<Languages...>) {
    ((texts[Languages + 1] = TranslationOf(ScreenCatalogue<Languages + 1>, texts[0])), ...);
  }(std::make_index_sequence<ScreenLanguageCount - 1>{});
  return texts;
}

// The text in the language of the screen.
ScreenText InScreenLanguage(const TranslatedText& texts);
