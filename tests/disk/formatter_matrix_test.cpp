// Volumes as the real formatters make them, over generated tables of their
// options rather than a few sizes picked by hand: every FAT12/FAT16 volume
// up to 32 MB that fsck.fat -n accepts mounts with the data space the
// tools give it, and volumes of every kind of layout among them take the
// protection, give it back and renew it with nothing but the fill file
// changed. The tables are split into shards that run side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <set>
#include <vector>

#include "platform/disk/boot_parameters.h"
#include "platform/disk/disk_io.h"
#include "platform/disk/drives.h"
#include "platform/disk/little_endian.h"
#include "platform/dos/dos_services.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/fat_patching.h"
#include "tests/fixtures/keep_disk.h"
#include "tests/fixtures/system_operations.h"

namespace {

// One volume a formatter makes; IMG in the command stands for the image.
struct FormatterRun {
  std::string command;
};

std::string Joined(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (word.empty()) continue;
    if (!line.empty()) line += ' ';
    line += word;
  }
  return line;
}

// Every combination of these options of mkfs.fat: the sizes of the
// standard floppies, and a ladder of sizes a factor of the square root of
// two apart from 160 KB up to the 32 MB limit; each FAT type; clusters of
// 1 to 128 sectors; sectors of 512 to 4096 bytes; root sizes from one
// 512-byte sector up; one FAT and two; with and without -a (no alignment to
// the cluster size).
// mkfs.fat refuses the combinations that do not fit (FAT16 on a floppy,
// too many clusters for FAT12, ...); they are left out when the tests run.
std::vector<FormatterRun> MkfsFatRuns() {
  std::vector<int> sizes = {180, 360, 720, 1200, 1440, 2880};
  for (double size = 160; size < 32768; size *= std::sqrt(2.0))
    sizes.push_back(static_cast<int>(size));
  sizes.push_back(32768);
  const std::vector<std::string> types = {"", "-F 12", "-F 16"};
  const std::vector<std::string> clusters = {"", "-s 1", "-s 2", "-s 4", "-s 8", "-s 32", "-s 128"};
  const std::vector<std::string> sectorSizes = {"-S 512", "-S 1024", "-S 2048", "-S 4096"};
  const std::vector<std::string> roots = {"", "-r 16", "-r 112", "-r 224", "-r 512"};
  const std::vector<std::string> fatCounts = {"", "-f 1"};
  const std::vector<std::string> alignments = {"", "-a"};
  std::vector<FormatterRun> runs;
  // The root size and the FAT count go round with the combination's number
  // rather than multiplying the table again: each still meets every value
  // of every other option.
  std::size_t number = 0;
  for (const int size : sizes)
    for (const std::string& type : types)
      for (const std::string& cluster : clusters)
        for (const std::string& sectorSize : sectorSizes)
          for (const std::string& alignment : alignments) {
            const std::string& root = roots[number % roots.size()];
            const std::string& fats = fatCounts[number / roots.size() % fatCounts.size()];
            ++number;
            runs.push_back({Joined({"mkfs.fat", type, cluster, sectorSize, root, fats, alignment,
                                    "-C IMG", std::to_string(size)})});
          }
  return runs;
}

// mformat over its standard sizes and odd geometries (DMF's 21 sectors a
// track, 1.72 MB, 800 KB, a 32 MB disk), its sector size codes (512 to
// 4096 bytes), root sizes in sectors, cluster sizes and one FAT or two.
std::vector<FormatterRun> MformatRuns() {
  std::vector<std::string> geometries;
  for (const int size : {160, 180, 320, 360, 720, 1200, 1440, 2880})
    geometries.push_back("-f " + std::to_string(size));
  const std::vector<std::string> odd = {"-t 80 -h 2 -s 21", "-t 82 -h 2 -s 21", "-t 80 -h 2 -s 20",
                                        "-t 80 -h 2 -s 10", "-t 40 -h 1 -s 10", "-t 80 -h 2 -s 36",
                                        "-T 20000",         "-t 1024 -h 4 -s 16"};
  const std::vector<std::string> sectorCodes = {"", "-S 3", "-S 4", "-S 5"};
  const std::vector<std::string> roots = {"", "-r 1", "-r 14", "-r 32"};
  const std::vector<std::string> clusters = {"", "-c 1", "-c 2", "-c 4", "-c 16", "-c 64"};
  const std::vector<std::string> fatCounts = {"", "-d 1"};
  std::vector<FormatterRun> runs;
  const auto add = [&](const std::string& geometry, const std::string& sectorCode) {
    for (const std::string& root : roots)
      for (const std::string& cluster : clusters)
        for (const std::string& fats : fatCounts)
          runs.push_back({Joined({"mformat -C -i IMG", geometry, sectorCode, root, cluster, fats,
                                  "-N 1 ::"})});
  };
  for (const std::string& geometry : geometries) add(geometry, "");
  for (const std::string& geometry : odd)
    for (const std::string& sectorCode : sectorCodes) add(geometry, sectorCode);
  return runs;
}

// The fields of a parameter block that the tests read themselves.
struct BootFields {
  std::int64_t sectorBytes = 0, clusterSectors = 0, fatCount = 0, rootEntries = 0,
               fatSectors = 0;
  std::int64_t ClusterBytes() const { return sectorBytes * clusterSectors; }
  bool RootEndsInsideASector() const { return rootEntries * 32 % sectorBytes != 0; }
};

BootFields BootFieldsOf(const std::string& image) {
  std::ifstream in(image, std::ios::binary);
  std::uint8_t boot[24] = {};
  in.read(reinterpret_cast<char*>(boot), sizeof boot);
  return {Load16(&boot[11]), boot[13], boot[16], Load16(&boot[17]), Load16(&boot[22])};
}

// mtools 4.0.32 takes a root that ends inside a sector (112 entries in
// sectors of 2048 bytes, as mkfs.fat makes them) to end a sector early, and
// puts its data area, and the files it writes, over the root's last
// sector; mkfs.fat, fsck.fat and DOS round the root up to whole sectors.
// While mtools works on such a volume, its parameter block shows the root
// rounded up, which puts mtools' data area where the others have it; the
// entries past the real count are never used.
class MtoolsSeeWholeRootSectors {
 public:
  explicit MtoolsSeeWholeRootSectors(std::string image) : image_(std::move(image)) {
    const BootFields fields = BootFieldsOf(image_);
    real_ = static_cast<std::uint16_t>(fields.rootEntries);
    if (fields.RootEndsInsideASector())
      Show(static_cast<std::uint16_t>((fields.rootEntries * 32 / fields.sectorBytes + 1) *
                                      fields.sectorBytes / 32));
  }
  ~MtoolsSeeWholeRootSectors() { Show(real_); }
  MtoolsSeeWholeRootSectors(const MtoolsSeeWholeRootSectors&) = delete;
  MtoolsSeeWholeRootSectors& operator=(const MtoolsSeeWholeRootSectors&) = delete;

 private:
  void Show(std::uint16_t entries) {
    std::fstream file(image_, std::ios::binary | std::ios::in | std::ios::out);
    std::uint8_t bytes[2];
    Store16(bytes, entries);
    file.seekp(17);
    file.write(reinterpret_cast<const char*>(bytes), 2);
  }
  std::string image_;
  std::uint16_t real_ = 0;
};

template <typename Work>
auto ThroughMtools(const std::string& image, Work work) {
  const MtoolsSeeWholeRootSectors shown(image);
  return work();
}

// The tools' view of a volume they made: whether fsck.fat -n calls it
// clean, and its data space (fsck.fat's cluster count times the cluster
// size in the parameter block).
struct ToolView {
  bool made = false;
  bool clean = false;
  std::int64_t clusters = 0;
  std::int64_t dataBytes = 0;
  std::string report;
};

ToolView MakeVolume(const FormatterRun& run, const std::string& image) {
  std::remove(image.c_str());
  ToolView view;
  const CommandResult made = RunCommand(WithPaths(run.command, {{"IMG", image}}) + " >/dev/null");
  if (made.exitCode != 0) return view;
  view.made = true;
  const CommandResult fsck = RunCommand("fsck.fat -n " + ShellQuote(image));
  view.clean = fsck.exitCode == 0;
  view.report = fsck.output;
  const std::size_t slash = fsck.output.find(" clusters");
  const std::size_t start = fsck.output.rfind('/', slash);
  if (view.clean && slash != std::string::npos && start != std::string::npos) {
    view.clusters = std::stoll(fsck.output.substr(start + 1, slash - start - 1));
    view.dataBytes = view.clusters * BootFieldsOf(image).ClusterBytes();
  }
  return view;
}

// What sets one layout apart from another for the writing: the FAT type,
// the sector size, the cluster size (in rough steps), a root that ends
// inside a sector, a FAT larger than its clusters need, one FAT or two.
std::string LayoutKind(const std::string& image, std::int64_t clusters) {
  const BootFields f = BootFieldsOf(image);
  const int fatBits = clusters < 4085 ? 12 : 16;
  const std::int64_t neededSectors =
      ((clusters + 2) * fatBits / 8 + f.sectorBytes) / f.sectorBytes;
  const char* clusterStep = f.clusterSectors == 1 ? "1"
                            : f.clusterSectors <= 8 ? "2-8"
                            : f.clusterSectors <= 64 ? "16-64"
                                                      : "128";
  return "FAT" + std::to_string(fatBits) + " " + std::to_string(f.sectorBytes) + "-byte sectors, " +
         clusterStep + " a cluster, " + std::to_string(f.fatCount) + " FATs" +
         (f.RootEndsInsideASector() ? ", root ends inside a sector" : "") +
         (f.fatSectors > neededSectors ? ", FAT larger than needed" : "");
}

// The files put on a volume of the full round, where they fit: one in the
// root, a subdirectory with one, and one that is deleted before the
// renewal, so that the renewal has room to fill.
void PutUserFiles(const std::string& image, std::int64_t clusterBytes, std::int64_t clusters) {
  if (clusters < 8) return;
  const auto size = [&](double clusterParts) {
    return static_cast<std::size_t>(clusterParts * static_cast<double>(clusterBytes));
  };
  ThroughMtools(image, [&] {
    PutPatternFile(image, "ONE.BIN", size(1.5), 1);
    PutDirectory(image, "SUB");
    PutPatternFile(image, "SUB/TWO.DAT", 700, 2);
    PutPatternFile(image, "GONE.BIN", size(1.2), 3);
  });
}

// Protection, renewal after a file was deleted, and removal, each checked
// as the tools see the volume afterwards: fsck.fat calls it clean, every
// user file is as it was, and the fill file takes all of the free space.
void ExpectFullRound(const std::string& image) {
  const auto userFiles = [&] { return ThroughMtools(image, [&] { return UserFiles(image); }); };
  const auto toolFreeBytes = [&] { return ThroughMtools(image, [&] { return MdirFreeBytes(image); }); };
  AssignDrive(1, image);
  const std::int32_t capacity = DriveCapacity(1);
  ASSERT_GT(capacity, 0);
  const std::int64_t clusterBytes = BootFieldsOf(image).ClusterBytes();
  PutUserFiles(image, clusterBytes, capacity / clusterBytes);
  auto files = userFiles();
  const std::int32_t freeBefore = DriveFreeSpace(1);
  ASSERT_EQ(freeBefore, toolFreeBytes());
  std::string report;

  const OperationRun protection = RunProtection(1);
  ASSERT_FALSE(protection.failed) << protection.message;
  ASSERT_EQ(protection.exitCode, -1) << protection.console;
  EXPECT_EQ(protection.fillUnits * 512, static_cast<std::uint32_t>(freeBefore));
  EXPECT_EQ(toolFreeBytes(), 0);
  EXPECT_EQ(FsckExitCode(image, &report), 0) << report;
  EXPECT_EQ(FileDifferences(files, userFiles()), "");

  std::int32_t gained = 0;
  if (files.erase("GONE.BIN") == 1) {
    ThroughMtools(image, [&] { return RunOrFail("mdel -i " + ShellQuote(image) + " ::GONE.BIN"); });
    gained = DriveFreeSpace(1);
    EXPECT_GT(gained, 0);
  }
  const OperationRun renewal = RunRenewal(1);
  ASSERT_FALSE(renewal.failed) << renewal.message;
  ASSERT_EQ(renewal.exitCode, -1) << renewal.console;
  EXPECT_EQ(renewal.fillUnits * 512, static_cast<std::uint32_t>(freeBefore + gained));
  EXPECT_EQ(toolFreeBytes(), 0);
  EXPECT_EQ(FsckExitCode(image, &report), 0) << report;
  EXPECT_EQ(FileDifferences(files, userFiles()), "");

  const OperationRun removal = RunRemoval(1);
  EXPECT_FALSE(removal.failed) << removal.message;
  EXPECT_FALSE(removal.fillFound);
  EXPECT_EQ(toolFreeBytes(), freeBefore + gained);
  EXPECT_EQ(FsckExitCode(image, &report), 0) << report;
  EXPECT_EQ(FileDifferences(files, ThroughMtools(image, [&] { return ExtractAllFiles(image); })),
            "");
}

// ---- The generated tables, shard by shard --------------------------------

constexpr int Shards = 12;

// What one shard did, for its last line.
struct Tally {
  int made = 0;      // the formatter took the options
  int clean = 0;     // and fsck.fat -n calls the volume clean
  int mounted = 0;
  int tooLarge = 0;  // refused, rightly, as larger than 32 MB
  int rounds = 0;    // protected, renewed and given back
};

// Every Shards-th volume of the table, from the shard's number on: each
// one that fsck.fat accepts mounts with the tools' data space, all of it
// free, and one with more data space than the 32 MB DOS reports is
// refused as too large, and says so. The first volume of each kind of
// layout (LayoutKind) in the shard then takes the full round.
class FormatterMatrix : public ScratchDiskTest, public testing::WithParamInterface<int> {
 protected:
  void ExpectEveryVolumeMounts(const std::vector<FormatterRun>& runs) {
    Tally tally;
    std::set<std::string> kindsDone;
    for (std::size_t i = static_cast<std::size_t>(GetParam()); i < runs.size(); i += Shards) {
      CheckVolume(runs[i], tally, kindsDone);
      if (HasFatalFailure()) return;
    }
    EXPECT_GT(tally.mounted, 0);
    std::printf("%d volumes made, %d clean, %d mounted, %d refused as larger than 32 MB, "
                "%d protected, renewed and given back\n",
                tally.made, tally.clean, tally.mounted, tally.tooLarge, tally.rounds);
  }

 private:
  void CheckVolume(const FormatterRun& run, Tally& tally, std::set<std::string>& kindsDone) {
    SCOPED_TRACE(run.command);
    const ToolView view = MakeVolume(run, image);
    if (!view.made) return;
    ++tally.made;
    if (!view.clean) return;
    ++tally.clean;
    ASSERT_GT(view.dataBytes, 0) << view.report;
    ResetDosServices();
    AssignDrive(1, image);
    const std::int32_t capacity = DriveCapacity(1);
    if (view.dataBytes > static_cast<std::int64_t>(LargestCapacityBytes)) {
      EXPECT_EQ(capacity, -1);
      EXPECT_EQ(LatestRefusal().kind, MediumRefusal::TooLarge);
      ++tally.tooLarge;
      return;
    }
    ASSERT_EQ(capacity, view.dataBytes) << "refusal " << static_cast<int>(LatestRefusal().kind);
    EXPECT_EQ(DriveFreeSpace(1), capacity);
    ++tally.mounted;
    if (!kindsDone.insert(LayoutKind(image, view.clusters)).second) return;
    SCOPED_TRACE(LayoutKind(image, view.clusters));
    ResetDosServices();
    ExpectFullRound(image);
    ++tally.rounds;
  }
};

TEST_P(FormatterMatrix, MkfsFatVolumes) { ExpectEveryVolumeMounts(MkfsFatRuns()); }
TEST_P(FormatterMatrix, MformatVolumes) { ExpectEveryVolumeMounts(MformatRuns()); }

INSTANTIATE_TEST_SUITE_P(Shard, FormatterMatrix, testing::Range(0, Shards));

// ---- The standard floppies as DOS formats them ---------------------------

// The parameter block DOS's FORMAT writes for each standard PC floppy.
struct DosFloppy {
  const char* name;
  std::uint16_t totalSectors;
  std::uint8_t sectorsPerCluster;
  std::uint16_t rootEntries;
  std::uint8_t media;
  std::uint16_t sectorsPerFat;
  std::uint16_t sectorsPerTrack;
  std::uint16_t heads;
  std::int32_t dataUnits;
};

void PrintTo(const DosFloppy& floppy, std::ostream* out) { *out << floppy.name; }

const DosFloppy DosFloppies[] = {
    {"Dos160K", 320, 1, 64, 0xFE, 1, 8, 1, 313},     {"Dos180K", 360, 1, 64, 0xFC, 2, 9, 1, 351},
    {"Dos320K", 640, 2, 112, 0xFF, 1, 8, 2, 630},    {"Dos360K", 720, 2, 112, 0xFD, 2, 9, 2, 708},
    {"Dos720K", 1440, 2, 112, 0xF9, 3, 9, 2, 1426},  {"Dos1200K", 2400, 1, 224, 0xF9, 7, 15, 2, 2371},
    {"Dos1440K", 2880, 1, 224, 0xF0, 9, 18, 2, 2847}, {"Dos2880K", 5760, 2, 240, 0xF0, 9, 36, 2, 5726},
};

// The image as FORMAT of DOS 5 leaves the floppy: the boot sector with its
// parameter block and extended block, two FATs that begin with the media
// byte, an empty root, and the data sectors as the low-level format filled
// them, with F6h.
ImageBytes DosFormatted(const DosFloppy& floppy) {
  ImageBytes image(static_cast<std::size_t>(floppy.totalSectors) * 512, 0xF6);
  const std::size_t dataStart =
      (1 + 2 * std::size_t{floppy.sectorsPerFat} + std::size_t{floppy.rootEntries} * 32 / 512) * 512;
  std::fill(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(dataStart), 0);
  std::uint8_t* boot = image.data();
  const std::uint8_t jump[] = {0xEB, 0x3C, 0x90};
  std::copy(std::begin(jump), std::end(jump), boot);
  std::copy_n("MSDOS5.0", 8, boot + 3);
  Store16(boot + 11, 512);
  boot[13] = floppy.sectorsPerCluster;
  Store16(boot + 14, 1);
  boot[16] = 2;
  Store16(boot + 17, floppy.rootEntries);
  Store16(boot + 19, floppy.totalSectors);
  boot[21] = floppy.media;
  Store16(boot + 22, floppy.sectorsPerFat);
  Store16(boot + 24, floppy.sectorsPerTrack);
  Store16(boot + 26, floppy.heads);
  boot[38] = 0x29;  // the extended block: serial number, label, type
  Store32(boot + 39, 0x19940517);
  std::copy_n("NO NAME    FAT12   ", 19, boot + 43);
  boot[510] = 0x55;
  boot[511] = 0xAA;
  for (std::size_t copy = 0; copy < 2; ++copy) {
    std::uint8_t* fat = image.data() + 512 * (1 + copy * floppy.sectorsPerFat);
    fat[0] = floppy.media;
    fat[1] = 0xFF;
    fat[2] = 0xFF;
  }
  return image;
}

class DosFormattedFloppy : public ScratchDiskTest, public testing::WithParamInterface<DosFloppy> {};

TEST_P(DosFormattedFloppy, MountsAndTakesTheProtection) {
  WriteBytes(image, DosFormatted(GetParam()));
  std::string report;
  ASSERT_EQ(FsckExitCode(image, &report), 0) << report;
  AssignDrive(1, image);
  EXPECT_EQ(DriveCapacity(1), GetParam().dataUnits * 512);
  EXPECT_EQ(DriveCapacity(1), ToolCapacityBytes(image));
  ExpectFullRound(image);
}

INSTANTIATE_TEST_SUITE_P(Disk, DosFormattedFloppy, testing::ValuesIn(DosFloppies),
                         testing::PrintToStringParamName());

}  // namespace
