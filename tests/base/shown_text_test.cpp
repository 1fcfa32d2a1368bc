// Outside text in a line for a person: what is escaped, and the one form it
// then takes. That the form, run by a shell, gives the very bytes back is
// the end-to-end test's (tests/e2e/hostile_names_test.sh).
#include <gtest/gtest.h>

#include <string>

#include "platform/base/shown_text.h"

namespace {

// A text with nothing to escape must come back bare and unchanged. One control or malformed byte
// puts the whole name into the $'...' form, where controls use their C letter if listed by name,
// and otherwise three octal digits for each byte: U+009B is C2 9B in UTF-8 and becomes \302\233.
TEST(ShownText, EscapesEveryControlInOneFormAndLeavesTheRestAlone) {
  struct Case {
    const char* what;
    // A std::string and not a char pointer, because one case carries a NUL in its middle and needs
    // its length given.
    std::string text;
    std::string shown;  // ShownName
  };
  const Case cases[] = {
      {"plain ASCII", "disk.img", "disk.img"},
      {"blanks and quotes need no escape here", "my 'disk'.img", "my 'disk'.img"},
      {"UTF-8 letters", "Übung-Süß.img", "Übung-Süß.img"},
      {"other scripts and symbols", "дискета ◙.img", "дискета ◙.img"},
      {"ESC, an OSC to the clipboard, BEL", "a\x1b]52;c;SGk=\x07.img", "$'a\\033]52;c;SGk=\\a.img'"},
      {"CSI that clears the screen", "\x1b[2J", "$'\\033[2J'"},
      {"the C escapes by name", std::string("\a\b\t\n\v\f\r", 7), "$'\\a\\b\\t\\n\\v\\f\\r'"},
      {"NUL, DEL and other C0", std::string("a\0b\x7f\x01", 5), "$'a\\000b\\177\\001'"},
      {"a raw C1 byte (CSI on 8-bit terminals)", "x\x9b", "$'x\\233'"},
      {"a C1 control in UTF-8", "x\u009b\u0085", "$'x\\302\\233\\302\\205'"},
      {"bidi override and isolates", "\u202egmi\u2066\u2069\u200e\u200f\u061c",
       "$'\\342\\200\\256gmi\\342\\201\\246\\342\\201\\251\\342\\200\\216\\342\\200\\217\\330\\234'"},
      {"line and paragraph separators", "a\u2028b\u2029", "$'a\\342\\200\\250b\\342\\200\\251'"},
      {"bytes that are no UTF-8", "x\xff\xfey", "$'x\\377\\376y'"},
      {"a character cut short", "x\xc3", "$'x\\303'"},
      {"quote and backslash in the escaped form", "it's\\\n", "$'it\\'s\\\\\\n'"},
      {"UTF-8 kept beside an escape", "ü\n", "$'ü\\n'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownName(c.text), c.shown) << c.what;
    // NeedsEscaping has to agree with ShownName: true exactly where the shown form differs from
    // the text.
    EXPECT_EQ(NeedsEscaping(c.text), c.shown != c.text) << c.what;
  }
  // Unlike ShownName, ShownQuoted puts quotes around plain text too, so an empty value stays
  // visible as ''. The escaped form brings its own quotes and gets no second pair.
  EXPECT_EQ(ShownQuoted("en"), "'en'");
  EXPECT_EQ(ShownQuoted("e\x1b"), "$'e\\033'");
  EXPECT_EQ(ShownQuoted(""), "''");
}

// The result is the character to be escaped, or 0 when there is none at that position. JSON itself
// demands escapes only below U+0020 and for the quote and backslash, so C1 controls, bidi marks
// and line separators would otherwise pass raw.
TEST(ShownText, JsonEscapesTheControlsThatJsonLetsThrough) {
  EXPECT_EQ(JsonEscapedCharacter("\u0085", 0), U'\u0085');
  EXPECT_EQ(JsonEscapedCharacter("\u202e", 0), U'\u202e');
  EXPECT_EQ(JsonEscapedCharacter("\u2028", 0), U'\u2028');
  EXPECT_EQ(JsonEscapedCharacter("ü", 0), 0);
  EXPECT_EQ(JsonEscapedCharacter("\x9b", 0), 0);  // no UTF-8: U+FFFD instead
  EXPECT_EQ(JsonEscapedCharacter("a", 0), 0);
}

}  // namespace
