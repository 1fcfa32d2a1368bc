// What a front end shows of an operation while it runs: the fill's chunks
// as they are written, the map made afresh from the disk's counts, and the
// operation's own message. The operations tell their view each step and
// return what happened (protect/operation_result.h); they draw nothing
// themselves, so that the full screen (ScreenView) and the command line
// are two views of the same operations.
#pragma once

#include <cstdint>

#include "dialogs/screen_language.h"

class OperationView {
 public:
  virtual ~OperationView() = default;
  // The units first to first + count - 1 are handed to DOS as one write;
  // then they are written. A chunk may reach past the disk's last unit
  // (near 65535 units its sum wraps): a view shows only the disk's units.
  virtual void ChunkWriting(std::uint16_t first, std::uint16_t count) = 0;
  virtual void ChunkWritten(std::uint16_t first, std::uint16_t count) = 0;
  // TotalUnits, UsedUnits and FillUnits (protect/state.h) were counted
  // afresh from the disk after it changed: the map shows the disk again.
  virtual void DiskCounted() = 0;
  // The operation's own message, in the colours given: the user reads it
  // and presses a key, which the full screen's message box takes.
  virtual void Tell(std::uint8_t fore, std::uint8_t back, const TranslatedText& text) = 0;
};
