// The command line on an image file that a loop device holds: --protect,
// --remove and --renew leave it byte for byte as it was and say which
// device holds it and what frees it; --status reads it and says that it is
// attached. Needs root for the loop devices; skipped, with the reason,
// where none can be had.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/disk/drives.h"
#include "platform/dos/dos_services.h"
#include "program/batch.h"
#include "tests/fixtures/batch_machine.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/loop_device.h"

namespace {

namespace fs = std::filesystem;

std::string Advice(const std::string& device) {
  return "where " + device + " is mounted, unmount it; then losetup -d " + device +
         " frees the image";
}

class LoopHeldBatch : public testing::Test {
 protected:
  void SetUp() override {
    ResetDosServices();
    MakeFloppy(plain, 720);
    PutPatternFile(plain, "DATA.BIN", 30000, 1);
    MakeFloppy(guarded, 720);
    PutPatternFile(guarded, "DATA.BIN", 30000, 1);
    BatchMachine machine;
    ASSERT_EQ(OutcomeName(OperateOnImage(ImageOperation::Protect, guarded).outcome), "protected");
  }
  void TearDown() override { ResetDosServices(); }
  ScratchDir dir;
  std::string plain = dir / "plain.img";
  std::string guarded = dir / "guarded.img";  // protected
};

TEST_F(LoopHeldBatch, ChangesAreRefusedAndTheImageKeepsEveryByte) {
  fs::create_symlink(plain, dir / "link.img");
  fs::create_hard_link(guarded, dir / "hard.img");
  struct Case {
    const char* name;
    ImageOperation operation;
    std::string attached;  // the name losetup is given
    std::string path;      // the name on the command line
  };
  const Case cases[] = {
      {"--protect", ImageOperation::Protect, plain, plain},
      {"--protect through a symlink", ImageOperation::Protect, plain, dir / "link.img"},
      {"--remove", ImageOperation::Remove, guarded, guarded},
      {"--remove through a hard link", ImageOperation::Remove, guarded, dir / "hard.img"},
      {"--renew through a hard link", ImageOperation::Renew, guarded, dir / "hard.img"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = ReadBytes(c.attached);
    LoopDevice device(c.attached);
    if (device.path().empty()) GTEST_SKIP() << device.whyNot();
    BatchMachine machine;
    const ImageReport report = OperateOnImage(c.operation, c.path);
    EXPECT_FALSE(report.ok);
    EXPECT_EQ(OutcomeName(report.outcome), "unreadable");
    EXPECT_EQ(report.errorCode, 152);
    EXPECT_EQ(report.reason, "attached_to_loop_device");
    EXPECT_EQ(report.loopDevice, device.path());
    EXPECT_EQ(report.message, "attached to the loop device " + device.path() +
                                  ", through which the kernel may write to it at any time: drive "
                                  "not ready (DOS error 152); " +
                                  Advice(device.path()));
    const std::string json = ReportJson(report);
    EXPECT_NE(json.find("\"ok\":false,\"total_units\":null,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"error_code\":152,\"error_text\":\"drive not ready\",\"reason\":"
                        "\"attached_to_loop_device\",\"loop_device\":\"" +
                        device.path() + "\",\"message\":"),
              std::string::npos)
        << json;
    EXPECT_TRUE(ReadBytes(c.attached) == before) << "the image changed";
  }

  // Detached, the same images are written as asked.
  BatchMachine machine;
  const ImageReport protection = OperateOnImage(ImageOperation::Protect, dir / "link.img");
  EXPECT_EQ(OutcomeName(protection.outcome), "protected") << protection.message;
  EXPECT_EQ(protection.loopDevice, "");
  const ImageReport removal = OperateOnImage(ImageOperation::Remove, dir / "hard.img");
  EXPECT_EQ(OutcomeName(removal.outcome), "removed") << removal.message;
  std::string fsck;
  EXPECT_EQ(FsckExitCode(plain, &fsck), 0) << fsck;
  EXPECT_EQ(FsckExitCode(guarded, &fsck), 0) << fsck;
}

// A status writes nothing: it reads the image as it is, counts it as it
// would a free one, and adds that a loop device holds it.
TEST_F(LoopHeldBatch, StatusReadsAnAttachedImageAndSaysSo) {
  fs::create_hard_link(guarded, dir / "hard.img");
  BatchMachine machine;
  const std::string images[] = {plain, guarded, dir / "hard.img"};
  for (const std::string& image : images) {
    SCOPED_TRACE(image);
    const ImageReport free = OperateOnImage(ImageOperation::Status, image);
    ASSERT_TRUE(free.ok) << free.message;
    EXPECT_EQ(free.loopDevice, "");
    const std::string attachedName = image == plain ? plain : guarded;
    const auto before = ReadBytes(attachedName);
    LoopDevice device(attachedName);
    if (device.path().empty()) GTEST_SKIP() << device.whyNot();

    const ImageReport held = OperateOnImage(ImageOperation::Status, image);
    EXPECT_TRUE(held.ok);
    EXPECT_EQ(OutcomeName(held.outcome), OutcomeName(free.outcome));
    EXPECT_EQ(held.fillUnits, free.fillUnits);
    EXPECT_EQ(held.freeUnits, free.freeUnits);
    EXPECT_EQ(held.loopDevice, device.path());
    EXPECT_EQ(held.message, free.message + "; attached to the loop device " + device.path() +
                                ", so --protect, --remove and --renew leave it alone: " +
                                Advice(device.path()));
    EXPECT_NE(ReportJson(held).find("\"reason\":null,\"loop_device\":\"" + device.path() + "\","),
              std::string::npos)
        << ReportJson(held);

    // Once the status is done, the full screen's drives refuse it again,
    // and so does the next operation that writes.
    AssignDrive(1, image);
    EXPECT_EQ(DriveCapacity(1), -1);
    ResetDosServices();
    const ImageReport protection = OperateOnImage(ImageOperation::Protect, image);
    EXPECT_EQ(protection.reason, "attached_to_loop_device");
    EXPECT_TRUE(ReadBytes(attachedName) == before) << "the image changed";
  }
}

}  // namespace
