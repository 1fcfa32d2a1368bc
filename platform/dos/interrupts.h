// The software interrupt as a program calls it: through a vector the
// program took over, or else into the BIOS (INT 10h video, 16h keyboard),
// DOS (INT 21h) or the mouse driver (INT 33h).
#pragma once

#include <cstdint>

#include "platform/pc/registers.h"

void Intr(std::uint8_t vector, Registers& regs);
