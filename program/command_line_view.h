// The command line's view of an operation: nothing is drawn and no message
// box waits for a key, since nobody looks at a screen; the chunks written
// move the progress line on standard error instead.
#pragma once

#include "program/batch_progress.h"
#include "protect/operation_view.h"

class CommandLineView : public OperationView {
 public:
  // progress: the line the fill moves; null for none.
  explicit CommandLineView(BatchProgress* progress = nullptr) : progress_(progress) {}
  void ChunkWriting(std::uint16_t, std::uint16_t) override {}
  void ChunkWritten(std::uint16_t first, std::uint16_t count) override;
  void DiskCounted() override {}
  void Tell(std::uint8_t, std::uint8_t, const TranslatedText&) override {}

 private:
  BatchProgress* progress_;
};
