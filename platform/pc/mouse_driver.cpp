#include "platform/pc/mouse_driver.h"

#include <algorithm>
#include <array>

#include "platform/pc/host.h"
#include "platform/pc/keyboard_bios.h"
#include "platform/pc/pc_memory.h"

namespace {

constexpr int MaxX = 80 * MousePixelsPerCell - 1;
constexpr int MaxY = 25 * MousePixelsPerCell - 1;

// Per thread (thread_local): a run over many images side by side (--jobs)
// gives each thread a machine and a system of its own.
thread_local MouseSetup Setup = MouseSetup::NoDriver;
thread_local int X = MaxX / 2;
thread_local int Y = MaxY / 2;
// Bit 0 left, bit 1 right.
thread_local std::uint8_t Held = 0;
// Whether a program is polling: set by a position query, ended by a reset,
// a placement or a key read (seen by the keyboard's count of them).
thread_local bool Polling = false;
thread_local std::uint32_t KeyReadsAtQuery = 0;
// Buttons pressed while polling, since the last position query.
thread_local std::uint8_t PressedWhilePolling = 0;
// Whether anything could make the next position query answer otherwise
// than the last one.
thread_local bool ChangedSinceQuery = true;
thread_local std::array<std::uint16_t, 2> PressCounts{};
// Where each button was last pressed.
thread_local std::array<int, 2> PressX{};
thread_local std::array<int, 2> PressY{};

void StopPolling() {
  Polling = false;
  PressedWhilePolling = 0;
  ChangedSinceQuery = true;
}

void Reset(Registers& regs) {
  X = MaxX / 2;
  Y = MaxY / 2;
  Held = 0;
  PressCounts = {};
  PressX = {};
  PressY = {};
  StopPolling();
  regs.ax = 0xFFFF;
  regs.bx = 2;
}

// A query in a polling loop that could only repeat the last answer: nothing
// moved, was pressed or released since, and no key is waiting (the loop
// would end on it). A button held all along gives the same answer again
// too; a program that repeats its code (the menus) places the pointer
// before each new reading, which is a change.
bool QueryWouldRepeat() {
  return Polling && !ChangedSinceQuery && StoredKeyCount() == 0 && !TerminationRequested();
}

void QueryPosition(Registers& regs) {
  // A key read since the last query: the polling loop had ended there, and
  // what was pressed meanwhile went where nothing read the mouse.
  if (KeyReadCount() != KeyReadsAtQuery) StopPolling();
  if (QueryWouldRepeat()) {
    // The loop waits for the user here: what it showed last is on the
    // screen, and the host returns once something arrives (a key, the
    // mouse, a signal).
    Host().present();
    Host().gather_input(-1);
  } else {
    Host().gather_input(0);
  }
  regs.bx = static_cast<std::uint16_t>(Held | PressedWhilePolling);
  PressedWhilePolling = 0;
  Polling = true;
  KeyReadsAtQuery = KeyReadCount();
  ChangedSinceQuery = false;
  regs.cx = static_cast<std::uint16_t>(X);
  regs.dx = static_cast<std::uint16_t>(Y);
}

}  // namespace

void SetUpMouse(MouseSetup setup) {
  Setup = setup;
  Registers regs;
  Reset(regs);
  // The offset half of the INT 33h vector is what a program tests before it
  // dares to call the driver.
  const std::uint16_t vectorOffset = setup == MouseSetup::NoDriver ? 0 : 0x0100;
  const std::uint16_t vectorSegment = setup == MouseSetup::NoDriver ? 0 : 0xC800;
  PokeWord(0x0000, 0x33 * 4, vectorOffset);
  PokeWord(0x0000, 0x33 * 4 + 2, vectorSegment);
}

MouseSetup CurrentMouseSetup() { return Setup; }

void MoveMouseBy(int dx_pixels, int dy_pixels) {
  const int x = std::clamp(X + dx_pixels, 0, MaxX);
  const int y = std::clamp(Y + dy_pixels, 0, MaxY);
  if (x != X || y != Y) ChangedSinceQuery = true;
  X = x;
  Y = y;
}

void PressMouseButton(int button) { PressMouseButtonAt(button, X, Y); }

void PressMouseButtonAt(int button, int x_pixels, int y_pixels) {
  if (button < 0 || button > 1) return;
  const auto bit = static_cast<std::uint8_t>(1 << button);
  if ((Held & bit) == 0) {
    ++PressCounts[static_cast<std::size_t>(button)];
    PressX[static_cast<std::size_t>(button)] = std::clamp(x_pixels, 0, MaxX);
    PressY[static_cast<std::size_t>(button)] = std::clamp(y_pixels, 0, MaxY);
  }
  Held |= bit;
  if (Polling) PressedWhilePolling |= bit;
  ChangedSinceQuery = true;
}

void ReleaseMouseButton(int button) {
  if (button < 0 || button > 1) return;
  const auto bit = static_cast<std::uint8_t>(1 << button);
  if ((Held & bit) != 0) ChangedSinceQuery = true;
  Held &= static_cast<std::uint8_t>(~bit);
}

int MouseX() { return X; }
int MouseY() { return Y; }

void MouseDriver(Registers& regs) {
  if (Setup != MouseSetup::Driver) return;  // a bare IRET changes nothing
  switch (regs.ax) {
    case 0x0000:
      Reset(regs);
      break;
    case 0x0003:
      QueryPosition(regs);
      break;
    case 0x0004:
      X = std::clamp(static_cast<int>(static_cast<std::int16_t>(regs.cx)), 0, MaxX);
      Y = std::clamp(static_cast<int>(static_cast<std::int16_t>(regs.dx)), 0, MaxY);
      // Placing the pointer starts a new reading of the mouse.
      StopPolling();
      break;
    case 0x0005: {
      const std::uint16_t button = regs.bx;
      if (button > 1) {
        regs.bx = 0;
        break;
      }
      regs.ax = Held;
      regs.bx = PressCounts[button];
      PressCounts[button] = 0;
      regs.cx = static_cast<std::uint16_t>(PressX[button]);
      regs.dx = static_cast<std::uint16_t>(PressY[button]);
      break;
    }
    default:
      break;
  }
}
