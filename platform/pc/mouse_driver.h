// The mouse driver (INT 33h) with the functions the system calls: 0 reset,
// 3 position and buttons, 4 place, 5 press count and the place of the
// last press. It counts in virtual
// pixels, 8 to a text cell, over 640 x 200 for the 80 x 25 screen.
//
// A program waits for the mouse by polling function 3 over and over. On
// the PC such a loop spins; here a position query whose answer cannot
// have changed since the last one (nothing moved, no button held or
// pressed, no key waiting, the pointer not placed) waits until the user
// does something, so that a waiting menu costs the host nothing.
//
// The PC polled far faster than a finger clicks, so no click was ever
// lost between two polls; here the user's press and release may reach the
// driver together. A press that arrives while a program polls (between
// two position queries of one polling loop) is therefore reported by the
// next query even when the button is already up again. A press made while
// nothing polls is gone, as on the PC: a reset, a placement of the pointer
// or a key read ends a polling loop, and the first query of the next one
// reports only the buttons held then.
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
// button: 0 left, 1 right. A press at the driver's own position.
void PressMouseButton(int button);
// A press at a place on the screen that the front end knows (a terminal's
// pointer, which the user sees and clicks with), in virtual pixels: the
// place that function 5 reports for the press. The driver's own position,
// which follows the movements, is left as it is.
void PressMouseButtonAt(int button, int x_pixels, int y_pixels);
void ReleaseMouseButton(int button);

// The driver's position in virtual pixels, for tests.
int MouseX();
int MouseY();

// INT 33h.
void MouseDriver(Registers& regs);
