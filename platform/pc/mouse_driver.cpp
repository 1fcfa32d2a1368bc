#include "platform/pc/mouse_driver.h"

#include <algorithm>
#include <array>

#include "platform/pc/host.h"
#include "platform/pc/pc_memory.h"

namespace {

constexpr int MaxX = 80 * MousePixelsPerCell - 1;
constexpr int MaxY = 25 * MousePixelsPerCell - 1;

MouseSetup Setup = MouseSetup::NoDriver;
int X = MaxX / 2;
int Y = MaxY / 2;
// Bit 0 left, bit 1 right.
std::uint8_t Held = 0;
// Buttons pressed since the last position query: a click whose press and
// release both fall between two queries still reads as held once, since
// the driver the system was written for was polled far faster than a
// finger clicks.
std::uint8_t PressedSinceQuery = 0;
std::array<std::uint16_t, 2> PressCounts{};

void Reset(Registers& regs) {
  X = MaxX / 2;
  Y = MaxY / 2;
  Held = 0;
  PressedSinceQuery = 0;
  PressCounts = {};
  regs.ax = 0xFFFF;
  regs.bx = 2;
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
  X = std::clamp(X + dx_pixels, 0, MaxX);
  Y = std::clamp(Y + dy_pixels, 0, MaxY);
}

void PressMouseButton(int button) {
  if (button < 0 || button > 1) return;
  const auto bit = static_cast<std::uint8_t>(1 << button);
  if ((Held & bit) == 0) ++PressCounts[static_cast<std::size_t>(button)];
  Held |= bit;
  PressedSinceQuery |= bit;
}

void ReleaseMouseButton(int button) {
  if (button < 0 || button > 1) return;
  Held &= static_cast<std::uint8_t>(~(1 << button));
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
      // The system polls here while it waits for input: the front end gets
      // its chance to deliver what the user did, and may rest until it
      // arrives (it returns at once when it does), so that the polling
      // loop costs the host almost no processor time.
      Host().gather_input(20);
      regs.bx = static_cast<std::uint16_t>(Held | PressedSinceQuery);
      PressedSinceQuery = 0;
      regs.cx = static_cast<std::uint16_t>(X);
      regs.dx = static_cast<std::uint16_t>(Y);
      break;
    case 0x0004:
      X = std::clamp(static_cast<int>(static_cast<std::int16_t>(regs.cx)), 0, MaxX);
      Y = std::clamp(static_cast<int>(static_cast<std::int16_t>(regs.dx)), 0, MaxY);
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
      regs.cx = static_cast<std::uint16_t>(X);
      regs.dx = static_cast<std::uint16_t>(Y);
      break;
    }
    default:
      break;
  }
}
