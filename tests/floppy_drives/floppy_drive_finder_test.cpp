/*
 * Builds imitation sysfs trees in which floppy drives stand among sticks, card readers, disks and
 * loop devices, and checks what the finder reports for each. A tree is filled first, a finder is
 * made on its root, and Find then yields the drives while problem() tells a failed search from an
 * empty one. Further tests cover hostile device strings, device node names, the root taken from
 * the environment and the text cleaning on its own.
 */
#include "platform/floppy_drives/floppy_drive_finder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/fixtures/sysfs_tree.h"

namespace {

// The devices a machine can have, each put into a tree as Linux shows it.
SysfsTree::Usb TeacFloppy(const std::string& port, const std::string& disk, std::uint64_t sectors,
                          int host) {
  // The "04" is the USB mass storage subclass of floppy drives (UFI); the stick and the card
  // reader below carry "06". The last two strings are padded to 8 and 16 characters, the fixed
  // widths of vendor and product in a SCSI inquiry.
  return {port,       "04",
          disk,       sectors,
          "TEAC",     "TEAC FD-05PUB",
          "0644",     "0000",
          "TEAC    ", "FD-05PUB        ",
          host,       false};
}
SysfsTree::Usb YeDataFloppy(const std::string& port, const std::string& disk, std::uint64_t sectors,
                            int host) {
  // No strings of its own: the SCSI inquiry names it.
  return {port, "04", disk, sectors, "", "", "057b", "0000", "Y-E DATA", "USB-FDU         ",
          host, false};
}
// A small stick, removable, the size of a floppy, with a partition: still
// no floppy drive (SCSI-transparent).
SysfsTree::Usb SmallStick(const std::string& port, const std::string& disk) {
  return {port,       "06",
          disk,       2880,
          "SanDisk",  "Cruzer Blade",
          "0781",     "5567",
          "SanDisk ", "Cruzer Blade    ",
          7,          true};
}
SysfsTree::Usb CardReaderWithoutCard(const std::string& port, const std::string& disk) {
  // With no card it shows 0 sectors, just like a floppy drive without a medium, so an empty device
  // must not count as a floppy drive for that alone.
  return {port,       "06",
          disk,       0,
          "Generic",  "USB3.0 Card Reader",
          "05e3",     "0749",
          "Generic ", "STORAGE DEVICE  ",
          8,          false};
}

// What Find must report for one drive, compared field by field.
struct Expected {
  std::string device;
  FloppyDriveKind kind;
  FloppyMedium medium;
  std::uint64_t mediumBytes;
  std::string vendor, product, usbId, busPath;
};

// One machine: build fills an empty tree, and drives lists the expected result in order. An empty
// list means that nothing in the tree may be taken for a floppy drive.
struct Scenario {
  const char* name;
  std::function<void(SysfsTree&)> build;
  std::vector<Expected> drives;
};

constexpr auto Controller = FloppyDriveKind::ControllerDrive;
constexpr auto Usb = FloppyDriveKind::UsbDrive;
constexpr auto Unknown = FloppyMedium::Unknown;
constexpr auto Absent = FloppyMedium::Absent;
constexpr auto Present = FloppyMedium::Present;

TEST(FloppyDriveFinder, FindsFloppyDrivesAndNothingElse) {
  // A controller drive is reported without looking for a disk: its medium is Unknown rather than
  // Absent, its size 0, and the USB fields stay empty.
  const Expected fd0{"/dev/fd0", Controller, Unknown, 0, "", "", "", ""};
  // Sizes are in bytes while the tree counts sectors of 512: 2880 * 512 = 1474560, and 1440
  // sectors give 737280. The USB strings win over the inquiry's, so the product is not the bare
  // "FD-05PUB".
  const Expected teacIn{"/dev/sdb",      Usb,         Present, 1474560, "TEAC",
                        "TEAC FD-05PUB", "0644:0000", "1-2"};
  const Scenario scenarios[] = {
      {"a controller drive", [](SysfsTree& t) { t.AddControllerDrive(0); }, {fd0}},
      {"a USB floppy drive with a medium",
       [](SysfsTree& t) { t.AddUsb(TeacFloppy("1-2", "sdb", 2880, 6)); },
       {teacIn}},
      {"a USB floppy drive without a medium",
       [](SysfsTree& t) { t.AddUsb(TeacFloppy("1-2", "sdb", 0, 6)); },
       {{"/dev/sdb", Usb, Absent, 0, "TEAC", "TEAC FD-05PUB", "0644:0000", "1-2"}}},
      {"a USB floppy drive named by its SCSI inquiry only",
       [](SysfsTree& t) { t.AddUsb(YeDataFloppy("2-1.4", "sdc", 1440, 9)); },
       {{"/dev/sdc", Usb, Present, 737280, "Y-E DATA", "USB-FDU", "057b:0000", "2-1.4"}}},
      {"a small removable USB stick", [](SysfsTree& t) { t.AddUsb(SmallStick("1-3", "sdd")); }, {}},
      {"a card reader without a card",
       [](SysfsTree& t) { t.AddUsb(CardReaderWithoutCard("1-4", "sde")); },
       {}},
      {"a SATA disk", [](SysfsTree& t) { t.AddSataDisk("sda"); }, {}},
      {"a loop device of a floppy's size",
       [](SysfsTree& t) { t.AddLoopDevice("loop0", 2880); },
       {}},
      {"a loop device named like a controller drive",
       [](SysfsTree& t) { t.AddLoopDevice("fd7", 2880); },
       {}},
      {"nothing at all", [](SysfsTree&) {}, {}},
      {"everything at once: controller drives by number, then USB floppy drives by bus path",
       [](SysfsTree& t) {
         // Devices are added in an order unlike the expected one. Bus paths compare by number: 1-2
         // comes before 1-10, though plain text order would put 1-10 first. The disk names would
         // not give this order either, as sdd precedes sdb.
         t.AddSataDisk("sda");
         t.AddUsb(TeacFloppy("1-10", "sdb", 0, 6));  // plugged in first, on a later port
         t.AddUsb(SmallStick("1-3", "sdc"));
         t.AddUsb(YeDataFloppy("1-2", "sdd", 2880, 9));
         t.AddUsb(CardReaderWithoutCard("1-4", "sde"));
         t.AddLoopDevice("loop0", 2880);
         t.AddControllerDrive(1);
         t.AddControllerDrive(0);
       },
       {fd0,
        {"/dev/fd1", Controller, Unknown, 0, "", "", "", ""},
        {"/dev/sdd", Usb, Present, 1474560, "Y-E DATA", "USB-FDU", "057b:0000", "1-2"},
        {"/dev/sdb", Usb, Absent, 0, "TEAC", "TEAC FD-05PUB", "0644:0000", "1-10"}}},
  };
  for (const Scenario& scenario : scenarios) {
    SysfsTree tree;
    scenario.build(tree);
    FloppyDriveFinder finder(tree.root());
    const std::vector<FloppyDrive>& found = finder.Find();
    // Finding no drive is not a problem; the message must stay empty for those scenarios too.
    EXPECT_EQ(finder.problem(), "") << scenario.name;
    // Stops the test on a wrong count, as the loop below indexes both lists by the same i.
    ASSERT_EQ(found.size(), scenario.drives.size()) << scenario.name;
    for (std::size_t i = 0; i < found.size(); ++i) {
      const Expected& want = scenario.drives[i];
      const FloppyDrive& got = found[i];
      const std::string label = std::string(scenario.name) + ", drive " + std::to_string(i);
      EXPECT_EQ(got.device, want.device) << label;
      EXPECT_EQ(got.kind, want.kind) << label;
      EXPECT_EQ(got.medium, want.medium) << label;
      EXPECT_EQ(got.mediumBytes, want.mediumBytes) << label;
      EXPECT_EQ(got.vendor, want.vendor) << label;
      EXPECT_EQ(got.product, want.product) << label;
      EXPECT_EQ(got.usbId, want.usbId) << label;
      EXPECT_EQ(got.busPath, want.busPath) << label;
    }
  }
}

// The names come from the device itself: a USB device can say anything in
// its strings, and none of it may reach a terminal as a control sequence.
TEST(FloppyDriveFinder, CleansWhatTheDeviceSays) {
  SysfsTree tree;
  SysfsTree::Usb hostile = TeacFloppy("1-2", "sdb", 2880, 6);
  // The literals are split because a hex escape takes in every hex digit after it: the E of EVIL
  // would otherwise become part of \x07. The same goes for the e of evil after \xae below.
  hostile.manufacturer =
      "\x1b]0;owned\x07"
      "EVIL\x1b[2J";
  hostile.product =
      "Floppy\n\r\xe2\x80\xae"
      "evil \xff drive";
  tree.AddUsb(hostile);
  FloppyDriveFinder finder(tree.root());
  ASSERT_EQ(finder.Find().size(), 1u);
  EXPECT_EQ(finder.drives()[0].vendor, "?]0;owned?EVIL?[2J");
  // One question mark each for the line feed, the carriage return and the three-byte character
  // U+202E, which reverses the text direction; the lone byte FF gives another.
  EXPECT_EQ(finder.drives()[0].product, "Floppy???evil ? drive");
}

TEST(FloppyDriveFinder, DeviceNodeFromUeventStaysUnderDev) {
  SysfsTree tree;
  tree.AddUsb(TeacFloppy("1-2", "sdb", 2880, 6));
  // The path repeats the port 1-2, host 6 and disk sdb passed to AddUsb, so that the writes below
  // replace the uevent of that very device.
  const std::string uevent =
      "devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0/block/sdb/uevent";
  tree.Write(uevent, "MAJOR=8\nDEVNAME=../etc/passwd\n");
  FloppyDriveFinder finder(tree.root());
  ASSERT_EQ(finder.Find().size(), 1u);
  // The name then comes from the block device itself, sdb. A DEVNAME in a subdirectory of /dev, as
  // written next, is accepted.
  EXPECT_EQ(finder.drives()[0].device, "/dev/sdb") << "a DEVNAME out of /dev is not taken";
  tree.Write(uevent, "MAJOR=8\nDEVNAME=floppy/usb0\n");
  ASSERT_EQ(finder.Find().size(), 1u) << "each Find reads the tree afresh";
  EXPECT_EQ(finder.drives()[0].device, "/dev/floppy/usb0");
}

TEST(FloppyDriveFinder, ATreeThatCannotBeReadSaysWhy) {
  SysfsTree tree;
  FloppyDriveFinder finder(tree.root() + "/no-such-tree");
  EXPECT_TRUE(finder.Find().empty());
  // The message must name the path as well as the system's reason, since the empty list alone
  // looks like a machine without drives.
  EXPECT_NE(finder.problem().find("no-such-tree"), std::string::npos) << finder.problem();
  EXPECT_NE(finder.problem().find("No such file or directory"), std::string::npos)
      << finder.problem();
}

TEST(FloppyDriveFinder, RootFromEnvironment) {
  const char* saved = std::getenv("ZELBOR_SYSFS");
  // Copied because setenv and unsetenv may invalidate the pointer that getenv returned.
  const std::string before = saved ? saved : "";
  ::setenv("ZELBOR_SYSFS", "/tmp/tree", 1);
  EXPECT_EQ(FloppyDriveFinder::RootFromEnvironment(), "/tmp/tree");
  ::setenv("ZELBOR_SYSFS", "", 1);
  EXPECT_EQ(FloppyDriveFinder::RootFromEnvironment(), "/sys") << "empty counts as unset";
  ::unsetenv("ZELBOR_SYSFS");
  EXPECT_EQ(FloppyDriveFinder::RootFromEnvironment(), "/sys");
  // A variable that was unset at the start needs no restoring: the unsetenv above already left it
  // so.
  if (saved) ::setenv("ZELBOR_SYSFS", before.c_str(), 1);
}

TEST(CleanDeviceText, Cases) {
  // Raw text and its cleaned form. Outer blanks go and inner runs of blanks and tabs become one
  // space. A malformed sequence gives one question mark per byte, so the surrogate gives three,
  // while a well-formed but unwanted character gives just one, as the isolate does. The last case
  // cuts 100 characters to 64.
  const std::pair<std::string, std::string> cases[] = {
      {"  TEAC    ", "TEAC"},
      {"Y-E  DATA\t USB", "Y-E DATA USB"},
      {"Mitsumi\x7f", "Mitsumi?"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},  // well-formed UTF-8 stays
      {"\xc2\x9b"
       "31m",
       "?31m"},                 // the C1 CSI
      {"\xc0\xaf", "??"},       // an overlong form
      {"\xed\xa0\x80", "???"},  // a surrogate
      {"\xe2\x81\xa6"
       "x",
       "?x"},  // an isolate that reorders the line
      {std::string(100, 'x'), std::string(64, 'x')},
  };
  for (const auto& [raw, clean] : cases) EXPECT_EQ(CleanDeviceText(raw), clean) << raw;
}

}  // namespace
