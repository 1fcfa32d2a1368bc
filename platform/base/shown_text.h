// Text from outside the program (a file name, an option's value, an
// environment variable) in the lines it writes for a person. Such text may
// hold bytes that a terminal takes for commands: ESC starts a sequence
// that can clear the screen, set the window title or write the clipboard
// (OSC 52), a raw 0x9B is CSI on an 8-bit terminal, and U+202E turns the
// rest of the line around. Every line of the program shows such text in
// one form, the shell's $'...' quoting as ls shows such names: it holds no
// control character, and pasted into bash, zsh or ksh it is the very bytes
// again.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Whether text holds a character that a line for a person must not carry
// as it is: a C0 control, DEL, a C1 control (as a raw byte or in UTF-8), a
// bidirectional control (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066
// to U+2069), the line and paragraph separators U+2028 and U+2029, or a
// byte that is not part of well-formed UTF-8.
bool NeedsEscaping(std::string_view text);
// How many bytes from text[pos] make up one such character (1 for a byte
// of no well-formed UTF-8 character, 2 or 3 for a control in UTF-8), 0 when
// the character there may stand as it is.
std::size_t EscapedCharacterLength(std::string_view text, std::size_t pos);
// The code point at text[pos] when it is a well-formed UTF-8 character that
// JSON must give as \u: a C1 control, a bidirectional control, U+2028 or
// U+2029; 0 otherwise.
char32_t JsonEscapedCharacter(std::string_view text, std::size_t pos);

// text as $'...': \a \b \t \n \v \f \r by name, every other escaped byte as
// a three-digit octal escape (\033), \\ and \' for the backslash and the
// quote; everything else, well-formed UTF-8 too, as it is.
std::string DollarQuoted(std::string_view text);
// A name for a line: as it is when it needs no escaping, $'...' otherwise.
std::string ShownName(std::string_view text);
// A value echoed in quotes, 'en': in single quotes when it needs no
// escaping, $'...' otherwise.
std::string ShownQuoted(std::string_view text);
