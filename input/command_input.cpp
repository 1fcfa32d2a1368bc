#include "input/command_input.h"

#include "platform/dos/console.h"
#include "platform/pc/pc_memory.h"
#include "platform/dos/interrupts.h"
#include "platform/pc/registers.h"

bool MousePresent = false;
std::int16_t MouseSlack = 1;
bool KeyClickOn = false;
void (*IdleHook)() = nullptr;
void (*KeyHook)(std::uint8_t& code) = nullptr;
std::uint8_t LeftClickColumn = 0;
std::uint8_t LeftClickRow = 0;

namespace {

constexpr std::uint8_t MouseInterrupt = 0x33;
// The offset half of the INT 33h vector in the interrupt vector table.
constexpr std::uint16_t MouseVectorOffset = 0x33 * 4;

// Where every call puts the mouse, the middle of the 80 x 25 screen, and
// measures its movement from.
constexpr std::uint8_t MouseCentreColumn = 40;
constexpr std::uint8_t MouseCentreRow = 13;
constexpr std::uint16_t ButtonRepeatDelay = 200;

// The command code of an extended key, or 0 for a scan code that the
// reader ignores. The codes 128 to 133 are the mouse's, so the scan codes
// from 128 on are moved down to 134 and above rather than wrapped.
std::uint8_t ExtendedKeyCode(std::uint8_t scan) {
  const bool shifted = scan == 15 || (scan >= 16 && scan <= 25) || (scan >= 30 && scan <= 38) ||
                       (scan >= 44 && scan <= 50) || (scan >= 59 && scan <= 68) ||
                       (scan >= 71 && scan <= 73) || scan == 75 || scan == 77 ||
                       (scan >= 79 && scan <= 127);
  if (shifted) return static_cast<std::uint8_t>(scan + 128);
  if (scan >= 128 && scan <= 140) return static_cast<std::uint8_t>(scan + 6);
  return 0;
}

// A held button gives its code once per call, no faster than one every
// 200 ms, and the presses counted meanwhile are thrown away.
void TakeButton(std::uint16_t button) {
  WaitMilliseconds(ButtonRepeatDelay);
  while (MousePressesPending(button)) {
  }
}

// The movement code for a mouse read at column, row, put on the centre at
// the start of the call; 0 while it stays within the dead zone.
std::uint8_t MovementCode(std::uint8_t column, std::uint8_t row) {
  const auto c = static_cast<std::int16_t>(column);
  const auto r = static_cast<std::int16_t>(row);
  if (r - MouseCentreRow > 1) return MouseMovedDown;
  if (MouseCentreRow - r > 1) return MouseMovedUp;
  if (c - MouseCentreColumn > MouseSlack) return MouseMovedRight;
  if (MouseCentreColumn - c > MouseSlack) return MouseMovedLeft;
  return 0;
}

}  // namespace

void InitInput() {
  MousePresent = ProbeMouse();
  if (MousePresent) MouseSlack = 1;
  IdleHook = nullptr;
  KeyHook = nullptr;
  KeyClickOn = false;
}

bool ProbeMouse() {
  // Calling through a vector of 0 would jump into the vector table itself.
  if (PeekWord(0x0000, MouseVectorOffset) == 0) return false;
  Registers regs;
  regs.ax = 0x0000;
  Intr(MouseInterrupt, regs);
  // A driver answers FFFFh; a vector that leads to a bare return leaves 0.
  return regs.ax != 0;
}

void PlaceMouse(std::uint8_t column, std::uint8_t row) {
  Registers regs;
  regs.ax = 0x0004;
  regs.cx = static_cast<std::uint16_t>(column * 8 - 1);
  regs.dx = static_cast<std::uint16_t>(row * 8 - 1);
  Intr(MouseInterrupt, regs);
}

void ReadMouse(std::uint8_t& buttons, std::uint8_t& column, std::uint8_t& row) {
  Registers regs;
  regs.ax = 0x0003;
  Intr(MouseInterrupt, regs);
  column = static_cast<std::uint8_t>(regs.cx / 8 + 1);
  row = static_cast<std::uint8_t>(regs.dx / 8 + 1);
  buttons = static_cast<std::uint8_t>(regs.bx & 0x03);
}

bool MousePressesPending(std::uint16_t button) {
  std::uint8_t column = 0, row = 0;
  return MousePressesPendingAt(button, column, row);
}

bool MousePressesPendingAt(std::uint16_t button, std::uint8_t& column, std::uint8_t& row) {
  Registers regs;
  regs.ax = 0x0005;
  regs.bx = button;
  Intr(MouseInterrupt, regs);
  column = static_cast<std::uint8_t>(regs.cx / 8 + 1);
  row = static_cast<std::uint8_t>(regs.dx / 8 + 1);
  return regs.bx != 0;
}

void KeyClick() {
  if (!KeyClickOn) return;
  ToneOn(50);
  WaitMilliseconds(5);
  ToneOff();
}

std::uint8_t ReadCommandKey() {
  bool got = false;
  bool done = false;
  std::uint8_t code = 0;

  if (MousePresent) PlaceMouse(MouseCentreColumn, MouseCentreRow);
  // With neither a mouse nor an idle hook a pass would only test for a key,
  // over and over: the key read below waits for it without spinning.
  if (!MousePresent && IdleHook == nullptr) done = true;
  while (!done) {
    if (IdleHook != nullptr) IdleHook();
    if (MousePresent) {
      std::uint8_t buttons = 0, column = 0, row = 0;
      ReadMouse(buttons, column, row);
      if (buttons == 1) {
        code = MouseLeftButton;
        got = true;
        // Where the user clicked, for a menu that chooses what it lands on.
        MousePressesPendingAt(0, LeftClickColumn, LeftClickRow);
        TakeButton(0);
      } else if (buttons == 2) {
        code = MouseRightButton;
        got = true;
        TakeButton(1);
      }
      // Movement wins over a button found in the same pass.
      const std::uint8_t movement = MovementCode(column, row);
      if (movement != 0) {
        code = movement;
        got = true;
      }
    }
    if (KeyWaiting() || got) done = true;
  }

  // Only the keyboard from here on: the mouse is not polled while the
  // reader waits in NextKeyCode, e.g. after an ignored extended key.
  while (!got) {
    got = true;
    const std::uint8_t c = NextKeyCode();
    KeyClick();
    if (c != 0) {
      code = c;
    } else {
      code = ExtendedKeyCode(NextKeyCode());
      if (code == 0) got = false;
    }
  }

  if (KeyHook != nullptr) KeyHook(code);
  return code;
}
