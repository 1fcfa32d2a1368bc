// The mouse driver (INT 33h) with the functions the system calls: 0 reset,
// 3 position and buttons, 4 place, 5 press count. It counts in virtual
// pixels, 8 to a text cell, over 640 x 200 for the 80 x 25 screen.
#pragma once

#include <cstdint>

#include "platform/pc/registers.h"

enum class MouseSetup {
  NoDriver,    // the INT 33h vector is 0: the driver is never called
  BareReturn,  // a vector that leads to a bare IRET: reset leaves AX 0
  Driver,      // an installed two-button driver
};

constexpr int MousePixelsPerCell = 8;

void SetUpMouse(MouseSetup setup);
MouseSetup CurrentMouseSetup();

// What the front end feeds in. The driver is relative, like the mouse it
// models: a movement moves its position by that many pixels, clamped to
// the screen.
void MoveMouseBy(int dx_pixels, int dy_pixels);
// button: 0 left, 1 right.
void PressMouseButton(int button);
void ReleaseMouseButton(int button);

// The driver's position in virtual pixels, for tests.
int MouseX();
int MouseY();

// INT 33h.
void MouseDriver(Registers& regs);
