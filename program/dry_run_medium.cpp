/*
 * Lays a medium over the one that a reader opens. Writes go into a map of 512-byte sectors held by
 * DryRunWrites, and reads take the lower medium's bytes with the kept sectors copied over them.
 * Both cut their range into pieces of at most one sector with ForEachSector. The caller shares the
 * map, so a medium opened later with the same writes reads back what an earlier one kept.
 */
#include "program/dry_run_medium.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr std::uint64_t SectorBytes = 512;

class DryRunMedium final : public Medium {
 public:
  DryRunMedium(std::unique_ptr<Medium> below, std::shared_ptr<DryRunWrites> writes)
      : below_(std::move(below)), writes_(std::move(writes)) {}

  std::uint64_t Size() const override { return below_->Size(); }
  // What the image would refuse, it refuses here too: a dry run of a
  // read-only image fails as the operation would.
  bool WriteProtected() const override { return below_->WriteProtected(); }
  bool StillInDrive() override { return below_->StillInDrive(); }
  bool KernelRefusesChangedMedium() const override { return below_->KernelRefusesChangedMedium(); }
  // Nothing reaches the image, so there is nothing to wait for.
  DosCode Flush() override { return DosOk; }

  DosCode Read(std::uint64_t offset, void* data, std::size_t length) override {
    // The lower medium fills the whole buffer before the kept pieces go in; the other order would
    // bring the image's old bytes back.
    const DosCode code = below_->Read(offset, data, length);
    if (code != DosOk) return code;
    auto* bytes = static_cast<std::uint8_t*>(data);
    ForEachSector(offset, length, [&](std::uint64_t sector, std::size_t within, std::size_t at,
                                      std::size_t count) {
      const auto kept = writes_->sectors.find(sector);
      if (kept != writes_->sectors.end()) std::memcpy(bytes + at, kept->second.data() + within, count);
    });
    return DosOk;
  }

  DosCode Write(std::uint64_t offset, const void* data, std::size_t length) override {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    DosCode code = DosOk;
    ForEachSector(offset, length, [&](std::uint64_t sector, std::size_t within, std::size_t at,
                                      std::size_t count) {
      // ForEachSector cannot be stopped from inside, so after a failed read the remaining pieces
      // pass without effect. The call then adds nothing to bytesWritten.
      if (code != DosOk) return;
      auto kept = writes_->sectors.find(sector);
      if (kept == writes_->sectors.end()) {
        // A sector written in part keeps the rest of what the image holds.
        std::array<std::uint8_t, SectorBytes> fresh{};
        // A whole sector needs no read, since the copy below replaces all its bytes.
        if (count != SectorBytes) {
          const std::uint64_t start = sector * SectorBytes;
          // A medium may end inside a sector: of 1300 bytes, sector 2 starts at 1024 and has only
          // 276 to read, and the rest of fresh stays zero.
          const auto present = static_cast<std::size_t>(std::min(SectorBytes, Size() - start));
          code = below_->Read(start, fresh.data(), present);
          if (code != DosOk) return;
        }
        kept = writes_->sectors.emplace(sector, fresh).first;
      }
      std::memcpy(kept->second.data() + within, bytes + at, count);
    });
    if (code == DosOk) writes_->bytesWritten += length;
    return code;
  }

 private:
  // Calls visit(sector, offset in it, offset in the buffer, byte count) for
  // each sector that the range touches.
  template <typename Visit>
  static void ForEachSector(std::uint64_t offset, std::size_t length, Visit visit) {
    std::size_t at = 0;
    while (at < length) {
      const std::uint64_t position = offset + at;
      const std::uint64_t sector = position / SectorBytes;
      const auto within = static_cast<std::size_t>(position % SectorBytes);
      // Offset 500 with length 600 gives 12 bytes at the end of sector 0, 512 of sector 1 and 76
      // of sector 2.
      const std::size_t count = std::min<std::size_t>(SectorBytes - within, length - at);
      visit(sector, within, at, count);
      at += count;
    }
  }

  std::unique_ptr<Medium> below_;
  std::shared_ptr<DryRunWrites> writes_;
};

}  // namespace

MediumOpener DryRunOpener(MediumOpener reader, std::shared_ptr<DryRunWrites> writes) {
  return [reader = std::move(reader), writes = std::move(writes)](std::unique_ptr<Medium>& medium) {
    std::unique_ptr<Medium> below;
    const DosCode code = reader(below);
    if (code != DosOk) {
      medium.reset();
      return code;
    }
    // The opener keeps its own reference to writes and gives each medium a copy, so it can be
    // called again for the next mount.
    medium = std::make_unique<DryRunMedium>(std::move(below), writes);
    return DosOk;
  };
}
