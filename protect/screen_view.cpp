#include "protect/screen_view.h"

#include "dialogs/message_box.h"
#include "protect/disk_map.h"
#include "protect/state.h"

namespace {

// The units of a chunk, as far as the disk reaches: near 65535 units the
// 16-bit sum of a chunk wraps, and the chunk asked for runs past the
// disk's last unit, where no cell may change.
void DrawUnits(std::uint16_t first, std::uint16_t count, MapCellKind kind) {
  for (std::uint32_t unit = first; unit < std::uint32_t{first} + count && unit <= TotalUnits; ++unit) {
    MapIndex = static_cast<std::uint16_t>(unit);
    DrawMapCell(MapIndex, kind);
  }
}

}  // namespace

void ScreenView::ChunkWriting(std::uint16_t first, std::uint16_t count) {
  DrawUnits(first, count, CellWriting);
}

void ScreenView::ChunkWritten(std::uint16_t first, std::uint16_t count) {
  DrawUnits(first, count, CellWritten);
}

void ScreenView::DiskCounted() { DrawMapOfCounts(); }

void ScreenView::Tell(std::uint8_t fore, std::uint8_t back, const TranslatedText& text) {
  WaitMessage(fore, back, InScreenLanguage(text));
}
