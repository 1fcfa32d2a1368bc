// Every state that a kill or a power cut in the middle of --protect,
// --remove or --renew can leave, on an image file and on a block device:
// the command line's own runs go through a medium that logs their writes
// and flushes, and each state the log allows is put in the drive afresh.
// A kill lands a prefix of the writes, in order; a power cut lands each
// span between two flushes in any part (and, on a block device, writes of
// several sectors sector by sector).
//
// For each state, --status must tell the truth (the other files' units as
// they are, the rest free or zelbor's, an interrupted run named as such
// whenever fsck.fat -n finds anything or a fill file lacks its read-only
// attribute), --protect must leave such a disk alone, and --remove must
// then leave a disk that fsck.fat -n calls clean, with its FAT copies
// alike, no fill file, all the free space back and every other file's
// entry, FAT entries and bytes exactly as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>

#include "platform/dos/dos_services.h"
#include "program/batch.h"
#include "tests/fixtures/batch_machine.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/fat_patching.h"
#include "tests/support/test_media.h"

namespace {

using Image = std::vector<std::uint8_t>;

// What drive A: holds for the command line's runs of this test: the bytes,
// the kind of medium, and the log its writes go to.
// Whatever the path, the disk of the state under test, as a recording
// medium of its kind.
class RecordingDrive : public DriveAssigner {
 public:
  void PutImage(const std::string&, bool) override {
    AssignRecordingDrive(1, inDrive, log, blockDevice);
  }
  std::shared_ptr<Image> inDrive;
  bool blockDevice = false;
  std::shared_ptr<WriteLog> log;
};

// The batch machine, and the recording drive, for the life of the object.
class CommandLineRuns {
 public:
  CommandLineRuns() = default;
  CommandLineRuns(const CommandLineRuns&) = delete;
  CommandLineRuns& operator=(const CommandLineRuns&) = delete;

  // The operation on image as a medium of the kind; the writes go to log.
  ImageReport Run(ImageOperation operation, Image& image, bool blockDevice,
                  const std::shared_ptr<WriteLog>& log = std::make_shared<WriteLog>()) {
    drive_.inDrive = std::make_shared<Image>(image);
    drive_.blockDevice = blockDevice;
    drive_.log = log;
    ImageRunSettings settings;
    settings.drives = &drive_;
    const ImageReport report = OperateOnImage(operation, path_, settings);
    image = *drive_.inDrive;
    return report;
  }
  const std::string& path() const { return path_; }

 private:
  RecordingDrive drive_;
  BatchMachine machine_;
  ScratchDir dir_;
  // OperateOnImage looks at the path before the drive hook puts the
  // medium in: it must be there.
  std::string path_ = [this] {
    WriteBytes(dir_ / "state.img", Image(512, 0));
    return dir_ / "state.img";
  }();
};

// ---- What the other files are ------------------------------------------------

// What of the other files differs between two images; "" when nothing.
std::string OtherFilesChanged(const Image& before, const Image& after, const ImageLayout& layout,
                              const OtherFiles& others) {
  std::ostringstream found;
  for (std::size_t slot : others.rootSlots)
    if (std::memcmp(&before[slot], &after[slot], 32) != 0)
      found << "root entry at " << slot << "; ";
  for (std::uint32_t cluster : others.clusters) {
    for (std::size_t copy = 0; copy < layout.fatCount; ++copy)
      if (FatValueInCopy(before, layout, copy, cluster) !=
          FatValueInCopy(after, layout, copy, cluster))
        found << "FAT entry " << cluster << " in copy " << copy + 1 << "; ";
    const std::size_t at = ClusterOffset(layout, cluster);
    if (std::memcmp(&before[at], &after[at], layout.clusterBytes) != 0)
      found << "cluster " << cluster << "; ";
  }
  return found.str();
}

// The live fill file's root entry, or npos.
std::size_t FillEntry(const Image& image, const ImageLayout& layout) {
  for (std::size_t i = 0; i < layout.rootEntries; ++i) {
    const std::size_t at = layout.rootOffset + i * 32;
    if (image[at] == 0x00) break;
    if (std::memcmp(&image[at], FillFileDirName.data(), 11) == 0) return at;
  }
  return std::string::npos;
}

bool FatCopiesAlike(const Image& image, const ImageLayout& layout) {
  for (std::size_t copy = 1; copy < layout.fatCount; ++copy)
    if (std::memcmp(&image[layout.fatOffset], &image[layout.fatOffset + copy * layout.fatBytes],
                    layout.fatBytes) != 0)
      return false;
  return true;
}

// ---- The states ----------------------------------------------------------------

// Every distinct state a kill or a power cut can leave after what log
// recorded, each with what made it.
std::vector<std::pair<std::string, Image>> InterruptedStates(const WriteLog& log,
                                                             bool blockDevice) {
  std::vector<std::pair<std::string, Image>> states;
  std::set<std::size_t> seen;
  const auto add = [&](std::string what, const Image& image) {
    if (seen.insert(std::hash<std::string_view>{}(std::string_view(
                        reinterpret_cast<const char*>(image.data()), image.size())))
            .second)
      states.emplace_back(std::move(what), image);
  };
  Image image = log.start;
  add("before the first write", image);
  for (std::size_t n = 0; n < log.writes.size(); ++n) {
    const WriteLog::Write& write = log.writes[n];
    std::copy(write.bytes.begin(), write.bytes.end(),
              image.begin() + static_cast<long>(write.offset));
    add("a kill after write " + std::to_string(n + 1) + " of " + std::to_string(log.writes.size()),
        image);
  }
  const ImageLayout layout = LayoutOf(log.start);
  for (const bool torn : blockDevice ? std::vector<bool>{false, true} : std::vector<bool>{false}) {
    std::string problem;
    ForEachPowerCutState(
        log, layout.dataOffset, layout.sectorBytes, torn, 4000,
        [&](unsigned span, const Image& state) {
          add(std::string("a power cut after flush ") + std::to_string(span) +
                  (torn ? ", writes torn" : ""),
              state);
        },
        problem);
    EXPECT_EQ(problem, "");
  }
  return states;
}

// ---- The table ---------------------------------------------------------------

struct Disk {
  const char* name;
  // The disk before the operation, made with the real tools at path.
  std::function<void(const std::string& path)> make;
};

void SmallDisk(const std::string& image) {
  MakeFloppy(image, 160);
  PutPatternFile(image, "KEEP.BIN", 1500, 1);
  PutDirectory(image, "SUB");
  PutPatternFile(image, "SUB/INNER.DAT", 2500, 2);
}

// Three FAT sectors a copy, and free space that a large file splits: the
// fill's chain jumps from the first FAT sector to the third.
void SplitDisk(const std::string& image) {
  MakeFloppy(image, 720);
  PutPatternFile(image, "HOLE.BIN", 100 * 1024, 3);
  PutPatternFile(image, "BIG.BIN", 600 * 1024, 4);
  RunOrFail("mdel -i " + ShellQuote(image) + " ::HOLE.BIN");
}

const Disk Disks[] = {{"Small160K", SmallDisk}, {"Split720K", SplitDisk}};

// What the disk is when the interrupted operation starts.
enum class Start {
  Unprotected,
  Protected,
  ProtectedWithRoom,  // a file deleted since: a renewal fills more than it frees
  Interrupted,        // a protection killed between the two FAT copies of a chunk
};

struct Case {
  std::string name;
  const Disk* disk;
  ImageOperation operation;
  Start start;
  bool blockDevice;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<Case> Cases() {
  struct Run {
    const char* name;
    ImageOperation operation;
    Start start;
  };
  const Run runs[] = {
      {"Protect", ImageOperation::Protect, Start::Unprotected},
      {"Remove", ImageOperation::Remove, Start::Protected},
      {"Renew", ImageOperation::Renew, Start::ProtectedWithRoom},
      // The cure itself, interrupted: what it leaves is cured in turn.
      {"RemoveTheLeftoversOfAKill", ImageOperation::Remove, Start::Interrupted},
  };
  std::vector<Case> cases;
  for (const Disk& disk : Disks)
    for (const Run& run : runs)
      for (const bool blockDevice : {false, true})
        cases.push_back(
            {std::string(run.name) + disk.name + (blockDevice ? "OnABlockDevice" : "OnAnImageFile"),
             &disk, run.operation, run.start, blockDevice});
  return cases;
}

// The state of a protection killed after the first FAT copy of its chain
// went out: a left-over fill file (empty, as its create made it), the
// first copy with a chain that no entry holds, the second without it.
Image KilledBetweenTheFatCopies(const WriteLog& log) {
  const ImageLayout layout = LayoutOf(log.start);
  Image image = log.start;
  bool dataWritten = false;
  for (const WriteLog::Write& write : log.writes) {
    std::copy(write.bytes.begin(), write.bytes.end(),
              image.begin() + static_cast<long>(write.offset));
    if (write.offset >= layout.dataOffset) dataWritten = true;
    if (dataWritten && write.offset >= layout.fatOffset &&
        write.offset < layout.fatOffset + layout.fatBytes)
      return image;
  }
  ADD_FAILURE() << "no FAT write after the data";
  return image;
}

class InterruptedRun : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override { ResetDosServices(); }
  void TearDown() override { ResetDosServices(); }

  // The disk as the operation finds it: for a removal protected, for a
  // renewal protected and then given room (a file deleted).
  Image StartingDisk(CommandLineRuns& runs, const Case& c) {
    const std::string path = dir_ / "start.img";
    c.disk->make(path);
    if (c.start == Start::Unprotected) return ReadBytes(path);
    if (c.start == Start::ProtectedWithRoom) PutPatternFile(path, "GONE.BIN", 6000, 9);
    Image image = ReadBytes(path);
    const auto log = std::make_shared<WriteLog>();
    const ImageReport protection = runs.Run(ImageOperation::Protect, image, c.blockDevice, log);
    EXPECT_EQ(OutcomeName(protection.outcome), "protected") << protection.message;
    if (c.start == Start::Interrupted) return KilledBetweenTheFatCopies(*log);
    if (c.start == Start::ProtectedWithRoom) {
      WriteBytes(path, image);
      RunOrFail("mdel -i " + ShellQuote(path) + " ::GONE.BIN");
      image = ReadBytes(path);
    }
    return image;
  }

  // What is wrong with the command line's handling of one state; "" when
  // nothing.
  std::string CheckState(CommandLineRuns& runs, const Image& state, bool blockDevice) {
    std::ostringstream bad;
    WriteBytes(dir_ / "state.img", state);
    std::string fsckBefore;
    const bool clean = FsckExitCode(dir_ / "state.img", &fsckBefore) == 0;
    const std::size_t fill = FillEntry(state, layout_);
    const bool complete = fill != std::string::npos && (state[fill + 11] & 0x01) != 0;
    const bool interrupted = !clean || (fill != std::string::npos && !complete);

    Image image = state;
    const ImageReport status = runs.Run(ImageOperation::Status, image, blockDevice);
    if (image != state) bad << "--status wrote to the disk\n";
    const std::set<std::string> expected =
        interrupted ? std::set<std::string>{"interrupted_fill_file"}
        : complete  ? std::set<std::string>{"protected", "free_space_left"}
                    : std::set<std::string>{"not_protected"};
    if (!expected.count(OutcomeName(status.outcome)) || !status.ok)
      bad << "--status: " << OutcomeName(status.outcome) << " where " << *expected.begin()
          << " is true: " << status.message << "\n";
    if (status.usedUnits != usedUnits_ || status.totalUnits != totalUnits_ ||
        status.usedUnits + status.fillUnits + status.freeUnits != status.totalUnits)
      bad << "--status counts " << status.usedUnits << " used, " << status.fillUnits << " fill, "
          << status.freeUnits << " free of " << status.totalUnits << " where the other files take "
          << usedUnits_ << " of " << totalUnits_ << "\n";
    if (interrupted && status.message.find("; zelbor --remove " + runs.path()) == std::string::npos)
      bad << "--status does not name the cure: " << status.message << "\n";

    if (interrupted) {
      const ImageReport protection = runs.Run(ImageOperation::Protect, image, blockDevice);
      if (image != state) bad << "--protect wrote to the disk of an interrupted run\n";
      if (protection.ok || protection.message.size() < 6 ||
          protection.message.compare(protection.message.size() - 6, 6, " first") != 0)
        bad << "--protect: " << protection.message << "\n";
    }

    const ImageReport removal = runs.Run(ImageOperation::Remove, image, blockDevice);
    if (!removal.ok || (removal.outcome != ImageOutcome::Removed &&
                        removal.outcome != ImageOutcome::NotProtected))
      bad << "--remove: " << OutcomeName(removal.outcome) << ": " << removal.message << "\n";
    WriteBytes(dir_ / "after.img", image);
    std::string fsckAfter;
    if (FsckExitCode(dir_ / "after.img", &fsckAfter) != 0)
      bad << "fsck.fat -n after --remove:\n" << fsckAfter;
    if (!FatCopiesAlike(image, layout_)) bad << "the FAT copies differ after --remove\n";
    if (FillEntry(image, layout_) != std::string::npos) bad << "a fill file is left\n";
    const std::string changed = OtherFilesChanged(state, image, layout_, others_);
    if (!changed.empty()) bad << "other files changed: " << changed << "\n";
    const ImageReport after = runs.Run(ImageOperation::Status, image, blockDevice);
    if (OutcomeName(after.outcome) != "not_protected" || after.freeUnits + usedUnits_ != totalUnits_)
      bad << "--status after --remove: " << after.message << "\n";
    if (!bad.str().empty() && !clean) bad << "(fsck.fat -n before:)\n" << fsckBefore;
    return bad.str();
  }

  ScratchDir dir_;
  ImageLayout layout_;
  OtherFiles others_;
  std::uint32_t usedUnits_ = 0;
  std::uint32_t totalUnits_ = 0;
};

TEST_P(InterruptedRun, StatusTellsTheTruthAndRemoveLeavesACleanDisk) {
  const Case& c = GetParam();
  CommandLineRuns runs;
  Image image = StartingDisk(runs, c);
  layout_ = LayoutOf(image);
  others_ = OtherFilesOf(image, layout_);
  // The other files' units, from the disk as it is before the operation
  // (which the cure proves as well).
  Image bare = image;
  const ImageReport before = runs.Run(ImageOperation::Remove, bare, c.blockDevice);
  ASSERT_TRUE(before.ok) << before.message;
  if (c.start == Start::Interrupted) {
    ASSERT_FALSE(FatCopiesAlike(image, layout_));
    ASSERT_EQ(OutcomeName(before.outcome), "removed") << before.message;
  }
  totalUnits_ = before.totalUnits;
  usedUnits_ = before.usedUnits;

  const auto log = std::make_shared<WriteLog>();
  const ImageReport run = runs.Run(c.operation, image, c.blockDevice, log);
  ASSERT_TRUE(run.ok) << run.message;
  ASSERT_GT(log->writes.size(), 2u);

  const auto states = InterruptedStates(*log, c.blockDevice);
  int faults = 0;
  for (const auto& [what, state] : states) {
    const std::string bad = CheckState(runs, state, c.blockDevice);
    if (!bad.empty() && ++faults <= 3) ADD_FAILURE() << what << " leaves:\n" << bad;
  }
  EXPECT_EQ(faults, 0) << "of " << states.size() << " states";
  RecordProperty("states", static_cast<int>(states.size()));
}

INSTANTIATE_TEST_SUITE_P(EveryState, InterruptedRun, testing::ValuesIn(Cases()),
                         testing::PrintToStringParamName());

// ---- Sector by sector, on the volume kinds -------------------------------------

// The same operations on the volume kinds floppies and small disks come in,
// each state replayed sector by sector (each 512-byte sector of a span
// landed or not, a FAT12 entry across two sectors half new, the span's data
// all or none): every span tried in full where its states are few, in a
// deterministic broad sample where they are not. Each state must be cured by
// --remove to a disk that fsck.fat -n calls clean, with its FAT copies
// alike, no fill file, all its free space back and every other file's entry,
// FAT entries and bytes exactly as they were.

void Floppy360K(const std::string& image) {
  MakeFloppy(image, 360);
  PutPatternFile(image, "KEEP.BIN", 1500, 1);
  PutDirectory(image, "SUB");
  PutPatternFile(image, "SUB/INNER.DAT", 2500, 2);
  PutPatternFile(image, "GONE.BIN", 6000, 9);
}

void Floppy144M(const std::string& image) {
  MakeFloppy(image, 1440);
  PutPatternFile(image, "KEEP.BIN", 70000, 3);
  PutPatternFile(image, "README.TXT", 900, 4);
  PutDirectory(image, "DOCS");
  PutPatternFile(image, "DOCS/A.DAT", 3000, 5);
  PutPatternFile(image, "GONE.BIN", 6000, 9);
}

void Fat16Of32M(const std::string& image) {
  RunOrFail("mkfs.fat -F 16 -i 19940517 -C " + ShellQuote(image) + " 32768 >/dev/null");
  PutPatternFile(image, "KEEP.BIN", 300000, 6);
  PutDirectory(image, "SUB");
  PutPatternFile(image, "SUB/INNER.DAT", 20000, 7);
  PutPatternFile(image, "GONE.BIN", 6000, 9);
}

struct VolumeKind {
  const char* name;
  std::function<void(const std::string&)> make;
  std::size_t budget;  // states tried per span, at most about
};

const VolumeKind VolumeKinds[] = {
    {"Floppy360K", Floppy360K, 400},
    {"Floppy144M", Floppy144M, 400},
    {"Fat16Of32M", Fat16Of32M, 60},
};

struct SampledCase {
  std::string name;
  const VolumeKind* kind;
  ImageOperation operation;
  bool blockDevice;
  // The flushes of the operation's write order, whose spans the states
  // come from: a protection's after the data, after the FAT copies, after
  // the entry and its attributes; a removal's after the deleted entry and
  // after the freed FAT; a renewal's, both.
  unsigned flushes;
};

void PrintTo(const SampledCase& c, std::ostream* out) { *out << c.name; }

std::vector<SampledCase> SampledCases() {
  std::vector<SampledCase> cases;
  const struct {
    const char* name;
    ImageOperation operation;
    unsigned flushes;
  } operations[] = {{"Protect", ImageOperation::Protect, 3},
                    {"Remove", ImageOperation::Remove, 2},
                    {"Renew", ImageOperation::Renew, 5}};
  for (const VolumeKind& kind : VolumeKinds)
    for (const auto& [name, operation, flushes] : operations)
      for (const bool blockDevice : {false, true})
        cases.push_back({std::string(name) + kind.name + (blockDevice ? "OnABlockDevice" : "OnAnImageFile"),
                         &kind, operation, blockDevice, flushes});
  return cases;
}

class SectorBySectorPowerCut : public testing::TestWithParam<SampledCase> {
 protected:
  void SetUp() override { ResetDosServices(); }
  void TearDown() override { ResetDosServices(); }
  ScratchDir dir_;
};

TEST_P(SectorBySectorPowerCut, EveryStateIsCuredByRemove) {
  const SampledCase& c = GetParam();
  CommandLineRuns runs;
  const std::string path = dir_ / "start.img";
  c.kind->make(path);
  Image image = ReadBytes(path);
  // The disk as the operation finds it: for a removal protected, for a
  // renewal protected and then given room.
  if (c.operation != ImageOperation::Protect) {
    const ImageReport protection = runs.Run(ImageOperation::Protect, image, c.blockDevice);
    ASSERT_EQ(OutcomeName(protection.outcome), "protected") << protection.message;
    if (c.operation == ImageOperation::Renew) {
      WriteBytes(path, image);
      RunOrFail("mdel -i " + ShellQuote(path) + " ::GONE.BIN");
      image = ReadBytes(path);
    }
  }
  const ImageLayout layout = LayoutOf(image);
  const OtherFiles others = OtherFilesOf(image, layout);
  Image bare = image;
  const ImageReport before = runs.Run(ImageOperation::Remove, bare, c.blockDevice);
  ASSERT_TRUE(before.ok) << before.message;

  const auto log = std::make_shared<WriteLog>();
  const ImageReport run = runs.Run(c.operation, image, c.blockDevice, log);
  ASSERT_TRUE(run.ok) << run.message;
  EXPECT_EQ(log->flushes, c.flushes) << "the states replayed are of another write order";

  int faults = 0;
  const std::size_t states = ForEachSampledPowerCutState(
      *log, layout.dataOffset, layout.sectorBytes, c.kind->budget,
      [&](unsigned span, const Image& state) {
        std::ostringstream bad;
        Image cured = state;
        const ImageReport removal = runs.Run(ImageOperation::Remove, cured, c.blockDevice);
        if (!removal.ok || (removal.outcome != ImageOutcome::Removed &&
                        removal.outcome != ImageOutcome::NotProtected))
          bad << "--remove: " << OutcomeName(removal.outcome) << ": " << removal.message << "\n";
        WriteBytes(dir_ / "after.img", cured);
        std::string fsck;
        if (FsckExitCode(dir_ / "after.img", &fsck) != 0) bad << "fsck.fat -n after --remove:\n" << fsck;
        if (!FatCopiesAlike(cured, layout)) bad << "the FAT copies differ after --remove\n";
        if (FillEntry(cured, layout) != std::string::npos) bad << "a fill file is left\n";
        const std::string changed = OtherFilesChanged(log->start, cured, layout, others);
        if (!changed.empty()) bad << "other files changed: " << changed << "\n";
        if (removal.freeUnits != before.freeUnits)
          bad << "--remove leaves " << removal.freeUnits << " units free, not " << before.freeUnits << "\n";
        if (!bad.str().empty() && ++faults <= 3)
          ADD_FAILURE() << "a power cut after flush " << span << " leaves:\n" << bad.str();
      });
  EXPECT_EQ(faults, 0) << "of " << states << " states";
  EXPECT_GT(states, 0u);
  RecordProperty("states", static_cast<int>(states));
  std::printf("%s: %zu power-cut states, %u flushes\n", c.name.c_str(), states, log->flushes);
}

INSTANTIATE_TEST_SUITE_P(VolumeKinds, SectorBySectorPowerCut, testing::ValuesIn(SampledCases()),
                         testing::PrintToStringParamName());

}  // namespace
