// A translation of the screen's texts as translators keep it: a gettext PO
// file, its source texts (msgid) the system's German, its translations
// (msgstr) the other language. The compiler reads the file itself, so that
// the program needs no gettext and no locale: the C locale shows the same
// texts as any other.
//
// The reader knows what a PO file of plain texts holds: comments, the
// header entry (msgid ""), msgid and msgstr with their continuation lines,
// and the escapes \" \\ \n \t. What it does not know (contexts, plurals,
// other escapes, a line of anything else) it refuses rather than misread;
// while compiling, a refusal stops the build.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/base/types.h"

struct TranslationEntry {
  ScreenText source;       // the German text, in code page 437
  ScreenText translation;  // the same text in the catalogue's language
};

// The texts of the screen are a few dozen; a catalogue holds that many.
inline constexpr std::size_t CatalogueCapacity = 64;

struct TranslationCatalogue {
  std::array<TranslationEntry, CatalogueCapacity> entries{};
  std::size_t count = 0;
};

namespace translation_reading {

// The text of one msgid or msgstr, in UTF-8 as the file holds it, before it
// becomes code page 437 as a whole (a continuation line may split a
// character).
struct PoString {
  std::array<char, 1024> bytes{};
  std::size_t length = 0;

  constexpr void Append(char c) {
    if (length == bytes.size()) throw "a text in a PO file is too long for the screen";
    bytes[length++] = c;
  }
  constexpr std::string_view View() const { return std::string_view(bytes.data(), length); }
};

constexpr bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

constexpr std::string_view TrimmedLeft(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// Appends the quoted string that line holds ("..."), its escapes decoded;
// after the closing quote only blanks may follow.
constexpr void AppendQuoted(std::string_view line, PoString& into) {
  line = TrimmedLeft(line);
  if (line.empty() || line.front() != '"') throw "a PO string does not begin with a quote";
  std::size_t pos = 1;
  for (;;) {
    if (pos >= line.size()) throw "a PO string has no closing quote";
    const char c = line[pos++];
    if (c == '"') break;
    if (c != '\\') {
      into.Append(c);
      continue;
    }
    if (pos >= line.size()) throw "a PO string ends in a backslash";
    switch (line[pos++]) {
      case '"': into.Append('"'); break;
      case '\\': into.Append('\\'); break;
      case 'n': into.Append('\n'); break;
      case 't': into.Append('\t'); break;
      default: throw "a PO string holds an escape that screen texts do not use";
    }
  }
  if (!TrimmedLeft(line.substr(pos)).empty()) throw "a PO string is followed by more on its line";
}

}  // namespace translation_reading

// Reads the catalogue of a PO file. Entries marked fuzzy, and entries with
// an empty msgstr, are not translations yet (msgfmt leaves them out too);
// the header entry is the file's own data. A msgid given twice, or more
// entries than a catalogue holds, is refused.
constexpr TranslationCatalogue ParseCatalogue(std::string_view po) {
  using namespace translation_reading;
  TranslationCatalogue catalogue;
  enum class Part { None, Id, Str } part = Part::None;
  PoString id, str;
  bool fuzzy = false;

  const auto finishEntry = [&] {
    if (part == Part::Id) throw "a msgid in a PO file has no msgstr";
    if (part == Part::Str && id.length > 0 && str.length > 0 && !fuzzy) {
      TranslationEntry entry{Cp437Text(id.View()), Cp437Text(str.View())};
      for (std::size_t i = 0; i < catalogue.count; ++i)
        if (catalogue.entries[i].source == entry.source) throw "a msgid comes twice in a PO file";
      if (catalogue.count == catalogue.entries.size())
        throw "a PO file has more entries than a catalogue holds";
      catalogue.entries[catalogue.count++] = entry;
    }
    part = Part::None;
    id = PoString{};
    str = PoString{};
    fuzzy = false;
  };

  std::size_t start = 0;
  while (start < po.size()) {
    std::size_t end = po.find('\n', start);
    if (end == std::string_view::npos) end = po.size();
    std::string_view line = po.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = TrimmedLeft(line);

    if (line.empty()) {
      finishEntry();
    } else if (line.front() == '#') {
      // A comment opens the next entry; its flags may mark it fuzzy.
      if (part == Part::Str) finishEntry();
      if (StartsWith(line, "#,") && line.find("fuzzy") != std::string_view::npos) fuzzy = true;
    } else if (StartsWith(line, "msgid ")) {
      if (part == Part::Str) finishEntry();
      if (part != Part::None) throw "a msgid in a PO file follows another msgid";
      part = Part::Id;
      AppendQuoted(line.substr(5), id);
    } else if (StartsWith(line, "msgstr ")) {
      if (part != Part::Id) throw "a msgstr in a PO file has no msgid before it";
      part = Part::Str;
      AppendQuoted(line.substr(6), str);
    } else if (line.front() == '"') {
      if (part == Part::None) throw "a PO string continues no msgid or msgstr";
      AppendQuoted(line, part == Part::Id ? id : str);
    } else {
      throw "a line of a PO file that the screen's texts do not use (msgctxt, plurals)";
    }
  }
  finishEntry();
  return catalogue;
}

// The translation of source in the catalogue. An empty text stays empty
// (an empty msgid is the PO header, never a text); a text that the
// catalogue lacks throws, so that a screen text without its translation
// does not compile.
constexpr ScreenText TranslationOf(const TranslationCatalogue& catalogue,
                                   const ScreenText& source) {
  if (source.Empty()) return source;
  for (std::size_t i = 0; i < catalogue.count; ++i)
    if (catalogue.entries[i].source == source) return catalogue.entries[i].translation;
  throw "a text of the screen has no translation in a po/*.po file";
}
