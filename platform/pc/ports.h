// I/O ports and the interrupt flag: the status port of the video adapter
// (3DAh) and the speaker's timer channel 2 (42h, 43h) and gate (61h).
#pragma once

#include <cstdint>

std::uint8_t PortIn(std::uint16_t port);
void PortOut(std::uint16_t port, std::uint8_t value);

// CLI and STI. The system's code runs on one thread, and nothing of it runs
// beside that thread, so the flag is only recorded, for the tests of the
// retrace-synchronised store. A front end may paint from a thread of its
// own while a disk call blocks: that thread paints a copy of the screen
// (DiskWait, host.h), never reads the ports or this flag, and needs no CLI.
void DisableInterrupts();
void EnableInterrupts();
bool InterruptsEnabled();
std::uint64_t InterruptDisableCount();

// The speaker as the ports have set it: the tone in Hz, 0 when silent.
unsigned SpeakerFrequency();
// The divisor last loaded into timer channel 2.
std::uint16_t SpeakerDivisor();

// Power-on state: interrupts on, speaker off.
void ResetPorts();
