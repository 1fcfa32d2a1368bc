/*
 * Supplies tests with in-memory and image-file drives, and works out which disk images a power cut
 * could leave. An opener assigned to a drive puts its medium inside a fault injector that points
 * at a static record for that drive, so counts carry on across openings and new faults reach a
 * medium already open. Assigning a drive clears that record, so faults have to be set afterwards.
 * A recording medium changes the shared image and also logs its writes, each with the number of
 * flushes before it. The two state walkers group such a log into spans of equal flush count and
 * build candidate images from the log's starting bytes.
 */
#include "tests/support/test_media.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "platform/disk/drives.h"
#include "platform/disk/host_media.h"

namespace {

class MemoryMedium final : public Medium {
 public:
  MemoryMedium(std::shared_ptr<std::vector<std::uint8_t>> image, bool writeProtected)
      : image_(std::move(image)), writeProtected_(writeProtected) {}

  // A null image counts as zero bytes long. Offsets are not checked in the transfers below, so
  // callers must stay within this size.
  std::uint64_t Size() const override { return image_ ? image_->size() : 0; }
  bool WriteProtected() const override { return writeProtected_; }
  DosCode Read(std::uint64_t offset, void* data, std::size_t length) override {
    if (length) std::memcpy(data, image_->data() + offset, length);
    return DosOk;
  }
  DosCode Write(std::uint64_t offset, const void* data, std::size_t length) override {
    if (length) std::memcpy(image_->data() + offset, data, length);
    return DosOk;
  }
  DosCode Flush() override { return DosOk; }
  bool StillInDrive() override { return true; }

 private:
  std::shared_ptr<std::vector<std::uint8_t>> image_;
  bool writeProtected_;
};

class RecordingMedium final : public Medium {
 public:
  RecordingMedium(std::shared_ptr<std::vector<std::uint8_t>> image, std::shared_ptr<WriteLog> log,
                  bool blockDevice)
      : image_(std::move(image)), log_(std::move(log)), blockDevice_(blockDevice) {}

  std::uint64_t Size() const override { return image_->size(); }
  bool WriteProtected() const override { return false; }
  bool KernelRefusesChangedMedium() const override { return blockDevice_; }
  DosCode Read(std::uint64_t offset, void* data, std::size_t length) override {
    if (length) std::memcpy(data, image_->data() + offset, length);
    return DosOk;
  }
  DosCode Write(std::uint64_t offset, const void* data, std::size_t length) override {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The bytes are copied, so the log stays valid once the caller reuses its buffer. The current
    // flush count places the write in its span.
    log_->writes.push_back({offset, std::vector<std::uint8_t>(bytes, bytes + length), log_->flushes});
    if (length) std::memcpy(image_->data() + offset, data, length);
    return DosOk;
  }
  DosCode Flush() override {
    // Later writes carry the higher count and so fall into the next span.
    ++log_->flushes;
    return DosOk;
  }
  bool StillInDrive() override { return true; }

 private:
  std::shared_ptr<std::vector<std::uint8_t>> image_;
  std::shared_ptr<WriteLog> log_;
  bool blockDevice_;
};

class FaultyMedium final : public Medium {
 public:
  FaultyMedium(std::unique_ptr<Medium> inner, DeviceFaults* faults, std::string name)
      : inner_(std::move(inner)), faults_(faults), name_(std::move(name)) {}

  std::uint64_t Size() const override { return inner_->Size(); }
  bool WriteProtected() const override {
    // Asked anew at each call, so setting the flag also affects a medium that is already open.
    return faults_->refuseReadWriteOpen || inner_->WriteProtected();
  }
  DosCode Read(std::uint64_t offset, void* data, std::size_t length) override {
    // Counting comes first, so the first read is number 1 and a failReadNumber of 0 matches
    // nothing. The hook runs even for a read that is then made to fail.
    ++faults_->reads;
    if (faults_->beforeAccess) faults_->beforeAccess('r', faults_->reads);
    if (faults_->failReadNumber == faults_->reads) {
      Note(faults_->readErrno);
      return HostReadErrorCode(faults_->readErrno);
    }
    return inner_->Read(offset, data, length);
  }
  DosCode Write(std::uint64_t offset, const void* data, std::size_t length) override {
    DeviceFaults& faults = *faults_;
    ++faults.writes;
    if (faults.beforeAccess) faults.beforeAccess('w', faults.writes);
    // With failWriteNumber 3, write 3 fails and write 4 goes through; with failLaterWrites set,
    // write 4 and those after it fail too.
    if (faults.failWriteNumber != 0 &&
        (faults.writes == faults.failWriteNumber ||
         (faults.failLaterWrites && faults.writes > faults.failWriteNumber))) {
      Note(faults.writeErrno);
      return HostWriteErrorCode(faults.writeErrno);
    }
    // With a bound of 1024, 512 bytes at offset 512 end exactly on it and pass, while the same
    // write at 513 is refused whole: no part of it reaches the inner medium.
    if (faults.failWritesPast != 0 && offset + length > faults.failWritesPast) {
      Note(faults.writeErrno);
      return HostWriteErrorCode(faults.writeErrno);
    }
    // Injected failures have returned by now, so their bytes are not counted. The inner medium's
    // own result is not yet known here.
    faults.bytesWritten += length;
    return inner_->Write(offset, data, length);
  }
  DosCode Flush() override {
    ++faults_->flushes;
    // An injected failure does not reach the inner medium, so a recording medium underneath starts
    // no new span for it.
    if (faults_->failFlush || faults_->flushes == faults_->failFlushNumber) {
      Note(faults_->writeErrno);
      return HostWriteErrorCode(faults_->writeErrno);
    }
    return inner_->Flush();
  }
  bool StillInDrive() override { return inner_->StillInDrive(); }
  bool KernelRefusesChangedMedium() const override { return inner_->KernelRefusesChangedMedium(); }

 private:
  void Note(int error) const { NoteMediumFailure(name_ + ": " + HostErrorText(error)); }

  std::unique_ptr<Medium> inner_;
  DeviceFaults* faults_;
  std::string name_;
};

// Static storage keeps these records alive for the wrappers, which hold plain pointers to them.
DeviceFaults Faults[2];

DeviceFaults* FaultsOf(std::uint8_t drive) {
  // Drives are numbered from 1, so drive 1 uses Faults[0]. Any number but 1 and 2 gives null,
  // which callers take as a drive to ignore.
  return drive >= 1 && drive <= 2 ? &Faults[drive - 1] : nullptr;
}

// Opens with opener, then puts the drive's fault wrapper around the medium.
MediumOpener WithDriveFaults(std::uint8_t drive, std::string name, MediumOpener opener) {
  return [drive, name = std::move(name), opener = std::move(opener)](
             std::unique_ptr<Medium>& medium) {
    const DosCode opened = opener(medium);
    // Each opening gets a new wrapper around the same record, so the counters go on instead of
    // restarting. A failed opening leaves medium as the opener left it.
    if (opened == DosOk && medium) medium = WithFaults(std::move(medium), FaultsOf(drive), name);
    return opened;
  };
}

}  // namespace

std::unique_ptr<Medium> MakeMemoryMedium(std::shared_ptr<std::vector<std::uint8_t>> image,
                                         bool writeProtected) {
  return std::make_unique<MemoryMedium>(std::move(image), writeProtected);
}

std::unique_ptr<Medium> WithFaults(std::unique_ptr<Medium> inner, DeviceFaults* faults,
                                   std::string name) {
  return std::make_unique<FaultyMedium>(std::move(inner), faults, std::move(name));
}

void AssignImageDrive(std::uint8_t drive, const std::string& path) {
  if (!FaultsOf(drive)) return;
  *FaultsOf(drive) = DeviceFaults{};
  AssignDriveMedium(drive, WithDriveFaults(drive, path, [path](std::unique_ptr<Medium>& medium) {
                      return OpenPathMedium(path, medium);
                    }));
}

void AssignMemoryDrive(std::uint8_t drive, std::shared_ptr<std::vector<std::uint8_t>> image,
                       bool writeProtected) {
  if (!FaultsOf(drive)) return;
  *FaultsOf(drive) = DeviceFaults{};
  AssignDriveMedium(drive, WithDriveFaults(drive, "memory", [image, writeProtected](
                                                      std::unique_ptr<Medium>& medium) {
                      // The lambda shares ownership of the vector, so what one opening wrote is
                      // still there at the next.
                      medium = MakeMemoryMedium(image, writeProtected);
                      return DosOk;
                    }));
}

void AssignRecordingDrive(std::uint8_t drive, std::shared_ptr<std::vector<std::uint8_t>> image,
                          std::shared_ptr<WriteLog> log, bool blockDevice) {
  if (!FaultsOf(drive)) return;
  *FaultsOf(drive) = DeviceFaults{};
  // The log is restarted here and not in the opener, so that a medium opened again continues the
  // same log. Both image and log must be non-null.
  log->start = *image;
  log->writes.clear();
  log->flushes = 0;
  AssignDriveMedium(drive, WithDriveFaults(drive, "memory", [image, log, blockDevice](
                                                      std::unique_ptr<Medium>& medium) {
                      medium = MakeRecordingMedium(image, log, blockDevice);
                      return DosOk;
                    }));
}

std::unique_ptr<Medium> MakeRecordingMedium(std::shared_ptr<std::vector<std::uint8_t>> image,
                                            std::shared_ptr<WriteLog> log, bool blockDevice) {
  return std::make_unique<RecordingMedium>(std::move(image), std::move(log), blockDevice);
}

namespace {

// One part of a write that lands as a whole or not at all.
struct Piece {
  std::uint64_t offset;
  // Points into the log's own bytes, so the log must outlive the piece and stay unchanged.
  const std::uint8_t* bytes;
  std::size_t length;
};

void Apply(std::vector<std::uint8_t>& image, const Piece& piece) {
  // The piece must end inside image. The callers below also pass a copy cut off at dataStart, so a
  // write that begins below dataStart has to end there as well.
  std::memcpy(image.data() + piece.offset, piece.bytes, piece.length);
}

// The order of the distinct metadata states, which all have the same size.
// std::less on the vectors would do, but GCC 14 at -O3 (the Release build)
// then sees a memcmp bound it cannot rule out past any object's size in
// libstdc++'s three-way compare and fails the build with
// -Wstringop-overread; GCC 12 did not.
struct ByBytes {
  bool operator()(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) const {
    if (a.size() != b.size()) return a.size() < b.size();
    // Two empty vectors are equal, so neither comes before the other, and memcmp is not handed
    // their possibly null pointers.
    return !a.empty() && std::memcmp(a.data(), b.data(), a.size()) < 0;
  }
};

// The pieces of the span's writes below dataStart, whole or sector by sector.
std::vector<Piece> MetadataPieces(const WriteLog& log, unsigned span, std::uint64_t dataStart,
                                  std::size_t sectorBytes, bool tornWrites) {
  std::vector<Piece> pieces;
  for (const WriteLog::Write& write : log.writes) {
    if (write.flushesBefore != span || write.offset >= dataStart) continue;
    if (!tornWrites) {
      pieces.push_back({write.offset, write.bytes.data(), write.bytes.size()});
      continue;
    }
    // With 512-byte sectors, a write of 1200 bytes at 4096 becomes pieces at 4096, 4608 and 5120,
    // the last one 176 bytes long.
    for (std::size_t at = 0; at < write.bytes.size(); at += sectorBytes)
      pieces.push_back({write.offset + at, write.bytes.data() + at,
                        std::min(sectorBytes, write.bytes.size() - at)});
  }
  return pieces;
}

}  // namespace

std::size_t ForEachPowerCutState(
    const WriteLog& log, std::uint64_t dataStart, std::size_t sectorBytes, bool tornWrites,
    std::size_t limit,
    const std::function<void(unsigned span, const std::vector<std::uint8_t>& image)>& check,
    std::string& problem) {
  problem.clear();
  std::size_t checked = 0;
  std::vector<std::uint8_t> before = log.start;  // everything before the span
  // Flush counts only rise along the log, so the last write has the highest. Writes with counts 0,
  // 0 and 2 give three spans; the empty span 1 still yields one state. Flushes after the last
  // write add no span.
  const unsigned spans = log.writes.empty() ? 0 : log.writes.back().flushesBefore + 1;
  for (unsigned span = 0; span < spans; ++span) {
    std::vector<std::uint8_t> base = before;
    for (const WriteLog::Write& write : log.writes)
      if (write.flushesBefore == span && write.offset >= dataStart)
        Apply(base, {write.offset, write.bytes.data(), write.bytes.size()});
    const std::vector<Piece> pieces = MetadataPieces(log, span, dataStart, sectorBytes, tornWrites);
    // Only the part below dataStart varies within a span, so the set holds and compares just that
    // prefix.
    const std::vector<std::uint8_t> baseMetadata(
        base.begin(), base.begin() + static_cast<std::ptrdiff_t>(dataStart));
    std::set<std::vector<std::uint8_t>, ByBytes> states;
    if (!tornWrites) {
      // Any subset of whole writes, applied in the order they were made.
      if (pieces.size() > 24 || (std::size_t{1} << pieces.size()) > limit * 256) {
        // The test allows 256 times limit subsets because many of them can give the same bytes.
        // With limit 4, ten pieces make 1024 subsets and pass, while eleven are refused. The bound
        // of 24 keeps the shift small whatever the limit.
        problem = "span " + std::to_string(span) + " has " + std::to_string(pieces.size()) +
                  " writes, too many for every subset";
        return checked;
      }
      for (std::uint64_t mask = 0; mask < (std::uint64_t{1} << pieces.size()); ++mask) {
        std::vector<std::uint8_t> metadata = baseMetadata;
        // Bit i says whether piece i landed: mask 5 applies pieces 0 and 2. Going upwards keeps
        // the log's order, so a later write wins where two overlap.
        for (std::size_t i = 0; i < pieces.size(); ++i)
          if (mask & (std::uint64_t{1} << i)) Apply(metadata, pieces[i]);
        states.insert(std::move(metadata));
      }
    } else {
      // Sector by sector: each holds what it held before the span, or what
      // any one piece of the span left in it (the latest that landed).
      std::map<std::uint64_t, std::vector<const Piece*>> bySector;
      // Pieces are grouped by exact offset, which matches real sectors only if metadata writes
      // start on sector boundaries.
      for (const Piece& piece : pieces) bySector[piece.offset].push_back(&piece);
      std::vector<const std::vector<const Piece*>*> sectors;
      std::size_t product = 1;
      for (const auto& entry : bySector) {
        sectors.push_back(&entry.second);
        // A sector has one state per piece plus the untouched one, so sectors with 2 and 1 pieces
        // give 3 * 2 = 6. Leaving the loop early keeps the product from overflowing.
        product *= entry.second.size() + 1;
        if (product > limit * 256) break;
      }
      if (product > limit * 256) {
        problem = "span " + std::to_string(span) + " has too many states, sector by sector";
        return checked;
      }
      std::vector<std::size_t> choice(sectors.size(), 0);
      for (std::size_t n = 0; n < product; ++n) {
        std::vector<std::uint8_t> metadata = baseMetadata;
        for (std::size_t i = 0; i < sectors.size(); ++i)
          if (choice[i] != 0) Apply(metadata, *(*sectors[i])[choice[i] - 1]);
        states.insert(std::move(metadata));
        for (std::size_t i = 0; i < sectors.size(); ++i) {
          // Counts like an odometer with the first sector fastest. For 2 and 1 pieces the choices
          // run 00, 10, 20, 01, 11, 21. A digit past its maximum returns to 0 and carries into the
          // next.
          if (++choice[i] <= sectors[i]->size()) break;
          choice[i] = 0;
        }
      }
    }
    // The limit is on distinct results, and it is tested before the first check call, so a refused
    // span adds nothing to checked.
    if (states.size() > limit) {
      problem = "span " + std::to_string(span) + " has " + std::to_string(states.size()) +
                " distinct states";
      return checked;
    }
    std::vector<std::uint8_t> image = base;
    for (const std::vector<std::uint8_t>& metadata : states) {
      // The copy replaces the whole prefix, so nothing is left of the previous state, and the data
      // area keeps the span's landed writes.
      std::copy(metadata.begin(), metadata.end(), image.begin());
      check(span, image);
      ++checked;
    }
    // The flush at the span's end: all of it is on the medium.
    before = base;
    for (const Piece& piece : pieces) Apply(before, piece);
  }
  return checked;
}

std::size_t ForEachSampledPowerCutState(
    const WriteLog& log, std::uint64_t dataStart, std::size_t sectorBytes, std::size_t budget,
    const std::function<void(unsigned span, const std::vector<std::uint8_t>& image)>& check) {
  std::size_t checked = 0;
  std::vector<std::uint8_t> before = log.start;
  const unsigned spans = log.writes.empty() ? 0 : log.writes.back().flushesBefore + 1;
  for (unsigned span = 0; span < spans; ++span) {
    // The metadata sectors the span wrote, in the order first written, each
    // with what every write put there; and its data writes.
    std::vector<std::uint64_t> order;
    std::map<std::uint64_t, std::vector<const std::uint8_t*>> versions;
    std::vector<const WriteLog::Write*> data;
    for (const WriteLog::Write& write : log.writes) {
      if (write.flushesBefore != span) continue;
      if (write.offset >= dataStart) {
        data.push_back(&write);
        continue;
      }
      for (std::size_t at = 0; at < write.bytes.size(); at += sectorBytes) {
        // The pointers lead into the log. Each is later read for a full sectorBytes, so metadata
        // writes must be whole sectors long.
        auto& sector = versions[write.offset + at];
        if (sector.empty()) order.push_back(write.offset + at);
        sector.push_back(write.bytes.data() + at);
      }
    }
    const std::size_t sectors = order.size();
    // Every way counted, as long as it stays below the budget.
    std::size_t product = data.empty() ? 1 : 2;
    for (std::uint64_t sector : order) {
      product *= versions[sector].size() + 1;
      // Past the budget only the fact of exceeding it matters, and stopping here avoids overflow.
      if (product > budget) break;
    }
    // A state: per sector 0 (as before) or the number of the version in
    // it, and whether the data landed.
    std::vector<std::pair<std::vector<std::size_t>, bool>> choices;
    const std::vector<std::size_t> none(sectors, 0);
    std::vector<std::size_t> latest(sectors);
    for (std::size_t i = 0; i < sectors; ++i) latest[i] = versions[order[i]].size();
    const bool dataWays[] = {false, true};
    // Without data writes, landed or not would be the same state, so only one way is counted.
    const std::size_t dataCount = data.empty() ? 1 : 2;
    if (product <= budget) {
      std::vector<std::size_t> choice(sectors, 0);
      // The product includes the data factor; dividing it out leaves the number of sector
      // combinations, each of which is paired with the data ways inside.
      for (std::size_t n = 0; n < product / dataCount; ++n) {
        for (std::size_t d = 0; d < dataCount; ++d) choices.push_back({choice, data.empty() || dataWays[d]});
        for (std::size_t i = 0; i < sectors; ++i) {
          if (++choice[i] <= latest[i]) break;
          choice[i] = 0;
        }
      }
    } else {
      for (std::size_t d = 0; d < dataCount; ++d) {
        const bool landed = data.empty() || dataWays[d];
        choices.push_back({none, landed});
        choices.push_back({latest, landed});
        // Each sector, or every stride-th where they are too many for the
        // budget, with the mixes making up the rest.
        const std::size_t stride = std::max<std::size_t>(1, 8 * sectors * dataCount / budget);
        // A visited sector adds four choices per data way, so the stride holds these to about half
        // the budget. With 100 sectors, both data ways and a budget of 400, the stride is 4: 25
        // sectors give 200 choices, leaving room for mixes. The budget must be above zero, and a
        // very small one can be exceeded.
        for (std::size_t i = 0; i < sectors; i += stride) {
          // For three sectors written once each and i = 1, alone is 010, allBut 101, prefix 110
          // and suffix 001.
          std::vector<std::size_t> alone = none, allBut = latest, prefix = none, suffix = latest;
          alone[i] = latest[i];
          allBut[i] = 0;
          for (std::size_t j = 0; j <= i; ++j) prefix[j] = latest[j];
          for (std::size_t j = 0; j <= i; ++j) suffix[j] = 0;
          for (auto* one : {&alone, &allBut, &prefix, &suffix}) choices.push_back({*one, landed});
        }
      }
      // The seed depends on the span number alone, so a failing state comes up again in the next
      // run.
      std::uint64_t seed = 0x9E3779B97F4A7C15ull ^ span;
      while (choices.size() < budget) {
        std::vector<std::size_t> mix(sectors);
        for (std::size_t i = 0; i < sectors; ++i) {
          seed = seed * 6364136223846793005ull + 1442695040888963407ull;
          // The low bits of such a generator repeat after short periods, so higher ones are taken.
          // The remainder lies between 0 and latest[i], both valid choices.
          mix[i] = static_cast<std::size_t>((seed >> 33) % (latest[i] + 1));
        }
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        choices.push_back({mix, data.empty() || ((seed >> 40) & 1) != 0});
      }
    }
    std::set<std::pair<std::vector<std::size_t>, bool>> seen;
    for (const auto& [choice, landed] : choices) {
      // Duplicates do occur: at i = 0, alone and prefix are the same. They are told apart by
      // choice and not by content, so two choices that give equal bytes are both checked.
      if (!seen.insert({choice, landed}).second) continue;
      std::vector<std::uint8_t> image = before;
      if (landed)
        for (const WriteLog::Write* write : data)
          std::memcpy(image.data() + write->offset, write->bytes.data(), write->bytes.size());
      for (std::size_t i = 0; i < sectors; ++i)
        if (choice[i] != 0)
          std::memcpy(image.data() + order[i], versions[order[i]][choice[i] - 1], sectorBytes);
      check(span, image);
      ++checked;
    }
    // The flush at the span's end: all of it is on the medium.
    for (const WriteLog::Write& write : log.writes)
      if (write.flushesBefore == span)
        std::memcpy(before.data() + write.offset, write.bytes.data(), write.bytes.size());
  }
  return checked;
}

DeviceFaults BeforeWrite(unsigned number, std::function<void()> action) {
  DeviceFaults faults;
  faults.beforeAccess = [number, action = std::move(action)](char access, unsigned count) {
    // The hook is called for reads too, with their own count, hence the test of access. A number
    // of 0 matches no write.
    if (access == 'w' && count == number) action();
  };
  return faults;
}

void SetDriveFaults(std::uint8_t drive, const DeviceFaults& faults) {
  // The whole record is replaced, counters included, so passing a fresh DeviceFaults starts the
  // numbering again at 1.
  if (DeviceFaults* record = FaultsOf(drive)) *record = faults;
}

const DeviceFaults& DriveFaults(std::uint8_t drive) {
  static const DeviceFaults none;
  const DeviceFaults* record = FaultsOf(drive);
  // The reference is to the live record, so a test that compares counts before and after a step
  // must copy them first.
  return record ? *record : none;
}
