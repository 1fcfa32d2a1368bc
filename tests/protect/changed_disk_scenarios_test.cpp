// The whole tool on the headless machine with a disk that is not what the
// map showed: another disk put in between the map and the operation, and a
// protection that cannot be removed from the disk that is there.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/disk/drives.h"
#include "platform/dos/dos_services.h"
#include "protect/program_entry.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/system_operations.h"
#include "tests/protect/scenario_support.h"
#include "tests/support/test_media.h"

namespace {

namespace fs = std::filesystem;

class ChangedDisk : public testing::Test {
 protected:
  void SetUp() override {
    StartHeadless();
    ForgetLooks();
    AssignImageDrive(2, "");
  }
  void TearDown() override { ResetDosServices(); }
  ScratchDir dir_;
};

struct Swap {
  const char* name;
  int mapKb;   // the disk in the drive when the map is drawn
  int realKb;  // the disk put in before "Schreiben" is chosen
  const char* message;
  std::uint8_t attribute;
  long fillBytes;  // the fill file on the real disk afterwards; -1: none
  std::vector<int> chunks;
};

std::vector<int> Chunks(int sixtyFours, std::vector<int> rest) {
  std::vector<int> chunks(static_cast<std::size_t>(sixtyFours), 64);
  chunks.insert(chunks.end(), rest.begin(), rest.end());
  return chunks;
}

TEST_F(ChangedDisk, ADiskPutInAfterTheMapIsProtectedOnlyWhenNoUnitIsLeftFree) {
  const Swap swaps[] = {
      // The old disk's amount of fill leaves 1 MB free: that is no protection.
      {"larger", 360, 1440, AccessError, Failure, -1, Chunks(11, {4, 0})},
      // A smaller disk fills up early: the loop ends at the full disk.
      {"smaller", 1440, 360, Protected, Success, 708L * 512, Chunks(13, {})},
  };
  for (const Swap& swap : swaps) {
    SCOPED_TRACE(swap.name);
    StartHeadless();
    ForgetLooks();
    const std::string drive = dir_ / "drive.img";
    const std::string real = dir_ / "real.img";
    MakeFloppy(drive, swap.mapKb);
    MakeFloppy(real, swap.realKb);
    AssignImageDrive(1, drive);
    RecordChunks();
    std::uint8_t lastCell = 0;
    Play({Space, Enter});
    // Delivered while the operation menu waits for its key.
    ScriptAction([&] { fs::rename(real, drive); });
    Play({Enter, Message});
    // The cell of a 1.44 MB disk's last unit: drawn only from that disk's counts.
    ScriptAction([&] { lastCell = ScreenChar(76, 19); });
    Play({Space, Enter});
    const HeadlessResult result = RunHeadless(ZelborProgram);

    EXPECT_EQ(result.exitCode, 0);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, swap.message);
    EXPECT_EQ(Messages()[0].attribute, swap.attribute);
    EXPECT_EQ(RecordedChunks(0), swap.chunks) << "the chunks of the map's counts, as before";
    EXPECT_EQ(FillFileBytes(drive), swap.fillBytes);
    if (swap.fillBytes < 0) {
      EXPECT_EQ(MdirFreeBytes(drive), 2847L * 512) << "the disk as it was";
      EXPECT_EQ(lastCell, 177) << "the map shows the disk that is in the drive";
    } else {
      EXPECT_EQ(MdirFreeBytes(drive), 0);
    }
    EXPECT_EQ(FsckExitCode(drive), 0);
    ResetDosServices();
  }
}

TEST_F(ChangedDisk, AProtectionThatCannotBeRemovedIsAnAccessErrorNotAnUnprotectedDisk) {
  // A protected 360 KB disk, made by the system's own writing.
  const std::string made = dir_ / "protected.img";
  MakeFloppy(made, 360);
  AssignImageDrive(1, made);
  const OperationRun protection = RunProtection(1);
  ASSERT_FALSE(protection.failed);
  ASSERT_EQ(protection.fillUnits, 708u);
  ResetDosServices();
  const std::vector<std::uint8_t> protectedBytes = ReadBytes(made);

  // Write-protected: remove (highlighted on the full disk), then renew.
  auto image = std::make_shared<std::vector<std::uint8_t>>(protectedBytes);
  StartHeadless();
  ForgetLooks();
  AssignMemoryDrive(1, image, true);
  Play({Space, Enter, OperationMenu, Enter, Message, Space,
        Letter('A'), Letter('E'), Message, Space, Enter});
  HeadlessResult result = RunHeadless(ZelborProgram);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(HighlightedItems(), (std::vector<int>{2}));
  ASSERT_EQ(Messages().size(), 2u);
  for (const SeenMessage& seen : Messages()) {
    EXPECT_EQ(seen.text, AccessError) << "the disk is still protected";
    EXPECT_EQ(seen.attribute, Failure);
  }
  EXPECT_TRUE(*image == protectedBytes);

  // The disk taken out after the probe: the removal meets no disk at all.
  StartHeadless();
  ForgetLooks();
  const std::string drive = dir_ / "drive.img";
  WriteBytes(drive, protectedBytes);
  AssignImageDrive(1, drive);
  Play({Space, Enter});
  ScriptAction([&] { fs::rename(drive, dir_ / "taken-out.img"); });
  Play({Enter, Message, Space, Enter});
  result = RunHeadless(ZelborProgram);
  EXPECT_EQ(result.exitCode, 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, AccessError);
  EXPECT_EQ(Messages()[0].attribute, Failure);
  EXPECT_TRUE(ReadBytes(dir_ / "taken-out.img") == protectedBytes);
}

}  // namespace
