#include "platform/pc/ports.h"

#include "platform/pc/host.h"
#include "platform/pc/video_adapter.h"

namespace {

// Per thread (thread_local): a run over many images side by side (--jobs)
// gives each thread a machine and a system of its own.
thread_local bool InterruptFlag = true;
thread_local std::uint64_t DisableCount = 0;

thread_local std::uint16_t Channel2Divisor = 0;
thread_local bool Channel2LowByteNext = true;
// The counter counts only once a whole divisor (low and high byte) has been
// loaded after its control word.
thread_local bool Channel2Counting = false;
thread_local std::uint8_t Port61 = 0;
thread_local unsigned LastFrequency = 0;

unsigned FrequencyNow() {
  // Both the timer gate (bit 0) and the speaker data line (bit 1) must be on.
  if ((Port61 & 0x03) != 0x03 || !Channel2Counting) return 0;
  const unsigned divisor = Channel2Divisor == 0 ? 65536u : Channel2Divisor;
  return 1193181u / divisor;
}

void UpdateSpeaker() {
  const unsigned frequency = FrequencyNow();
  if (frequency != LastFrequency) {
    LastFrequency = frequency;
    Host().tone(frequency);
  }
}

}  // namespace

std::uint8_t PortIn(std::uint16_t port) {
  switch (port) {
    case 0x3DA:
      return ReadVideoStatusPort();
    case 0x61:
      return Port61;
    default:
      return 0xFF;  // nothing answers: the bus floats high
  }
}

void PortOut(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case 0x43:
      // A control word for channel 2 restarts the low/high byte sequence.
      if ((value & 0xC0) == 0x80) {
        Channel2LowByteNext = true;
        Channel2Counting = false;
        UpdateSpeaker();
      }
      break;
    case 0x42:
      if (Channel2LowByteNext) {
        Channel2Divisor = static_cast<std::uint16_t>((Channel2Divisor & 0xFF00) | value);
        Channel2LowByteNext = false;
      } else {
        Channel2Divisor = static_cast<std::uint16_t>((Channel2Divisor & 0x00FF) | (value << 8));
        Channel2LowByteNext = true;
        Channel2Counting = true;
        UpdateSpeaker();
      }
      break;
    case 0x61:
      Port61 = value;
      UpdateSpeaker();
      break;
    default:
      break;
  }
}

void DisableInterrupts() {
  InterruptFlag = false;
  ++DisableCount;
}
void EnableInterrupts() { InterruptFlag = true; }
bool InterruptsEnabled() { return InterruptFlag; }
std::uint64_t InterruptDisableCount() { return DisableCount; }

unsigned SpeakerFrequency() { return FrequencyNow(); }
std::uint16_t SpeakerDivisor() { return Channel2Divisor; }

void ResetPorts() {
  InterruptFlag = true;
  DisableCount = 0;
  Channel2Divisor = 0;
  Channel2LowByteNext = true;
  Channel2Counting = false;
  Port61 = 0;
  LastFrequency = 0;
}
