/*
 * Settles on one name, the option first and the environment second, and reduces it to a single
 * flag, which is cleared before anything else so that an error return leaves it false too.
 */
#include "program/palette_choice.h"

#include "platform/base/shown_text.h"

bool IsPaletteName(std::string_view name) { return name == "pc" || name == "terminal"; }

std::string ChoosePalette(const std::string& option, const char* environment, bool& keep_terminal) {
  keep_terminal = false;
  // The parser has checked the option's value already.
  std::string name = option;
  if (name.empty() && environment != nullptr) name = environment;
  if (name.empty()) return "";
  if (!IsPaletteName(name))
    return "unknown palette " + ShownQuoted(name) + " in ZELBOR_PALETTE; the palettes are " + PaletteNames;
  keep_terminal = name == "terminal";
  return "";
}
