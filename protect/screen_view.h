// The full screen's view of an operation: the map's cells as the fill
// writes them, the whole map after a count, and the message box.
#pragma once

#include "protect/operation_view.h"

class ScreenView : public OperationView {
 public:
  void ChunkWriting(std::uint16_t first, std::uint16_t count) override;
  void ChunkWritten(std::uint16_t first, std::uint16_t count) override;
  void DiskCounted() override;
  void Tell(std::uint8_t fore, std::uint8_t back, const TranslatedText& text) override;
};
