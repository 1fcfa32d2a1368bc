// The command line's readers share an image: a status (or a dry run) runs
// beside another zelbor that reads the image, where a protection is
// refused until the reader has let go.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/disk/host_media.h"
#include "program/batch.h"
#include "tests/fixtures/batch_machine.h"
#include "tests/fixtures/disk_images.h"

namespace {

TEST(SharedStatus, AReaderLetsAStatusAndADryRunInAndKeepsAProtectionOut) {
  ScratchDir dir;
  const std::string image = dir / "disk.img";
  MakeFloppy(image, 720);
  PutPatternFile(image, "DATA.BIN", 30000, 1);
  const auto before = ReadBytes(image);
  BatchMachine machine;
  {
    std::unique_ptr<Medium> otherStatus;  // another zelbor --status, in the middle of its image
    ASSERT_EQ(OpenPathMediumToRead(image, otherStatus), DosOk);
    const ImageReport status = OperateOnImage(ImageOperation::Status, image);
    EXPECT_TRUE(status.ok) << status.message;
    EXPECT_EQ(OutcomeName(status.outcome), "not_protected") << status.message;
    const ImageReport dryRun = OperateOnImage(ImageOperation::Protect, image, true);
    EXPECT_TRUE(dryRun.ok) << dryRun.message;
    const ImageReport protect = OperateOnImage(ImageOperation::Protect, image);
    EXPECT_FALSE(protect.ok) << protect.message;
    EXPECT_NE(protect.message.find("holds a lock on it"), std::string::npos)
        << protect.message;
    EXPECT_EQ(ReadBytes(image), before);
  }
  // The reader has let go.
  EXPECT_EQ(OutcomeName(OperateOnImage(ImageOperation::Protect, image).outcome), "protected");
  // A writer beside: the status is refused, as the writer holds it alone.
  std::unique_ptr<Medium> writer;
  ASSERT_EQ(OpenPathMedium(image, writer), DosOk);
  const ImageReport status = OperateOnImage(ImageOperation::Status, image);
  EXPECT_FALSE(status.ok) << status.message;
  EXPECT_NE(status.message.find("holds a lock on it"), std::string::npos)
      << status.message;
}

}  // namespace
