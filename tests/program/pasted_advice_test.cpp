// Every command that zelbor advises, for images whose names a shell would
// split, quote, expand or take for an option: each advised line is run
// through bash, with stand-ins for zelbor, fsck.fat and losetup that note
// the words they got, and must reach exactly the image, and nothing else
// (no command substituted out of the name).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/disk/drives.h"
#include "platform/pc/keyboard_bios.h"
#include "program/batch.h"
#include "program/quit_note.h"
#include "program/report_words.h"
#include "protect/operation_result.h"
#include "tests/fixtures/batch_machine.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/fat_patching.h"
#include "tests/support/test_media.h"

namespace {

namespace fs = std::filesystem;

// A space, a dash first, a quote, and a command substitution.
const char* const AwkwardNames[] = {"with space.img", "-dash.img", "it's.img", "a$(b).img"};

// The commands in a line of advice: from the tool's name to the words that
// follow the path.
std::vector<std::string> AdvisedCommands(const std::string& text) {
  std::vector<std::string> commands;
  const char* const starts[] = {"zelbor --", "fsck.fat -", "losetup -"};
  const char* const ends[] = {" takes ", " fills ", " mends ", " makes ", " saves ", " frees ",
                              " protects "};
  for (const char* start : starts) {
    for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
      std::size_t end = std::string::npos;
      for (const char* word : ends) end = std::min(end, text.find(word, at));
      if (end != std::string::npos) commands.push_back(text.substr(at, end - at));
    }
  }
  return commands;
}

// The working directory for the life of the object: a name that begins
// with a dash is one only as a relative path.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
  ~InDirectory() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

class PastedAdvice : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(stubs);
    // Each tool notes its name and its arguments, one a line; b notes that
    // it ran at all, which only a substitution out of a name would do.
    for (const char* tool : {"zelbor", "fsck.fat", "losetup"})
      WriteStub(tool, "printf '%s\\n' \"${0##*/}\" \"$@\" >\"$ADVICE_LOG\"\n");
    WriteStub("b", "touch \"$ADVICE_LOG.b-ran\"\n");
    fs::create_directory(images);
  }

  void WriteStub(const std::string& name, const std::string& body) {
    const std::string path = stubs + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
  }

  // Runs the advised command as a user would paste it, in the images'
  // directory, and checks the words its tool got.
  void PasteAndCheck(const std::string& command, const std::string& name, const std::string& where) {
    SCOPED_TRACE(where + ": " + command);
    const std::string log = dir / "advice.log";
    fs::remove(log);
    fs::remove(log + ".b-ran");
    ::setenv("ADVICE", command.c_str(), 1);
    ::setenv("ADVICE_LOG", log.c_str(), 1);
    const CommandResult run = RunCommand("cd " + ShellQuote(images) + " && PATH=" + ShellQuote(stubs) +
                                         ":$PATH bash -c \"$ADVICE\"");
    ::unsetenv("ADVICE");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_FALSE(fs::exists(log + ".b-ran")) << "the name ran a command of its own";
    std::vector<std::string> words;
    std::ifstream in(log);
    for (std::string word; std::getline(in, word);) words.push_back(word);
    ASSERT_GE(words.size(), 3u) << "the tool got no path";
    EXPECT_EQ(words.back(), name) << "the path reached the tool changed";
    EXPECT_TRUE(fs::exists(images + "/" + words.back()));
    // The tool's own options first, and "--" before a path that would pass
    // for one.
    const bool dash = name[0] == '-';
    EXPECT_EQ(words[words.size() - 2] == "--", dash);
    for (std::size_t i = 1; i + 1 < words.size(); ++i)
      EXPECT_EQ(words[i][0], '-') << "a word of the path split off: " << words[i];
  }

  void CheckAdvice(const std::string& text, const std::string& name, const std::string& where,
                   std::size_t expectedCommands = 1) {
    const std::vector<std::string> commands = AdvisedCommands(text);
    EXPECT_EQ(commands.size(), expectedCommands) << where << ": " << text;
    for (const std::string& command : commands) PasteAndCheck(command, name, where);
  }

  ScratchDir dir;
  const std::string stubs = dir / "stubs";
  const std::string images = dir / "images";
};

// ---- The states of a disk whose report advises a command ----------------------

struct AdvisingDisk {
  const char* name;
  ImageOperation operation;
  // Makes the disk at plain (mtools would take the awkward names for
  // something else); the test then renames it.
  std::function<void(const std::string& plain)> make;
  const char* command;  // the advised command, up to the path
};

void PrintTo(const AdvisingDisk& disk, std::ostream* out) { *out << disk.name; }

ImageReport Operate(ImageOperation operation, const std::string& path,
                    DriveAssigner* drives = nullptr) {
  ImageRunSettings settings;
  settings.drives = drives;
  const ImageReport report = OperateOnImage(operation, path, settings);
  ResetDosServices();
  return report;
}

// A 360 KB disk with one file, protected or not.
void MakeDisk(const std::string& plain, bool protect) {
  MakeFloppy(plain, 360);
  PutPatternFile(plain, "KEEP.BIN", 5120, 1);
  if (protect) {
    EXPECT_EQ(OutcomeName(Operate(ImageOperation::Protect, plain).outcome), "protected");
  }
}

// Changes the image's bytes in place.
void Patch(const std::string& plain, const std::function<void(ImageBytes&, const ImageLayout&)>& change) {
  ImageBytes bytes = ReadBytes(plain);
  change(bytes, LayoutOf(bytes));
  WriteBytes(plain, bytes);
}

std::uint32_t FirstFree(const ImageBytes& bytes, const ImageLayout& layout) {
  std::uint32_t cluster = 2;
  while (FatValue(bytes, layout, cluster) != 0) ++cluster;
  return cluster;
}

// Two clusters that no entry holds, filled with byte.
void LostClusters(const std::string& plain, std::uint8_t byte) {
  Patch(plain, [byte](ImageBytes& bytes, const ImageLayout& layout) {
    const std::uint32_t first = FirstFree(bytes, layout);
    SetFatValue(bytes, layout, first, first + 1);
    SetFatValue(bytes, layout, first + 1, 0xFFF);
    std::fill_n(bytes.begin() + static_cast<long>(ClusterOffset(layout, first)),
                2 * layout.clusterBytes, byte);
  });
}

const AdvisingDisk AdvisingDisks[] = {
    {"ProtectedWithRoomSince", ImageOperation::Status,
     [](const std::string& plain) {
       MakeDisk(plain, true);
       RunOrFail("mdel -i " + ShellQuote(plain) + " ::KEEP.BIN");
     },
     "zelbor --renew"},
    {"ProtectAgainWithRoomSince", ImageOperation::Protect,
     [](const std::string& plain) {
       MakeDisk(plain, true);
       RunOrFail("mdel -i " + ShellQuote(plain) + " ::KEEP.BIN");
     },
     "zelbor --renew"},
    {"InterruptedFillFile", ImageOperation::Status,
     [](const std::string& plain) {
       MakeDisk(plain, false);
       PutFillFile(plain, 100 * 512);
     },
     "zelbor --remove"},
    {"ProtectOverAnInterruptedFillFile", ImageOperation::Protect,
     [](const std::string& plain) {
       MakeDisk(plain, false);
       PutFillFile(plain, 100 * 512);
     },
     "zelbor --remove"},
    {"LostClustersOfTheFill", ImageOperation::Status,
     [](const std::string& plain) {
       MakeDisk(plain, false);
       LostClusters(plain, 0xF6);
     },
     "zelbor --remove"},
    {"LostClustersOfOtherBytes", ImageOperation::Status,
     [](const std::string& plain) {
       MakeDisk(plain, false);
       LostClusters(plain, 0x00);
     },
     "fsck.fat -a"},
    {"FillChainInALoop", ImageOperation::Status,
     [](const std::string& plain) {
       MakeDisk(plain, true);
       Patch(plain, [](ImageBytes& bytes, const ImageLayout& layout) {
         const std::vector<std::uint32_t> fill = ChainOf(
             bytes, layout, EntryFirstCluster(bytes, RootEntryOffset(bytes, layout, FillFileDirName)));
         SetFatValue(bytes, layout, fill.back(), fill[fill.size() - 3]);
       });
     },
     "fsck.fat -a"},
};

class AdviceOfADisk : public PastedAdvice, public testing::WithParamInterface<AdvisingDisk> {
 protected:
  BatchMachine machine;
};

TEST_P(AdviceOfADisk, ReachesExactlyTheImageWhenPasted) {
  const AdvisingDisk& disk = GetParam();
  for (const char* name : AwkwardNames) {
    SCOPED_TRACE(name);
    const std::string plain = images + "/plain.img";
    disk.make(plain);
    fs::rename(plain, images + "/" + name);
    ImageReport report;
    {
      InDirectory there(images);
      report = Operate(disk.operation, name);
    }
    EXPECT_NE(report.message.find(disk.command), std::string::npos) << report.message;
    CheckAdvice(report.message, name, disk.name);
    fs::remove(images + "/" + name);
  }
}

INSTANTIATE_TEST_SUITE_P(States, AdviceOfADisk, testing::ValuesIn(AdvisingDisks),
                         testing::PrintToStringParamName());

// ---- Advice that needs a fault, a loop device or the full screen --------------

// A host write failure in the middle of a fill leaves the part written so
// far, and the line says what takes it away.
TEST_F(PastedAdvice, ThePartLeftByAHostWriteFailure) {
  BatchMachine machine;
  struct FullHostDisk : DriveAssigner {
    void PutImage(const std::string& path, bool) override {
      AssignImageDrive(1, path);
      DeviceFaults full;
      full.failWritesPast = 200 * 1024;
      full.writeErrno = 27;  // EFBIG
      SetDriveFaults(1, full);
    }
  } fullHostDisk;
  for (const char* name : AwkwardNames) {
    SCOPED_TRACE(name);
    MakeFloppy(images + "/plain.img", 360);
    fs::rename(images + "/plain.img", images + "/" + name);
    ImageReport report;
    {
      InDirectory there(images);
      report = Operate(ImageOperation::Protect, name, &fullHostDisk);
    }
    EXPECT_EQ(OutcomeName(report.outcome), "error_stop") << report.message;
    CheckAdvice(report.message, name, "error stop");
    fs::remove(images + "/" + name);
  }
}

// The loop device's name comes from the kernel, but the advice quotes it
// all the same; and the full screen's note after a renewal that q stopped.
TEST_F(PastedAdvice, TheLoopDeviceAndTheStoppedRenewal) {
  for (const char* name : AwkwardNames) {
    SCOPED_TRACE(name);
    std::ofstream(images + "/" + name) << "x";
    CheckAdvice(LoopDeviceAdvice(name), name, "loop device", 1);

    LatestResult = OperationResult{};
    LatestResult.drive = 1;
    LatestResult.operation = 3;
    LatestResult.outcome = OutcomeAborted;
    StoreTerminationRequest(0);
    const std::string note = QuitNote(0, name, "");
    EXPECT_NE(note.find("not protected now; zelbor --protect"), std::string::npos) << note;
    CheckAdvice(note, name, "quit note");
    fs::remove(images + "/" + name);
  }
}

// The words themselves: a plain path stays as it is, everything else is
// quoted so that the shell gives it back byte for byte.
TEST(ShellWords, QuoteWhatTheShellWouldChangeAndEndTheOptionsBeforeADash) {
  struct Case {
    const char* path;
    const char* word;
    const char* command;
  };
  const Case cases[] = {
      {"disk.img", "disk.img", "zelbor --remove disk.img"},
      {"floppies/A_1,2+3@x%y:z=w.img", "floppies/A_1,2+3@x%y:z=w.img",
       "zelbor --remove floppies/A_1,2+3@x%y:z=w.img"},
      {"with space.img", "'with space.img'", "zelbor --remove 'with space.img'"},
      {"-dash.img", "-dash.img", "zelbor --remove -- -dash.img"},
      {"-it's.img", "'-it'\\''s.img'", "zelbor --remove -- '-it'\\''s.img'"},
      {"it's.img", "'it'\\''s.img'", "zelbor --remove 'it'\\''s.img'"},
      {"a$(b).img", "'a$(b).img'", "zelbor --remove 'a$(b).img'"},
      {"=x.img", "'=x.img'", "zelbor --remove '=x.img'"},
      {"~/x.img", "'~/x.img'", "zelbor --remove '~/x.img'"},
      {"", "''", "zelbor --remove ''"},
      {"Übung.img", "'Übung.img'", "zelbor --remove 'Übung.img'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShellWord(c.path), c.word) << c.path;
    EXPECT_EQ(CommandOn("zelbor --remove", c.path), c.command) << c.path;
  }
}

}  // namespace
