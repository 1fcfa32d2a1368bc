// The system's operations for a front end without a screen, on images made
// by the real tools: the record they leave (the probe's finding, the
// outcome, the counts before and after, as the tools count the disk), the
// drive they were asked for, the probe's finding kept through the error
// stop, and not one cell of the text screen drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/dos_codes.h"
#include "platform/dos/dos_services.h"
#include "platform/pc/keyboard_bios.h"
#include "platform/pc/pc_memory.h"
#include "platform/dos/program_exit.h"
#include "protect/drive_operations.h"
#include "protect/operation_result.h"
#include "screen/screen_writer.h"
#include "tests/fixtures/batch_machine.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/recording_view.h"
#include "tests/support/test_media.h"

namespace {

// Both text buffers, monochrome and colour, whole.
std::vector<std::uint8_t> TextBuffers() {
  std::vector<std::uint8_t> bytes;
  for (const std::uint16_t segment : {std::uint16_t{0xB000}, std::uint16_t{0xB800}}) {
    const std::uint8_t* at = MemoryAt(segment, 0);
    bytes.insert(bytes.end(), at, at + 80 * 25 * 2);
  }
  return bytes;
}

// The disk's counts as mdir and fsck.fat give them, with the fill file's
// size as mdir lists it.
UnitCounts ToolCounts(const std::string& image) {
  const long fillBytes = FillFileBytes(image);
  const auto fill = static_cast<std::uint16_t>(fillBytes < 0 ? 0 : fillBytes / 512);
  const auto total = static_cast<std::uint16_t>(ToolCapacityBytes(image) / 512);
  const auto free = static_cast<std::uint16_t>(MdirFreeBytes(image) / 512);
  return {total, static_cast<std::uint16_t>(total - free - fill), fill};
}

std::string Text(const UnitCounts& counts) {
  return std::to_string(counts.total) + "/" + std::to_string(counts.used) + "/" +
         std::to_string(counts.fill);
}

class DriveOperations : public testing::Test {
 protected:
  void SetUp() override {
    AssignImageDrive(1, "");
    AssignImageDrive(2, "");
  }
  void TearDown() override {
    AssignImageDrive(1, "");
    AssignImageDrive(2, "");
  }
  std::string Floppy(const std::string& name) {
    const std::string image = dir_ / name;
    MakeFloppy(image, 360);
    PutPatternFile(image, "KEEP.BIN", 30000, 1);
    PutPatternFile(image, "GONE.BIN", 20000, 2);
    return image;
  }
  // The drive chosen and looked at, as the command line starts each image.
  static void Examine(std::uint8_t drive) {
    ChooseDrive(drive);
    ExamineDrive();
  }
  ScratchDir dir_;
  RecordingView view_;
};

TEST_F(DriveOperations, EachOperationLeavesItsOutcomeAndTheCountsBeforeAndAfter) {
  const BatchMachine machine;
  // The command line starts no screen writer; started all the same, it
  // makes any cell drawn land in a text buffer, where it shows.
  InitScreenWriter();
  const std::vector<std::uint8_t> screen = TextBuffers();
  const std::string image = Floppy("a.img");
  AssignImageDrive(1, image);
  const UnitCounts unprotected = ToolCounts(image);
  ASSERT_EQ(unprotected.total, 708);
  ASSERT_GT(unprotected.used, 0);

  Examine(1);
  EXPECT_EQ(LatestResult.drive, 1);
  EXPECT_EQ(LatestResult.probe, OutcomeNoFillFile);
  EXPECT_EQ(LatestResult.outcome, OutcomeNone);
  EXPECT_EQ(WhatHappened(LatestResult), HappenedNothing);
  EXPECT_EQ(Text(LatestResult.before), Text(unprotected));
  EXPECT_EQ(Text(LatestResult.after), Text(unprotected));

  OperateOnDrive(1, view_);
  EXPECT_EQ(LatestResult.operation, 1);
  EXPECT_EQ(LatestResult.outcome, OutcomeProtected);
  EXPECT_EQ(WhatHappened(LatestResult), HappenedProtected);
  EXPECT_EQ(Text(LatestResult.before), Text(unprotected));
  // Counted afresh: the writing itself advances only the used units.
  const UnitCounts protectedCounts = ToolCounts(image);
  EXPECT_EQ(protectedCounts.fill, 708 - unprotected.used);
  EXPECT_EQ(Text(LatestResult.after), Text(protectedCounts));

  // Writing over a protection: the create is refused, nothing changes.
  Examine(1);
  EXPECT_EQ(LatestResult.probe, OutcomeFillFileFound);
  OperateOnDrive(1, view_);
  EXPECT_EQ(LatestResult.outcome, OutcomeCreateFailed);
  EXPECT_EQ(LatestResult.outcomeCode, DosAccessDenied);
  EXPECT_EQ(WhatHappened(LatestResult), HappenedFillRefused);
  EXPECT_EQ(Text(LatestResult.after), Text(protectedCounts));

  // A renewal after a file went: the old fill's units and the new room.
  RunOrFail("mdel -i " + ShellQuote(image) + " ::GONE.BIN");
  const UnitCounts withRoom = ToolCounts(image);
  Examine(1);
  EXPECT_EQ(Text(LatestResult.before), Text(withRoom));
  OperateOnDrive(3, view_);
  EXPECT_EQ(LatestResult.operation, 3);
  EXPECT_EQ(WhatHappened(LatestResult), HappenedProtected);
  const UnitCounts renewed = ToolCounts(image);
  EXPECT_EQ(renewed.fill, 708 - withRoom.used);
  EXPECT_EQ(Text(LatestResult.after), Text(renewed));

  Examine(1);
  OperateOnDrive(2, view_);
  EXPECT_EQ(WhatHappened(LatestResult), HappenedRemoved);
  EXPECT_EQ(FillFileBytes(image), -1);
  EXPECT_EQ(Text(LatestResult.after), Text(ToolCounts(image)));
  EXPECT_EQ(LatestResult.after.fill, 0);

  Examine(1);
  OperateOnDrive(2, view_);
  EXPECT_EQ(WhatHappened(LatestResult), HappenedNotProtected);

  EXPECT_TRUE(TextBuffers() == screen) << "a run without a screen drew on it";
  EXPECT_EQ(FsckExitCode(image), 0);
}

TEST_F(DriveOperations, TheDriveAskedForIsTheOneLookedAt) {
  const BatchMachine machine;
  const std::string image = Floppy("b.img");
  AssignImageDrive(2, image);

  Examine(2);
  EXPECT_EQ(LatestResult.drive, 2);
  EXPECT_EQ(LatestResult.probe, OutcomeNoFillFile);
  EXPECT_EQ(Text(LatestResult.before), Text(ToolCounts(image)));
  OperateOnDrive(1, view_);
  EXPECT_EQ(WhatHappened(LatestResult), HappenedProtected);
  EXPECT_EQ(FillFileAttributes(image), "SHR");

  // Drive A: has no disk: the probe says so, with its code, and the counts
  // of the disk in B: are not carried over.
  Examine(1);
  EXPECT_EQ(LatestResult.drive, 1);
  EXPECT_EQ(LatestResult.probe, OutcomeDiskUnreadable);
  EXPECT_NE(LatestResult.probeCode, 0);
  EXPECT_EQ(Text(LatestResult.before), "0/0/0");
}

// The error stop leaves the operation as an exception: the record still
// tells what the probe found before it and what the disk was, for the
// report of what the stop left behind.
TEST_F(DriveOperations, TheProbesFindingOutlastsTheErrorStop) {
  const BatchMachine machine;
  const std::string image = Floppy("stop.img");
  AssignImageDrive(1, image);
  Examine(1);
  OperateOnDrive(1, view_);
  ASSERT_EQ(WhatHappened(LatestResult), HappenedProtected);
  RunOrFail("mdel -i " + ShellQuote(image) + " ::GONE.BIN");

  Examine(1);
  const UnitCounts before = LatestResult.before;
  // The removal's writes lie in the FAT and the root directory; the new
  // fill's writes reach past them, and there the host disk is full.
  DeviceFaults faults;
  faults.failWritesPast = 200000;
  faults.writeErrno = 28;  // ENOSPC
  SetDriveFaults(1, faults);
  EXPECT_THROW(OperateOnDrive(3, view_), ProgramExit);
  ResetDosServices();
  EXPECT_GT(DriveFaults(1).writes, 0u);
  EXPECT_EQ(LatestResult.drive, 1);
  EXPECT_EQ(LatestResult.operation, 3);
  EXPECT_EQ(LatestResult.probe, OutcomeFillFileFound);
  EXPECT_EQ(Text(LatestResult.before), Text(before));
  EXPECT_EQ(before.fill, 708 - before.used - 40) << "the old fill, and GONE.BIN's 40 units free";
}

// What an operation shows goes to the view it is given, in the order the
// full screen draws it, and what it did comes back from it: the outcome,
// what it left on the disk and the counts it left, which are the disk's as
// the tools count it.
TEST_F(DriveOperations, EachOperationShowsItsStepsToItsViewAndReturnsWhatItLeft) {
  const BatchMachine machine;
  const std::string image = Floppy("view.img");
  AssignImageDrive(1, image);
  const UnitCounts unprotected = ToolCounts(image);
  const int firstFree = unprotected.used + 1;

  // A key (here the termination request) after the second chunk stops the
  // writing: the file goes, the disk is counted again and the abort told.
  struct StopAfterTwoChunks : RecordingView {
    void ChunkWritten(std::uint16_t first, std::uint16_t count) override {
      RecordingView::ChunkWritten(first, count);
      if (++chunks == 2) StoreTerminationRequest(0);
    }
    int chunks = 0;
  } stopping;
  Examine(1);
  const OperationEnd aborted = OperateOnDrive(1, stopping);
  ResetKeyboard();
  const std::string chunk1 = std::to_string(firstFree) + "+64";
  const std::string chunk2 = std::to_string(firstFree + 64) + "+64";
  const std::vector<std::string> steps = {"writing " + chunk1, "written " + chunk1,
                                          "writing " + chunk2, "written " + chunk2,
                                          "counted", "tell 15/5 Vorgang abgebrochen !"};
  EXPECT_EQ(stopping.calls, steps);
  EXPECT_EQ(aborted.outcome, OutcomeAborted);
  EXPECT_EQ(aborted.left, LeftOnDisk::FillTakenAway);
  EXPECT_EQ(aborted.unitsWritten, 128u);
  EXPECT_EQ(Text(aborted.before), Text(unprotected));
  EXPECT_EQ(Text(aborted.after), Text(unprotected));
  EXPECT_EQ(FillFileBytes(image), -1);

  // The whole writing: chunk after chunk up to the disk's end, then the
  // empty write that ends it; nothing counted, nothing told.
  RecordingView writing;
  Examine(1);
  const OperationEnd written = OperateOnDrive(1, writing);
  ASSERT_EQ(written.outcome, OutcomeProtected);
  EXPECT_EQ(written.left, LeftOnDisk::ProtectionWritten);
  const UnitCounts protectedCounts = ToolCounts(image);
  EXPECT_EQ(Text(written.after), Text(protectedCounts));
  EXPECT_EQ(written.unitsWritten, protectedCounts.fill);
  ASSERT_GE(writing.calls.size(), 4u);
  int next = firstFree;
  for (std::size_t i = 0; i + 1 < writing.calls.size(); i += 2) {
    const std::string& call = writing.calls[i];
    ASSERT_EQ(call.rfind("writing " + std::to_string(next) + "+", 0), 0u) << call;
    EXPECT_EQ(writing.calls[i + 1], "written" + call.substr(7));
    next += std::stoi(call.substr(call.find('+') + 1));
  }
  EXPECT_EQ(next, 708 + 1) << "the chunks reach the disk's last unit";
  EXPECT_EQ(writing.calls.back(), "written " + std::to_string(next) + "+0");

  // A write-protected disk refuses the removal before anything is written.
  DeviceFaults readOnly;
  readOnly.refuseReadWriteOpen = true;
  SetDriveFaults(1, readOnly);
  RecordingView refused;
  Examine(1);
  const OperationEnd stays = OperateOnDrive(2, refused);
  EXPECT_EQ(stays.outcome, OutcomeRemovalFailed);
  EXPECT_EQ(stays.code, DosWriteProtected);
  EXPECT_EQ(stays.left, LeftOnDisk::NothingChanged);
  EXPECT_EQ(Text(stays.after), Text(protectedCounts));
  EXPECT_TRUE(refused.calls.empty());
  SetDriveFaults(1, DeviceFaults{});

  RecordingView removing;
  Examine(1);
  const OperationEnd removed = OperateOnDrive(2, removing);
  EXPECT_EQ(removed.outcome, OutcomeRemoved);
  EXPECT_EQ(removed.left, LeftOnDisk::ProtectionRemoved);
  EXPECT_EQ(removing.calls, std::vector<std::string>{"counted"});
  EXPECT_EQ(Text(removed.after), Text(unprotected));
  EXPECT_EQ(FsckExitCode(image), 0);
}

}  // namespace
