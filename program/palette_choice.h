// The palette the full screen draws its 16 colours in, from the command
// line and the environment: --palette wins over ZELBOR_PALETTE. "pc" (the
// default) draws the PC's own colours where the terminal can show them
// exactly (256 colours, or direct colour), "terminal" keeps the terminal's
// own 16 colours everywhere.
#pragma once

#include <string>
#include <string_view>

inline constexpr char PaletteNames[] = "pc, terminal";
bool IsPaletteName(std::string_view name);

// Sets keep_terminal from the --palette value (empty when not given) and
// the value of ZELBOR_PALETTE (nullptr when unset; empty counts as unset).
// Returns a one-line error when ZELBOR_PALETTE is what decides and names no
// palette, and "" otherwise.
std::string ChoosePalette(const std::string& option, const char* environment, bool& keep_terminal);
