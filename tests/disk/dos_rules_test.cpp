// The DOS rules of the file services: names, the search attribute rule,
// access rights, slot and cluster choice, handles and the record counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/disk/dos_names.h"
#include "platform/disk/drives.h"
#include "platform/dos/dos_services.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/fat_patching.h"
#include "tests/fixtures/system_operations.h"

namespace {

ScreenText Path(const std::string& bytes) { return TextFromBytes(bytes); }

// Sets up a private scratch directory and disk image for each test. Disks are built with mtools,
// outside the services under test, then put in a drive with AssignDrive. The services keep their
// state in globals (drives, open handles, OpenAccessMode, DosStatus and the file status), so both
// ends of a test reset it.
class DosRules : public testing::Test {
 protected:
  void SetUp() override {
    ResetDosServices();
    // Mode 2 opens for reading and writing. It is a global that some tests lower to 0, so each
    // test starts from a known value.
    OpenAccessMode = 2;
  }
  void TearDown() override {
    // Open files are closed while the image still exists, because dir is destroyed only after
    // TearDown has returned.
    CloseAllDosFiles();
    ResetDosServices();
    OpenAccessMode = 2;
  }
  // The spaces on both sides let callers join a command name and its argument directly around it.
  std::string I() const { return " -i " + ShellQuote(image) + " "; }
  // The content depends only on size and seed, so a test can produce the same bytes again for a
  // comparison. The "::" is quoted together with the name, which keeps names with spaces as one
  // shell argument.
  void Copy(const std::string& name, std::size_t size, unsigned seed) {
    WritePatternFile(dir / "source", size, seed);
    RunOrFail("mcopy" + I() + ShellQuote(dir / "source") + " " + ShellQuote("::" + name));
  }
  // A 360 KB disk with a label, a normal, read-only, hidden and system file,
  // a subdirectory, a long name and a deleted file.
  void MakeRulesDisk() {
    // The label has nine letters and is stored in the 8+3 name field, so a search reports it as
    // ZELBORVO.L.
    RunOrFail("mformat -C -i " + ShellQuote(image) + " -f 360 -N 19940517 -v ZELBORVOL ::");
    Copy("NORMAL.TXT", 1000, 1);
    Copy("READONLY.TXT", 1000, 2);
    Copy("HIDDEN.TXT", 1000, 3);
    Copy("SYSTEM.TXT", 1000, 4);
    Copy("Long file name.txt", 1000, 5);
    Copy("DELETED.TXT", 1000, 6);
    RunOrFail("mmd" + I() + "::SUB");
    RunOrFail("mattrib" + I() + "+r ::READONLY.TXT");
    RunOrFail("mattrib" + I() + "+h ::HIDDEN.TXT");
    RunOrFail("mattrib" + I() + "+s ::SYSTEM.TXT");
    // Deleted last, so its slot is still marked deleted and not taken by a later copy.
    RunOrFail("mdel" + I() + "::DELETED.TXT");
    AssignDrive(1, image);
  }
  // Must stay declared before image, whose initializer uses it; members are initialized in order
  // of declaration.
  ScratchDir dir;
  std::string image = dir / "rules.img";
};

TEST(DosNames, FormedAsDosFormsThem) {
  struct Case {
    const char* path;
    bool wildcards;
    DosCode code;
    std::uint8_t drive;
    const char* name;  // 11 bytes when code is 0
  };
  const Case cases[] = {
      {"a:\\file.txt", false, 0, 1, "FILE    TXT"},
      {"B:\\FILE", false, 0, 2, "FILE       "},
      {"A:NOSLASH.C", false, 0, 1, "NOSLASH C  "},
      {"A:\\VERYLONGNAME.TEXT", false, 0, 1, "VERYLONGTEX"},
      {"A:\\\xFFZelbor!.$$$", false, 0, 1, "\xFFZELBOR!$$$"},
      {"A:\\\x81" "ber.txt", false, 0, 1, "\x81" "BER    TXT"},  // only a-z change case
      {"A:\\\xE5X", false, 0, 1, "\x05X         "},          // E5h would read as deleted
      {"A:\\*.*", true, 0, 1, "???????????"},
      {"A:\\F?LE*.T*", true, 0, 1, "F?LE????T??"},
      {"A:\\*.*", false, DosPathNotFound, 1, nullptr},
      {"A:\\A.B.C", false, DosPathNotFound, 1, nullptr},
      {"A:\\SUB\\FILE.TXT", false, DosPathNotFound, 1, nullptr},
      {"A:\\", false, DosPathNotFound, 1, nullptr},
      {"A:\\.TXT", false, DosPathNotFound, 1, nullptr},
      {"A:\\BAD|NAME", false, DosPathNotFound, 1, nullptr},
      {"A:\\BAD+NAME", false, DosPathNotFound, 1, nullptr},
      {"C:\\FILE", false, DosInvalidDrive, 0, nullptr},
      {"FILE.TXT", false, DosPathNotFound, 0, nullptr},
  };
  for (const Case& c : cases) {
    // No row expects drive 9, so a parse that succeeds without setting the drive is noticed.
    std::uint8_t drive = 9;
    std::uint8_t name[DirNameBytes];
    EXPECT_EQ(ParseDosPath(Path(c.path), c.wildcards, drive, name), c.code) << c.path;
    // A refused path is judged by its code alone. Its name is nullptr, which must not reach the
    // string comparison below.
    if (c.code != 0) continue;
    EXPECT_EQ(drive, c.drive) << c.path;
    // The parsed name has no terminating zero, so the string is built with an explicit length.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name), DirNameBytes), c.name) << c.path;
  }
  // Room for eight characters, the dot, three characters and the terminating zero.
  char formatted[13];
  // The way back from the directory form: a leading 05h becomes E5h again and the padding goes.
  FormatDirName(reinterpret_cast<const std::uint8_t*>("\x05X      TXT"), formatted);
  EXPECT_STREQ(formatted, "\xE5X.TXT");
  // With a blank extension the dot is left out too.
  FormatDirName(reinterpret_cast<const std::uint8_t*>("NOEXT      "), formatted);
  EXPECT_STREQ(formatted, "NOEXT");
}

// A hidden, system or directory entry is found only if the mask has its bit (2, 4 or 10h), while
// normal and read-only files need none.
TEST_F(DosRules, SearchFindsHiddenSystemDirectoriesAndLabelsOnlyWhenAsked) {
  MakeRulesDisk();
  struct Case {
    const char* path;
    std::uint8_t mask;
    const char* found;  // nullptr: no entry
  };
  // Mask 16h admits both SYSTEM.TXT and SUB for S*.*, and the search returns SYSTEM.TXT, which was
  // put on the disk first. With mask 7 the directory is not a candidate at all.
  const Case cases[] = {
      {"A:\\normal.txt", 0, "NORMAL.TXT"},
      {"A:\\READONLY.TXT", 0, "READONLY.TXT"},  // read-only is no search bit
      {"A:\\HIDDEN.TXT", 0, nullptr},
      {"A:\\HIDDEN.TXT", 2, "HIDDEN.TXT"},
      {"A:\\HIDDEN.TXT", 7, "HIDDEN.TXT"},
      {"A:\\SYSTEM.TXT", 2, nullptr},
      {"A:\\SYSTEM.TXT", 4, "SYSTEM.TXT"},
      {"A:\\SUB", 7, nullptr},
      {"A:\\SUB", 0x10, "SUB"},
      {"A:\\ZELBORVO.L", 7, nullptr},
      {"A:\\*.*", 8, "ZELBORVO.L"},
      {"A:\\LONGFI~1.TXT", 7, "LONGFI~1.TXT"},
      {"A:\\DELETED.TXT", 7, nullptr},
      {"A:\\S*.*", 7, "SYSTEM.TXT"},
      {"A:\\S*.*", 0x16, "SYSTEM.TXT"},
      {"A:\\MISSING.TXT", 7, nullptr},
  };
  for (const Case& c : cases) {
    DirEntry entry;
    FindEntry(Path(c.path), c.mask, entry);
    if (!c.found) {
      // A search without a match ends with DosNoMoreFiles, unlike open and erase, which report
      // DosFileNotFound for a missing name.
      EXPECT_EQ(DosStatus, DosNoMoreFiles) << c.path << " mask " << int(c.mask);
      continue;
    }
    ASSERT_EQ(DosStatus, 0) << c.path << " mask " << int(c.mask);
    EXPECT_STREQ(entry.name, c.found) << c.path;
    // The .TXT files of the rules disk are all 1000 bytes long; the directory and the label have
    // no such size to check.
    if (std::strstr(c.found, ".TXT")) {
      EXPECT_EQ(entry.size, 1000u) << c.path;
    }
  }
  // The entry is a throwaway that lives until the end of the statement; only the status matters
  // here.
  FindEntry(Path("C:\\NORMAL.TXT"), 7, *std::make_unique<DirEntry>());
  EXPECT_EQ(DosStatus, DosInvalidDrive);
}

TEST_F(DosRules, AccessRightsOfOpenCreateEraseAndAttributes) {
  MakeRulesDisk();
  const auto before = ExtractAllFiles(image);
  enum Op { Open, OpenForReading, Create, Erase, Attributes };
  struct Case {
    Op op;
    const char* path;
    std::uint16_t status;
  };
  const Case cases[] = {
      {Open, "A:\\MISSING.TXT", DosFileNotFound},
      {Open, "A:\\READONLY.TXT", DosAccessDenied},
      {OpenForReading, "A:\\READONLY.TXT", 0},
      {Open, "A:\\SUB", DosAccessDenied},
      {Open, "A:\\HIDDEN.TXT", 0},  // open does not look at hidden or system
      {Open, "a:\\system.txt", 0},
      {Open, "A:\\SUB\\X.TXT", DosPathNotFound},
      {Open, "C:\\NORMAL.TXT", DosInvalidDrive},
      {Create, "A:\\READONLY.TXT", DosAccessDenied},
      {Create, "A:\\SUB", DosAccessDenied},
      {Create, "A:\\BAD|NAME", DosPathNotFound},
      {Erase, "A:\\READONLY.TXT", DosAccessDenied},
      {Erase, "A:\\SUB", DosAccessDenied},
      {Erase, "A:\\MISSING.TXT", DosFileNotFound},
      {Erase, "A:\\DELETED.TXT", DosFileNotFound},
      {Attributes, "A:\\MISSING.TXT", DosFileNotFound},
  };
  for (const Case& c : cases) {
    RecordFile file;
    NameFile(file, Path(c.path));
    // Set anew for each case, so that a reading case does not change how the next one opens its
    // file.
    OpenAccessMode = c.op == OpenForReading ? 0 : 2;
    switch (c.op) {
      case Open:
      case OpenForReading: OpenRecordFile(file, 512); break;
      case Create: CreateRecordFile(file, 512); break;
      case Erase: EraseRecordFile(file); break;
      case Attributes: ChangeAttributes(file, 0); break;
    }
    // ChangeAttributes reports through DosStatus, the record file calls through the file status.
    const std::uint16_t status = c.op == Attributes ? DosStatus : TakeFileStatus();
    EXPECT_EQ(status, c.status) << c.path << " op " << c.op;
    // Only a successful open may leave the file marked open. Every Create row is a refusal, so
    // this expects false for Create; a row with a create that succeeds would need the condition
    // widened.
    EXPECT_EQ(file.open, (c.op == Open || c.op == OpenForReading) && c.status == 0) << c.path;
    if (file.open) {
      CloseRecordFile(file);
      EXPECT_EQ(TakeFileStatus(), 0);
    }
  }
  OpenAccessMode = 2;
  // Neither the refusals nor the opens that were closed without a write may have changed a file.
  EXPECT_EQ(FileDifferences(before, ExtractAllFiles(image)), "");
  EXPECT_EQ(FsckExitCode(image), 0);

  // The label and directory bits are not for a program to set.
  RecordFile file;
  NameFile(file, Path("A:\\NORMAL.TXT"));
  ChangeAttributes(file, 0x08);
  EXPECT_EQ(DosStatus, DosAccessDenied);
  ChangeAttributes(file, 0x10);
  EXPECT_EQ(DosStatus, DosAccessDenied);
  // Once the read-only bit is cleared, the erase goes through.
  NameFile(file, Path("A:\\READONLY.TXT"));
  ChangeAttributes(file, 0);
  EXPECT_EQ(DosStatus, 0);
  EraseRecordFile(file);
  EXPECT_EQ(TakeFileStatus(), 0);
  // mtools confirms from outside the services that the entry is gone.
  EXPECT_EQ(RunCommand("mdir" + I() + "::READONLY.TXT").exitCode, 1);
  EXPECT_EQ(FsckExitCode(image), 0);
}

TEST_F(DosRules, CreateEmptiesAnExistingFileAndFreesItsClusters) {
  MakeRulesDisk();
  Copy("BIG.DAT", 20000, 7);
  // Taken while BIG.DAT holds its clusters: 20000 bytes at 1024 a cluster are 19.5, rounded up to
  // 20.
  const std::int32_t freeWithBig = DriveFreeSpace(1);
  RecordFile reader;
  NameFile(reader, Path("A:\\BIG.DAT"));
  OpenRecordFile(reader, 512);
  ASSERT_EQ(TakeFileStatus(), 0);

  RecordFile file;
  // Lower case on purpose: it must reach the same entry as BIG.DAT rather than make a second one.
  NameFile(file, Path("A:\\big.dat"));
  CreateRecordFile(file, 512);
  ASSERT_EQ(TakeFileStatus(), 0);
  EXPECT_EQ(DriveFreeSpace(1), freeWithBig + 20480);  // 20 clusters of 1024 bytes
  DirEntry entry;
  FindEntry(Path("A:\\BIG.DAT"), 7, entry);
  // The emptied entry is already visible while the file is still open, with only the archive bit
  // (20h) set.
  EXPECT_EQ(entry.size, 0u);
  EXPECT_EQ(entry.attributes, 0x20);

  // The handle opened before the create must not write into freed clusters.
  const std::vector<std::uint8_t> records(1024, 0x41);
  // A value that no write here returns, so the zero expected below must have been stored by the
  // call.
  std::uint16_t written = 99;
  WriteRecords(reader, records.data(), 2, written);
  EXPECT_EQ(TakeFileStatus(), DosInvalidHandle);
  EXPECT_EQ(written, 0);
  CloseRecordFile(reader);
  TakeFileStatus();

  WriteRecords(file, records.data(), 2, written);
  EXPECT_EQ(written, 2);
  CloseRecordFile(file);
  EXPECT_EQ(TakeFileStatus(), 0);
  // Two records of 512 bytes, all 41h, make 1024 letters A and nothing of the old 20000 bytes.
  EXPECT_EQ(ExtractAllFiles(image)["BIG.DAT"], std::string(1024, 'A'));
  EXPECT_EQ(FsckExitCode(image), 0);
}

TEST_F(DosRules, NewEntryTakesTheFirstFreeOrDeletedSlotAndTheLowestFreeClusters) {
  RunOrFail("mformat -C -i " + ShellQuote(image) + " -f 360 -N 19940517 ::");
  // 360 KB: 1024-byte clusters 2 to 355, root directory from sector 5.
  Copy("A.BIN", 2000, 1);             // entry 0, clusters 2-3
  Copy("Long name B.bin", 3000, 2);   // entries 1-2 long name, 3 short; clusters 4-6
  Copy("C.BIN", 1000, 3);             // entry 4, cluster 7
  Copy("D.BIN", 2000, 4);             // entry 5, clusters 8-9
  Copy("Kept long name.txt", 900, 5); // entries 6-7 long name, 8 short; cluster 10
  // This frees clusters 4-6 and 8-9 and leaves entries 1-3 and 5 as deleted slots.
  RunOrFail("mdel" + I() + "'::Long name B.bin' ::D.BIN");
  const auto files = ExtractAllFiles(image);
  // The root directory is sectors 5 to 11, seven sectors of 512 bytes or 112 entries of 32 bytes.
  const std::vector<std::uint8_t> rootBefore = [&] {
    const auto bytes = ReadBytes(image);
    return std::vector<std::uint8_t>(bytes.begin() + 5 * 512, bytes.begin() + 12 * 512);
  }();
  AssignDrive(1, image);

  ASSERT_FALSE(RunProtection(1).failed);
  // Clusters 2-3, 7 and 10 belong to the files that were kept, so the fill runs around them in
  // rising order and takes the other 350 of the 354.
  EXPECT_EQ(FillFileClusters(image), "<4-6> <8-9> <11-355>");
  const auto bytes = ReadBytes(image);
  const std::vector<std::uint8_t> rootAfter(bytes.begin() + 5 * 512, bytes.begin() + 12 * 512);
  EXPECT_EQ(rootAfter[32], 0xFF);  // entry 1: the first deleted slot
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&rootAfter[33]), 10), "ZELBOR!$$$");
  // Every other slot must be the same byte for byte, including the deleted ones and the long name
  // entries of the kept file.
  for (std::size_t entry = 0; entry < rootBefore.size() / 32; ++entry) {
    if (entry == 1) continue;
    EXPECT_EQ(std::memcmp(rootBefore.data() + entry * 32, rootAfter.data() + entry * 32, 32), 0)
        << "entry " << entry;
  }
  auto after = ExtractAllFiles(image);
  // The count of 1 proves that the fill file was there; it is removed so that the rest can be
  // compared with the earlier files.
  EXPECT_EQ(after.erase(ExtractedFillFile), 1u);
  EXPECT_EQ(FileDifferences(files, after), "");
  EXPECT_EQ(after.count("Kept long name.txt"), 1u);
  EXPECT_EQ(FsckExitCode(image), 0);
}

// A never-used slot before other entries (a tool that wrote its entries
// out of order, a slot cleared by hand): the new entry takes it, and what
// lies behind it stays as it was. fsck.fat and other systems read on past
// such a slot; an entry made unreadable there would leave its clusters
// lost.
TEST_F(DosRules, ANewEntryInANeverUsedSlotLeavesTheEntriesBehindIt) {
  RunOrFail("mformat -C -i " + ShellQuote(image) + " -f 360 -N 19940517 ::");
  Copy("A.BIN", 2000, 1);  // entry 0
  Copy("B.BIN", 3000, 2);  // entry 1
  Copy("C.BIN", 1000, 3);  // entry 2
  ImageBytes bytes = ReadBytes(image);
  const ImageLayout layout = LayoutOf(bytes);
  const std::size_t b = RootEntryOffset(bytes, layout, "B       BIN");
  const std::size_t c = RootEntryOffset(bytes, layout, "C       BIN");
  // The case depends on C's entry lying directly behind B's, so the layout is checked before it is
  // patched.
  ASSERT_EQ(c, b + 32);
  // The chain is collected once before the loop starts, so clearing its links does not cut the
  // walk short.
  for (std::uint32_t cluster : ChainOf(bytes, layout, EntryFirstCluster(bytes, b)))
    SetFatValue(bytes, layout, cluster, 0);
  bytes[b] = 0x00;  // B's slot never used, its clusters free
  WriteBytes(image, bytes);
  // fsck.fat accepts the patched disk beforehand, so a complaint after the protection can only
  // come from what the protection wrote.
  ASSERT_EQ(FsckExitCode(image), 0);
  const std::vector<std::uint8_t> entryBehind(bytes.begin() + static_cast<long>(c),
                                              bytes.begin() + static_cast<long>(c + 32));
  const std::int64_t freeBefore = MdirFreeBytes(image);
  AssignDrive(1, image);

  const OperationRun protection = RunProtection(1);
  ASSERT_FALSE(protection.failed);
  // With B's three clusters freed, A and C hold 3 of the 354. The other 351 of 1024 bytes are 702
  // units of 512, and the fill must take them all.
  EXPECT_EQ(protection.fillUnits * 512, static_cast<std::uint32_t>(freeBefore));
  bytes = ReadBytes(image);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[b]), 11), FillFileDirName)
      << "the new entry takes the never-used slot";
  EXPECT_TRUE(
      std::equal(entryBehind.begin(), entryBehind.end(), bytes.begin() + static_cast<long>(c)))
      << "the entry behind it is as it was";
  std::string report;
  EXPECT_EQ(FsckExitCode(image, &report), 0) << report;
  // The same size and seed as the copy of C.BIN give the bytes it must still hold.
  WritePatternFile(dir / "c.expected", 1000, 3);
  EXPECT_EQ(ExtractAllFiles(image)["C.BIN"], [&] {
    const auto expected = ReadBytes(dir / "c.expected");
    return std::string(expected.begin(), expected.end());
  }());
}

TEST_F(DosRules, FullRootDirectoryRefusesTheCreate) {
  // One root sector holds 16 entries of 32 bytes.
  RunOrFail("mformat -C -i " + ShellQuote(image) + " -t 20 -h 2 -s 8 -c 1 -r 1 -N 1 ::");
  // Short upper-case names take one slot each, so 16 files fill the directory exactly. They use
  // few clusters, which leaves the directory, not the space, as the reason for the refusal.
  for (unsigned i = 0; i < 16; ++i) Copy("F" + std::to_string(i) + ".TXT", 10, i);
  const auto before = ReadBytes(image);
  AssignDrive(1, image);
  RecordFile fill;
  NameFile(fill, FillFilePathOn('A'));
  CreateRecordFile(fill, 512);
  EXPECT_EQ(TakeFileStatus(), DosAccessDenied);
  EXPECT_FALSE(fill.open);
  // The refused create must not have touched the FAT or the directory either.
  EXPECT_EQ(ReadBytes(image), before);
}

TEST_F(DosRules, WritesReportWholeRecordsAndAShortCountOnAFullDisk) {
  RunOrFail("mformat -C -i " + ShellQuote(image) + " -f 360 -N 19940517 ::");
  AssignDrive(1, image);
  RecordFile fill;
  NameFile(fill, FillFilePathOn('A'));
  CreateRecordFile(fill, 512);
  ASSERT_EQ(TakeFileStatus(), 0);
  const std::vector<std::uint8_t> buffer(51200, 0xF6);
  std::uint16_t written = 99;
  // A write of no records at the start of the file is allowed and leaves it empty.
  WriteRecords(fill, buffer.data(), 0, written);
  EXPECT_EQ(written, 0);
  DirEntry entry;
  FindEntry(FillFilePathOn('A'), 7, entry);
  EXPECT_EQ(entry.size, 0u);

  std::vector<std::uint16_t> counts;
  // A full disk is no error: the status stays 0 and only the count tells. The limit of 20 rounds
  // ends the loop if the count never reaches 0.
  do {
    WriteRecords(fill, buffer.data(), 64, written);
    ASSERT_EQ(TakeFileStatus(), 0);
    counts.push_back(written);
  } while (written != 0 && counts.size() < 20);
  // The empty disk has 708 sectors: 11 writes of 64 records take 704, the next gets the last 4,
  // and the one after that gets none.
  std::vector<std::uint16_t> expected(11, 64);
  expected.push_back(4);
  expected.push_back(0);
  EXPECT_EQ(counts, expected);
  CloseRecordFile(fill);
  EXPECT_EQ(TakeFileStatus(), 0);
  FindEntry(FillFilePathOn('A'), 7, entry);
  EXPECT_EQ(entry.size, 708u * 512);
  EXPECT_EQ(entry.attributes, 0x20);
}

TEST_F(DosRules, HandleMisuseGivesTheDosCodes) {
  MakeRulesDisk();
  RecordFile file;
  NameFile(file, Path("A:\\NORMAL.TXT"));
  // The file has a name but was never opened, so the call is refused without a handle being
  // involved.
  CloseRecordFile(file);
  EXPECT_EQ(TakeFileStatus(), DosFileNotOpen);
  std::uint16_t written = 7;
  const std::uint8_t record[512] = {};
  WriteRecords(file, record, 1, written);
  EXPECT_EQ(TakeFileStatus(), DosFileNotOpen);
  EXPECT_EQ(written, 0);

  // Marked open by hand with a handle that was never given out. It passes the check for an open
  // file and fails on the handle, hence the different code.
  RecordFile stray;
  stray.open = true;
  stray.handle = 99;
  stray.recordSize = 512;
  WriteRecords(stray, record, 1, written);
  EXPECT_EQ(TakeFileStatus(), DosInvalidHandle);
  CloseRecordFile(stray);
  EXPECT_EQ(TakeFileStatus(), DosInvalidHandle);

  OpenAccessMode = 0;
  OpenRecordFile(file, 512);
  ASSERT_EQ(TakeFileStatus(), 0);
  // The open for reading succeeded; the denial comes only with the write.
  WriteRecords(file, record, 1, written);
  EXPECT_EQ(TakeFileStatus(), DosAccessDenied);
  CloseRecordFile(file);
  EXPECT_EQ(TakeFileStatus(), 0);
  OpenAccessMode = 2;

  // DOS gives a program 15 handles of its own beside the standard ones.
  std::vector<RecordFile> files(16);
  for (std::size_t i = 0; i < files.size(); ++i) {
    NameFile(files[i], Path("A:\\NORMAL.TXT"));
    OpenRecordFile(files[i], 512);
    // Indexes 0 to 14 get the fifteen handles and the sixteenth open is refused. Several handles
    // on one file are allowed.
    EXPECT_EQ(TakeFileStatus(), i < 15 ? 0 : DosTooManyOpenFiles) << i;
  }
  RecordFile created;
  NameFile(created, Path("A:\\NEW.TXT"));
  CreateRecordFile(created, 512);
  EXPECT_EQ(TakeFileStatus(), DosTooManyOpenFiles);
  CloseAllDosFiles();
  FindEntry(Path("A:\\NEW.TXT"), 7, *std::make_unique<DirEntry>());
  EXPECT_EQ(DosStatus, DosNoMoreFiles);  // nothing was written for it
  // CloseAllDosFiles ends the handles but does not clear the open flag in the RecordFile, so this
  // close gives DosInvalidHandle and not DosFileNotOpen.
  CloseRecordFile(files[0]);
  EXPECT_EQ(TakeFileStatus(), DosInvalidHandle);  // DOS closed it at the end
}

TEST_F(DosRules, EveryCallSeesTheMediumAsItIsNow) {
  const std::string small = dir / "small.img";
  MakeFloppy(image, 1440);
  MakeFloppy(small, 360);
  // The drive is bound to the path just once; the disks below are changed by replacing or removing
  // the file at that path.
  AssignDrive(2, image);
  // Of 2880 sectors, the boot sector, two FATs of 9 and a root directory of 14 leave 2847 for
  // data.
  EXPECT_EQ(DriveCapacity(2), 2847 * 512);
  ASSERT_EQ(std::rename(small.c_str(), image.c_str()), 0);  // the disk was swapped
  EXPECT_EQ(DriveCapacity(2), 708 * 512);
  std::remove(image.c_str());  // and taken out
  EXPECT_EQ(DriveCapacity(2), -1);
  EXPECT_EQ(DriveFreeSpace(2), -1);
  EXPECT_EQ(DriveCapacity(1), -1);  // nothing was ever put in A:
  RecordFile file;
  NameFile(file, FillFilePathOn('B'));
  OpenRecordFile(file, 512);
  // The missing disk is reported both through the file status here and through DosStatus by the
  // search below.
  EXPECT_EQ(TakeFileStatus(), DosDriveNotReady);
  DirEntry entry;
  FindEntry(FillFilePathOn('B'), 7, entry);
  EXPECT_EQ(DosStatus, DosDriveNotReady);
}

}  // namespace
