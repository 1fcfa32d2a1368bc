// The whole tool on the headless machine, against images made by the real
// tools: what the user sees at each step, and what is on the disk after.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sstream>
#include <string>

#include "platform/disk/drives.h"
#include "platform/dos/dos_services.h"
#include "platform/pc/keyboard_bios.h"
#include "platform/pc/mouse_driver.h"
#include "platform/window_kit/window_kit.h"
#include "protect/program_entry.h"
#include "protect/state.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/fat_patching.h"
#include "tests/support/test_media.h"
#include "tests/protect/scenario_support.h"

namespace {

class Scenario : public ::testing::Test {
 protected:
  void SetUp() override {
    StartScenarioMachine();
    ForgetLooks();
    AssignImageDrive(1, "");
    AssignImageDrive(2, "");
  }
  void TearDown() override { ResetDosServices(); }

  std::string Image(const std::string& name, int sizeKb) {
    const std::string image = dir_ / name;
    MakeFloppy(image, sizeKb);
    return image;
  }

  ScratchDir dir_;
};

bool FillFileIsAllF6(const std::string& image, const std::string& outPath, long size) {
  RunOrFail("mcopy -n -i " + ShellQuote(image) + " " + MtoolsFillFile + " " + ShellQuote(outPath));
  const std::vector<std::uint8_t> bytes = ReadBytes(outPath);
  if (static_cast<long>(bytes.size()) != size) return false;
  for (std::uint8_t b : bytes)
    if (b != 0xF6) return false;
  return true;
}

// The keys of one protection from the info screen: any key, drive A:, the
// highlighted operation, a look at the outcome, its key, then the end.
void ScriptProtectDriveA() {
  Play({Space, Enter, Enter, Message, Space, Enter});
}

TEST_F(Scenario, ProtectingAnEmptyHighDensityDisk) {
  const std::string image = Image("empty-1440k.img", 1440);
  AssignImageDrive(1, image);
  RecordChunks();
  Play({Space, DriveMenu, Enter, OperationMenu, Enter, Message, Space, DriveMenu, Enter});
  const HeadlessResult result = RunHeadless(ZelborProgram);

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(result.released);
  EXPECT_EQ(HighlightedItems(), (std::vector<int>{1, 1, 3})) << "drive A:, write, then the end";
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, Protected);
  EXPECT_EQ(Messages()[0].attribute, Success);

  std::vector<int> expected(44, 64);
  for (int chunk : {16, 8, 4, 2, 1, 0}) expected.push_back(chunk);
  EXPECT_EQ(RecordedChunks(0), expected);

  EXPECT_EQ(FillFileBytes(image), 2847L * 512);
  EXPECT_NE(FillFileAttributes(image).find("SHR"), std::string::npos) << FillFileAttributes(image);
  EXPECT_EQ(FillFileAttributes(image).find('A'), std::string::npos) << "attributes exactly 7";
  EXPECT_TRUE(FillFileIsAllF6(image, dir_ / "fill.bin", 2847L * 512));
  EXPECT_EQ(FsckExitCode(image), 0);
  EXPECT_EQ(MdirFreeBytes(image), 0);

  // The protection protects: nothing more fits on the disk.
  WritePatternFile(dir_ / "virus.com", 100, 7);
  const CommandResult copy =
      RunCommand("mcopy -i " + ShellQuote(image) + " " + ShellQuote(dir_ / "virus.com") + " ::VIRUS.COM");
  EXPECT_NE(copy.exitCode, 0) << copy.output;
  EXPECT_EQ(RunCommand("mdir -i " + ShellQuote(image) + " ::VIRUS.COM").exitCode == 0, false);
}

TEST_F(Scenario, ProtectingADoubleDensityDiskWritesElevenChunksAndOneOfFour) {
  const std::string image = Image("empty-360k.img", 360);
  AssignImageDrive(1, image);
  RecordChunks();
  ScriptProtectDriveA();
  const HeadlessResult result = RunHeadless(ZelborProgram);
  EXPECT_EQ(result.exitCode, 0);
  std::vector<int> expected(11, 64);
  expected.push_back(4);
  expected.push_back(0);
  EXPECT_EQ(RecordedChunks(0), expected);
  EXPECT_EQ(FillFileBytes(image), 708L * 512);
  EXPECT_TRUE(FillFileIsAllF6(image, dir_ / "fill.bin", 708L * 512));
  EXPECT_EQ(FsckExitCode(image), 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, Protected);
}

TEST_F(Scenario, FilesAndFragmentedFreeSpaceStayByteIdentical) {
  const std::string image = Image("fragmented-720k.img", 720);
  for (int i = 0; i < 8; ++i)
    PutPatternFile(image, "FILE" + std::to_string(i) + ".DAT",
                   3000 + 1700 * static_cast<std::size_t>(i), static_cast<unsigned>(i));
  PutDirectory(image, "SUB");
  PutPatternFile(image, "SUB/INNER.TXT", 5000, 40);
  PutPatternFile(image, "Ein langer Name.txt", 1234, 41);
  for (int i : {1, 3, 5}) RunOrFail("mdel -i " + ShellQuote(image) + " ::FILE" + std::to_string(i) + ".DAT");
  PutPatternFile(image, "HIDDEN.SYS", 2048, 42);
  RunOrFail("mattrib -i " + ShellQuote(image) + " +h +s ::HIDDEN.SYS");
  const auto before = UserFiles(image);
  const std::int64_t freeBefore = MdirFreeBytes(image);
  AssignImageDrive(1, image);
  ScriptProtectDriveA();
  const HeadlessResult result = RunHeadless(ZelborProgram);

  EXPECT_EQ(result.exitCode, 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, Protected);
  EXPECT_EQ(UserFiles(image), before);
  EXPECT_EQ(FillFileBytes(image), freeBefore);
  EXPECT_EQ(MdirFreeBytes(image), 0);
  EXPECT_EQ(FsckExitCode(image), 0);
  const std::string clusters = FillFileClusters(image);
  EXPECT_GT(std::count(clusters.begin(), clusters.end(), '<'), 1)
      << "the fill takes the holes first: " << clusters;
}

TEST_F(Scenario, ProtectedDiskThatGainedRoomIsRenewed) {
  const std::string image = Image("renew-360k.img", 360);
  PutPatternFile(image, "OLD.DAT", 20000, 3);
  AssignImageDrive(1, image);
  ScriptProtectDriveA();
  ASSERT_EQ(RunHeadless(ZelborProgram).exitCode, 0);
  ASSERT_EQ(MdirFreeBytes(image), 0);
  RunOrFail("mdel -i " + ShellQuote(image) + " ::OLD.DAT");
  ASSERT_GT(MdirFreeBytes(image), 0);

  StartScenarioMachine();
  ForgetLooks();
  Play({Space, Enter, OperationMenu, Enter, Message, Space, Enter});
  const HeadlessResult result = RunHeadless(ZelborProgram);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(HighlightedItems(), (std::vector<int>{3}));
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, Renewed);
  EXPECT_EQ(Messages()[0].attribute, Success);
  EXPECT_EQ(MdirFreeBytes(image), 0);
  EXPECT_EQ(FillFileBytes(image), 708L * 512);
  EXPECT_EQ(FsckExitCode(image), 0);
}

TEST_F(Scenario, RemovingAndChoosingOperationsThatDoNotFit) {
  const std::string image = Image("choices-360k.img", 360);
  PutPatternFile(image, "KEEP.DAT", 4096, 9);
  const auto files = UserFiles(image);
  AssignImageDrive(1, image);

  // Remove on an unprotected disk, then renew it (the failed removal goes
  // unreported), then write on the now protected disk, then remove it.
  // Write is highlighted: Down moves to remove. The drive menu then has the
  // end highlighted: Up twice goes back to A:. E is the hot letter of
  // "Erneuern", A of drive A:, S of "Schreiben" (the lowest item with an S).
  // On the full protected disk remove is highlighted.
  Play({Space, Enter, Down, Enter, Message, Space,
        Up, Up, Enter, Letter('E'), Message, Space,
        Letter('A'), OperationMenu, Letter('S'), Message, Space,
        Letter('A'), Enter, Message, Space,
        Enter});
  const HeadlessResult result = RunHeadless(ZelborProgram);

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(HighlightedItems(), (std::vector<int>{2}));
  ASSERT_EQ(Messages().size(), 4u);
  EXPECT_EQ(Messages()[0].text, NotProtected);
  EXPECT_EQ(Messages()[0].attribute, Failure);
  EXPECT_EQ(Messages()[1].text, Renewed);
  EXPECT_EQ(Messages()[2].text, AccessError);
  EXPECT_EQ(Messages()[2].attribute, Failure);
  EXPECT_EQ(Messages()[3].text, Removed);
  EXPECT_EQ(Messages()[3].attribute, Success);
  EXPECT_EQ(FillFileBytes(image), -1);
  EXPECT_EQ(UserFiles(image), files);
  EXPECT_EQ(FsckExitCode(image), 0);
  // After the removal the map shows the disk free again: cell 10 (units 20
  // and 21) was the fill file's and is free now.
  EXPECT_NE(Messages()[3].screen.find("▒"), std::string::npos);
}

TEST_F(Scenario, AKeyDuringTheWritingAbortsAndTakesThePartialFileAway) {
  const std::string image = Image("abort-1440k.img", 1440);
  PutPatternFile(image, "DATA.BIN", 9000, 5);
  const auto files = UserFiles(image);
  AssignImageDrive(1, image);
  std::string mapBefore;
  bool typed = false;
  SetKeyPollHook([&] {
    if (!typed && InFillKeyTest() && UsedUnits >= 18 + 3 * 64) {
      typed = true;
      StoreKey(KeyWord('x', 0x2D));
    }
  });
  Play({Space, Enter});
  ScriptAction([&] { mapBefore = ScreenDump(); });
  // After one key the box is gone: the second look sees no message.
  Play({Enter, Message, Space, Message, Enter});
  const HeadlessResult result = RunHeadless(ZelborProgram);

  EXPECT_EQ(result.exitCode, 0);
  ASSERT_TRUE(typed);
  ASSERT_EQ(Messages().size(), 2u);
  EXPECT_EQ(Messages()[0].text, Aborted) << "and no success message";
  EXPECT_EQ(Messages()[0].attribute, Abort);
  EXPECT_EQ(Messages()[1].text, "") << "one further key closes the box";
  EXPECT_EQ(FillFileBytes(image), -1);
  EXPECT_EQ(UserFiles(image), files);
  EXPECT_EQ(FsckExitCode(image), 0);
  // The map is drawn afresh from the disk: as it was before the writing,
  // around the box.
  auto mapRows = [](const std::string& screen, int from, int to) {
    std::istringstream rows(screen);
    std::string row, picked;
    for (int number = 1; std::getline(rows, row); ++number)
      if (number >= from && number <= to) picked += row + "\n";
    return picked;
  };
  EXPECT_EQ(mapRows(Messages()[0].screen, 2, 9), mapRows(mapBefore, 2, 9));
  EXPECT_EQ(mapRows(Messages()[0].screen, 17, 20), mapRows(mapBefore, 17, 20));
  EXPECT_NE(mapRows(mapBefore, 2, 9).find("▒"), std::string::npos);
}

TEST_F(Scenario, AKeyAtTheFinalEmptyWriteDeletesTheCompleteFile) {
  const std::string image = Image("abort-last-360k.img", 360);
  AssignImageDrive(1, image);
  // The key arrives at the test after the thirteenth write: eleven of 64
  // records, one of 4, then the empty one. The file is complete by then,
  // as DOS holds it (its FAT and entry reach the disk at its close).
  int polls = 0;
  long sizeAtKey = -1;
  SetKeyPollHook([&] {
    if (InFillKeyTest() && ++polls == 13) {
      DirEntry entry;
      FindEntry(FillFilePathOn('A'), 7, entry);
      if (DosStatus == 0) sizeAtKey = static_cast<long>(entry.size);
      StoreKey(KeyWord(' ', 0x39));
    }
  });
  Play({Space, Enter, Enter, Message, Space, Enter});
  const HeadlessResult result = RunHeadless(ZelborProgram);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(polls, 13);
  EXPECT_EQ(sizeAtKey, 708L * 512);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, Aborted);
  EXPECT_EQ(FillFileBytes(image), -1);
  EXPECT_EQ(MdirFreeBytes(image), 708L * 512);
}

TEST_F(Scenario, EmptyDriveBShowsNoDiskAndTheMapStaysBlank) {
  const std::string image = Image("a-only-360k.img", 360);
  AssignImageDrive(1, image);
  Play({Space, Down, Enter, Message, Space, Enter});
  const HeadlessResult result = RunHeadless(ZelborProgram);
  EXPECT_EQ(result.exitCode, 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, NoDisk);
  EXPECT_EQ(Messages()[0].attribute, Failure);
  const std::string& screen = Messages()[0].screen;
  EXPECT_EQ(screen.find("▒"), std::string::npos) << "no map for an empty drive";
  EXPECT_EQ(screen.find("B"), screen.find("Bitte")) << "not even the marker cells";
}

TEST_F(Scenario, WriteProtectedAndDamagedDisks) {
  // A write-protected disk: the probe finds no fill file, the create fails.
  auto image = std::make_shared<std::vector<std::uint8_t>>();
  MakeFloppy(dir_ / "wp-360k.img", 360);
  *image = ReadBytes(dir_ / "wp-360k.img");
  const auto pristine = *image;
  AssignMemoryDrive(1, image, true);
  ScriptProtectDriveA();
  HeadlessResult result = RunHeadless(ZelborProgram);
  EXPECT_EQ(result.exitCode, 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, AccessError);
  EXPECT_EQ(*image, pristine);

  // A damaged disk (no valid parameter block) cannot be examined.
  StartScenarioMachine();
  ForgetLooks();
  std::vector<std::uint8_t> bytes = ReadBytes(dir_ / "wp-360k.img");
  bytes[11] = 0;  // bytes per sector
  bytes[12] = 0;
  WriteBytes(dir_ / "damaged.img", bytes);
  AssignImageDrive(1, dir_ / "damaged.img");
  Play({Space, Enter, Message, Space, Enter});
  result = RunHeadless(ZelborProgram);
  EXPECT_EQ(result.exitCode, 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, NoDisk);
  EXPECT_EQ(ReadBytes(dir_ / "damaged.img"), bytes);
}

TEST_F(Scenario, AHostWriteFailureDuringTheFillEndsThroughTheErrorStop) {
  const std::string image = Image("fail-1440k.img", 1440);
  PutPatternFile(image, "KEEP.DAT", 30000, 11);
  const auto files = UserFiles(image);
  AssignImageDrive(1, image);
  DeviceFaults faults;
  faults.failWriteNumber = 12;
  faults.failLaterWrites = true;
  faults.writeErrno = 28;  // ENOSPC: the host disk is full
  SetDriveFaults(1, faults);
  Play({Space, Enter, Enter});
  const HeadlessResult result = RunHeadless(ZelborProgram);
  EXPECT_FALSE(result.scriptRanOut);
  EXPECT_EQ(result.exitCode, 160);
  EXPECT_TRUE(result.released);
  EXPECT_EQ(result.console.substr(0, 18), "Runtime error 160 ");
  EXPECT_EQ(result.console.size(), std::string("Runtime error 160 at 0000:0000.\r\n").size())
      << result.console;
  EXPECT_EQ(OpenWindowCount(), 1) << "the info window is not closed";
  SetDriveFaults(1, DeviceFaults{});
  EXPECT_EQ(UserFiles(image), files);
  // What was written of the fill file stays, with normal attributes; the
  // volume is consistent up to that file.
  // The file being written is the only one the checker may find fault with.
  std::string fsck;
  FsckExitCode(image, &fsck);
  std::istringstream lines(fsck);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line[0] == '/' && line.find(" clusters") == std::string::npos) {
      EXPECT_NE(line.find("ZELBOR!"), std::string::npos) << fsck;
    }
  EXPECT_EQ(fsck.find("lost"), std::string::npos) << fsck;
  EXPECT_EQ(fsck.find("ross-linked"), std::string::npos) << fsck;
}

TEST_F(Scenario, AFailedAttributeChangeIsNotReportedAsProtection) {
  // Count the host writes of a complete protection: the last of them gives
  // the finished file its attributes.
  const std::string counted = Image("count-360k.img", 360);
  AssignImageDrive(1, counted);
  SetDriveFaults(1, DeviceFaults{});
  ScriptProtectDriveA();
  ASSERT_EQ(RunHeadless(ZelborProgram).exitCode, 0);
  const unsigned writes = DriveFaults(1).writes;
  ASSERT_NE(FillFileAttributes(counted).find("SHR"), std::string::npos);

  StartScenarioMachine();
  ForgetLooks();
  const std::string image = Image("attributes-fail-360k.img", 360);
  AssignImageDrive(1, image);
  DeviceFaults faults;
  faults.failWriteNumber = writes;
  SetDriveFaults(1, faults);
  ScriptProtectDriveA();
  const HeadlessResult result = RunHeadless(ZelborProgram);
  EXPECT_EQ(result.exitCode, 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, AccessError) << "a fill file without its attributes protects nothing";
  EXPECT_EQ(Messages()[0].attribute, Failure);
  // Left behind, such a file would make every later probe take the disk for
  // unreadable: it goes as after an abort, and the map shows the disk free.
  EXPECT_EQ(FillFileBytes(image), -1);
  EXPECT_EQ(MdirFreeBytes(image), 708L * 512);
  EXPECT_EQ(FsckExitCode(image), 0);
  EXPECT_NE(Messages()[0].screen.find("▒"), std::string::npos) << Messages()[0].screen;
}

TEST_F(Scenario, CtrlBreakDuringTheWritingAbortsThenEndsAtTheMessageKey) {
  const std::string image = Image("break-360k.img", 360);
  AssignImageDrive(1, image);
  bool broke = false;
  SetKeyPollHook([&] {
    if (!broke && InFillKeyTest() && UsedUnits >= 256) {
      broke = true;
      StoreCtrlBreak();
    }
  });
  Play({Space, Enter, Enter, Message, Space});
  const HeadlessResult result = RunHeadless(ZelborProgram);
  EXPECT_EQ(result.exitCode, 255);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, Aborted);
  EXPECT_EQ(FillFileBytes(image), -1);
  EXPECT_EQ(ScriptEventsLeft(), 0);
}

TEST_F(Scenario, TerminationSignalsDeleteThePartialFileAndEndAtOnce) {
  for (int signal : {SIGTERM, SIGHUP}) {
    StartScenarioMachine();
    const std::string image = Image("signal-" + std::to_string(signal) + ".img", 1440);
    AssignImageDrive(1, image);
    bool sent = false;
    SetKeyPollHook([&] {
      if (!sent && InFillKeyTest() && UsedUnits >= 512) {
        sent = true;
        StoreTerminationSignal(signal);
      }
    });
    Play({Space, Enter, Enter});
    const HeadlessResult result = RunHeadless(ZelborProgram);
    EXPECT_FALSE(result.scriptRanOut) << "no key is waited for";
    EXPECT_EQ(result.exitCode, 128 + signal);
    EXPECT_TRUE(result.released);
    EXPECT_EQ(FillFileBytes(image), -1);
    EXPECT_EQ(FsckExitCode(image), 0);
  }
}

TEST_F(Scenario, DownArrowOnTheInfoScreenEndsThroughTheHotLetterP) {
  const std::string image = Image("arrow-360k.img", 360);
  AssignImageDrive(1, image);
  Play({Down});
  const HeadlessResult result = RunHeadless(ZelborProgram);
  EXPECT_FALSE(result.scriptRanOut);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(MdirFreeBytes(image), 708L * 512);
}

TEST_F(Scenario, EscInTheMenusDoesNothing) {
  const std::string image = Image("esc-360k.img", 360);
  AssignImageDrive(1, image);
  Play({Space, Esc, DriveMenu, Enter, Esc, OperationMenu, Enter, Message, Space, Enter});
  const HeadlessResult result = RunHeadless(ZelborProgram);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(HighlightedItems(), (std::vector<int>{1, 1}));
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, Protected);
}

// The mouse across the whole tool: a click counts where a menu waits for
// it, and nowhere else. The info screen, the message boxes and the fill
// never read the mouse, and a click made there (or while a chosen item is
// acted on) is gone by the time the next menu looks.
TEST_F(Scenario, TheMouseAloneProtectsADisk) {
  const std::string image = Image("mouse-360k.img", 360);
  AssignImageDrive(1, image);
  // A key for the info screen and the box; in the menus a move of two rows
  // steps the highlight and a click chooses.
  Play({Space, DriveMenu, MouseDown, DriveMenu, MouseUp, DriveMenu, Click, OperationMenu, Click,
        Message, Space, DriveMenu, Click});
  const HeadlessResult result = RunHeadless(ZelborProgram);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(ScriptEventsLeft(), 0);
  EXPECT_EQ(HighlightedItems(), (std::vector<int>{1, 2, 1, 1, 3}));
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, Protected);
  EXPECT_EQ(FillFileBytes(image), 708L * 512);
}

TEST_F(Scenario, AClickOnTheInfoScreenChoosesNothingInTheDriveMenu) {
  const std::string image = Image("info-click-360k.img", 360);
  AssignImageDrive(1, image);
  Play({Click, Space, DriveMenu, Down, DriveMenu, Letter('P')});
  const HeadlessResult result = RunHeadless(ZelborProgram);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(ScriptEventsLeft(), 0) << "the drive menu took the old click";
  EXPECT_EQ(HighlightedItems(), (std::vector<int>{1, 2}));
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(MdirFreeBytes(image), 708L * 512);
}

TEST_F(Scenario, AClickOnAMessageBoxIsGoneWhenTheDriveMenuLooks) {
  const std::string image = Image("box-click-360k.img", 360);
  AssignImageDrive(1, image);
  // Remove on the unprotected disk; a click on its message, then a key.
  // The drive menu comes back with "Programmende" highlighted and waits.
  Play({Space, Enter, Letter('L'), Click, Message, Space, DriveMenu, Up, Up, Enter,
        Letter('L'), Message, Space, Enter});
  const HeadlessResult result = RunHeadless(ZelborProgram);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(ScriptEventsLeft(), 0) << "the old click ended the program";
  EXPECT_EQ(HighlightedItems(), (std::vector<int>{3}));
  ASSERT_EQ(Messages().size(), 2u);
  EXPECT_EQ(Messages()[0].text, NotProtected);
  EXPECT_EQ(Messages()[1].text, NotProtected);
}

// A double click on "Laufwerk A:" chooses the drive, and that is all: its
// second click comes while the first is acted on (during the button's
// 200 ms wait, or while the map is drawn), where no menu waits, and the
// operation menu then waits for a choice of its own.
TEST_F(Scenario, ADoubleClickOnADriveChoosesOnlyTheDrive) {
  enum class When { InTheButtonWait, BeforeTheOperationMenuLooks };
  for (const When when : {When::InTheButtonWait, When::BeforeTheOperationMenuLooks}) {
    StartScenarioMachine();
    ForgetLooks();
    const std::string image = Image("double-click-360k.img", 360);
    AssignImageDrive(1, image);
    bool secondClickDue = false;
    bool clicked = false;
    const auto secondClick = [&] {
      if (!secondClickDue || clicked) return;
      clicked = true;
      PressMouseButton(0);
      ReleaseMouseButton(0);
    };
    SetSleepHook([&](unsigned ms) {
      if (ms != 200 || clicked) return;
      secondClickDue = true;
      if (when == When::InTheButtonWait) secondClick();
    });
    // The map is drawn without a look at the input; the operation menu's
    // first look at the mouse then reads the terminal.
    SetKeyPollHook(secondClick);
    Play({Space, Click, OperationMenu, Down, Enter, Message, Space, Enter});
    const HeadlessResult result = RunHeadless(ZelborProgram);
    const char* name = when == When::InTheButtonWait ? "in the button wait" : "before the menu looks";
    EXPECT_TRUE(clicked) << name;
    EXPECT_EQ(result.exitCode, 0) << name;
    EXPECT_EQ(ScriptEventsLeft(), 0) << name;
    EXPECT_EQ(HighlightedItems(), (std::vector<int>{1})) << name;
    ASSERT_EQ(Messages().size(), 1u) << name;
    EXPECT_EQ(Messages()[0].text, NotProtected) << name << ": the second click wrote the protection";
    EXPECT_EQ(FillFileBytes(image), -1) << name;
  }
}

TEST_F(Scenario, AClickDuringTheFillNeitherAbortsItNorChoosesInTheNextMenu) {
  const std::string image = Image("fill-click-360k.img", 360);
  AssignImageDrive(1, image);
  int keyTests = 0;
  SetKeyPollHook([&] {
    if (InFillKeyTest() && ++keyTests == 3) {
      PressMouseButton(0);
      ReleaseMouseButton(0);
    }
  });
  Play({Space, Enter, Enter, Message, Space, DriveMenu, Enter});
  const HeadlessResult result = RunHeadless(ZelborProgram);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_GE(keyTests, 3);
  EXPECT_EQ(ScriptEventsLeft(), 0) << "the click chose in the drive menu";
  EXPECT_EQ(HighlightedItems(), (std::vector<int>{3}));
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, Protected);
  EXPECT_EQ(FillFileBytes(image), 708L * 512);
}

// The rows of a screen dump, from to to (1-based), joined.
std::string Rows(const std::string& screen, int from, int to) {
  std::istringstream rows(screen);
  std::string row, picked;
  for (int number = 1; std::getline(rows, row); ++number)
    if (number >= from && number <= to) picked += row + "\n";
  return picked;
}

// The map area around a message box (rows 10 to 16 hold the box).
std::string MapAroundTheBox(const std::string& screen) {
  return Rows(screen, 2, 9) + Rows(screen, 17, 20);
}

// Every standard format through the whole tool: 64 records while they fit,
// then the powers of two of the rest from the highest down, then the empty
// write; and a disk with 37 free units: 32, 4 and 1.
TEST_F(Scenario, ChunkSequencesOfEveryFormat) {
  struct Case {
    int sizeKb;
    std::size_t dataBytes;
    int freeUnits;
  };
  const Case cases[] = {
      {160, 0, 313},   {180, 0, 351},   {320, 0, 630},  {360, 0, 708},
      {720, 0, 1426},  {1200, 0, 2371}, {1440, 0, 2847}, {2880, 0, 5726},
      {1440, 2810 * 512, 37},
  };
  for (const Case& c : cases) {
    StartScenarioMachine();
    ForgetLooks();
    const std::string image = Image("chunks-" + std::to_string(c.sizeKb) + ".img", c.sizeKb);
    if (c.dataBytes != 0) PutPatternFile(image, "DATA.BIN", c.dataBytes, 8);
    ASSERT_EQ(MdirFreeBytes(image), c.freeUnits * 512) << c.sizeKb;
    AssignImageDrive(1, image);
    RecordChunks();
    ScriptProtectDriveA();
    ASSERT_EQ(RunHeadless(ZelborProgram).exitCode, 0) << c.sizeKb;
    std::vector<int> expected(static_cast<std::size_t>(c.freeUnits / 64), 64);
    for (int power = 32; power >= 1; power /= 2)
      if (c.freeUnits % 64 & power) expected.push_back(power);
    expected.push_back(0);
    const int used = static_cast<int>(c.dataBytes / 512);
    EXPECT_EQ(RecordedChunks(used), expected) << c.sizeKb << " KB, " << c.freeUnits << " free";
    EXPECT_EQ(FillFileBytes(image), c.freeUnits * 512L) << c.sizeKb;
    EXPECT_EQ(MdirFreeBytes(image), 0) << c.sizeKb;
    EXPECT_EQ(FsckExitCode(image), 0) << c.sizeKb;
  }
}

// What the probe makes of a file of the fill file's name: only the
// read-only attribute shows a protection (its open for writing is refused);
// one that opens is a failure; a size that is not a multiple of 512 counts
// its whole units.
TEST_F(Scenario, TheProbeOnFillFilesOfOtherAttributesAndSizes) {
  struct Case {
    const char* name;
    const char* attributes;  // for mattrib
    std::size_t size;
    bool found;
  };
  const Case cases[] = {
      {"attributes 0", "-a -r -h -s", 10240, false},
      {"attributes 1", "-a +r -h -s", 10240, true},
      {"attributes 6", "-a -r +h +s", 10240, false},
      {"attributes 7, 1000 bytes", "-a +r +h +s", 1000, true},
  };
  for (const Case& c : cases) {
    StartScenarioMachine();
    ForgetLooks();
    const std::string image = Image("probe.img", 360);
    PutFillFile(image, static_cast<std::int64_t>(c.size), c.attributes);
    AssignImageDrive(1, image);
    // The last cells of the map while the operation menu waits: cells 340
    // to 354, 354 holding units 708 and 709.
    std::vector<std::pair<int, int>> lastCells;
    const auto lookAtLastCells = [&] {
      for (int cell = 340; cell <= 354; ++cell)
        lastCells.emplace_back(ScreenChar(cell / 19 + 2, cell % 19 + 2), ScreenAttr(cell / 19 + 2, cell % 19 + 2));
    };
    if (c.found) {
      Play({Space, Enter});
      ScriptAction(lookAtLastCells);
      Play({OperationMenu, Letter('L'), Message, Space, Enter});
    } else {
      Play({Space, Enter, Message, Space, Enter});
    }
    const HeadlessResult result = RunHeadless(ZelborProgram);
    EXPECT_EQ(result.exitCode, 0) << c.name;
    ASSERT_EQ(Messages().size(), 1u) << c.name;
    if (!c.found) {
      EXPECT_EQ(Messages()[0].text, NoDisk) << c.name;
      EXPECT_EQ(Messages()[0].attribute, Failure) << c.name;
      EXPECT_NE(FillFileBytes(image), -1) << c.name << ": nothing is deleted";
      continue;
    }
    // Free space is left beside the file: renew is highlighted.
    EXPECT_EQ(HighlightedItems(), std::vector<int>{3}) << c.name;
    EXPECT_EQ(Messages()[0].text, Removed) << c.name;
    EXPECT_EQ(FillFileBytes(image), -1) << c.name;
    // The file's whole units are the map's last, in light green; a cell
    // shows the kind of its higher unit.
    const int fillUnits = static_cast<int>(c.size / 512);
    ASSERT_EQ(lastCells.size(), 15u) << c.name;
    for (int cell = 340; cell <= 354; ++cell) {
      const bool fillCell = std::min(2 * cell + 1, 708) >= 709 - fillUnits;
      const std::pair<int, int> want = fillCell ? std::pair{10, 0x1A} : std::pair{177, 0x1F};
      EXPECT_EQ(lastCells[static_cast<std::size_t>(cell - 340)], want) << c.name << ", cell " << cell;
    }
  }
}

// A full root directory: the fill file cannot be created, the tool says
// so, and neither the disk nor the map changes.
TEST_F(Scenario, AFullRootDirectoryRefusesTheWriteAndLeavesTheMap) {
  const std::string image = Image("root-full-360k.img", 360);
  std::string sources;
  for (int i = 0; i < 112; ++i) {
    const std::string name = dir_ / ("F" + std::to_string(i) + ".TXT");
    WriteBytes(name, {static_cast<std::uint8_t>('a' + i % 26)});
    sources += " " + ShellQuote(name);
  }
  RunOrFail("mcopy -i " + ShellQuote(image) + sources + " ::");
  ASSERT_NE(RunCommand("mcopy -i " + ShellQuote(image) + " " + ShellQuote(dir_ / "F0.TXT") +
                       " ::ONEMORE.TXT").exitCode, 0)
      << "the root directory should be full";
  const auto bytes = ReadBytes(image);
  AssignImageDrive(1, image);
  std::string mapBefore;
  Play({Space, Enter});
  ScriptAction([&] { mapBefore = ScreenDump(); });
  Play({OperationMenu, Enter, Message, Space, Enter});
  const HeadlessResult result = RunHeadless(ZelborProgram);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(HighlightedItems(), std::vector<int>{1});
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, AccessError);
  EXPECT_EQ(Messages()[0].attribute, Failure);
  EXPECT_EQ(MapAroundTheBox(Messages()[0].screen), MapAroundTheBox(mapBefore));
  EXPECT_NE(mapBefore.find("▒"), std::string::npos);
  EXPECT_EQ(ReadBytes(image), bytes);
}

// A protected disk that is write-protected: removing fails and says so,
// renewing fails at the write; the disk and the map stay as they were. And
// a removal on an unprotected disk leaves its map too.
TEST_F(Scenario, RemoveAndRenewOnAWriteProtectedProtectedDisk) {
  const std::string path = Image("wp-protected-360k.img", 360);
  PutPatternFile(path, "KEEP.DAT", 5000, 12);
  AssignImageDrive(1, path);
  ScriptProtectDriveA();
  ASSERT_EQ(RunHeadless(ZelborProgram).exitCode, 0);
  ASSERT_EQ(MdirFreeBytes(path), 0);

  struct Case {
    const char* name;
    std::initializer_list<Step> operation;
    const char* message;
  };
  const Case cases[] = {
      // The disk is protected; what failed is the access to it.
      {"remove (highlighted)", {Enter}, AccessError},
      {"renew", {Letter('E')}, AccessError},
  };
  for (const Case& c : cases) {
    StartScenarioMachine();
    ForgetLooks();
    auto image = std::make_shared<std::vector<std::uint8_t>>(ReadBytes(path));
    const auto pristine = *image;
    AssignMemoryDrive(1, image, true);
    std::string mapBefore;
    Play({Space, Enter});
    ScriptAction([&] { mapBefore = ScreenDump(); });
    Play({OperationMenu});
    Play(c.operation);
    Play({Message, Space, Enter});
    const HeadlessResult result = RunHeadless(ZelborProgram);
    EXPECT_EQ(result.exitCode, 0) << c.name;
    EXPECT_EQ(HighlightedItems(), std::vector<int>{2}) << c.name;
    ASSERT_EQ(Messages().size(), 1u) << c.name << ": one message, the failed removal unreported";
    EXPECT_EQ(Messages()[0].text, c.message) << c.name;
    EXPECT_EQ(Messages()[0].attribute, Failure) << c.name;
    EXPECT_EQ(MapAroundTheBox(Messages()[0].screen), MapAroundTheBox(mapBefore)) << c.name;
    EXPECT_NE(mapBefore.find("◙"), std::string::npos) << c.name << ": the protection on the map";
    EXPECT_EQ(*image, pristine) << c.name;
  }

  StartScenarioMachine();
  ForgetLooks();
  const std::string plain = Image("unprotected-360k.img", 360);
  PutPatternFile(plain, "KEEP.DAT", 5000, 12);
  AssignImageDrive(1, plain);
  std::string mapBefore;
  Play({Space, Enter});
  ScriptAction([&] { mapBefore = ScreenDump(); });
  Play({Letter('L'), Message, Space, Enter});
  const HeadlessResult result = RunHeadless(ZelborProgram);
  EXPECT_EQ(result.exitCode, 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, NotProtected);
  EXPECT_EQ(MapAroundTheBox(Messages()[0].screen), MapAroundTheBox(mapBefore));
}

// A renewal whose removal fails with a disk fault writes no new fill: it
// says "Fehler beim Diskettenzugriff !", as a failed removal of a fill file
// does, and not that the disk is protected anew.
TEST_F(Scenario, ARenewalWhoseRemovalFailsIsReportedAsTheAccessError) {
  const std::string image = Image("renew-fault-360k.img", 360);
  PutPatternFile(image, "KEEP.DAT", 9000, 1);
  PutPatternFile(image, "GONE.DAT", 20000, 2);
  PutFillFile(image, MdirFreeBytes(image), FinishedFillFlags);
  RunOrFail("mdel -i " + ShellQuote(image) + " ::GONE.DAT");
  const auto files = UserFiles(image);
  AssignImageDrive(1, image);
  // The removal's third host write is the first FAT copy that frees the old
  // fill's clusters.
  DeviceFaults faults;
  faults.failWriteNumber = 3;
  faults.writeErrno = 28;  // ENOSPC
  SetDriveFaults(1, faults);
  Play({Space, Enter, OperationMenu, Enter, Message, Space, Enter});
  const HeadlessResult result = RunHeadless(ZelborProgram);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(HighlightedItems(), (std::vector<int>{3})) << "renew";
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, AccessError);
  EXPECT_EQ(Messages()[0].attribute, Failure);
  EXPECT_EQ(DriveFaults(1).writes, 3u) << "nothing was written after the failed removal";
  SetDriveFaults(1, DeviceFaults{});
  EXPECT_EQ(FillFileBytes(image), -1);
  EXPECT_EQ(UserFiles(image), files);
}

// A directory of the fill file's name is no protection: the probe finds no
// fill file, write is offered, and its create is refused; the directory
// keeps its attributes.
TEST_F(Scenario, ADirectoryOfTheFillFilesNameIsNoProtection) {
  const std::string image = Image("directory-360k.img", 360);
  PutDirectory(image, "SUB");
  ImageBytes bytes = ReadBytes(image);
  const std::size_t entry = RootEntryOffset(bytes, LayoutOf(bytes), "SUB        ");
  std::copy(FillFileDirName.begin(), FillFileDirName.end(),
            bytes.begin() + static_cast<long>(entry));
  bytes[entry + 11] = 0x17;  // a read-only, hidden and system directory
  WriteBytes(image, bytes);
  AssignImageDrive(1, image);
  // The highlighted operation, then renew and remove by their hot letters.
  Play({Space, Enter, OperationMenu, Enter, Message, Space,
        Up, Up, Enter, Letter('E'), Message, Space,
        Letter('A'), Letter('L'), Message, Space, Enter});
  const HeadlessResult result = RunHeadless(ZelborProgram);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(HighlightedItems(), (std::vector<int>{1})) << "write, for a disk without protection";
  ASSERT_EQ(Messages().size(), 3u);
  EXPECT_EQ(Messages()[0].text, AccessError) << "the name is taken";
  EXPECT_EQ(Messages()[1].text, AccessError) << "renew: nothing removed, the write refused";
  EXPECT_EQ(Messages()[2].text, NotProtected);
  EXPECT_EQ(ReadBytes(image), bytes);
}

// The largest FAT16 volume within 32 MB has 65,523 units: the chunks near
// its end halve as on a floppy, and the counts never wrap at 65,535.
TEST_F(Scenario, TheLargestVolumeIsFilledWithoutTheCountsWrapping) {
  const std::string image = dir_ / "fat16-32m.img";
  RunOrFail("mkfs.fat -F 16 -s 1 -a -C " + ShellQuote(image) + " 33034 >/dev/null");
  AssignImageDrive(1, image);
  RecordChunks();
  ScriptProtectDriveA();
  const HeadlessResult result = RunHeadless(ZelborProgram);
  EXPECT_EQ(result.exitCode, 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, Protected);
  // 65,523 = 1023 x 64 + 32 + 16 + 2 + 1.
  std::vector<int> expected(1023, 64);
  for (int chunk : {32, 16, 2, 1, 0}) expected.push_back(chunk);
  EXPECT_EQ(RecordedChunks(0), expected);
  EXPECT_EQ(FillFileBytes(image), 65523L * 512);
  EXPECT_EQ(MdirFreeBytes(image), 0);
  EXPECT_EQ(FsckExitCode(image), 0);
}

// Ctrl+Break in either menu ends the program at once with 255: the info
// window is not closed, the menu stays on the screen with the ^C at the
// cursor, and nothing is written.
TEST_F(Scenario, CtrlBreakInTheDriveMenuAndInTheOperationMenu) {
  struct Case {
    const char* name;
    std::initializer_list<Step> before;
  };
  const Case cases[] = {
      {"drive menu", {Space}},
      {"operation menu", {Space, Enter}},
  };
  for (const Case& c : cases) {
    StartScenarioMachine();
    ForgetLooks();
    const std::string image = Image("break-menu.img", 360);
    const auto bytes = ReadBytes(image);
    AssignImageDrive(1, image);
    Play(c.before);
    ScriptCtrlBreak();
    Play({Enter, Enter});  // what would follow is never read
    const HeadlessResult result = RunHeadless(ZelborProgram);
    EXPECT_EQ(result.exitCode, 255) << c.name;
    EXPECT_TRUE(result.released) << c.name;
    EXPECT_EQ(ScriptEventsLeft(), 2) << c.name;
    EXPECT_EQ(OpenWindowCount(), 1) << c.name << ": the info window stays";
    EXPECT_EQ(TrimmedText(21, 31, 49), "Funktionsauswahl:") << c.name;
    EXPECT_NE(ScreenDump().find("^C"), std::string::npos) << c.name;
    EXPECT_EQ(ReadBytes(image), bytes) << c.name;
  }
}

// The main menu's screen inside the info window before a drive is chosen:
// the frame, the blank map area, the separator with its joints and the
// prompt over it.
TEST_F(Scenario, TheMainMenuScreen) {
  const std::string image = Image("menu-screen.img", 360);
  AssignImageDrive(1, image);
  std::string problems;
  const auto expect = [&](bool ok, const std::string& what) {
    if (!ok && problems.empty()) problems = what;
  };
  Play({Space});
  ScriptAction([&] {
    for (int row = 2; row <= 20; ++row) {
      expect(ScreenChar(1, row) == 186 && ScreenChar(80, row) == 186,
             "row " + std::to_string(row) + " sides");
      for (int column = 2; column <= 79; ++column)
        expect(ScreenChar(column, row) == ' ' && ScreenAttr(column, row) == 0x10,
               "map area not blank at " + std::to_string(column) + "," + std::to_string(row));
    }
    expect(ScreenChar(1, 21) == 199, "no ╟ at column 1 of row 21");
    expect(ScreenChar(80, 21) == 182, "no ╢ at column 80 of row 21");
    for (int column = 1; column <= 80; ++column) {
      expect(ScreenAttr(column, 21) == 0x1F, "row 21 not white on blue at " + std::to_string(column));
      const bool prompt = column >= 31 && column <= 49;
      if (!prompt && column != 1 && column != 80)
        expect(ScreenChar(column, 21) == 196, "no ─ at column " + std::to_string(column));
    }
    expect(TrimmedText(21, 31, 49) == "Funktionsauswahl:" && ScreenChar(31, 21) == ' ' &&
               ScreenChar(49, 21) == ' ' && ScreenChar(30, 21) == 196 && ScreenChar(50, 21) == 196,
           "prompt not at columns 31 to 49: " + TrimmedText(21));
    expect(ScreenChar(1, 1) == 201 && ScreenChar(80, 25) == 188, "frame corners");
  });
  Play({Letter('P')});
  const HeadlessResult result = RunHeadless(ZelborProgram);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(ScriptEventsLeft(), 0);
  EXPECT_TRUE(problems.empty()) << problems;
}

}  // namespace
