// The command line's view of an operation: nothing is drawn and no message
// box waits for a key, since nobody looks at a screen; the chunks written
// move the progress line on standard error instead.
#pragma once

#include <functional>

#include "protect/operation_view.h"

class CommandLineView : public OperationView {
 public:
  // written: the last unit the fill has written so far; empty for none.
  explicit CommandLineView(std::function<void(std::uint32_t written)> written = {})
      : written_(std::move(written)) {}
  void ChunkWriting(std::uint16_t, std::uint16_t) override {}
  void ChunkWritten(std::uint16_t first, std::uint16_t count) override;
  void DiskCounted() override {}
  void Tell(std::uint8_t, std::uint8_t, const TranslatedText&) override {}

 private:
  std::function<void(std::uint32_t)> written_;
};
