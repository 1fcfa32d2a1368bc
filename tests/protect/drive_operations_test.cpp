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
#include "platform/pc/pc_memory.h"
#include "platform/dos/program_exit.h"
#include "protect/drive_operations.h"
#include "protect/operation_result.h"
#include "screen/screen_writer.h"
#include "tests/fixtures/batch_machine.h"
#include "tests/fixtures/disk_images.h"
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

  OperateOnDrive(1);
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
  OperateOnDrive(1);
  EXPECT_EQ(LatestResult.outcome, OutcomeCreateFailed);
  EXPECT_EQ(LatestResult.outcomeCode, DosAccessDenied);
  EXPECT_EQ(WhatHappened(LatestResult), HappenedFillRefused);
  EXPECT_EQ(Text(LatestResult.after), Text(protectedCounts));

  // A renewal after a file went: the old fill's units and the new room.
  RunOrFail("mdel -i " + ShellQuote(image) + " ::GONE.BIN");
  const UnitCounts withRoom = ToolCounts(image);
  Examine(1);
  EXPECT_EQ(Text(LatestResult.before), Text(withRoom));
  OperateOnDrive(3);
  EXPECT_EQ(LatestResult.operation, 3);
  EXPECT_EQ(WhatHappened(LatestResult), HappenedProtected);
  const UnitCounts renewed = ToolCounts(image);
  EXPECT_EQ(renewed.fill, 708 - withRoom.used);
  EXPECT_EQ(Text(LatestResult.after), Text(renewed));

  Examine(1);
  OperateOnDrive(2);
  EXPECT_EQ(WhatHappened(LatestResult), HappenedRemoved);
  EXPECT_EQ(FillFileBytes(image), -1);
  EXPECT_EQ(Text(LatestResult.after), Text(ToolCounts(image)));
  EXPECT_EQ(LatestResult.after.fill, 0);

  Examine(1);
  OperateOnDrive(2);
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
  OperateOnDrive(1);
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
  OperateOnDrive(1);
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
  EXPECT_THROW(OperateOnDrive(3), ProgramExit);
  ResetDosServices();
  EXPECT_GT(DriveFaults(1).writes, 0u);
  EXPECT_EQ(LatestResult.drive, 1);
  EXPECT_EQ(LatestResult.operation, 3);
  EXPECT_EQ(LatestResult.probe, OutcomeFillFileFound);
  EXPECT_EQ(Text(LatestResult.before), Text(before));
  EXPECT_EQ(before.fill, 708 - before.used - 40) << "the old fill, and GONE.BIN's 40 units free";
}

}  // namespace
