// The drive model of the benchmarks: known request sequences and the times
// a drive of that geometry takes for them, worked out by hand from its
// rules (a step of 3 ms, or 6 ms, a cylinder plus 15 ms of settling; 200 ms
// a turn; 200/SPT ms a sector; a one-track read buffer). And the reading of
// an strace log into the requests it prices.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "tests/support/drive_model.h"
#include "tests/support/drive_trace.h"

namespace {

constexpr std::uint64_t S = 512;  // a sector's bytes
// About 11.11 ms. The 200.0 matters: with whole numbers the division would give 11.
const double Sector18 = 200.0 / 18;

// The requests run in order on one drive, and the three figures are its totals after the last of
// them.
struct DriveCase {
  const char* what;
  DriveGeometry geometry;
  std::function<void(DriveModel&)> requests;
  double milliseconds;
  std::uint64_t seeks;
  std::uint64_t cylinders;
};

TEST(DriveModel, KnownRequestsTakeKnownTimes) {
  // 18 sectors a track and 3 ms a step. With two heads a cylinder holds 36 sectors, so sector 36
  // is the first of cylinder 1.
  const DriveGeometry hd{18, 3};
  // Two cylinders in order: the first 36 sectors end at 400 ms with sector 0 under the head. Step
  // and settling take 3 + 15 = 18 ms, so that sector has passed and comes round again at 600; two
  // more turns end at 1000. For bytes off the boundaries, 1000 bytes from byte 100 end at byte
  // 1099 and so touch sectors 0, 1 and 2.
  const DriveCase cases[] = {
      {"one sector under the head", hd, [](DriveModel& d) { d.Write(0, S); }, Sector18, 0, 0},
      {"a later sector of the track is waited for", hd, [](DriveModel& d) { d.Write(5 * S, S); },
       6 * Sector18, 0, 0},
      {"both tracks of a cylinder in one go", hd, [](DriveModel& d) { d.Write(0, 36 * S); }, 400, 0,
       0},
      {"the next cylinder: a step, settling, then the rest of the turn", hd,
       [](DriveModel& d) { d.Write(36 * S, S); }, 200 + Sector18, 1, 1},
      {"the last cylinder: 79 steps", hd, [](DriveModel& d) { d.Write(79 * 36 * S, S); },
       400 + Sector18, 1, 79},
      {"two cylinders in order: a whole turn lost at the step", hd,
       [](DriveModel& d) { d.Write(0, 72 * S); }, 1000, 1, 1},
      {"a read fills the track buffer", hd,
       [](DriveModel& d) {
         // The first read costs one sector's time but buffers the whole track, so sectors 10 and
         // 11 then come at no cost.
         d.Read(0, S);
         d.Read(10 * S, 2 * S);
       },
       Sector18, 0, 0},
      {"the buffer holds the last track read only", hd,
       [](DriveModel& d) {
         // The three reads end at 11.1, 211.1 and 411.1 ms. Had the first track stayed buffered,
         // the last read would be free and the total 200 ms less.
         d.Read(0, S);
         d.Read(18 * S, S);  // the other head: a turn less one sector
         d.Read(0, S);       // again
       },
       400 + Sector18, 0, 0},
      {"a seek empties the buffer", hd,
       [](DriveModel& d) {
         // The write on cylinder 1 ends at 211.1 ms. Going back takes 18 ms, and sector 0 comes
         // round at 400, so the second read is paid for in full.
         d.Read(0, S);
         d.Write(36 * S, S);
         d.Read(0, S);
       },
       400 + Sector18, 2, 2},
      {"a write keeps the buffer", hd,
       [](DriveModel& d) {
         // The write follows directly on sector 0 and ends at 22.2 ms. If it dropped the buffer,
         // the last read would wait for the next turn and end at 211.1.
         d.Read(0, S);
         d.Write(S, S);
         d.Read(0, S);
       },
       2 * Sector18, 0, 0},
      {"flushes cost nothing", hd,
       [](DriveModel& d) {
         d.Write(0, S);
         d.Flush();
         d.Flush();
       },
       Sector18, 0, 0},
      {"bytes off the sector boundaries take their whole sectors", hd,
       [](DriveModel& d) { d.Write(100, 1000); }, 3 * Sector18, 0, 0},
      {"360 KB: 9 sectors a track, 6 ms a step", GeometryOfFloppy(360),
       [](DriveModel& d) { d.Write(18 * S, S); }, 200 + 200.0 / 9, 1, 1},
      {"720 KB: 3 ms a step, done before the sector after the first comes", GeometryOfFloppy(720),
       [](DriveModel& d) { d.Write(19 * S, S); }, 2 * 200.0 / 9, 1, 1},
      {"2.88 MB: a track of 36 sectors in one turn", GeometryOfFloppy(2880),
       [](DriveModel& d) { d.Write(0, 36 * S); }, 200, 0, 0},
      {"a step back costs as a step forth", hd,
       [](DriveModel& d) {
         d.Write(720 * S, S);  // cylinder 20: 75 ms, then to angle 0: 200
         d.Write(0, S);        // back: 75 ms, then the rest of the turn
       },
       400 + Sector18, 2, 40},
      {"nothing asked, nothing taken", hd, [](DriveModel& d) { d.Read(S, 0); }, 0, 0, 0},
  };
  for (const DriveCase& c : cases) {
    // A new drive for each case, so that head position, angle, buffer and totals do not carry over
    // from the case before.
    DriveModel drive(c.geometry);
    c.requests(drive);
    // A sector's time has no exact binary value, so sums of it are compared with a tolerance.
    EXPECT_NEAR(drive.ElapsedMs(), c.milliseconds, 1e-6) << c.what;
    EXPECT_EQ(drive.Seeks(), c.seeks) << c.what;
    EXPECT_EQ(drive.CylindersTravelled(), c.cylinders) << c.what;
  }
}

TEST(DriveModel, CountsItsRequests) {
  DriveModel drive(GeometryOfFloppy(1440));
  drive.Read(0, S);
  drive.Write(0, S);
  drive.Write(S, S);
  drive.Flush();
  EXPECT_EQ(drive.Reads(), 1u);
  EXPECT_EQ(drive.Writes(), 2u);
  EXPECT_EQ(drive.Flushes(), 1u);
}

TEST(DriveTrace, TakesTheCallsOnTheDeviceFromAnStraceLog) {
  // The log mixes in lines to be left out: the open, the ioctl, a write to another file and a
  // write that failed. One write's data contains ") = 7", which must not be taken for the end of
  // the call. The lseek sets the position to 1024; the read moves it on to 2048, where the write
  // without an offset lands. The last line has no process number and returned 256 of 512 bytes, so
  // the length is what was transferred, not what was asked for.
  std::istringstream log(
      "24015 openat(AT_FDCWD</tmp>, \"/dev/loop0\", O_RDWR|O_EXCL|O_DIRECT) = 3</dev/loop0>\n"
      "24015 ioctl(3</dev/loop0>, BLKGETSIZE64, [1474560]) = 0\n"
      "24015 pread64(3</dev/loop0>, \"\"..., 512, 0) = 512\n"
      "24015 pwrite64(3</dev/loop0>, \"a, b) = 7\"..., 32768, 138240) = 32768\n"
      "24015 pwrite64(4</tmp/other.img>, \"\"..., 512, 0) = 512\n"
      "24015 pwrite64(3</dev/loop0>, \"\"..., 512, 9728) = -1 EIO (Input/output error)\n"
      "24015 fdatasync(3</dev/loop0>)          = 0\n"
      "24015 lseek(3</dev/loop0>, 1024, SEEK_SET) = 1024\n"
      "24015 read(3</dev/loop0>, \"\"..., 1024) = 1024\n"
      "24015 write(3</dev/loop0>, \"\"..., 512) = 512\n"
      "24015 fsync(3</dev/loop0>) = 0\n"
      "pread64(3</dev/loop0>, \"\"..., 512, 2048) = 256\n"
      "24015 +++ exited with 0 +++\n");
  const auto calls = DeviceCallsOfTrace(log, "/dev/loop0");
  struct Want {
    DeviceCall::Kind kind;
    std::uint64_t offset, length;
  };
  const Want wanted[] = {
      {DeviceCall::Read, 0, 512},      {DeviceCall::Write, 138240, 32768},
      {DeviceCall::Flush, 0, 0},       {DeviceCall::Read, 1024, 1024},
      {DeviceCall::Write, 2048, 512},  {DeviceCall::Flush, 0, 0},
      {DeviceCall::Read, 2048, 256},
  };
  // The loop runs over calls and indexes wanted, so differing sizes must stop the test here.
  ASSERT_EQ(calls.size(), std::size(wanted));
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].kind, wanted[i].kind) << i;
    EXPECT_EQ(calls[i].offset, wanted[i].offset) << i;
    EXPECT_EQ(calls[i].length, wanted[i].length) << i;
  }
  DriveModel drive(GeometryOfFloppy(1440));
  // The drive's counters must match the kinds in the list: three reads, two writes and two
  // flushes.
  ReplayOnDrive(calls, drive);
  EXPECT_EQ(drive.Reads(), 3u);
  EXPECT_EQ(drive.Writes(), 2u);
  EXPECT_EQ(drive.Flushes(), 2u);
}

}  // namespace
