// What a power cut, or a drive pulled out, at any moment of an operation
// leaves on the medium. The system's own operations run on a medium that
// keeps a log of its writes and flushes; every state that the log allows
// (each span between two flushes landed in any part) is checked with
// fsck.fat and against the other files, which must be exactly as they were.
//
// What fsck.fat may find in such a state, and why:
// - lost clusters: the FAT holds clusters that no entry does (new ones
//   whose entry was not on the medium yet, or freed ones whose entry went
//   first). They were free before and belong to nobody; fsck frees them.
// - the fill file's chain longer than its size: the same clusters, linked
//   already but not yet in the size. fsck cuts them off and frees them.
// - where a test allows it (sizeMayRunAhead), the fill file's size ahead of
//   its chain, whose end is a proper end mark, which the earlier write order
//   left on image files; the write order now never leaves it (the entry
//   goes out a flush after the FAT), and the tests that allow it still pass
//   without it.
// Anything else is a fault: above all an entry or a chain that reaches a
// cluster the FAT calls free ("Contains a free cluster"), which the next
// file written would share, and any finding about another file.
// fsck.fat reads the first FAT copy only; where the copies differ, each of
// them must pass on its own.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "platform/disk/drives.h"
#include "platform/dos/dos_services.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/fat_patching.h"
#include "tests/fixtures/system_operations.h"
#include "tests/support/test_media.h"

namespace {

using Image = std::vector<std::uint8_t>;

const std::string FillPathLine = std::string("/") + ExtractedFillFile;

// What a write puts where it must not: the boot sector, another file's FAT
// entries, directory entry or bytes. "" when nothing. Any state holds in
// each sector what it held at the start or what one write put there, so a
// state can only show what single writes show.
std::string ForeignBytes(const Image& start, const ImageLayout& layout, const OtherFiles& others,
                         const WriteLog::Write& write) {
  std::ostringstream found;
  if (write.offset < layout.fatOffset) found << "a write at " << write.offset << " of the boot area";
  Image after = start;
  std::copy(write.bytes.begin(), write.bytes.end(), after.begin() + static_cast<long>(write.offset));
  for (std::size_t copy = 0; copy < layout.fatCount; ++copy) {
    for (std::uint32_t cluster : {0u, 1u})
      if (FatValueInCopy(after, layout, copy, cluster) != FatValueInCopy(start, layout, copy, cluster))
        found << "FAT entry " << cluster << " changed; ";
    for (std::uint32_t cluster : others.clusters)
      if (FatValueInCopy(after, layout, copy, cluster) != FatValueInCopy(start, layout, copy, cluster))
        found << "another file's FAT entry " << cluster << " in copy " << copy << " changed; ";
  }
  for (std::size_t slot : others.rootSlots)
    if (std::memcmp(&after[slot], &start[slot], 32) != 0)
      found << "another file's root entry at " << slot << " changed; ";
  for (std::uint32_t cluster : others.clusters) {
    const std::size_t at = ClusterOffset(layout, cluster);
    if (std::memcmp(&after[at], &start[at], layout.clusterBytes) != 0)
      found << "another file's cluster " << cluster << " changed; ";
  }
  return found.str();
}

// The lines of an fsck.fat -n report that are not among the leftovers a
// power cut may leave (see the top of the file); "" when there are none.
std::string Unacceptable(const std::string& report, bool sizeMayRunAhead) {
  static const std::regex reclaimed(
      R"(Reclaimed \d+ unused clusters? \(\d+ bytes\)( in \d+ chains?)?\.)");
  static const std::regex summary(R"(.*: \d+ files, \d+/\d+ clusters)");
  static const std::regex chainAhead(R"(  File size is (\d+) bytes, cluster chain length is > (\d+) bytes\.)");
  static const std::regex sizeAhead(R"(  File size is (\d+) bytes, cluster chain length is (\d+) bytes\.)");
  static const std::regex truncating(R"(  Truncating file to (\d+) bytes\.)");
  std::vector<std::string> lines;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::string bad;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty() || line.rfind("fsck.fat ", 0) == 0 || line == "Leaving filesystem unchanged." ||
        std::regex_match(line, summary) || std::regex_match(line, reclaimed))
      continue;
    // Each copy is looked at on its own as well.
    if (line == "FATs differ but appear to be intact." && i + 1 < lines.size() &&
        lines[i + 1] == "  Using first FAT.") {
      ++i;
      continue;
    }
    std::smatch size, cut;
    if (line == FillPathLine && i + 2 < lines.size() &&
        std::regex_match(lines[i + 2], cut, truncating)) {
      if (std::regex_match(lines[i + 1], size, chainAhead) && size[1] == cut[1] &&
          size[2] == cut[1]) {
        i += 2;
        continue;
      }
      if (sizeMayRunAhead && std::regex_match(lines[i + 1], size, sizeAhead) &&
          size[2] == cut[1] && std::stoul(size[2]) < std::stoul(size[1])) {
        i += 2;
        continue;
      }
    }
    bad += line + "\n";
  }
  return bad;
}

// Checks every state that a power cut may leave after what log recorded.
class PowerCutStates {
 public:
  // The first reported faulty states fail the test; the rest are only
  // counted.
  PowerCutStates(const WriteLog& log, bool sizeMayRunAhead, int reported = 3)
      : log_(log), layout_(LayoutOf(log.start)), others_(OtherFilesOf(log.start, layout_)),
        sizeMayRunAhead_(sizeMayRunAhead), reported_(reported) {}

  int Faults() const { return faults_; }

  // Every state of a sample of about budget a span, sector by sector
  // (ForEachSampledPowerCutState); returns the number of states.
  std::size_t CheckSampled(std::size_t budget) {
    return ForEachSampledPowerCutState(log_, layout_.dataOffset, layout_.sectorBytes, budget,
                                       [&](unsigned span, const Image& state) { CheckState(span, state); });
  }

  // Every write, then every state; returns the number of states.
  std::size_t Check(bool tornWrites, std::size_t limit = 4000) {
    for (const WriteLog::Write& write : log_.writes) {
      const std::string foreign = ForeignBytes(log_.start, layout_, others_, write);
      EXPECT_EQ(foreign, "") << "the write at " << write.offset << " after flush "
                             << write.flushesBefore;
    }
    std::string problem;
    const std::size_t states = ForEachPowerCutState(
        log_, layout_.dataOffset, layout_.sectorBytes, tornWrites, limit,
        [&](unsigned span, const Image& state) { CheckState(span, state); }, problem);
    EXPECT_EQ(problem, "");
    return states;
  }

  // The largest number of writes between two flushes.
  std::size_t LongestSpan() const {
    std::map<unsigned, std::size_t> writes;
    for (const WriteLog::Write& write : log_.writes) ++writes[write.flushesBefore];
    std::size_t longest = 0;
    for (const auto& [span, count] : writes) longest = std::max(longest, count);
    return longest;
  }

 private:
  void CheckState(unsigned span, const Image& state) {
    std::string bad = FsckFindings(state);
    for (std::size_t copy = 1; copy < layout_.fatCount; ++copy) {
      const auto first = state.begin() + static_cast<long>(layout_.fatOffset);
      const auto other = first + static_cast<long>(copy * layout_.fatBytes);
      if (std::equal(first, first + static_cast<long>(layout_.fatBytes), other)) continue;
      Image alone = state;
      std::copy(other, other + static_cast<long>(layout_.fatBytes),
                alone.begin() + static_cast<long>(layout_.fatOffset));
      const std::string found = FsckFindings(alone);
      if (!found.empty()) bad += "with FAT copy " + std::to_string(copy + 1) + ":\n" + found;
    }
    for (std::size_t copy = 0; copy < layout_.fatCount; ++copy)
      for (std::uint32_t cluster : others_.clusters)
        if (FatValueInCopy(state, layout_, copy, cluster) !=
            FatValueInCopy(log_.start, layout_, copy, cluster))
          bad += "another file's FAT entry " + std::to_string(cluster) + " changed\n";
    if (bad.empty()) return;
    if (++faults_ <= reported_) ADD_FAILURE() << "a power cut after flush " << span << " can leave:\n" << bad;
  }

  std::string FsckFindings(const Image& state) {
    WriteBytes(path_, state);
    std::string report;
    const int code = FsckExitCode(path_, &report);
    if (code != 0 && code != 1) return "fsck.fat ended with " + std::to_string(code) + "\n" + report;
    const std::string bad = Unacceptable(report, sizeMayRunAhead_);
    return bad.empty() ? "" : bad + "(the whole report:)\n" + report;
  }

  const WriteLog& log_;
  ImageLayout layout_;
  OtherFiles others_;
  bool sizeMayRunAhead_;
  ScratchDir dir_;
  std::string path_ = dir_ / "state.img";
  int reported_;
  int faults_ = 0;
};

class WriteOrder : public testing::Test {
 public:
  void SetUp() override { ResetDosServices(); }
  void TearDown() override {
    CloseAllDosFiles();
    ResetDosServices();
  }

  // 160 KB (one FAT sector a copy, 512-byte clusters) with a file and a
  // folder with a file.
  Image SmallDisk() {
    const std::string image = dir / "small.img";
    MakeFloppy(image, 160);
    PutPatternFile(image, "KEEP.BIN", 1500, 1);
    PutDirectory(image, "SUB");
    PutPatternFile(image, "SUB/INNER.DAT", 2500, 2);
    return ReadBytes(image);
  }

  // 720 KB (three FAT sectors a copy) whose free space is split by a large
  // file: the fill's chain jumps from the first FAT sector to the third.
  Image SplitDisk() {
    const std::string image = dir / "split.img";
    MakeFloppy(image, 720);
    PutPatternFile(image, "HOLE.BIN", 100 * 1024, 3);
    PutPatternFile(image, "BIG.BIN", 600 * 1024, 4);
    RunOrFail("mdel -i " + ShellQuote(image) + " ::HOLE.BIN");
    return ReadBytes(image);
  }

  // A FAT16 volume of about 2 MB with a file.
  Image Fat16Disk() {
    const std::string image = dir / "fat16.img";
    RunOrFail("mkfs.fat -F 16 -s 1 -i 19940517 -C " + ShellQuote(image) + " 2100 >/dev/null");
    PutPatternFile(image, "KEEP.BIN", 5000, 5);
    return ReadBytes(image);
  }

  // A fill file left behind without its attributes (as a fill that a
  // power cut ended leaves it) next to another file.
  Image LeftOverDisk() {
    const std::string image = dir / "left.img";
    MakeFloppy(image, 160);
    PutPatternFile(image, "KEEP.BIN", 1500, 6);
    PutPatternFile(image, ExtractedFillFile, 20000, 7);
    return ReadBytes(image);
  }

  // Runs operation with the image in drive A: on a recording medium; the
  // log gets what reached the medium, image what it holds afterwards.
  std::shared_ptr<WriteLog> Record(std::shared_ptr<Image> image, bool strict,
                                   const std::function<void()>& operation) {
    auto log = std::make_shared<WriteLog>();
    AssignRecordingDrive(1, image, log, strict);
    operation();
    CloseAllDosFiles();
    ResetDosServices();
    return log;
  }

  ScratchDir dir;
};

struct Operation {
  const char* name;
  Image (WriteOrder::*disk)();
  std::function<void()> run;
};

void Protect() {
  const OperationRun run = RunProtection(1);
  EXPECT_FALSE(run.failed) << run.message;
  EXPECT_TRUE(run.fillFound);
}

void Remove() {
  const OperationRun run = RunRemoval(1);
  EXPECT_FALSE(run.failed) << run.message;
  EXPECT_FALSE(run.fillFound);
}

// The create over the left-over file empties it, then three chunks and the
// close, through the services as the fill calls them.
void EmptyAndRewrite() {
  RecordFile fill;
  NameFile(fill, FillFilePathOn('A'));
  CreateRecordFile(fill, 512);
  ASSERT_EQ(TakeFileStatus(), 0);
  const Image chunk(32768, 0xF6);
  for (int i = 0; i < 3; ++i) {
    std::uint16_t written = 0;
    WriteRecords(fill, chunk.data(), 64, written);
    ASSERT_EQ(TakeFileStatus(), 0);
    ASSERT_EQ(written, 64);
  }
  CloseRecordFile(fill);
  EXPECT_EQ(TakeFileStatus(), 0);
}

const Operation Operations[] = {
    {"protect a small disk with a folder", &WriteOrder::SmallDisk, Protect},
    {"protect a disk whose free space a large file splits", &WriteOrder::SplitDisk, Protect},
    {"empty a left-over fill file and write it anew", &WriteOrder::LeftOverDisk, EmptyAndRewrite},
};

// A block device: every state of every span, whole writes and torn ones.
TEST_F(WriteOrder, OnABlockDeviceAPowerCutLeavesOnlyUnusedClusters) {
  for (const Operation& operation : Operations) {
    SCOPED_TRACE(operation.name);
    auto image = std::make_shared<Image>((this->*operation.disk)());
    const auto files = [&] {
      WriteBytes(dir / "files.img", *image);
      return UserFiles(dir / "files.img");
    }();
    const auto log = Record(image, true, operation.run);
    PowerCutStates states(*log, false);
    EXPECT_GT(states.Check(false), 0u);
    EXPECT_GT(states.CheckSampled(600), 0u);
    // The operation's own end: clean, and the other files as they were.
    WriteBytes(dir / "after.img", *image);
    std::string report;
    EXPECT_EQ(FsckExitCode(dir / "after.img", &report), 0) << report;
    EXPECT_EQ(FileDifferences(files, UserFiles(dir / "after.img")), "");
  }
}

// An image file: the same order as on a block device (the data, a flush,
// the FAT copies, a flush, the entry, a flush): the kernel may write the
// pages of a span in any order, so no FAT sector may share a span with the
// data it allocates.
TEST_F(WriteOrder, OnAnImageFileAPowerCutLeavesOnlyTheFillFilesOwnLeftovers) {
  for (const Operation& operation : Operations) {
    SCOPED_TRACE(operation.name);
    auto image = std::make_shared<Image>((this->*operation.disk)());
    const auto log = Record(image, false, operation.run);
    PowerCutStates states(*log, true);
    EXPECT_GT(states.Check(false), 0u);
  }
}

// The removal of a protection: the entry is gone from the medium before
// its clusters are free, on either kind of medium.
TEST_F(WriteOrder, TheRemovalFreesTheClustersOnlyAfterTheEntryIsGone) {
  for (const bool strict : {true, false}) {
    SCOPED_TRACE(strict ? "block device" : "image file");
    auto image = std::make_shared<Image>(SmallDisk());
    Record(image, strict, Protect);
    const auto log = Record(image, strict, Remove);
    PowerCutStates states(*log, false);
    EXPECT_GT(states.Check(false), 0u);
    EXPECT_GT(states.Check(true), 0u);
  }
}

// A FAT16 volume, on a block device: 2-byte entries, 256 to a sector.
TEST_F(WriteOrder, AFat16VolumeOnABlockDevice) {
  auto image = std::make_shared<Image>(Fat16Disk());
  const auto log = Record(image, true, Protect);
  PowerCutStates states(*log, false);
  // The FAT copies of 9 sectors each go out in one span: too many states
  // for all of them, sector by sector.
  EXPECT_GT(states.CheckSampled(400), 0u);
  // The removal frees all 17 sectors of the FAT at once: torn sector by
  // sector, that would be 2^34 states, so whole writes only.
  const auto removal = Record(image, true, Remove);
  PowerCutStates removed(*removal, false);
  EXPECT_GT(removed.Check(false), 0u);
}

// What no state may show, whatever fsck.fat says of it: a fill file that
// is read-only (the mark of a finished protection) whose chain does not
// hold its size, or, with fillsAll, on a volume that still has a free
// cluster. "" when the state shows neither.
std::string ReadOnlyFillUnfinished(const Image& state, const ImageLayout& layout, bool fillsAll) {
  const std::uint32_t clusters =
      static_cast<std::uint32_t>((state.size() - layout.dataOffset) / layout.clusterBytes);
  for (std::size_t i = 0; i < layout.rootEntries; ++i) {
    const std::size_t at = layout.rootOffset + i * 32;
    if (state[at] == 0x00) break;
    if (std::memcmp(&state[at], FillFileDirName.data(), 11) != 0 || !(state[at + 11] & 0x01))
      continue;
    std::uint64_t length = 0;
    for (std::uint32_t cluster = EntryFirstCluster(state, at);
         cluster >= 2 && cluster < clusters + 2 && length <= clusters;
         cluster = FatValue(state, layout, cluster))
      ++length;
    if (length * layout.clusterBytes < EntryFileSize(state, at))
      return "a read-only fill file of " + std::to_string(EntryFileSize(state, at)) +
             " bytes on a chain of " + std::to_string(length) + " clusters";
    if (!fillsAll) return "";
    for (std::uint32_t cluster = 2; cluster < clusters + 2; ++cluster)
      if (FatValue(state, layout, cluster) == 0)
        return "a read-only fill file beside free cluster " + std::to_string(cluster);
  }
  return "";
}

// The same operations held from their first call to their last, as the
// menus and the command line run them (HoldDrive): the medium is read once,
// and each call that writes looks at it first; the flushes are those the
// write order needs, and a power cut still leaves nothing but the fill
// file's own leftovers, on either kind of medium.
// Only a finished protection is read-only, in every state a power cut can
// leave: the close's flush puts every chunk on the medium before the
// attributes are written.
void ExpectFinishedWhenReadOnly(const WriteLog& log, bool fillsAll) {
  const ImageLayout layout = LayoutOf(log.start);
  std::string problem;
  std::string found;
  ForEachPowerCutState(
      log, layout.dataOffset, layout.sectorBytes, false, 4000,
      [&](unsigned span, const Image& state) {
        const std::string unfinished = ReadOnlyFillUnfinished(state, layout, fillsAll);
        if (found.empty() && !unfinished.empty())
          found = "after flush " + std::to_string(span) + ": " + unfinished;
      },
      problem);
  EXPECT_EQ(problem, "");
  EXPECT_EQ(found, "");
}

TEST_F(WriteOrder, AHeldOperationLeavesOnlyTheSameLeftovers) {
  const auto held = [](const std::function<void()>& operation) {
    return [operation] {
      ASSERT_EQ(HoldDrive(1), 0);
      operation();
      EXPECT_EQ(ReleaseDrive(1), 0);
    };
  };
  for (const bool strict : {true, false}) {
    for (const Operation& operation : Operations) {
      SCOPED_TRACE(std::string(operation.name) + (strict ? " on a block device" : " on an image file"));
      auto image = std::make_shared<Image>((this->*operation.disk)());
      const auto log = Record(image, strict, held(operation.run));
      PowerCutStates states(*log, !strict);
      EXPECT_GT(states.Check(false), 0u);
      if (strict) {
        EXPECT_GT(states.Check(true), 0u);
      }
      ExpectFinishedWhenReadOnly(*log, true);
    }
    // A protected disk: its removal, and its renewal once a file is gone
    // (a large file keeps the renewal's fill to a few chunks, whose states
    // can all be tried).
    for (const bool renewal : {false, true}) {
      SCOPED_TRACE(std::string(renewal ? "renew" : "remove") + " a protection" +
                   (strict ? " on a block device" : " on an image file"));
      const std::string disk = dir / "renew.img";
      MakeFloppy(disk, 160);
      PutPatternFile(disk, "KEEP.BIN", 1500, 1);
      PutPatternFile(disk, "BIG.BIN", 100 * 1024, 8);
      PutPatternFile(disk, "GONE.BIN", 6000, 9);
      auto image = std::make_shared<Image>(ReadBytes(disk));
      Record(image, strict, held(Protect));
      if (renewal) {
        WriteBytes(disk, *image);
        RunOrFail("mdel -i " + ShellQuote(disk) + " ::GONE.BIN");
        *image = ReadBytes(disk);
      }
      const auto log = Record(image, strict, held(renewal ? std::function<void()>([] {
        const OperationRun run = RunRenewal(1);
        EXPECT_FALSE(run.failed) << run.message;
        EXPECT_TRUE(run.fillFound);
      }) : std::function<void()>(Remove)));
      PowerCutStates states(*log, renewal && !strict);
      EXPECT_GT(states.Check(false), 0u);
      // A fill on an image file has no flush per chunk: torn writes are a
      // block device's, and its spans are too long for every torn subset.
      if (strict || !renewal) {
        EXPECT_GT(states.Check(true), 0u);
      }
      if (renewal) ExpectFinishedWhenReadOnly(*log, false);
    }
  }
}

// The replay finds a wrong order: the same fill with its flushes taken out
// of the log (all of it in one span) can leave the entry on the medium
// without the FAT that it relies on.
TEST_F(WriteOrder, TheReplayFindsAnEntryAheadOfItsFat) {
  auto image = std::make_shared<Image>(SmallDisk());
  const auto log = Record(image, true, Protect);
  WriteLog unordered;
  unordered.start = log->start;
  const ImageLayout layout = LayoutOf(log->start);
  for (WriteLog::Write write : log->writes) {
    if (write.offset >= layout.dataOffset) continue;  // the data, taken as landed
    write.flushesBefore = 0;
    unordered.writes.push_back(write);
  }
  // The data area as the fill left it.
  for (const WriteLog::Write& write : log->writes)
    if (write.offset >= layout.dataOffset)
      std::copy(write.bytes.begin(), write.bytes.end(),
                unordered.start.begin() + static_cast<long>(write.offset));
  ASSERT_GE(unordered.writes.size(), 4u);
  PowerCutStates states(unordered, true, 1);
  std::size_t checked = 0;
  EXPECT_NONFATAL_FAILURE(checked = states.Check(false), "Contains a free cluster");
  EXPECT_GT(checked, 0u);
  EXPECT_GT(states.Faults(), 1);
}

}  // namespace
