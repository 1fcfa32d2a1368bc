// Other programs on the same image: PC emulators hold their images with
// POSIX record locks (lockf, fcntl), which zelbor respects as it respects
// flock, and zelbor's own record lock keeps them off while it works.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/base/retry_on_interrupt.h"
#include "platform/disk/drives.h"
#include "platform/disk/host_media.h"
#include "platform/dos/dos_services.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/keep_disk.h"
#include "tests/fixtures/loop_device.h"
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

// ---- Readers share, writers are alone --------------------------------------

// The three ways zelbor opens a medium: to write (an operation), to look
// as a writer would (a dry run), to read (a status).
enum class Opener { Write, Look, Read };

DosCode OpenAs(Opener opener, const std::string& path, std::unique_ptr<Medium>& medium) {
  switch (opener) {
    case Opener::Write: return OpenPathMedium(path, medium);
    case Opener::Look: return OpenPathMediumToLook(path, medium);
    case Opener::Read: break;
  }
  return OpenPathMediumToRead(path, medium);
}

const char* NameOf(Opener opener) {
  return opener == Opener::Write ? "a writer" : opener == Opener::Look ? "a dry run" : "a status";
}

// An flock that another program (another open file description) holds on
// the path for the life of the object.
class FlockHolder {
 public:
  FlockHolder(const std::string& path, bool exclusive)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)),
        locked_(fd_ >= 0 && ::flock(fd_, exclusive ? LOCK_EX | LOCK_NB : LOCK_SH | LOCK_NB) == 0) {}
  ~FlockHolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  FlockHolder(const FlockHolder&) = delete;
  FlockHolder& operator=(const FlockHolder&) = delete;
  bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_;
};

// What holds the image, and whether each of zelbor's opens gets in beside
// it: readers (a status, a dry run) share with readers; a writer shares
// with nobody, and nobody with it; a dry run is refused where its writer
// would be (an emulator's read lock), a status is not.
TEST(SharedReaders, ReadersShareWithReadersAndWritersAreAlone) {
  ScratchDir dir;
  const std::string image = dir / "disk.img";
  MakeKeepDisk(image);
  struct Holder {
    const char* what;
    std::function<std::shared_ptr<void>()> hold;  // null when it could not
    bool writerGetsIn, dryRunGetsIn, statusGetsIn;
  };
  const auto zelbor = [&](Opener opener) {
    return [&image, opener]() -> std::shared_ptr<void> {
      std::unique_ptr<Medium> medium;
      if (OpenAs(opener, image, medium) != DosOk) return nullptr;
      return std::shared_ptr<Medium>(std::move(medium));
    };
  };
  const auto emulator = [&](bool exclusive) {
    return [&image, exclusive]() -> std::shared_ptr<void> {
      auto holder = std::make_shared<RecordLockHolder>(image, exclusive);
      return holder->locked() ? holder : nullptr;
    };
  };
  const auto flockOf = [&](bool exclusive) {
    return [&image, exclusive]() -> std::shared_ptr<void> {
      auto holder = std::make_shared<FlockHolder>(image, exclusive);
      return holder->locked() ? holder : nullptr;
    };
  };
  const Holder holders[] = {
      {"nothing", [] { return std::make_shared<int>(0); }, true, true, true},
      {"a status", zelbor(Opener::Read), false, true, true},
      {"a dry run", zelbor(Opener::Look), false, true, true},
      {"a writer", zelbor(Opener::Write), false, false, false},
      {"another program's shared flock", flockOf(false), false, true, true},
      {"another program's exclusive flock", flockOf(true), false, false, false},
      {"an emulator's read lock", emulator(false), false, false, true},
      {"an emulator's write lock", emulator(true), false, false, false},
  };
  for (const Holder& holder : holders) {
    const std::shared_ptr<void> held = holder.hold();
    ASSERT_NE(held, nullptr) << holder.what << " could not take the image";
    const std::pair<Opener, bool> opens[] = {{Opener::Write, holder.writerGetsIn},
                                             {Opener::Look, holder.dryRunGetsIn},
                                             {Opener::Read, holder.statusGetsIn}};
    for (const auto& [opener, getsIn] : opens) {
      std::unique_ptr<Medium> medium;
      const DosCode code = OpenAs(opener, image, medium);
      EXPECT_EQ(code, getsIn ? DosOk : DosDriveNotReady)
          << NameOf(opener) << " beside " << holder.what;
      EXPECT_EQ(medium != nullptr, getsIn) << NameOf(opener) << " beside " << holder.what;
    }
  }
}

// A status's medium cannot write: it reports itself write-protected, and
// its descriptor refuses a write that would get past that.
TEST(SharedReaders, AStatusMediumCannotWrite) {
  ScratchDir dir;
  const std::string image = dir / "disk.img";
  MakeKeepDisk(image);
  const auto before = ReadBytes(image);
  std::unique_ptr<Medium> medium;
  ASSERT_EQ(OpenPathMediumToRead(image, medium), DosOk);
  EXPECT_TRUE(medium->WriteProtected());
  const std::uint8_t zeros[512] = {};
  EXPECT_NE(medium->Write(0, zeros, sizeof zeros), DosOk);
  medium.reset();
  EXPECT_EQ(ReadBytes(image), before);
}

// On a block device: two statuses side by side, and a writer refused
// while one reads (and a status refused while a writer holds it).
TEST(SharedReaders, StatusesShareABlockDevice) {
  ScratchDir dir;
  const std::string image = dir / "disk.img";
  MakeKeepDisk(image);
  LoopDevice loop(image);
  if (loop.path().empty()) GTEST_SKIP() << loop.whyNot();
  {
    std::unique_ptr<Medium> first, second, writer;
    ASSERT_EQ(OpenPathMediumToRead(loop.path(), first), DosOk);
    EXPECT_EQ(OpenPathMediumToRead(loop.path(), second), DosOk);
    EXPECT_EQ(OpenPathMedium(loop.path(), writer), DosDriveNotReady);
  }
  std::unique_ptr<Medium> writer, reader;
  ASSERT_EQ(OpenPathMedium(loop.path(), writer), DosOk);
  EXPECT_EQ(OpenPathMediumToRead(loop.path(), reader), DosDriveNotReady);
}

}  // namespace
