// What a program asked of a device, read from an strace log of it (strace
// -y, so that each descriptor carries its path), for the drive model
// (drive_model.h) to price.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "tests/support/drive_model.h"

struct DeviceCall {
  enum Kind : std::uint8_t { Read, Write, Flush };
  Kind kind = Read;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;  // the bytes the call moved, as it returned them
};

// The reads, writes and flushes on descriptors whose path is device, in
// their order: pread64 and pwrite64 at their offsets; read and write at the
// descriptor's position, which lseek's result sets and which they move on;
// fsync and fdatasync as flushes. A call that failed moved nothing and is
// left out; so are the lines of other calls and other files. The strace is
// of one thread (no "<unfinished ...>" halves).
std::vector<DeviceCall> DeviceCallsOfTrace(std::istream& trace, const std::string& device);

// The calls played on the drive, in order.
void ReplayOnDrive(const std::vector<DeviceCall>& calls, DriveModel& drive);
