// A floppy drive's timing, for the benchmark that prices what a run asks of
// a disk in the drive: one head carriage, a disk turning at 300 rpm, a
// one-track read buffer. Its input is the reads, writes and flushes that a
// program made on a device (drive_trace.h turns an strace log into them);
// its output is the time the drive would take for them, and how far the
// head had to travel.
//
//   a change of cylinder      stepMs a cylinder, plus 15 ms of settling
//   rotation                  a transfer waits for its first sector to come
//                             under the head, then takes 200/SPT ms a sector
//   geometry                  512-byte sector s lies on track s div SPT, two
//                             tracks (heads) a cylinder: cylinder track div 2;
//                             the sectors of a track start at angles of
//                             200/SPT ms apart, sector 0 at angle 0 on every
//                             track (no skew)
//   read buffer               a read fills a buffer with its track; later
//                             reads of that track take no time, until the
//                             head moves to another cylinder or another
//                             track is read; a write goes to the disk (and
//                             keeps the buffer true)
//   flush                     costs nothing: a floppy drive has no cache
//
// The head starts over cylinder 0 at time 0, at angle 0.
#pragma once

#include <cstdint>

struct DriveGeometry {
  std::uint32_t sectorsPerTrack = 18;
  double stepMs = 3;  // 6 on 5.25-inch 360 KB drives
};

// The geometry of a standard floppy of this many KB (360, 720, 1200, 1440,
// 2880); 1.44 MB's for any other.
DriveGeometry GeometryOfFloppy(std::uint32_t kilobytes);

class DriveModel {
 public:
  static constexpr double SettleMs = 15;
  static constexpr double RevolutionMs = 200;  // 300 rpm
  static constexpr std::uint32_t SectorBytes = 512;

  explicit DriveModel(DriveGeometry geometry);

  // A transfer of length bytes from offset: every sector it touches.
  void Read(std::uint64_t offset, std::uint64_t length);
  void Write(std::uint64_t offset, std::uint64_t length);
  void Flush() { ++flushes_; }

  double ElapsedMs() const { return now_; }
  std::uint64_t Seeks() const { return seeks_; }
  std::uint64_t CylindersTravelled() const { return travelled_; }
  std::uint64_t Flushes() const { return flushes_; }
  std::uint64_t Reads() const { return reads_; }
  std::uint64_t Writes() const { return writes_; }

 private:
  double SectorMs() const { return RevolutionMs / geometry_.sectorsPerTrack; }
  // Moves the head over the track's cylinder.
  void Reach(std::uint64_t track);
  // The sectors [first, first + count) of one track, under the head.
  void Transfer(std::uint64_t track, std::uint32_t first, std::uint32_t count);
  template <typename PerTrack>
  void EachTrack(std::uint64_t offset, std::uint64_t length, PerTrack perTrack);

  DriveGeometry geometry_;
  double now_ = 0;
  std::uint64_t cylinder_ = 0;
  std::int64_t bufferedTrack_ = -1;  // none
  std::uint64_t seeks_ = 0, travelled_ = 0, flushes_ = 0, reads_ = 0, writes_ = 0;
};
