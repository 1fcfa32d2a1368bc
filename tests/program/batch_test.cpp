// The command line's operations on images made by the real tools: the
// report of each image and the image afterwards, the same bytes as the
// menus leave, a host write failure and signals in the middle of a batch.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/batch/batch_host.h"
#include "platform/disk/drives.h"
#include "platform/dos/dos_services.h"
#include "platform/headless/headless.h"
#include "platform/terminal/terminal_signals.h"
#include "program/batch.h"
#include "program/command_line.h"
#include "program/report_words.h"
#include "protect/program_entry.h"
#include "tests/fixtures/batch_run.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/fat_patching.h"
#include "tests/protect/scenario_support.h"
#include "tests/support/test_media.h"

namespace {

namespace fs = std::filesystem;

// Splits at line feeds without keeping them. A final line feed adds no empty last line: "a\nb\n"
// gives a and b, and an empty text gives no lines. A last line without a line feed still counts,
// because substr cuts the oversized length at the end of the text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Faults for the media of some paths; the others go into the drive as they are.
std::map<std::string, DeviceFaults> FaultsFor;
// Called by DrivesWithFaults as an image goes into the drive, which is inside the running batch.
// Tests use it to arm a signal for a chosen image or to look at the signal handlers while the
// batch has them installed.
std::function<void(const std::string&)> OnAssign;

// Every image through the tests' own media, for reading and writing alike.
class DrivesWithFaults : public DriveAssigner {
 public:
  // The faults are looked up by the path exactly as the command line gave it, so a test must key
  // FaultsFor with that same spelling. The image goes in first, then its faults, and the hook
  // comes last, when the drive is ready for use.
  void PutImage(const std::string& path, bool) override {
    AssignImageDrive(1, path);
    const auto found = FaultsFor.find(path);
    if (found != FaultsFor.end()) SetDriveFaults(1, found->second);
    if (OnAssign) OnAssign(path);
  }
};

// Refuses an open for writing while reading still works. That is why --status succeeds on such an
// image and --protect reports write_protected.
DeviceFaults WriteProtection() {
  DeviceFaults faults;
  faults.refuseReadWriteOpen = true;
  return faults;
}

// A mix that a comparison of the user's files can lose something from: a long name, a file in a
// subdirectory, and a hidden system file. The contents come to 30,000 + 1,234 + 5,000 + 2,048 =
// 38,282 bytes before rounding to clusters, so the image needs that much room.
void AddFiles(const std::string& image) {
  PutPatternFile(image, "DATA.BIN", 30000, 1);
  PutPatternFile(image, "Ein langer Name.txt", 1234, 2);
  PutDirectory(image, "SUB");
  PutPatternFile(image, "SUB/INNER.TXT", 5000, 3);
  PutPatternFile(image, "HIDDEN.SYS", 2048, 4);
  RunOrFail("mattrib -i " + ShellQuote(image) + " +h +s ::HIDDEN.SYS");
}

// The drives, their faults and the hooks are global and outlive a test, so they are reset on both
// sides of each one. A test then neither inherits a fault from the one before it nor leaves one
// behind.
class BatchTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetDosServices();
    FaultsFor.clear();
    OnAssign = nullptr;
  }
  void TearDown() override {
    // A hook may hold references to locals of the test body. Clearing it here also covers a body
    // that an ASSERT left early, before its own reset.
    OnAssign = nullptr;
    FaultsFor.clear();
    ResetDosServices();
  }
  // Makes an empty formatted image in the scratch directory and returns its full path. Loops call
  // it again with the same name and rely on getting a fresh image there, as when each signal's
  // round expects 708 units to be protected anew.
  std::string Floppy(const std::string& name, int sizeKb) {
    const std::string image = dir_ / name;
    MakeFloppy(image, sizeKb);
    return image;
  }
  // A line run with the images in the drive through DrivesWithFaults.
  BatchRun Run(const std::vector<std::string>& arguments) {
    // Passes the fixture's drives, so FaultsFor and OnAssign take effect; a bare RunBatchLine call
    // would go past both.
    return RunBatchLine(arguments, &drives_);
  }
  ScratchDir dir_;
  DrivesWithFaults drives_;
};

// ---- Every kind of disk, every operation ------------------------------------

// What an operation leaves: the image as it was, protected (every free unit
// in a complete fill file), or without any fill file.
enum class After { Unchanged, Protected, Unprotected };

// outcome is the word in the JSON object. ok is kept beside it because it depends on the operation
// as well: free_space_left is a good answer to --status and a failure of --protect. The exit code
// is expected to follow ok, 0 for true and 1 for false.
struct Expected {
  const char* outcome;
  bool ok;
  After after;
};

// One row of the table: how to make the image, and what each operation does to a fresh copy of it.
// The rows are filled by position, so the four expectations must stay in the order status,
// protect, remove, renew.
struct DiskKind {
  const char* name;
  // Makes the image at path (nothing for a missing path); may put faults
  // under it.
  std::function<void(const std::string&)> make;
  Expected status, protect, remove, renew;
};

// Googletest finds this overload for the parameter, and PrintToStringParamName makes the test's
// name from what it prints. The names in the table must therefore be unique and hold only letters,
// digits and underscores.
void PrintTo(const DiskKind& kind, std::ostream* out) { *out << kind.name; }

// Returns a maker for an empty floppy of the given size. The size is captured by value because the
// maker is stored in a table and runs long after this call has returned.
std::function<void(const std::string&)> Format(int sizeKb) {
  return [sizeKb](const std::string& image) { MakeFloppy(image, sizeKb); };
}

constexpr Expected EmptyStatus{"not_protected", true, After::Unchanged};
constexpr Expected Protects{"protected", true, After::Protected};
// Removing where there is no protection counts as success and writes nothing, so a script may ask
// for it without looking first.
constexpr Expected NothingToRemove{"not_protected", true, After::Unchanged};

// After make come the expectations for --status, --protect, --remove and --renew. The makers run
// inside the tests, so the faults some of them set belong to the image just made.
const DiskKind Kinds[] = {
    {"Empty160K", Format(160), EmptyStatus, Protects, NothingToRemove, Protects},
    {"Empty180K", Format(180), EmptyStatus, Protects, NothingToRemove, Protects},
    {"Empty320K", Format(320), EmptyStatus, Protects, NothingToRemove, Protects},
    {"Empty360K", Format(360), EmptyStatus, Protects, NothingToRemove, Protects},
    {"Empty720K", Format(720), EmptyStatus, Protects, NothingToRemove, Protects},
    {"Empty1200K", Format(1200), EmptyStatus, Protects, NothingToRemove, Protects},
    {"Empty1440K", Format(1440), EmptyStatus, Protects, NothingToRemove, Protects},
    {"Empty2880K", Format(2880), EmptyStatus, Protects, NothingToRemove, Protects},
    {"WithFiles",
     [](const std::string& image) {
       MakeFloppy(image, 720);
       AddFiles(image);
     },
     EmptyStatus, Protects, NothingToRemove, Protects},
    {"Fragmented",
     [](const std::string& image) {
       // The sizes run from 3,000 bytes for FILE0 to 14,900 for FILE7. Deleting 1, 3 and 5 opens
       // holes of 4,700, 8,100 and 11,500 bytes between files that stay, so the fill's cluster
       // chain has to jump over occupied clusters.
       MakeFloppy(image, 1440);
       for (int i = 0; i < 8; ++i)
         PutPatternFile(image, "FILE" + std::to_string(i) + ".DAT",
                        3000 + 1700 * static_cast<std::size_t>(i), static_cast<unsigned>(i));
       for (int i : {1, 3, 5})
         RunOrFail("mdel -i " + ShellQuote(image) + " ::FILE" + std::to_string(i) + ".DAT");
     },
     EmptyStatus, Protects, NothingToRemove, Protects},
    {"Full",
     [](const std::string& image) {
       MakeFloppy(image, 360);
       // 708 units of 512 bytes are the whole data area of a 360 KB disk, so nothing is free.
       // Protecting it still succeeds: the check then expects a fill file of 0 bytes that carries
       // the finished attributes.
       PutPatternFile(image, "ALL.DAT", 708 * 512, 5);
     },
     EmptyStatus, Protects, NothingToRemove, Protects},
    {"Protected",
     [](const std::string& image) {
       MakeFloppy(image, 360);
       PutPatternFile(image, "KEEP.DAT", 20000, 6);
       // The free space is measured after KEEP.DAT is in place, so the fill file takes exactly
       // what is left. With the finished attributes it counts as a complete protection, and a
       // second --protect has nothing to write.
       PutFillFile(image, MdirFreeBytes(image), FinishedFillFlags);
     },
     {"protected", true, After::Unchanged}, {"protected", true, After::Unchanged},
     {"removed", true, After::Unprotected}, Protects},
    {"ProtectedThatGainedRoom",
     [](const std::string& image) {
       MakeFloppy(image, 360);
       PutPatternFile(image, "KEEP.DAT", 20000, 7);
       PutPatternFile(image, "GONE.DAT", 30000, 8);
       PutFillFile(image, MdirFreeBytes(image), FinishedFillFlags);
       // The file goes after the fill was made to size, so its clusters are free beside a finished
       // fill file. --protect does not extend that file and fails with free_space_left; --renew
       // removes it and writes one that covers the new room too.
       RunOrFail("mdel -i " + ShellQuote(image) + " ::GONE.DAT");
     },
     {"free_space_left", true, After::Unchanged}, {"free_space_left", false, After::Unchanged},
     {"removed", true, After::Unprotected}, Protects},
    {"FillFileWithoutAttributes",
     [](const std::string& image) {
       MakeFloppy(image, 720);
       PutPatternFile(image, "KEEP.DAT", 9000, 9);
       // Without the third argument the file lacks the finished attributes, which marks it as the
       // remains of a stopped fill. --protect and --renew both leave it alone and fail; --remove
       // is the way to clear it.
       PutFillFile(image, 300 * 512);
     },
     {"interrupted_fill_file", true, After::Unchanged},
     {"interrupted_fill_file", false, After::Unchanged}, {"removed", true, After::Unprotected},
     {"interrupted_fill_file", false, After::Unchanged}},
    {"WriteProtected",
     [](const std::string& image) {
       MakeFloppy(image, 360);
       PutPatternFile(image, "KEEP.DAT", 9000, 10);
       // Set after the image is complete. The outcomes show which operations need to write:
       // --status and a --remove with nothing to remove still succeed, while --protect and --renew
       // fail.
       FaultsFor[image] = WriteProtection();
     },
     EmptyStatus, {"write_protected", false, After::Unchanged}, NothingToRemove,
     {"write_protected", false, After::Unchanged}},
    {"WriteProtectedProtected",
     [](const std::string& image) {
       MakeFloppy(image, 360);
       PutPatternFile(image, "KEEP.DAT", 9000, 11);
       PutFillFile(image, MdirFreeBytes(image), FinishedFillFlags);
       // Here --protect succeeds in spite of the write protection, because the disk is already
       // protected and nothing has to be written. Removing and renewing would have to write, and
       // fail.
       FaultsFor[image] = WriteProtection();
     },
     {"protected", true, After::Unchanged}, {"protected", true, After::Unchanged},
     {"write_protected", false, After::Unchanged}, {"write_protected", false, After::Unchanged}},
    {"Damaged",
     [](const std::string& image) {
       MakeFloppy(image, 720);
       // The rest of the boot sector stays as the formatter made it, so this one field of zero is
       // what makes the image unreadable.
       std::vector<std::uint8_t> bytes = ReadBytes(image);
       bytes[11] = 0;  // bytes per sector
       bytes[12] = 0;
       WriteBytes(image, bytes);
     },
     {"unreadable", false, After::Unchanged}, {"unreadable", false, After::Unchanged},
     {"unreadable", false, After::Unchanged}, {"unreadable", false, After::Unchanged}},
    {"Fat32",
     [](const std::string& image) {
       // The -C option makes mkfs.fat create the file itself, with 40,000 blocks of 1 KB.
       RunOrFail("mkfs.fat -F 32 -C " + ShellQuote(image) + " 40000 >/dev/null");
     },
     {"unreadable", false, After::Unchanged}, {"unreadable", false, After::Unchanged},
     {"unreadable", false, After::Unchanged}, {"unreadable", false, After::Unchanged}},
    {"MissingPath", [](const std::string&) {},
     {"cannot_open", false, After::Unchanged}, {"cannot_open", false, After::Unchanged},
     {"cannot_open", false, After::Unchanged}, {"cannot_open", false, After::Unchanged}},
};

class EveryDisk : public BatchTest, public testing::WithParamInterface<DiskKind> {};

// Each operation gets an image of its own, made anew, because the one before may have changed its
// disk. The expectations in a row thus do not build on one another.
TEST_P(EveryDisk, EachOperationReportsAndLeavesTheImageAsAsked) {
  const DiskKind& kind = GetParam();
  const std::pair<const char*, Expected> operations[] = {
      {"--status", kind.status}, {"--protect", kind.protect},
      {"--remove", kind.remove}, {"--renew", kind.renew}};
  for (const auto& [option, expected] : operations) {
    SCOPED_TRACE(option);
    const std::string image = dir_ / (std::string(kind.name) + option + ".img");
    // Must come before make, which may set faults for the image it makes.
    FaultsFor.clear();
    kind.make(image);
    // False for MissingPath, whose maker does nothing. The later steps then work with empty
    // contents, and the unchanged check requires that the operation did not create the file.
    const bool exists = fs::exists(image);
    const std::vector<std::uint8_t> before = exists ? ReadBytes(image) : std::vector<std::uint8_t>{};
    // Comparing with a std::string compares the text, where two const char pointers would compare
    // addresses. An unreadable image is skipped because the tools that list its files need a
    // readable boot sector.
    const auto filesBefore = exists && expected.outcome != std::string("unreadable")
                                 ? UserFiles(image)
                                 : std::map<std::string, std::string>{};
    // Free bytes plus the old fill are the space that a protection must cover and a removal must
    // give back. For ProtectedThatGainedRoom that is 30,720 freed bytes plus a fill of 311,296, or
    // 342,016. FillFileBytes gives -1 without a fill file, which max turns into 0. An image
    // expected to stay unchanged is not measured, as it may be missing or unreadable.
    const std::int64_t spaceBefore =
        expected.after == After::Unchanged ? 0 : MdirFreeBytes(image) + std::max(0L, FillFileBytes(image));

    const BatchRun run = Run({option, "--json", image});
    const std::vector<std::string> lines = Lines(run.out);
    // One image must give one line of JSON. The ASSERT ends the test here because the next step
    // reads lines[0].
    ASSERT_EQ(lines.size(), 1u) << run.out;
    const std::string& json = lines[0];
    EXPECT_NE(json.find("\"outcome\":\"" + std::string(expected.outcome) + "\""), std::string::npos)
        << json;
    EXPECT_NE(json.find(std::string("\"ok\":") + (expected.ok ? "true" : "false")), std::string::npos)
        << json;
    EXPECT_EQ(json.find("\"message\":\"\""), std::string::npos) << "every report says something";
    EXPECT_EQ(run.exitCode, expected.ok ? 0 : 1) << json;
    EXPECT_EQ(run.err, "") << "no progress without a terminal";

    switch (expected.after) {
      case After::Unchanged:
        // A missing image must still be missing afterwards, and an existing one must still be
        // there with the same bytes.
        EXPECT_EQ(fs::exists(image), exists);
        if (exists) {
          EXPECT_TRUE(ReadBytes(image) == before) << "the image changed";
        }
        break;
      case After::Protected: {
        // The fill must have taken over all of the space counted before, neither a cluster less
        // nor a byte more, and leave nothing free.
        EXPECT_EQ(FillFileBytes(image), spaceBefore);
        EXPECT_EQ(MdirFreeBytes(image), 0);
        EXPECT_EQ(FillFileAttributes(image), "SHR") << "attributes exactly 7";
        std::vector<std::uint8_t> fill;
        // Copying the file out reads it through its directory entry and cluster chain, so the size
        // and byte checks below also cover how the fill is linked. The -n option lets mcopy
        // overwrite fill.out from an earlier operation without asking.
        RunOrFail("mcopy -n -i " + ShellQuote(image) + " " + MtoolsFillFile + " " +
                  ShellQuote(dir_ / "fill.out"));
        fill = ReadBytes(dir_ / "fill.out");
        EXPECT_EQ(static_cast<std::int64_t>(fill.size()), spaceBefore);
        // The count of F6h bytes equals the file's size just when no other byte is in it. For the
        // full disk both are 0.
        EXPECT_EQ(std::count(fill.begin(), fill.end(), 0xF6), static_cast<long>(fill.size()));
        EXPECT_EQ(FileDifferences(filesBefore, UserFiles(image)), "");
        EXPECT_EQ(FsckExitCode(image), 0);
        break;
      }
      case After::Unprotected:
        // -1 stands for no fill file at all, as opposed to 0 for an empty one. The next check
        // wants the old fill's space back as free space.
        EXPECT_EQ(FillFileBytes(image), -1);
        EXPECT_EQ(MdirFreeBytes(image), spaceBefore);
        EXPECT_EQ(FileDifferences(filesBefore, UserFiles(image)), "");
        EXPECT_EQ(FsckExitCode(image), 0);
        break;
    }
  }
}

// Makes one test for each row, named after it, so a single kind of disk can be run by a filter.
INSTANTIATE_TEST_SUITE_P(Kinds, EveryDisk, testing::ValuesIn(Kinds),
                         testing::PrintToStringParamName());

// ---- The words of the reports ----------------------------------------------

TEST_F(BatchTest, ReportLinesSayWhatHappenedAndWhy) {
  const std::string empty = Floppy("empty.img", 1440);
  const std::string small = Floppy("small.img", 360);
  const std::string leftOver = Floppy("left.img", 720);
  // 100 units of 512 bytes, the 51,200 bytes of the report. Without the finished attributes it is
  // reported as an interrupted file.
  PutFillFile(leftOver, 100 * 512);
  const std::string junk = dir_ / "junk.img";
  // The first byte, 55h, is neither of the two jump codes, and that is the byte the report quotes.
  WriteBytes(junk, std::vector<std::uint8_t>(4096, 0x55));
  const std::string missing = dir_ / "dsik.img";

  // Two readable images and two bad ones in one run: the reports keep the order of the arguments,
  // a failure does not stop the images after it, and one failure is enough for exit code 1.
  BatchRun run = Run({"--status", empty, leftOver, junk, missing});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Lines(run.out),
            (std::vector<std::string>{
                empty + ": not protected, 2847 units (1,457,664 bytes) free",
                leftOver + ": an interrupted protection file is left (100 units (51,200 bytes)); "
                           "zelbor --remove " + leftOver + " takes it away",
                junk + ": no FAT boot sector: byte 0 is 55h, where a FAT boot sector begins "
                       "with a jump (EBh or E9h): not a floppy image, or one with a header of "
                       "its own: unknown medium (DOS error 157)",
                missing + ": cannot open: No such file or directory",
            }));

  // The fill covers the whole data area of each empty disk: 2,847 units of 512 bytes are 1,457,664
  // bytes, and 708 units are 362,496.
  run = Run({"--protect", empty, small});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{
                                empty + ": protected now, 2847 units (1,457,664 bytes) of fill",
                                small + ": protected now, 708 units (362,496 bytes) of fill",
                            }));
  run = Run({empty, "--protect"});
  EXPECT_EQ(run.exitCode, 0) << "options may follow the images";
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{
                                empty + ": already protected, 2847 units (1,457,664 bytes) of "
                                        "fill; nothing to do",
                            }));
  run = Run({"--status", small});
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{
                                small + ": protected, 708 units (362,496 bytes) of fill, 0 free"}));

  // small.img is still protected from the run above, so its removal has something to write and
  // meets the refusal.
  FaultsFor[small] = WriteProtection();
  run = Run({"--remove", small});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{
                                small + ": write-protected (DOS error 150); the protection stays "
                                        "as it was"}));
  FaultsFor.clear();
  // The same option has two wordings, one for a finished protection and one for the remains of an
  // interrupted one. Both disks end with their whole data area free: 708 units and 1,426 units.
  run = Run({"--remove", small, leftOver});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(Lines(run.out),
            (std::vector<std::string>{
                small + ": protection removed, 708 units (362,496 bytes) free",
                leftOver + ": interrupted protection file removed, 1426 units (730,112 bytes) free",
            }));
  // --quiet takes away the reports but not the result: the missing image still makes the exit code
  // 1, though neither stream says anything.
  run = Run({"--quiet", "--status", small, missing});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

// Images that are no FAT12/FAT16 floppy, or that zelbor does not take,
// for reasons that DOS gives one code: the line and the JSON say which,
// and nothing is written.
TEST_F(BatchTest, AnUnreadableImageIsNamedForWhatItIs) {
  struct Case {
    const char* name;
    // Returns the path because some cases do not use the one offered: the device cases answer with
    // /dev/null or /dev/zero.
    std::function<std::string(const std::string& image)> make;  // the path to give
    const char* reason;
    std::string message;  // after "PATH: "
    int errorCode;
  };
  // Makes a maker from a shell command, in which WithPaths puts the image's path for IMG. The
  // lambda keeps just the pointer to the command, which is enough for the string literals passed
  // here.
  const auto madeBy = [](const char* command) {
    return [command](const std::string& image) {
      RunOrFail(WithPaths(command, {{"IMG", image}}) + " >/dev/null");
      return image;
    };
  };
  // Formats a good floppy, lets change alter its bytes and writes them back, so each case differs
  // from a valid image in the named bytes alone. Both arguments are captured by value, as the
  // maker outlives this call.
  const auto patched = [](int sizeKb, std::function<void(std::vector<std::uint8_t>&)> change) {
    return [sizeKb, change](const std::string& image) {
      MakeFloppy(image, sizeKb);
      std::vector<std::uint8_t> bytes = ReadBytes(image);
      change(bytes);
      WriteBytes(image, bytes);
      return image;
    };
  };
  const std::string unknown = ": unknown medium (DOS error 157)";
  const Case cases[] = {
      {"FAT32", madeBy("mkfs.fat -F 32 -C IMG 40000"), "fat32",
       "a FAT32 volume; zelbor works on FAT12 and FAT16 only" + unknown, 157},
      {"exFAT", patched(1440, [](std::vector<std::uint8_t>& b) {
         // An exFAT boot sector: its name, and no FAT parameter block.
         std::fill(b.begin() + 3, b.begin() + 64, 0);
         // The eight characters go to bytes 3 to 10, after the three bytes of the jump. The jump
         // stays, so the image passes for a boot sector at its first byte and is told apart by the
         // name.
         std::copy_n("EXFAT   ", 8, b.begin() + 3);
       }),
       "exfat", "an exFAT volume; zelbor works on FAT12 and FAT16 only" + unknown, 157},
      {"40 MB of FAT16", madeBy("mkfs.fat -F 16 -s 4 -C IMG 40000"), "larger_than_32mb",
       "a volume of 40,859,648 bytes of data space, larger than the 32 MB (33,553,920 bytes) "
       "that zelbor works on" + unknown,
       157},
      {"an image without the disk's unused end",
       [](const std::string& image) {
         MakeFloppy(image, 720);
         PutPatternFile(image, "KEEP.DAT", 5000, 1);
         // Keeps the first half of the 737,280 bytes. The boot sector in it still describes the
         // full disk, and the comparison of the two sizes gives the reason.
         RunOrFail("truncate -s 368640 " + ShellQuote(image));
         return image;
       },
       "image_shorter_than_volume",
       "the image is shorter than its volume: 368,640 of 737,280 bytes (cut short, or saved "
       "without the unused end of the disk)" + unknown,
       157},
      {"random bytes",
       [](const std::string& image) {
         RunOrFail("head -c 737280 /dev/urandom >" + ShellQuote(image));
         // A jump at the start would make them look like a damaged boot sector.
         std::vector<std::uint8_t> bytes = ReadBytes(image);
         // Fixes the byte that the message quotes as 4Dh; the random bytes behind it may differ
         // from run to run.
         bytes[0] = 0x4D;
         WriteBytes(image, bytes);
         return image;
       },
       "no_fat_boot_sector",
       "no FAT boot sector: byte 0 is 4Dh, where a FAT boot sector begins with a jump (EBh or "
       "E9h): not a floppy image, or one with a header of its own" + unknown,
       157},
      {"a file shorter than a sector",
       [](const std::string& image) {
         // The first byte is a valid jump code, so the size, not the first byte, must decide the
         // reason.
         WriteBytes(image, std::vector<std::uint8_t>(100, 0xEB));
         return image;
       },
       "no_fat_boot_sector", "no FAT boot sector: the image holds only 100 bytes, less than a sector" + unknown,
       157},
      {"an empty file",
       [](const std::string& image) {
         // An empty file has a reason of its own and is not reported as shorter than a sector.
         WriteBytes(image, {});
         return image;
       },
       "empty", "empty (0 bytes)" + unknown, 157},
      {"an image of zeros", patched(720, [](std::vector<std::uint8_t>& b) { std::fill(b.begin(), b.end(), 0); }),
       "no_fat_boot_sector",
       "no FAT boot sector: its first sector is all zero bytes (a disk never formatted, or wiped)" +
           unknown,
       157},
      // Each field of the boot sector that is wrong is named, with its value.
      {"a zeroed jump", patched(720, [](std::vector<std::uint8_t>& b) { b[0] = b[1] = b[2] = 0; }),
       "no_fat_boot_sector",
       "no FAT boot sector: byte 0 is 00h, where a FAT boot sector begins with a jump (EBh or "
       "E9h): not a floppy image, or one with a header of its own" + unknown,
       157},
      {"0 bytes per sector", patched(720, [](std::vector<std::uint8_t>& b) { b[11] = b[12] = 0; }),
       "no_fat_boot_sector",
       "no FAT boot sector: bytes per sector (bytes 11 and 12) is 0, where a FAT boot sector has "
       "512, 1024, 2048 or 4096" + unknown,
       157},
      {"500 bytes per sector", patched(720, [](std::vector<std::uint8_t>& b) { b[11] = 0xF4; b[12] = 1; }),
       "no_fat_boot_sector",
       "no FAT boot sector: bytes per sector (bytes 11 and 12) is 500, where a FAT boot sector "
       "has 512, 1024, 2048 or 4096" + unknown,
       157},
      {"3 sectors per cluster", patched(720, [](std::vector<std::uint8_t>& b) { b[13] = 3; }),
       "no_fat_boot_sector",
       "no FAT boot sector: sectors per cluster (byte 13) is 3, where a FAT boot sector has a "
       "power of two from 1 to 128" + unknown,
       157},
      {"no FAT", patched(720, [](std::vector<std::uint8_t>& b) { b[16] = 0; }),
       "no_fat_boot_sector",
       "no FAT boot sector: the number of FATs (byte 16) is 0, where a FAT volume has one or two" +
           unknown,
       157},
      {"media byte 0", patched(720, [](std::vector<std::uint8_t>& b) { b[21] = 0; }),
       "no_fat_boot_sector",
       "no FAT boot sector: the media byte (byte 21) is 00h, where a FAT boot sector has F0h or "
       "F8h to FFh" + unknown,
       157},
      {"three FATs", patched(720, [](std::vector<std::uint8_t>& b) { b[16] = 3; }),
       "damaged_boot_sector",
       "a damaged boot sector: the number of FATs (byte 16) is 3, where DOS keeps one or two" + unknown,
       157},
      {"0 reserved sectors", patched(720, [](std::vector<std::uint8_t>& b) { b[14] = b[15] = 0; }),
       "damaged_boot_sector",
       "a damaged boot sector: reserved sectors (bytes 14 and 15) is 0, where the boot sector "
       "itself is one" + unknown,
       157},
      {"0 root entries", patched(720, [](std::vector<std::uint8_t>& b) { b[17] = b[18] = 0; }),
       "damaged_boot_sector",
       "a damaged boot sector: root directory entries (bytes 17 and 18) is 0, where a "
       "FAT12/FAT16 volume has a root directory of its own" + unknown,
       157},
      {"root entries no multiple of 16", patched(720, [](std::vector<std::uint8_t>& b) { b[17] = 100; b[18] = 0; }),
       "damaged_boot_sector",
       "a damaged boot sector: root directory entries (bytes 17 and 18) is 100, not a multiple of "
       "16 as every formatter makes it (16 entries fill a sector of 512 bytes)" + unknown,
       157},
      {"0 total sectors", patched(720, [](std::vector<std::uint8_t>& b) {
         // The total has two places, a 16-bit field at byte 19 and a 32-bit one at byte 32. Both
         // are cleared so that neither can supply a size.
         b[19] = b[20] = 0;
         std::fill(b.begin() + 32, b.begin() + 36, 0);
       }),
       "damaged_boot_sector",
       "a damaged boot sector: total sectors (bytes 19 and 20, and 32 to 35) is 0" + unknown, 157},
      // One FAT whose size field is one sector too large: the root and the
      // data would be looked for a sector late, and a fill would write over
      // the last file's data.
      {"one FAT, its size one sector too large",
       [](const std::string& image) {
         RunOrFail("mkfs.fat -C -f 1 " + ShellQuote(image) + " 1440 >/dev/null");
         // The files are written while the boot sector is still right; after the change to the FAT
         // size the tools would put them in the wrong sectors.
         PutPatternFile(image, "FIRST.DAT", 20000, 1);
         PutPatternFile(image, "LAST.DAT", 30000, 2);
         std::vector<std::uint8_t> bytes = ReadBytes(image);
         // Byte 22 is the low byte of the FAT size. It goes from 9 to 10, the value in the
         // message, with no carry into byte 23.
         ++bytes[22];
         WriteBytes(image, bytes);
         return image;
       },
       "damaged_boot_sector",
       "a damaged boot sector: the FAT size (bytes 22 and 23) is 10 sectors, one more than the "
       "FAT: its last sector holds the root directory's first entries, so the root and the data "
       "would be looked for a sector late; 9 there mends it" + unknown,
       157},
      // FAT copies that differ are the survey's to name (damaged_fill_test.cpp).
      {"a FAT whose media entry is not the boot sector's",
       patched(720, [](std::vector<std::uint8_t>& b) { b[1 * 512] = b[4 * 512] = 0xF0; }),
       "damaged_fat",
       "a damaged FAT: its first entry is FF0h, where the boot sector's media byte F9h makes it "
       "FF9h: its first byte is overwritten, or the boot sector puts it where it is not "
       "(reserved sectors 1: at byte 512); where the FAT is in its place, F9h in byte 512 and in "
       "byte 2048 of the image mends it (fsck.fat does not)" + unknown,
       157},
      {"a FIFO",
       [](const std::string& image) {
         // Opening a FIFO for reading normally waits for a writer, and there is none here. The
         // operation must recognise the kind of file without hanging.
         EXPECT_EQ(::mkfifo(image.c_str(), 0600), 0);
         return image;
       },
       "not_a_file_or_device",
       "not an image file or a block device: drive not ready (DOS error 152)", 152},
      {"/dev/null", [](const std::string&) { return std::string("/dev/null"); },
       "not_a_file_or_device",
       "not an image file or a block device: drive not ready (DOS error 152)", 152},
      {"/dev/zero", [](const std::string&) { return std::string("/dev/zero"); },
       "not_a_file_or_device",
       "not an image file or a block device: drive not ready (DOS error 152)", 152},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The running number gives each case a file of its own, so an image of one case cannot remain
    // in the way of the next.
    const std::string path = c.make(dir_ / ("image" + std::to_string(++number) + ".img"));
    // Only a regular file can be read whole for comparison: /dev/zero has no end, and the FIFO
    // would wait for a writer.
    const bool regular = fs::is_regular_file(path);
    const std::vector<std::uint8_t> before = regular ? ReadBytes(path) : std::vector<std::uint8_t>{};
    // Each operation runs twice on the same image, first for the text and then for the JSON. No
    // new image is needed between runs because none of them may change it, which is checked after
    // each pair.
    for (const char* operation : {"--status", "--protect", "--remove", "--renew"}) {
      SCOPED_TRACE(operation);
      BatchRun run = Run({operation, path});
      EXPECT_EQ(run.exitCode, 1);
      // The whole output is compared, so the reason must be the same whichever operation was asked
      // for, and no second line may follow.
      EXPECT_EQ(run.out, path + ": " + c.message + "\n");
      run = Run({operation, "--json", path});
      EXPECT_NE(run.out.find("\"outcome\":\"unreadable\",\"ok\":false,\"total_units\":null"),
                std::string::npos)
          << run.out;
      // The end of the object, from the error code to the closing brace. The message in it must be
      // the same words as in the plain line, without the path before them.
      EXPECT_NE(run.out.find("\"error_code\":" + std::to_string(c.errorCode) +
                             ",\"error_text\":\"" + DosErrorText(static_cast<std::uint16_t>(c.errorCode)) +
                             "\",\"reason\":\"" + c.reason + "\",\"loop_device\":null,\"message\":\"" +
                             c.message + "\"}"),
                std::string::npos)
          << run.out;
      if (regular) {
        EXPECT_TRUE(ReadBytes(path) == before) << "the image changed";
      }
    }
  }
}

// The bytes as hex, two lower-case digits a byte, as path_bytes gives them.
std::string HexOf(const std::string& bytes) {
  // The cast matters where char is signed: FEh would be widened to fffffffe, and the buffer, with
  // room for two digits and the terminating zero, would keep ff.
  std::string hex;
  for (const char c : bytes) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
    hex += digits;
  }
  return hex;
}

TEST_F(BatchTest, JsonObjectsCarryEveryFieldAndStayValidForAnyPath) {
  const std::string image = Floppy("a.img", 360);
  PutPatternFile(image, "KEEP.DAT", 2000, 1);  // 4 units: one cluster of 1 KB is 2 units
  // Compares the whole object, so a field that is added, dropped or moved shows up here. The
  // counts belong together: 4 used, 0 fill and 704 free units make the total of 708, and 704 times
  // 512 is 360,448. path_bytes is null because the path can be given exactly as text.
  BatchRun run = Run({"--json", "--status", image});
  EXPECT_EQ(run.out, "{\"path\":\"" + image +
                         "\",\"path_bytes\":null,\"operation\":\"status\",\"outcome\":\"not_protected\",\"ok\":true,"
                         "\"total_units\":708,\"used_units\":4,\"fill_units\":0,\"free_units\":704,"
                         "\"error_code\":0,\"error_text\":null,\"reason\":null,\"loop_device\":null,"
                         "\"message\":"
                         "\"not protected, 704 units (360,448 bytes) free\"}\n");

  // A refused write does not empty the counts: the disk was read before the refusal, so the object
  // still holds the figures of the unchanged disk.
  FaultsFor[image] = WriteProtection();
  run = Run({"--json", "--protect", image});
  EXPECT_NE(run.out.find("\"outcome\":\"write_protected\",\"ok\":false,\"total_units\":708,"
                         "\"used_units\":4,\"fill_units\":0,\"free_units\":704,\"error_code\":150,"
                         "\"error_text\":\"write-protected\""),
            std::string::npos)
      << run.out;

  // Quotes, backslashes, control characters and bytes that are no UTF-8.
  const std::string odd = dir_ / "a \"q\" \\ \t\x01 \xff\xfe ü.img";
  // FFh and FEh each become a replacement character, so the path field alone can no longer name
  // the file; path_bytes then carries the exact bytes in hex. The file does not exist, which gives
  // null counts, and an error code of 0 with the host's own text, since no DOS error is involved.
  run = Run({"--json", "--status", odd});
  EXPECT_EQ(run.out, "{\"path\":\"" + dir_.path() +
                         "/a \\\"q\\\" \\\\ \\u0009\\u0001 \\ufffd\\ufffd ü.img\",\"path_bytes\":\"" +
                         HexOf(odd) + "\",\"operation\":"
                         "\"status\",\"outcome\":\"cannot_open\",\"ok\":false,\"total_units\":null,"
                         "\"used_units\":null,\"fill_units\":null,\"free_units\":null,"
                         "\"error_code\":0,\"error_text\":\"No such file or directory\","
                         "\"reason\":null,\"loop_device\":null,\"message\":\"cannot open: No such file or "
                         "directory\"}\n");
}

// ---- The same bytes as the menus leave --------------------------------------

// The image with the time stamps of the fill file's directory entries set
// to zero: the one thing that differs between two runs at different times.
std::vector<std::uint8_t> WithoutFillTimes(std::vector<std::uint8_t> image) {
  // The place and size of the root directory come from the image itself, at 32 bytes an entry, so
  // one function serves all floppy sizes. The image is taken by value, and the caller's bytes keep
  // their times.
  const ImageLayout layout = LayoutOf(image);
  const std::size_t rootEnd = layout.rootOffset + 32 * layout.rootEntries;
  for (std::size_t entry = layout.rootOffset; entry < rootEnd && entry + 32 <= image.size();
       entry += 32) {
    // The comparison starts at the name's second byte because deleting a file overwrites the first
    // one with E5h. The entries that a removal or a renewal leaves behind are thus found as well.
    if (std::string(reinterpret_cast<const char*>(image.data() + entry + 1), 10) != "ZELBOR!$$$")
      continue;
    // Bytes 13 to 17 are the creation time and date, 18 and 19 the date of last access, and 22 to
    // 25 the time and date of last change. The attributes, the first cluster and the size stay, so
    // a difference in those still fails the comparison.
    for (std::size_t at : {13u, 14u, 15u, 16u, 17u, 18u, 19u, 22u, 23u, 24u, 25u}) image[entry + at] = 0;
  }
  return image;
}

// One operation under both of its names, the option and the menu's letter, with the disk it works
// on. The names follow the same rule as those of DiskKind, as they also become test names.
struct SameAsMenu {
  const char* name;
  const char* option;
  char hotLetter;  // the operation's hot letter in the menu
  std::function<void(const std::string&)> make;
};

void PrintTo(const SameAsMenu& c, std::ostream* out) { *out << c.name; }

class ImageAsTheMenuLeavesIt : public BatchTest, public testing::WithParamInterface<SameAsMenu> {};

TEST_P(ImageAsTheMenuLeavesIt, ByteForByte) {
  const SameAsMenu& c = GetParam();
  const std::string menuImage = dir_ / "menu.img";
  c.make(menuImage);
  const std::string batchImage = dir_ / "batch.img";
  // A copy, not a second call of make: two formattings at different times could differ in serial
  // number and file times, and the comparison would fail for that reason.
  fs::copy_file(menuImage, batchImage);
  const std::vector<std::uint8_t> before = ReadBytes(menuImage);

  StartHeadless();
  AssignImageDrive(1, menuImage);
  AssignImageDrive(2, "");
  // Info screen, drive A:, the operation by its hot letter, the message's
  // key, then the end.
  Play({Space, Enter, Letter(c.hotLetter), Space, Enter});
  // Runs the whole program on the keys queued above. An exit code other than 0 ends the test,
  // since a menu run that failed gives no image to compare with.
  const HeadlessResult menu = RunHeadless(ZelborProgram);
  ASSERT_EQ(menu.exitCode, 0);
  // The menu run leaves drives and other state in the DOS services; the batch run must begin
  // without them.
  ResetDosServices();

  const BatchRun run = Run({c.option, batchImage});
  const std::vector<std::uint8_t> byMenu = ReadBytes(menuImage);
  const std::vector<std::uint8_t> byBatch = ReadBytes(batchImage);
  // Guards against an empty success: if the keys missed the operation and the option did nothing
  // either, the two images would be equal as well.
  EXPECT_FALSE(byMenu == before) << "the operation changed nothing to compare";
  ASSERT_EQ(byBatch.size(), byMenu.size());
  EXPECT_TRUE(WithoutFillTimes(byBatch) == WithoutFillTimes(byMenu)) << run.out;
  EXPECT_EQ(FsckExitCode(batchImage), 0);
}

const SameAsMenu SameAsMenuCases[] = {
    {"ProtectEmpty1440K", "--protect", 'S', Format(1440)},
    {"ProtectFragmented",
     "--protect", 'S',
     [](const std::string& image) {
       MakeFloppy(image, 720);
       AddFiles(image);
       // Six small files of which every other one is deleted again. The holes make the order in
       // which the fill takes its clusters visible in the FAT, where the two ways must agree.
       for (int i = 0; i < 6; ++i)
         PutPatternFile(image, "F" + std::to_string(i), 1500, 20 + static_cast<unsigned>(i));
       for (int i : {0, 2, 4}) RunOrFail("mdel -i " + ShellQuote(image) + " ::F" + std::to_string(i));
     }},
    {"RemoveProtected", "--remove", 'L',
     [](const std::string& image) {
       MakeFloppy(image, 360);
       AddFiles(image);
       PutFillFile(image, MdirFreeBytes(image), FinishedFillFlags);
     }},
    {"RenewProtectedThatGainedRoom", "--renew", 'E',
     [](const std::string& image) {
       MakeFloppy(image, 720);
       AddFiles(image);
       PutPatternFile(image, "GONE.DAT", 40000, 30);
       // The fill is made while GONE.DAT still holds its clusters. Deleting that file afterwards
       // frees 40 clusters of 1 KB, which the renewal has to include.
       PutFillFile(image, MdirFreeBytes(image), FinishedFillFlags);
       RunOrFail("mdel -i " + ShellQuote(image) + " ::GONE.DAT");
     }},
    {"RenewUnprotected", "--renew", 'E', Format(360)},
};

INSTANTIATE_TEST_SUITE_P(Operations, ImageAsTheMenuLeavesIt, testing::ValuesIn(SameAsMenuCases),
                         testing::PrintToStringParamName());

// ---- Failures and signals in the middle of a batch -----------------------------

TEST_F(BatchTest, AHostWriteFailureEndsThatImageOnlyAndLeavesItsFilesAlone) {
  const std::string first = Floppy("1.img", 360);
  const std::string failing = Floppy("2.img", 1440);
  const std::string last = Floppy("3.img", 360);
  AddFiles(failing);
  const auto files = UserFiles(failing);
  const std::int64_t freeBefore = MdirFreeBytes(failing);
  // A file size limit in the middle of the data area: the FAT and the
  // directory at the image's start are still written, the fill's clusters
  // beyond the limit are not.
  DeviceFaults full;
  // 614,400 bytes into an image of 1,474,560. Writes below this offset succeed, which lets the
  // fill start and then fail partway.
  full.failWritesPast = 600 * 1024;
  full.writeErrno = 27;  // EFBIG
  FaultsFor[failing] = full;

  BatchRun run = Run({"--protect", first, failing, last});
  EXPECT_EQ(run.exitCode, 1);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[0], first + ": protected now, 708 units (362,496 bytes) of fill");
  // rfind with position 0 tests whether the line begins with this text. The check stops at the
  // bracket because the amount written is not fixed by the test.
  EXPECT_EQ(lines[1].rfind(failing + ": write fault (DOS error 160) while writing: File too "
                                     "large; the part written so far is left (",
                           0),
            0u)
      << lines[1];
  EXPECT_NE(lines[1].find("): zelbor --remove " + failing + " takes it away"), std::string::npos)
      << lines[1];
  EXPECT_EQ(lines[2], last + ": protected now, 708 units (362,496 bytes) of fill");
  EXPECT_EQ(run.err, "zelbor: 3 images: 2 ended as asked (2 protected), 1 failed (1 error_stop)\n")
      << "the error stop's own line is not printed, only the summary of the run";
  EXPECT_EQ(UserFiles(failing), files);
  EXPECT_EQ(FillFileAttributes(failing), "A") << "a partial file, never given its attributes";

  // What was left is named, and taken away, once the host has room again.
  FaultsFor.clear();
  // With the fault gone, the status run can only report what the failed run really left on the
  // image. Finding the remains is a successful answer, hence exit code 0.
  run = Run({"--status", failing});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find(": an interrupted protection file is left ("), std::string::npos) << run.out;
  run = Run({"--remove", failing});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find(": interrupted protection file removed, "), std::string::npos) << run.out;
  EXPECT_EQ(FillFileBytes(failing), -1);
  // All of the space must come back, including clusters that were written before the failure; a
  // chain left behind in the FAT would show here or in the fsck below.
  EXPECT_EQ(MdirFreeBytes(failing), freeBefore);
  EXPECT_EQ(UserFiles(failing), files);
  EXPECT_EQ(FsckExitCode(failing), 0);
}

// What the line of a fill stopped by a signal says after the signal's name:
// the files are as they were, but the space the fill had written holds its
// bytes now.
const std::string PartialFillTakenAway =
    "; the partial protection file was taken away; its files are as they were, but the free "
    "space written so far holds $F6 now: files deleted earlier can no longer be undeleted there";

// Raises the signal at the nth test for a waiting key of the fill.
int PollsUntilSignal = 0;
// Set together with PollsUntilSignal before the hook is installed, since the hook reads both.
int SignalToRaise = 0;
// With a count of 10, nine calls pass and the tenth raises the signal. The count then stays at 0,
// which means off, so the signal comes once. Tests check for 0 afterwards to prove that the fill
// got that far. raise returns after the handler has run, so the poll that follows already sees the
// request.
void RaiseAtPoll() {
  if (PollsUntilSignal > 0 && --PollsUntilSignal == 0) std::raise(SignalToRaise);
}

// Every signal that would end the process, the real-time ones included.
struct EndingSignal {
  // The name as the reports spell it. Real-time signals are named by their distance from SIGRTMIN,
  // as in SIGRTMIN+3.
  int number;
  std::string name;
};

TEST_F(BatchTest, ASignalDuringAFillTakesThePartialFileAwayAndEndsTheBatch) {
  const EndingSignal signals[] = {
      {SIGINT, "SIGINT"},       {SIGTERM, "SIGTERM"},       {SIGHUP, "SIGHUP"},
      {SIGUSR1, "SIGUSR1"},     {SIGQUIT, "SIGQUIT"},       {SIGIO, "SIGIO"},
      {SIGPWR, "SIGPWR"},       {SIGSTKFLT, "SIGSTKFLT"},   {SIGRTMIN, "SIGRTMIN"},
      {SIGRTMIN + 3, "SIGRTMIN+3"}, {SIGRTMAX, "SIGRTMAX"},
  };
  for (const auto& [signal, name] : signals) {
    SCOPED_TRACE(name);
    // Whoever started the tests may have left it ignored, which a batch keeps.
    struct sigaction fallback {}, before {};
    fallback.sa_handler = SIG_DFL;
    // The batch must find the default action here to install its handler; the action found before
    // is kept in before and put back at the end of the round.
    sigaction(signal, &fallback, &before);
    const std::string first = Floppy("first.img", 360);
    const std::string interrupted = Floppy("interrupted.img", 1440);
    const std::string untouched = Floppy("untouched.img", 360);
    AddFiles(interrupted);
    const auto files = UserFiles(interrupted);
    const std::int64_t freeBefore = MdirFreeBytes(interrupted);
    const std::vector<std::uint8_t> untouchedBefore = ReadBytes(untouched);
    // Arms the signal for the second image alone, so the first one finishes and the third is not
    // reached. The references it captures are to locals of this round.
    OnAssign = [&](const std::string& path) {
      if (path != interrupted) return;
      PollsUntilSignal = 10;
      SignalToRaise = signal;
      SetBatchPollHook(RaiseAtPoll);
    };

    const BatchRun run = Run({"--protect", first, interrupted, untouched});
    // The shell's convention for a death by signal: SIGINT, number 2, gives 130.
    EXPECT_EQ(run.exitCode, 128 + signal);
    EXPECT_EQ(PollsUntilSignal, 0);
    const std::vector<std::string> lines = Lines(run.out);
    // The finished image and the interrupted one have a line each. The third has none and is
    // accounted for on standard error, in "after 2 of 3 images".
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[0], first + ": protected now, 708 units (362,496 bytes) of fill");
    EXPECT_EQ(lines[1], interrupted + ": stopped by " + name + PartialFillTakenAway) << lines[1];
    EXPECT_NE(run.err.find("zelbor: stopped by " + name), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" after 2 of 3 images; the rest were not touched"), std::string::npos)
        << run.err;
    // Taking the partial file away must undo it fully: no entry, the same free space as before,
    // and a FAT that fsck accepts.
    EXPECT_EQ(FillFileBytes(interrupted), -1);
    EXPECT_EQ(MdirFreeBytes(interrupted), freeBefore);
    EXPECT_EQ(UserFiles(interrupted), files);
    EXPECT_EQ(FsckExitCode(interrupted), 0);
    EXPECT_TRUE(ReadBytes(untouched) == untouchedBefore);
    // The hook refers to variables that end with this round, so it must not stay installed.
    OnAssign = nullptr;
    sigaction(signal, &before, nullptr);
  }
}

TEST_F(BatchTest, SignalHandlersLastAsLongAsTheBatchAndAnIgnoredSignalStaysIgnored) {
  struct sigaction ignore {}, fallback {}, hangUp {}, terminate {};
  ignore.sa_handler = SIG_IGN;
  fallback.sa_handler = SIG_DFL;
  // The state in which nohup starts a program. The batch has to leave it alone, or closing the
  // terminal would stop a run meant to survive that.
  sigaction(SIGHUP, &ignore, &hangUp);
  sigaction(SIGTERM, &fallback, &terminate);
  // Whoever started the tests may have left others ignored, which a batch keeps.
  std::map<int, struct sigaction> others;
  // Puts each of the other ending signals to its default action and keeps the old one in the map,
  // from which the end of the test restores them. SIGHUP and SIGTERM are left out because they
  // were set by hand above.
  for (int signal = 1; signal <= SIGRTMAX; ++signal)
    if (signal != SIGHUP && signal != SIGTERM && IsOrderlyTerminationSignal(signal))
      sigaction(signal, &fallback, &others[signal]);
  const std::string image = Floppy("nohup.img", 1440);
  // Runs while the batch works on the image, the one time its handlers can be seen; before and
  // after the run the test would find its own settings.
  OnAssign = [](const std::string&) {
    struct sigaction during {};
    sigaction(SIGHUP, nullptr, &during);
    EXPECT_EQ(during.sa_handler, SIG_IGN) << "as nohup left it";
    sigaction(SIGTERM, nullptr, &during);
    EXPECT_NE(during.sa_handler, SIG_DFL);
    // Ignoring SIGXFSZ turns a write past the file size limit into an ordinary error, EFBIG, that
    // can be reported for the image. Its default action would end the process.
    sigaction(SIGXFSZ, nullptr, &during);
    EXPECT_EQ(during.sa_handler, SIG_IGN);
    // Every signal that the full-screen program ends in order on stops
    // the batch in order too.
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
      if (signal == SIGHUP || !IsOrderlyTerminationSignal(signal)) continue;
      sigaction(signal, nullptr, &during);
      EXPECT_NE(during.sa_handler, SIG_DFL) << "signal " << signal;
    }
    // The ignored signal is really raised during the fill, at the third poll. The run must go on
    // to the end all the same, with exit code 0 and no free space left.
    PollsUntilSignal = 3;
    SignalToRaise = SIGHUP;
    SetBatchPollHook(RaiseAtPoll);
  };
  const BatchRun run = Run({"--protect", image});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  // Shows that the signal was raised and did not merely fail to come.
  EXPECT_EQ(PollsUntilSignal, 0);
  EXPECT_EQ(MdirFreeBytes(image), 0);
  struct sigaction after {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_DFL) << "the batch's handler is gone with it";
  sigaction(SIGHUP, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
  sigaction(SIGHUP, &hangUp, nullptr);
  sigaction(SIGTERM, &terminate, nullptr);
  for (const auto& [signal, action] : others) sigaction(signal, &action, nullptr);
}

// A renewal removes the old fill before it writes the new one. When it is stopped in the new fill,
// both are gone, so its message has to say more than that of a stopped protection, which leaves
// the disk no worse protected than before.
TEST_F(BatchTest, ARenewalStoppedBySignalSaysTheDiskIsNoLongerProtected) {
  const std::string image = Floppy("renew.img", 1440);
  PutPatternFile(image, "KEEP.DAT", 9000, 1);
  PutFillFile(image, MdirFreeBytes(image), FinishedFillFlags);
  OnAssign = [](const std::string&) {
    PollsUntilSignal = 5;
    SignalToRaise = SIGTERM;
    SetBatchPollHook(RaiseAtPoll);
  };
  const BatchRun run = Run({"--renew", image});
  // 143 is 128 plus 15, the number of SIGTERM.
  EXPECT_EQ(run.exitCode, 143);
  EXPECT_EQ(run.out, image + ": stopped by SIGTERM; the partial protection file was taken away; "
                             "the image is not protected now, and the free space written so far "
                             "holds $F6: files deleted earlier can no longer be undeleted there\n");
  EXPECT_EQ(FillFileBytes(image), -1);
}

// An aborted fill has written $F6 over the free space as far as it came:
// the line says so, and it is true.
TEST_F(BatchTest, AnAbortedFillSaysWhatItsBytesTookFromTheFreeSpace) {
  const std::string image = Floppy("undelete.img", 1440);
  PutPatternFile(image, "KEEP.DAT", 9000, 1);
  PutPatternFile(image, "GONE.DAT", 20000, 2);
  // Read while GONE.DAT still exists: its entry has to give the first cluster that the check at
  // the end looks at.
  ImageBytes bytes = ReadBytes(image);
  const ImageLayout layout = LayoutOf(bytes);
  const std::uint32_t gone =
      EntryFirstCluster(bytes, RootEntryOffset(bytes, layout, "GONE    DAT"));
  RunOrFail("mdel -i " + ShellQuote(image) + " ::GONE.DAT");
  OnAssign = [](const std::string&) {
    // The signal must come late enough that the fill has passed the deleted file's first cluster,
    // and early enough that the fill is not finished. A change in how often the fill polls can
    // upset this number.
    PollsUntilSignal = 3;
    SignalToRaise = SIGTERM;
    SetBatchPollHook(RaiseAtPoll);
  };
  struct sigaction fallback {}, before {};
  fallback.sa_handler = SIG_DFL;
  sigaction(SIGTERM, &fallback, &before);
  const BatchRun run = Run({"--protect", image});
  EXPECT_EQ(run.exitCode, 143);
  EXPECT_EQ(run.out, image + ": stopped by SIGTERM" + PartialFillTakenAway + "\n");
  bytes = ReadBytes(image);
  // The place of that cluster in the image, in bytes. All of its bytes must be F6h, although the
  // fill file that wrote them has been taken away again.
  const std::size_t at = ClusterOffset(layout, gone);
  EXPECT_EQ(std::count(bytes.begin() + static_cast<long>(at),
                       bytes.begin() + static_cast<long>(at + layout.clusterBytes), 0xF6),
            static_cast<long>(layout.clusterBytes))
      << "the deleted file's first cluster holds the fill's bytes";
  sigaction(SIGTERM, &before, nullptr);
}

// ---- Other entries of the fill file's name, and a failed half of a renewal ---

// A directory or a volume label of the fill file's name is no fill file:
// the disk is one without protection, and nothing of the entry changes.
TEST_F(BatchTest, AnEntryOfTheFillFilesNameThatIsNoFileIsLeftAlone) {
  struct Case {
    const char* name;
    std::uint8_t attributes;
    bool withCluster;  // a directory's own cluster, as mmd gives it
    const char* protect;  // the outcome of --protect and --renew
  };
  // 10h marks a directory, 16h is a directory that is also hidden (02h) and system (04h), and 08h
  // is a volume label. A directory blocks the name for a new file, so protecting fails; a label
  // does not, so the fill file can stand beside it.
  const Case cases[] = {
      {"directory", 0x10, true, "failed"},
      {"hidden system directory", 0x16, true, "failed"},
      {"volume label", 0x08, false, "protected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pristine = Floppy(std::string(c.name) + ".img", 360);
    PutPatternFile(pristine, "KEEP.DAT", 5000, 1);
    PutDirectory(pristine, "SUB");
    // The entry is made as an ordinary directory and then renamed and marked in the raw bytes,
    // which allows combinations that a tool might refuse to make.
    ImageBytes bytes = ReadBytes(pristine);
    const ImageLayout layout = LayoutOf(bytes);
    const std::size_t entry = RootEntryOffset(bytes, layout, "SUB        ");
    std::copy(FillFileDirName.begin(), FillFileDirName.end(),
              bytes.begin() + static_cast<long>(entry));
    // Byte 11 of a directory entry, just after the eleven bytes of the name, holds the attributes.
    bytes[entry + 11] = c.attributes;
    if (!c.withCluster) {
      // A label owns no clusters, so those of the former directory are freed in the FAT. The chain
      // is collected once, before the first link is cleared, and the entry's first cluster is
      // cleared last because the chain starts from it.
      for (std::uint32_t cluster : ChainOf(bytes, layout, EntryFirstCluster(bytes, entry)))
        SetFatValue(bytes, layout, cluster, 0);
      SetEntryFirstCluster(bytes, entry, 0);
    }
    WriteBytes(pristine, bytes);
    // KEEP.DAT, 5,000 bytes long, takes 5 clusters of 1 KB, or 10 units, which leaves 698 of 708.
    // A directory keeps a cluster of its own and leaves 696.
    const std::string freeText =
        c.withCluster ? "696 units (356,352 bytes)" : "698 units (357,376 bytes)";

    const std::string image = dir_ / "copy.img";
    fs::copy_file(pristine, image, fs::copy_options::overwrite_existing);
    BatchRun run = Run({"--status", image});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, image + ": not protected, " + freeText + " free\n");
    run = Run({"--remove", image});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, image + ": not protected, nothing to remove\n");
    EXPECT_TRUE(ReadBytes(image) == bytes) << "the entry's attributes were changed";

    for (const char* option : {"--protect", "--renew"}) {
      SCOPED_TRACE(option);
      // Starts each option from the same untouched image, as the run before may have written a
      // fill file.
      fs::copy_file(pristine, image, fs::copy_options::overwrite_existing);
      run = Run({"--json", option, image});
      EXPECT_NE(run.out.find(std::string("\"outcome\":\"") + c.protect + "\""), std::string::npos)
          << run.out;
      const ImageBytes after = ReadBytes(image);
      // The 32 bytes of the entry must be the same whether the protection succeeded or failed.
      EXPECT_TRUE(std::equal(after.begin() + static_cast<long>(entry),
                             after.begin() + static_cast<long>(entry + 32),
                             bytes.begin() + static_cast<long>(entry)))
          << "the entry changed";
      if (std::string(c.protect) == "failed") {
        // The name is found to be taken before anything goes to the disk, so the whole image must
        // be unchanged, not just the entry.
        EXPECT_TRUE(after == bytes) << "a failed protection wrote";
        EXPECT_NE(run.out.find("cannot create the protection file: access denied: a directory "
                               "has its name (DOS error 5); the image is as it was"),
                  std::string::npos)
            << run.out;
      } else {
        // The fill file beside the label, every free unit in it.
        EXPECT_EQ(MdirFreeBytes(image), 0);
        EXPECT_EQ(ExtractAllFiles(image)[ExtractedFillFile], std::string(698 * 512, '\xF6'));
      }
    }
  }
}

// A renewal is a removal and then the writing: when the removal fails with
// a disk fault, the renewal has failed, names the fault, and writes no new
// fill.
TEST_F(BatchTest, ARenewalWhoseRemovalFailsIsAFailedRenewal) {
  // The removal's host writes: the entry's attributes, the deleted entry,
  // then the first FAT copy (its third); each change is flushed.
  DeviceFaults fatWrite;
  // Counted in writes, so the number depends on the order of the removal's steps described above.
  // A step added before the FAT write would move the fault to another place.
  fatWrite.failWriteNumber = 3;
  fatWrite.writeErrno = 28;  // ENOSPC
  // Its flushes: after the attributes, after the deleted entry (before the
  // FAT may call the clusters free), after the FAT.
  DeviceFaults flush;
  flush.failFlushNumber = 2;
  flush.writeErrno = 5;  // EIO
  const std::pair<const char*, DeviceFaults> cases[] = {{"ENOSPC on a FAT write", fatWrite},
                                                        {"EIO on a flush", flush}};
  for (const auto& [name, faults] : cases) {
    SCOPED_TRACE(name);
    const std::string image = Floppy("renew.img", 360);
    PutPatternFile(image, "KEEP.DAT", 9000, 1);
    PutPatternFile(image, "GONE.DAT", 20000, 2);
    PutFillFile(image, MdirFreeBytes(image), FinishedFillFlags);
    // Leaves free space beside the old fill, so the disk has something that a renewal would
    // change.
    RunOrFail("mdel -i " + ShellQuote(image) + " ::GONE.DAT");
    const auto files = UserFiles(image);
    FaultsFor[image] = faults;
    const BatchRun run = Run({"--renew", image});
    FaultsFor.clear();
    EXPECT_EQ(run.exitCode, 1);
    // Compared up to the semicolon only; what follows about the state left on the image is not
    // fixed here.
    EXPECT_EQ(run.out.rfind(image + ": cannot renew the protection: removing the old one failed: "
                                    "write fault (DOS error 160); ",
                            0),
              0u)
        << run.out;
    // Both faults come after the entry was deleted, so the old fill file is gone, and a renewal
    // that went on regardless would show up as a new one.
    EXPECT_EQ(FillFileBytes(image), -1) << "no fill was written after the failed removal";
    EXPECT_EQ(UserFiles(image), files);
    // Run without the faults, to see what the image really holds: it must not pass for protected
    // after the failed renewal.
    const BatchRun status = Run({"--status", "--json", image});
    EXPECT_EQ(status.out.find("\"outcome\":\"protected\""), std::string::npos) << status.out;
  }
}

// A protection's flushes on an image file: after the data, after the FAT
// copies, after the entry and the attributes that mark it finished.
// When the last fails, everything is written but the disk did not confirm
// it: the report says so, not "access denied" (the read-only file refuses
// to be taken away) and not that the image is as it was.
TEST_F(BatchTest, AFailedFinalFlushSaysTheProtectionMayNotBeOnTheDisk) {
  const std::string image = Floppy("flush.img", 360);
  PutPatternFile(image, "KEEP.DAT", 9000, 1);
  const auto files = UserFiles(image);
  DeviceFaults faults;
  // The third of the three flushes, so data, FAT and entry have been written and just their
  // confirmation is missing.
  faults.failFlushNumber = 3;
  faults.writeErrno = 5;  // EIO
  FaultsFor[image] = faults;
  const BatchRun run = Run({"--protect", "--json", image});
  FaultsFor.clear();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("\"outcome\":\"failed\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"ok\":false"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("the final flush failed: write fault (DOS error 160); the protection may "
                         "not be on the disk: zelbor --status "),
            std::string::npos)
      << run.out;
  // The absence of both phrases is tested because either would be a false account: one names a
  // result of the clean-up and not the cause, the other denies that anything was written.
  EXPECT_EQ(run.out.find("access denied"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("as it was"), std::string::npos) << run.out;
  EXPECT_EQ(UserFiles(image), files);
}

// A removal's flushes: after the deleted entry (its attributes taken away
// in the same sector write), after the freed FAT. Either failing fails the
// removal.
TEST_F(BatchTest, AFailedFlushAnywhereInARemovalFailsIt) {
  // Fails each of the two flushes in turn, on a new image each time, because a failed removal
  // leaves its disk changed.
  for (unsigned failing = 1; failing <= 2; ++failing) {
    SCOPED_TRACE("flush " + std::to_string(failing));
    const std::string image = Floppy("remove.img", 360);
    PutPatternFile(image, "KEEP.DAT", 9000, 1);
    PutFillFile(image, MdirFreeBytes(image), FinishedFillFlags);
    const auto files = UserFiles(image);
    DeviceFaults faults;
    faults.failFlushNumber = failing;
    faults.writeErrno = 5;
    FaultsFor[image] = faults;
    const BatchRun run = Run({"--remove", image});
    FaultsFor.clear();
    // A failed flush must not pass as a finished removal, even if all the writes before it
    // succeeded.
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_EQ(run.out.rfind(image + ": cannot remove the protection: write fault (DOS error 160); ", 0),
              0u)
        << run.out;
    EXPECT_EQ(UserFiles(image), files);
  }
}

// The image's path replaced by another image (mv, ln -sfn) in the middle
// of a protection: the next look finds another disk, which is not written;
// the report says what is left on the image the protection began on, and
// that image, kept under another name here, is cured by --remove.
TEST_F(BatchTest, ASwappedPathNamesWhatIsLeftOnTheImageItStartedOn) {
  for (const bool throughALink : {false, true}) {
    SCOPED_TRACE(throughALink ? "ln -sfn" : "mv");
    const std::string began = Floppy("began.img", 720);
    PutPatternFile(began, "KEEP.DAT", 9000, 1);
    const std::string other = Floppy("other.img", 360);
    PutPatternFile(other, "OTHER.DAT", 3000, 2);
    const auto otherBytes = ReadBytes(other);
    const auto files = UserFiles(began);
    const std::string path = dir_ / "disk.img";
    fs::remove(path);
    // Either way the first image keeps its own name, began.img, when the swap takes the other name
    // away. With a hard link, mv replaces one of the two names; with a symbolic link, ln -sfn
    // replaces the link itself and does not touch its target.
    if (throughALink)
      fs::create_symlink(began, path);
    else
      fs::create_hard_link(began, path);  // "began.img" keeps the first image
    const std::string swap = throughALink ? "ln -sfn " + ShellQuote(other) + " " + ShellQuote(path)
                                          : "mv " + ShellQuote(other) + " " + ShellQuote(path);
    // Write 1 is the new entry, then a chunk's data each: the swap comes
    // before the fifth chunk.
    FaultsFor[path] = BeforeWrite(6, [swap] { RunOrFail(swap); });
    const BatchRun run = Run({"--protect", path});
    FaultsFor.clear();
    EXPECT_EQ(run.exitCode, 1);
    // The line has to tell the two disks apart: the new one was not written, and the old one holds
    // the remains. The file there is empty because its data is written before its clusters are
    // linked to it.
    EXPECT_EQ(run.out.rfind(path + ": invalid handle (DOS error 6) while writing; another image or "
                                   "disk took the place of the one zelbor began on, and was not "
                                   "written; the one it began on keeps an interrupted protection "
                                   "file (empty: its clusters were not yet given to it) and up to ",
                            0),
              0u)
        << run.out;
    EXPECT_NE(run.out.find("zelbor --remove on that image takes the file away"), std::string::npos)
        << run.out;
    // After mv the second image is found under path; after ln -sfn it is still at its own name,
    // with path pointing to it.
    EXPECT_EQ(ReadBytes(throughALink ? other : path), otherBytes) << "the new image was written";
    // The first image: the empty file and $F6 in its free space, cured.
    EXPECT_EQ(FsckExitCode(began), 0);
    // A alone, without the finished attributes SHR, is what lets --remove treat the file as an
    // interrupted one.
    EXPECT_EQ(FillFileAttributes(began), "A");
    const BatchRun cure = Run({"--remove", began});
    EXPECT_EQ(cure.exitCode, 0) << cure.out;
    EXPECT_EQ(FillFileBytes(began), -1);
    EXPECT_EQ(UserFiles(began), files);
    // Clears the names for the second round. For a symbolic link, remove takes the link away and
    // not the image behind it.
    fs::remove(path);
    fs::remove(other);
  }
}

}  // namespace
