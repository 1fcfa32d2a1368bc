#include "platform/terminal/narrow_glyph.h"

#include <iterator>

namespace {

// The nearest ASCII character of each code outside 32..127, 16 a line.
constexpr char Controls[] =
    " oov***.#oOmfdd*"   //  0: ☺☻♥♦♣♠•◘○◙♂♀♪♫☼
    "><|!PS_|^v><L-^v";  // 16: ►◄↕‼¶§▬↨↑↓→←∟↔▲▼
constexpr char Letters[] =
    "CueaaaaceeeiiiAA"   // 128: ÇüéâäàåçêëèïîìÄÅ
    "EaAooouuyOUcLYPf"   // 144: ÉæÆôöòûùÿÖÜ¢£¥₧ƒ
    "aiounNao?--//!<>";  // 160: áíóúñÑªº¿⌐¬½¼¡«»
constexpr char Signs[] =
    "asGpEsutOOOd8oen"   // 224: αßΓπΣσµτΦΘΩδ∞φε∩
    "=+><||/~o..vn2# ";  // 240: ≡±≥≤⌠⌡÷≈°∙·√ⁿ²■
// Codes 176..223 in the VT100 line-drawing letters: shades, the single
// and double frames (double lines drawn single), blocks.
constexpr char Frames[] =
    "haax"                   // 176: ░▒▓│
    "uuukkuxkjjjk"           // 180: ┤╡╢╖╕╣║╗╝╜╛┐
    "mvwtqntt"               // 192: └┴┬├─┼╞╟
    "mlvwtqnvvwwmmllnnjl"    // 200: ╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌
    "00000";                 // 219: █▄▌▐▀
static_assert(std::size(Controls) == 33 && std::size(Letters) == 49 &&
              std::size(Signs) == 33 && std::size(Frames) == 49);

// The symbols outside the frames that the line-drawing set has.
struct LineSymbol {
  std::uint8_t code;
  char letter;
};
constexpr LineSymbol LineSymbols[] = {
    {4, '`'},   {24, '-'},  {25, '.'},  {26, '+'},  {27, ','},  {156, '}'},
    {227, '{'}, {241, 'g'}, {242, 'z'}, {243, 'y'}, {248, 'f'},
};

}  // namespace

NarrowGlyph NarrowGlyphFor(std::uint8_t code) {
  for (const LineSymbol& symbol : LineSymbols)
    if (symbol.code == code) return {symbol.letter, true};
  if (code < 32) return {Controls[code], false};
  if (code < 127) return {static_cast<char>(code), false};
  if (code == 127) return {'^', false};  // ⌂
  if (code < 176) return {Letters[code - 128], false};
  if (code < 224) return {Frames[code - 176], true};
  return {Signs[code - 224], false};
}
