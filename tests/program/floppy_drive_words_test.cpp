// The command line's side of the floppy drives: their lines and JSON
// objects, a: and b:, --drives, and the hint for a device only its group
// may use.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "program/command_line.h"
#include "program/device_access_hint.h"
#include "program/drive_letters.h"
#include "program/drive_list.h"
#include "tests/fixtures/sysfs_tree.h"

namespace {

// The medium, vendor, product and USB fields keep their defaults, which the output shows as an
// unknown medium and as null.
FloppyDrive ControllerDrive(const std::string& name) {
  FloppyDrive drive;
  drive.kind = FloppyDriveKind::ControllerDrive;
  drive.name = name;
  drive.device = "/dev/" + name;
  return drive;
}

// bytes only has a meaning with a medium present. The rows without one pass 0, and the JSON then
// gives null instead of a size.
FloppyDrive UsbDrive(const std::string& name, FloppyMedium medium, std::uint64_t bytes) {
  FloppyDrive drive;
  drive.kind = FloppyDriveKind::UsbDrive;
  drive.name = name;
  drive.device = "/dev/" + name;
  drive.vendor = "TEAC";
  drive.product = "TEAC FD-05PUB";
  drive.usbId = "0644:0000";
  drive.busPath = "1-2";
  drive.medium = medium;
  drive.mediumBytes = bytes;
  return drive;
}

TEST(DriveList, LinesAndJson) {
  // Here the product does not begin with the vendor's name, so the line must join the two. In
  // UsbDrive's own values it does, and the line shows the vendor only once.
  FloppyDrive yeData = UsbDrive("sdc", FloppyMedium::Present, 737280);
  yeData.vendor = "Y-E DATA";
  yeData.product = "USB-FDU";
  struct Case {
    std::size_t index;
    FloppyDrive drive;
    std::string line, json;
  };
  // The index gives the letter: 0 is A:, 1 is B:, and from 2 on there is none, shown as "--" in
  // the line and null in the JSON. Sizes are grouped by thousands in the line but stay plain
  // numbers in the JSON.
  const Case cases[] = {
      {0, ControllerDrive("fd0"),
       "A: /dev/fd0: floppy controller drive; medium not known until the drive is read",
       R"({"letter":"A:","device":"/dev/fd0","kind":"floppy_controller","vendor":null,"product":null,)"
       R"("usb_id":null,"bus_path":null,"medium":"unknown","medium_bytes":null})"},
      {1, UsbDrive("sdb", FloppyMedium::Present, 1474560),
       "B: /dev/sdb: USB floppy drive TEAC FD-05PUB (0644:0000); medium in, 1,474,560 bytes",
       R"({"letter":"B:","device":"/dev/sdb","kind":"usb","vendor":"TEAC","product":"TEAC FD-05PUB",)"
       R"("usb_id":"0644:0000","bus_path":"1-2","medium":"in","medium_bytes":1474560})"},
      {1, yeData,
       "B: /dev/sdc: USB floppy drive Y-E DATA USB-FDU (0644:0000); medium in, 737,280 bytes",
       R"({"letter":"B:","device":"/dev/sdc","kind":"usb","vendor":"Y-E DATA","product":"USB-FDU",)"
       R"("usb_id":"0644:0000","bus_path":"1-2","medium":"in","medium_bytes":737280})"},
      {2, UsbDrive("sdd", FloppyMedium::Absent, 0),
       "-- /dev/sdd: USB floppy drive TEAC FD-05PUB (0644:0000); no medium; no drive letter "
       "(zelbor has drives A: and B: only)",
       R"({"letter":null,"device":"/dev/sdd","kind":"usb","vendor":"TEAC","product":"TEAC FD-05PUB",)"
       R"("usb_id":"0644:0000","bus_path":"1-2","medium":"none","medium_bytes":null})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DriveLine(c.index, c.drive), c.line);
    EXPECT_EQ(DriveJson(c.index, c.drive), c.json);
  }
}

// What the streams of ListDrives got, and its exit code.
struct Listed {
  int code;
  std::string out, err;
};

// Takes over the stream: it is closed here, which also deletes the temporary file, so each stream
// can be read only once. The rewind is needed because writing left the position at the end.
std::string Contents(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[512];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  std::fclose(file);
  return text;
}

// Runs the listing against a made-up device tree under root, so the drives of the machine running
// the test play no part. Real streams are used because ListDrives writes to FILE pointers.
Listed List(const std::string& root, bool json, bool quiet) {
  FloppyDriveFinder finder(root);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const int code = ListDrives(finder, json, quiet, out, err);
  return {code, Contents(out), Contents(err)};
}

TEST(DriveList, ListsWhatTheTreeHolds) {
  SysfsTree tree;
  tree.AddControllerDrive(0);
  // The 0 after the device name leaves this drive without a medium, hence "no medium" in its line.
  // It still takes the letter B:.
  tree.AddUsb({"1-2", "04", "sdb", 0, "TEAC", "TEAC FD-05PUB", "0644", "0000", "TEAC", "FD-05PUB",
               6, false});
  // An ordinary disk, which must not turn up among the floppy drives.
  tree.AddSataDisk("sda");
  Listed listed = List(tree.root(), false, false);
  EXPECT_EQ(listed.code, 0);
  EXPECT_EQ(listed.out,
            "A: /dev/fd0: floppy controller drive; medium not known until the drive is read\n"
            "B: /dev/sdb: USB floppy drive TEAC FD-05PUB (0644:0000); no medium\n");
  EXPECT_EQ(listed.err, "");
  listed = List(tree.root(), true, false);
  EXPECT_EQ(listed.code, 0);
  // One object for each drive, each on a line of its own, with no array around them.
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 2) << listed.out;
  EXPECT_EQ(listed.out.rfind("{\"letter\":\"A:\",\"device\":\"/dev/fd0\"", 0), 0u) << listed.out;
  // With quiet set, the exit code alone tells that a drive was found.
  listed = List(tree.root(), false, true);
  EXPECT_EQ(listed.code, 0);
  EXPECT_EQ(listed.out + listed.err, "");
}

TEST(DriveList, NoDriveIsALineAndExitCodeOne) {
  SysfsTree tree;
  tree.AddSataDisk("sda");
  // A loop device is not a floppy drive, whatever its size, so the search must still come back
  // empty.
  tree.AddLoopDevice("loop0", 2880);
  // The message goes to the error stream in both forms, so a reader of the JSON gets empty output
  // instead of a line that is no object.
  for (const bool json : {false, true}) {
    const Listed listed = List(tree.root(), json, false);
    EXPECT_EQ(listed.code, 1);
    EXPECT_EQ(listed.out, "") << "no object when there is no drive";
    EXPECT_EQ(listed.err, "zelbor: no floppy drive was found in " + tree.root() + "\n");
  }
  // A tree that cannot be opened ends with the same code 1, but the line gives the system's reason
  // in place of "in" and the path.
  const Listed missing = List(tree.root() + "/gone", false, false);
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "zelbor: no floppy drive was found: " + tree.root() +
                             "/gone: No such file or directory\n");
  // Quiet drops even the error line, so only the code 1 is left to tell of the failure.
  const Listed quiet = List(tree.root(), false, true);
  EXPECT_EQ(quiet.code, 1);
  EXPECT_EQ(quiet.out + quiet.err, "");
}

TEST(DriveLetters, NamedInEitherCase) {
  // 1 stands for A:, 2 for B: and 0 for no drive letter. The whole word has to match, so "./a:"
  // remains a way to name a file called a:, and a path behind the letter is no drive either.
  const std::pair<std::string, int> cases[] = {{"a:", 1},  {"A:", 1}, {"b:", 2},   {"B:", 2},
                                               {"c:", 0},  {"a", 0},  {"./a:", 0}, {"a:/x.img", 0},
                                               {"aa:", 0}, {"", 0}};
  for (const auto& [word, letter] : cases) EXPECT_EQ(DriveLetterNamed(word), letter) << word;
}

TEST(DriveLetters, BecomeTheDevicesOrSayWhatWasFound) {
  SysfsTree none, one, two;
  one.AddControllerDrive(0);
  two.AddControllerDrive(0);
  // Comes second after the controller drive, so in this tree a: becomes /dev/fd0 and b: becomes
  // /dev/sdb.
  two.AddUsb({"1-2", "04", "sdb", 2880, "TEAC", "TEAC FD-05PUB", "0644", "0000", "TEAC", "FD-05PUB",
              6, false});
  struct Case {
    const SysfsTree* tree;
    std::vector<std::string> words, after;
    std::string error;
  };
  // Words are replaced in order up to the first that fails: with one drive, "a:" has already
  // become /dev/fd0 when "b:" brings the error, and "b:" itself stays. Words that are no letters,
  // "" among them, pass unchanged and need no drive to be found.
  const Case cases[] = {
      {&two, {"a:", "B:"}, {"/dev/fd0", "/dev/sdb"}, ""},
      {&two, {"x.img", "b:", "./a:"}, {"x.img", "/dev/sdb", "./a:"}, ""},
      {&one, {"A:"}, {"/dev/fd0"}, ""},
      {&one,
       {"a:", "b:"},
       {"/dev/fd0", "b:"},
       "b: names drive B:, but only one floppy drive was found: A: /dev/fd0 (floppy controller "
       "drive); a file of that name is ./b:"},
      {&none,
       {"A:"},
       {"A:"},
       "A: names drive A:, but no floppy drive was found in " + none.root() +
           "; a file of that name is ./A:"},
      {&none, {"x.img", ""}, {"x.img", ""}, ""},
  };
  for (const Case& c : cases) {
    // A finder and a search of its own for each row, so nothing found in one tree carries over to
    // the next.
    FloppyDriveFinder finder(c.tree->root());
    DrivesOnDemand found(finder);
    std::vector<std::string> words = c.words;
    std::vector<std::string*> pointers;
    // The addresses are taken once words is complete, as adding to a vector may move its strings.
    // The loop needs the reference, since the replacement has to reach words itself.
    for (std::string& word : words) pointers.push_back(&word);
    EXPECT_EQ(PutDevicesForLetters(pointers, found), c.error) << c.words[0];
    EXPECT_EQ(words, c.after) << c.words[0];
  }
}

TEST(DriveLetters, FoundDrivesTakeThePlacesLeftFree) {
  const std::vector<FloppyDrive> two = {ControllerDrive("fd0"),
                                        UsbDrive("sdb", FloppyMedium::Absent, 0)};
  const std::vector<FloppyDrive> one = {ControllerDrive("fd0")};
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const std::vector<FloppyDrive>* found;
    std::string driveA, driveB;
  };
  // The rows keep only pointers to these lists, so the lists are named variables that outlive the
  // table.
  const std::vector<FloppyDrive> none;
  // The number of drives named decides which places are free: none named leaves both, one leaves
  // B:, two leave nothing. The first drive found can only go to A: and the second only to B:, so
  // with /dev/sdb already in A: the place of B: stays empty and does not get /dev/fd0.
  const Case cases[] = {
      {"no image, two drives", {}, &two, "/dev/fd0", "/dev/sdb"},
      {"no image, one drive", {}, &one, "/dev/fd0", ""},
      {"no image, no drive", {}, &none, "", ""},
      {"an image takes A:'s place", {"x.img"}, &two, "x.img", "/dev/sdb"},
      {"\"\" still means an empty drive", {""}, &two, "", "/dev/sdb"},
      {"two images", {"x.img", "y.img"}, &two, "x.img", "y.img"},
      // b: became /dev/sdb before: the second drive is not in B: as well.
      {"the second drive named for A:", {"/dev/sdb"}, &two, "/dev/sdb", ""},
  };
  for (const Case& c : cases) {
    // The real parser supplies drivesNamed, so the test also covers how it counts "", which looks
    // the same as an unset drive but is a choice of the user.
    CommandLine line = ParseCommandLine(c.arguments);
    ASSERT_EQ(line.error, "") << c.name;
    PutFoundDrivesInPlace(line.driveA, line.driveB, line.drivesNamed, *c.found);
    EXPECT_EQ(line.driveA, c.driveA) << c.name;
    EXPECT_EQ(line.driveB, c.driveB) << c.name;
  }
}

TEST(CommandLine, DrivesOption) {
  struct Case {
    std::vector<std::string> arguments;
    bool list, json, quiet;
    std::string error;
  };
  // "--dri" shows that a shortened option is accepted, and the row with --json first that the
  // order does not matter. --json needs an operation or --drives beside it and is refused alone.
  const Case cases[] = {
      {{"--drives"}, true, false, false, ""},
      {{"--drives", "--json"}, true, true, false, ""},
      {{"--json", "--dri"}, true, true, false, ""},
      {{"--drives", "--quiet"}, true, false, true, ""},
      {{"--drives", "a.img"}, true, false, false, "--drives takes no image"},
      {{"--drives", "--status", "a.img"},
       true,
       false,
       false,
       "--drives goes with --json or --quiet alone"},
      {{"--drives", "--lang", "en"},
       true,
       false,
       false,
       "--drives goes with --json or --quiet alone"},
      {{"--json"},
       false,
       true,
       false,
       "--json goes with one of --status, --protect, --remove, --renew and --drives"},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.error, c.error) << c.arguments[0];
    // After an error only its text counts, so the flags in those rows are not compared.
    if (!c.error.empty()) continue;
    EXPECT_EQ(line.listDrives, c.list) << c.arguments[0];
    EXPECT_EQ(line.json, c.json) << c.arguments[0];
    EXPECT_EQ(line.quiet, c.quiet) << c.arguments[0];
  }
  // The drives a full screen's command line leaves to the machine.
  EXPECT_EQ(ParseCommandLine({}).drivesNamed, 0u);
  EXPECT_EQ(ParseCommandLine({""}).drivesNamed, 1u) << "\"\" names an empty drive";
  // A letter counts as a named drive already here, before it is replaced by a device.
  EXPECT_EQ(ParseCommandLine({"a:", "x.img"}).drivesNamed, 2u);
}

TEST(DeviceAccessHint, NamesTheGroupAndTheCommand) {
  // The starting point is a case that gets the full hint: the device's group may read and write,
  // and the user, who is outside it, may do neither. The rows change a field or a few to reach the
  // other answers.
  DeviceAccess floppy;
  floppy.path = "/dev/fd0";
  floppy.blockDevice = true;
  // Octal 0660: owner and group may read and write, others nothing.
  floppy.mode = 0660;
  floppy.groupName = "floppy";
  floppy.userName = "alice";
  floppy.mayRead = false;
  floppy.mayWrite = false;
  // Works on a copy, so a change made for one row does not show in the next.
  const auto with = [&](auto change) {
    DeviceAccess access = floppy;
    change(access);
    return access;
  };
  struct Case {
    const char* name;
    DeviceAccess access;
    bool forWriting;
    std::string hint;
  };
  // A hint needs a block device, a user other than root, a refused access of the kind asked for, a
  // group whose mode bits allow it, and a session not yet in that group. If one is lacking, the
  // hint is empty. The command is offered only with names that are plain in a shell and on a
  // terminal; otherwise the user is sent to the administrator.
  const Case cases[] = {
      {"read refused", floppy, false,
       "you may not read /dev/fd0; the group floppy may: sudo usermod -aG floppy alice adds you "
       "to it (from your next login on)"},
      {"write refused, USB drive", with([](DeviceAccess& a) {
         a.path = "/dev/sdb";
         a.groupName = "disk";
         // Reading is allowed here, so the hint can only come from forWriting turning the question
         // to mayWrite.
         a.mayRead = true;
       }),
       true,
       "you may not write to /dev/sdb; the group disk may: sudo usermod -aG disk alice adds you "
       "to it (from your next login on)"},
      {"added since the login", with([](DeviceAccess& a) { a.inGroupListed = true; }), false,
       "you may not read /dev/fd0; the group floppy may, and you were added to it after this "
       "session began: log in again (or run newgrp floppy)"},
      {"a user name a shell would change",
       with([](DeviceAccess& a) { a.userName = "al;rm -rf ~"; }), false,
       "you may not read /dev/fd0; the group floppy may: ask the system's administrator to add "
       "you to it"},
      {"a user name that reads as an option", with([](DeviceAccess& a) { a.userName = "-o"; }),
       false,
       "you may not read /dev/fd0; the group floppy may: ask the system's administrator to add "
       "you to it"},
      {"a group name with a control sequence",
       with([](DeviceAccess& a) { a.groupName = "fl\x1b[2Jop"; }), false,
       "you may not read /dev/fd0, only its group may: ask the system's administrator to add you "
       "to it"},
      {"in the group already", with([](DeviceAccess& a) { a.inGroupNow = true; }), false, ""},
      {"the group may not either", with([](DeviceAccess& a) { a.mode = 0600; }), false, ""},
      {"the group may read, not write", with([](DeviceAccess& a) {
         // 0640 gives the group reading only, so joining it would not help with writing and no
         // hint is given.
         a.mode = 0640;
         a.mayRead = true;
       }),
       true, ""},
      {"allowed", with([](DeviceAccess& a) { a.mayRead = true; }), false, ""},
      {"root", with([](DeviceAccess& a) { a.superuser = true; }), false, ""},
      {"an image file", with([](DeviceAccess& a) { a.blockDevice = false; }), false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DeviceAccessHint(c.access, c.forWriting), c.hint) << c.name;
}

TEST(DeviceAccessHint, LooksOnlyAtBlockDevices) {
  ScratchDir dir;
  const std::string image = dir / "a.img";
  std::FILE* file = std::fopen(image.c_str(), "w");
  ASSERT_NE(file, nullptr);
  // The file only has to exist. It stays empty, since just its kind is looked at.
  std::fclose(file);
  EXPECT_FALSE(LookAtDeviceAccess(image).blockDevice);
  // Even an outcome that does call for a hint on a device brings none for an image file.
  EXPECT_EQ(AccessHintForOutcome(image, ImageOutcome::CannotOpen), "");
  // A path that does not exist is simply no block device, not an error.
  EXPECT_FALSE(LookAtDeviceAccess(dir / "missing").blockDevice);
}

}  // namespace
