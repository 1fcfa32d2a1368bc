#include "platform/pc/interrupt_vectors.h"

#include <array>

namespace {

// Per thread (thread_local): a run over many images side by side (--jobs)
// gives each thread a machine and a system of its own.
thread_local std::array<InterruptHandler, 256> Handlers{};

}  // namespace

void SetInterruptHandler(std::uint8_t vector, InterruptHandler handler) { Handlers[vector] = handler; }
InterruptHandler CurrentInterruptHandler(std::uint8_t vector) { return Handlers[vector]; }
void ResetInterruptHandlers() { Handlers.fill(nullptr); }
