// Other programs on the same image: PC emulators hold their images with
// POSIX record locks (lockf, fcntl), which zelbor respects as it respects
// flock, and zelbor's own record lock keeps them off while it works.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/base/retry_on_interrupt.h"
#include "platform/disk/drives.h"
#include "platform/dos/dos_services.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/keep_disk.h"
#include "tests/fixtures/system_operations.h"
#include "tests/protect/scenario_support.h"
#include "tests/support/test_media.h"

namespace {

// A python3 process that holds a record lock over the whole image, as an
// emulator holds it, until the object goes (its stdin then ends).
class RecordLockHolder {
 public:
  RecordLockHolder(const std::string& path, bool exclusive) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0) return;
    if (::pipe(release) != 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return;
    }
    static const char* const Script =
        "import fcntl, sys\n"
        "exclusive = sys.argv[2] == 'exclusive'\n"
        "f = open(sys.argv[1], 'r+b' if exclusive else 'rb')\n"
        "fcntl.lockf(f, fcntl.LOCK_EX if exclusive else fcntl.LOCK_SH)\n"
        "print('locked', flush=True)\n"
        "sys.stdin.read()\n";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(release[0], 0);
      ::dup2(ready[1], 1);
      ::close(release[1]);
      ::close(ready[0]);
      ::execlp("python3", "python3", "-c", Script, path.c_str(),
               exclusive ? "exclusive" : "shared", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(release[0]);
    ::close(ready[1]);
    release_ = release[1];
    // Everything it says up to its first line end (or its end).
    while (pid_ > 0 && answer_.size() < 200) {
      char byte = 0;
      const ssize_t got = RetryOnInterrupt([&] { return ::read(ready[0], &byte, 1); });
      if (got != 1) break;
      answer_ += byte;
      if (byte == '\n') break;
    }
    locked_ = answer_ == "locked\n";
    ::close(ready[0]);
  }
  ~RecordLockHolder() {
    if (release_ >= 0) ::close(release_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  RecordLockHolder(const RecordLockHolder&) = delete;
  RecordLockHolder& operator=(const RecordLockHolder&) = delete;
  bool locked() const { return locked_; }
  const std::string& answer() const { return answer_; }

 private:
  pid_t pid_ = -1;
  std::string answer_;
  int release_ = -1;
  bool locked_ = false;
};

// Whether python3's lockf gets the lock at once (it does not wait).
bool LockfWouldGet(const std::string& path, bool exclusive) {
  const std::string mode = exclusive ? "'r+b'), fcntl.LOCK_EX" : "'rb'), fcntl.LOCK_SH";
  return RunCommand("python3 -c \"import fcntl, sys; fcntl.lockf(open(sys.argv[1], " + mode +
                    " | fcntl.LOCK_NB)\" " + ShellQuote(path))
             .exitCode == 0;
}

class ImageLocks : public KeepDiskTest {};

TEST_F(ImageLocks, AnImageAnEmulatorHoldsIsADriveThatIsNotReady) {
  const auto before = ReadBytes(image);
  // An emulator that writes the image takes a write lock, one that only
  // reads it a read lock; zelbor, which writes, may share neither.
  for (const bool exclusive : {true, false}) {
    const std::string what = exclusive ? "write lock" : "read lock";
    {
      RecordLockHolder holder(image, exclusive);
      ASSERT_TRUE(holder.locked()) << what << ": python3 said \"" << holder.answer() << "\"";
      AssignImageDrive(1, image);
      EXPECT_EQ(DriveCapacity(1), -1) << what;
      DirEntry entry;
      FindEntry(TextFromBytes("A:\\KEEP.BIN"), 7, entry);
      EXPECT_EQ(DosStatus, DosDriveNotReady) << what;
      const OperationRun run = RunProtection(1);
      EXPECT_TRUE(run.failed) << what;
      EXPECT_EQ(run.exitCode, -1) << what;
      EXPECT_EQ(run.message, AccessError) << what;
      EXPECT_EQ(ReadBytes(image), before) << what;
    }
    // The emulator has let go: the drive is ready again.
    EXPECT_EQ(DriveCapacity(1), 708 * 512) << what;
    ResetDosServices();
  }
}

TEST_F(ImageLocks, WhileZelborWorksOnTheImageEmulatorsCannotLockIt) {
  AssignImageDrive(1, image);
  ASSERT_TRUE(LockfWouldGet(image, true));
  RecordFile fill;
  NameFile(fill, FillFilePathOn('A'));
  CreateRecordFile(fill, 512);
  ASSERT_EQ(TakeFileStatus(), 0);
  EXPECT_FALSE(LockfWouldGet(image, true));
  EXPECT_FALSE(LockfWouldGet(image, false));
  CloseRecordFile(fill);
  ASSERT_EQ(TakeFileStatus(), 0);
  EXPECT_TRUE(LockfWouldGet(image, true));
}

}  // namespace
