// The interrupt vector table: the vectors a program takes over for itself
// (INT 1Bh, Ctrl+Break), and the reset of the whole set at power-on.
#pragma once

#include <cstdint>

using InterruptHandler = void (*)();

// Points a vector at a handler of the program; nullptr restores the BIOS's
// own (which does nothing for INT 1Bh).
void SetInterruptHandler(std::uint8_t vector, InterruptHandler handler);
InterruptHandler CurrentInterruptHandler(std::uint8_t vector);
void ResetInterruptHandlers();
