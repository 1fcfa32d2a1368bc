#include "platform/pc/interrupt_vectors.h"

#include <array>

namespace {

std::array<InterruptHandler, 256> Handlers{};

}  // namespace

void SetInterruptHandler(std::uint8_t vector, InterruptHandler handler) { Handlers[vector] = handler; }
InterruptHandler CurrentInterruptHandler(std::uint8_t vector) { return Handlers[vector]; }
void ResetInterruptHandlers() { Handlers.fill(nullptr); }
