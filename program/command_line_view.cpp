#include "program/command_line_view.h"

void CommandLineView::ChunkWritten(std::uint16_t first, std::uint16_t count) {
  // The sum is taken wide: near 65535 units the chunk's end wraps in 16 bits.
  if (progress_) progress_->FillReached(std::uint32_t{first} + count - 1);
}
