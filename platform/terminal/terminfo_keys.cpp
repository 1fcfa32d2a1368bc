#include "platform/terminal/terminfo_keys.h"

#include <string>

#include <curses.h>

#include "platform/pc/keyboard_bios.h"

namespace {

struct KeyCapability {
  const char* name;
  std::uint16_t word;
};

constexpr std::uint16_t Extended(std::uint8_t scan) { return KeyWord(0, scan); }

// Shifted cursor keys give the plain key's code, as on the PC; the Ctrl
// forms are ncurses' extended names (kLFT5 and so on). The keypad's keys
// (ka1 upper left to kc3 lower right, and the extended names of the rest)
// are what the PC's keypad gives with NumLock off; its centre (kb2, kp5)
// gives nothing there, and its comma has no key on the PC.
constexpr KeyCapability Capabilities[] = {
    {"kcuu1", Extended(72)},  {"kcud1", Extended(80)},  {"kcub1", Extended(75)},
    {"kcuf1", Extended(77)},  {"khome", Extended(71)},  {"kend", Extended(79)},
    {"kpp", Extended(73)},    {"knp", Extended(81)},    {"kich1", Extended(82)},
    {"kdch1", Extended(83)},  {"kcbt", Extended(15)},   {"kent", KeyWord(13, 0x1C)},
    {"kUP", Extended(72)},    {"kDN", Extended(80)},    {"kLFT", Extended(75)},
    {"kRIT", Extended(77)},   {"kHOM", Extended(71)},   {"kEND", Extended(79)},
    {"kPRV", Extended(73)},   {"kNXT", Extended(81)},   {"kIC", Extended(82)},
    {"kDC", Extended(83)},    {"kLFT5", Extended(115)}, {"kRIT5", Extended(116)},
    {"kHOM5", Extended(119)}, {"kEND5", Extended(117)}, {"kPRV5", Extended(132)},
    {"kNXT5", Extended(118)},
    {"ka1", Extended(71)},    {"ka2", Extended(72)},    {"ka3", Extended(73)},
    {"kb1", Extended(75)},    {"kb3", Extended(77)},    {"kc1", Extended(79)},
    {"kc2", Extended(80)},    {"kc3", Extended(81)},    {"kpZRO", Extended(82)},
    {"kpDOT", Extended(83)},  {"kpMUL", KeyWord('*', 0x37)}, {"kpSUB", KeyWord('-', 0x4A)},
    {"kpADD", KeyWord('+', 0x4E)}, {"kpDIV", KeyWord('/', 0x35)},
};

// kf1..kf12 are the function keys; terminfo numbers the shifted ones on
// from 13, the Ctrl ones from 25, Ctrl+Shift from 37 and Alt from 49.
std::uint8_t FunctionKeyScan(int n) {
  const int key = (n - 1) % 12;  // 0..11
  const int group = (n - 1) / 12;
  static constexpr std::uint8_t Plain[12] = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134};
  static constexpr std::uint8_t Shift[12] = {84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 135, 136};
  static constexpr std::uint8_t Ctrl[12] = {94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 137, 138};
  static constexpr std::uint8_t Alt[12] = {104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 139, 140};
  switch (group) {
    case 0: return Plain[key];
    case 1: return Shift[key];
    case 2:
    case 3: return Ctrl[key];
    case 4: return Alt[key];
    default: return 0;
  }
}

void AddString(std::vector<KeySequence>& keys, const char* name, std::uint16_t word) {
  const char* value = tigetstr(name);
  // (char*)-1 marks a name that is no string capability, null an absent one.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
  keys.push_back({std::string(value), word});
}

}  // namespace

std::vector<KeySequence> TerminfoKeySequences() {
  std::vector<KeySequence> keys;
  for (const KeyCapability& capability : Capabilities)
    AddString(keys, capability.name, capability.word);
  for (int n = 1; n <= 60; ++n) {
    const std::string name = "kf" + std::to_string(n);
    AddString(keys, name.c_str(), Extended(FunctionKeyScan(n)));
  }
  return keys;
}
