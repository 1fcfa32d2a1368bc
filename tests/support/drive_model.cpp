/*
 * Prices disk transfers by moving one clock forward: Read and Write cut a byte range into
 * per-track pieces through EachTrack, then Reach adds the seek and Transfer the rotation. The
 * clock, the head's cylinder and the buffered track carry over from call to call, so the order of
 * calls changes the time.
 */
#include "tests/support/drive_model.h"

#include <algorithm>
#include <cmath>

DriveGeometry GeometryOfFloppy(std::uint32_t kilobytes) {
  switch (kilobytes) {
    case 360: return {9, 6};
    case 720: return {9, 3};
    case 1200: return {15, 3};
    case 2880: return {36, 3};
    default: return {18, 3};
  }
}

DriveModel::DriveModel(DriveGeometry geometry) : geometry_(geometry) {
  // Zero sectors would make SectorMs and EachTrack divide by zero.
  if (geometry_.sectorsPerTrack == 0) geometry_.sectorsPerTrack = 18;
}

void DriveModel::Reach(std::uint64_t track) {
  const std::uint64_t cylinder = track / 2;
  if (cylinder == cylinder_) return;
  const std::uint64_t distance = cylinder > cylinder_ ? cylinder - cylinder_ : cylinder_ - cylinder;
  now_ += static_cast<double>(distance) * geometry_.stepMs + SettleMs;
  cylinder_ = cylinder;
  ++seeks_;
  travelled_ += distance;
  // The buffer holds a track of the cylinder the head has left.
  bufferedTrack_ = -1;
}

void DriveModel::Transfer(std::uint64_t, std::uint32_t first, std::uint32_t count) {
  const double angle = std::fmod(now_, RevolutionMs);
  // The angle is below one turn, so the added turn keeps the sum positive: with 18 sectors, sector
  // 0 asked for at 11.1 ms waits 188.9 ms.
  double wait = std::fmod(first * SectorMs() - angle + RevolutionMs, RevolutionMs);
  // A sector that starts right where the head is: no wait, not a whole
  // turn that the sums' rounding would make of it.
  constexpr double Nearly = 1e-6;
  if (wait < Nearly || wait > RevolutionMs - Nearly) wait = 0;
  now_ += wait + count * SectorMs();
}

template <typename PerTrack>
void DriveModel::EachTrack(std::uint64_t offset, std::uint64_t length, PerTrack perTrack) {
  // With the end rounded up, a zero length at offset 100 would otherwise touch sector 0.
  if (length == 0) return;
  const std::uint32_t spt = geometry_.sectorsPerTrack;
  std::uint64_t sector = offset / SectorBytes;
  const std::uint64_t end = (offset + length + SectorBytes - 1) / SectorBytes;
  // With 18 sectors a track, 1000 bytes from offset 9000 touch sectors 17 to 19: one on track 0,
  // then two on track 1.
  while (sector < end) {
    const std::uint64_t track = sector / spt;
    const auto first = static_cast<std::uint32_t>(sector % spt);
    const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(spt - first, end - sector));
    perTrack(track, first, count);
    sector += count;
  }
}

void DriveModel::Read(std::uint64_t offset, std::uint64_t length) {
  ++reads_;
  EachTrack(offset, length, [&](std::uint64_t track, std::uint32_t first, std::uint32_t count) {
    // Reach drops the buffer on leaving a cylinder, so a buffered track is under the head already
    // and needs no seek.
    if (bufferedTrack_ == static_cast<std::int64_t>(track)) return;
    Reach(track);
    Transfer(track, first, count);
    bufferedTrack_ = static_cast<std::int64_t>(track);
  });
}

void DriveModel::Write(std::uint64_t offset, std::uint64_t length) {
  ++writes_;
  EachTrack(offset, length, [&](std::uint64_t track, std::uint32_t first, std::uint32_t count) {
    Reach(track);
    Transfer(track, first, count);
  });
}
