// The line on standard error after the quit key of the too-small notice:
// whole runs of the program on the headless machine, the quit request
// coming where the terminal's q or Esc would bring it, and the note the
// program prints afterwards.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>

#include "platform/disk/drives.h"
#include "platform/dos/dos_services.h"
#include "platform/headless/headless.h"
#include "platform/pc/keyboard_bios.h"
#include "program/quit_note.h"
#include "protect/operation_result.h"
#include "protect/program_entry.h"
#include "protect/state.h"
#include "tests/fixtures/disk_images.h"
#include "tests/protect/scenario_support.h"
#include "tests/support/test_media.h"

namespace {

class QuitNoteRun : public ::testing::Test {
 protected:
  void SetUp() override {
    Start();
    AssignImageDrive(1, "");
    AssignImageDrive(2, "");
  }

  // A new run, as in a new process: no outcome from an earlier one.
  static void Start() {
    StartScenarioMachine();
    ForgetLooks();
    LatestResult = OperationResult{};
  }
  void TearDown() override {
    SetKeyPollHook(nullptr);
    ResetDosServices();
  }

  std::string Image(const std::string& name) {
    const std::string image = dir_ / name;
    MakeFloppy(image, 360);
    return image;
  }

  // A protected image that has gained room since: renewal is highlighted.
  std::string ProtectedImageWithRoom(const std::string& name) {
    const std::string image = Image(name);
    PutPatternFile(image, "OLD.DAT", 20000, 3);
    AssignImageDrive(1, image);
    Play({Space, Enter, Enter, Message, Space, Enter});
    EXPECT_EQ(RunHeadless(ZelborProgram).exitCode, 0);
    RunOrFail("mdel -i " + ShellQuote(image) + " ::OLD.DAT");
    Start();
    return image;
  }

  // Once the fill has written some chunks, at its key test: what q or Esc
  // on the notice of a too small terminal brings (or another stop).
  static void AtTheFillsKeyTest(std::function<void()> stop) {
    auto done = std::make_shared<bool>(false);
    SetKeyPollHook([done, stop] {
      if (!*done && InFillKeyTest() && UsedUnits >= 200) {
        *done = true;
        stop();
      }
    });
  }

  ScratchDir dir_;
};

const char* const WriteStopped =
    ": quit while the protection was being written: the writing was stopped and the partial "
    "protection file taken away; the disk is as it was\n";
const char* const RenewalStopped =
    ": quit while the protection was being renewed: the writing was stopped and the partial "
    "protection file taken away; the old protection had been removed already, so the disk is "
    "not protected now; zelbor --protect ";

TEST_F(QuitNoteRun, TheQuitKeyDuringTheWritingSaysWhatItStoppedAndTookAway) {
  for (const bool renew : {false, true}) {
    const std::string image = renew ? ProtectedImageWithRoom("renew.img") : Image("write.img");
    AssignImageDrive(1, image);
    AtTheFillsKeyTest([] { StoreTerminationRequest(0); });
    Play({Space, Enter, OperationMenu, Enter});
    const HeadlessResult result = RunHeadless(ZelborProgram);
    EXPECT_FALSE(result.scriptRanOut) << renew;
    ASSERT_EQ(result.exitCode, 0) << renew;
    EXPECT_EQ(HighlightedItems(), (std::vector<int>{renew ? 3 : 1}));
    EXPECT_EQ(QuitNote(result.exitCode, image, "other.img"),
              "zelbor: " + image +
                  (renew ? RenewalStopped + image + " protects it again\n" : WriteStopped));
    EXPECT_EQ(FillFileBytes(image), -1) << renew;
    EXPECT_EQ(FsckExitCode(image), 0) << renew;
    // The drive the writing was on names its image.
    if (!renew) {
      Start();
      AssignImageDrive(1, "");
      AssignImageDrive(2, image);
      AtTheFillsKeyTest([] { StoreTerminationRequest(0); });
      Play({Space, Down, Enter, Enter});
      ASSERT_EQ(RunHeadless(ZelborProgram).exitCode, 0);
      EXPECT_EQ(QuitNote(0, "", image), "zelbor: " + image + WriteStopped);
    }
    Start();
  }
}

// Nothing to say where the quit stopped no writing: on the info screen, in
// the menus after an earlier writing that a key had stopped (its message
// box has told of it), or after a writing that ended; nor where a signal
// or Ctrl+C stopped the writing (the exit code tells).
TEST_F(QuitNoteRun, NothingIsSaidWhereTheQuitStoppedNoWriting) {
  struct Case {
    const char* name;
    std::function<void()> script;
    int exitCode;
  };
  const auto quit = [] { ScriptAction([] { StoreTerminationRequest(0); }); };
  const Case cases[] = {
      {"on the info screen", quit, 0},
      {"in the drive menu after a key stopped a writing",
       [quit] {
         AtTheFillsKeyTest([] { StoreKey(KeySpace); });
         Play({Space, Enter, Enter, Message, Space, DriveMenu});
         quit();
       },
       0},
      {"in the drive menu after a writing that ended",
       [quit] {
         Play({Space, Enter, Enter, Message, Space, DriveMenu});
         quit();
       },
       0},
      {"SIGTERM during the writing",
       [] {
         AtTheFillsKeyTest([] { StoreTerminationSignal(SIGTERM); });
         Play({Space, Enter, Enter});
       },
       128 + SIGTERM},
      {"Ctrl+C during the writing",
       [] {
         AtTheFillsKeyTest([] { StoreCtrlBreak(); });
         Play({Space, Enter, Enter, Message, Space});
       },
       255},
  };
  for (const Case& c : cases) {
    Start();
    const std::string image = Image("nothing.img");
    AssignImageDrive(1, image);
    c.script();
    const HeadlessResult result = RunHeadless(ZelborProgram);
    EXPECT_FALSE(result.scriptRanOut) << c.name;
    EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
    EXPECT_EQ(QuitNote(result.exitCode, image, ""), "") << c.name;
    SetKeyPollHook(nullptr);
  }
}

}  // namespace
