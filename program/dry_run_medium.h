// The medium of a dry run (--dry-run): the image opened for reading only,
// with every write the operation makes kept in memory and read back from
// there, so that the operation runs as it would and the image keeps every
// byte. What the run would have written is counted.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/disk/disk_io.h"

// The writes of one image's dry run, by sector of 512 bytes from the
// medium's start; it outlives each mount, as the image would keep them.
struct DryRunWrites {
  std::unordered_map<std::uint64_t, std::array<std::uint8_t, 512>> sectors;
  std::uint64_t bytesWritten = 0;  // as the operation wrote them, overwrites too
};

// Opens what reader opens (a medium for reading only), with the writes
// going into writes instead.
MediumOpener DryRunOpener(MediumOpener reader, std::shared_ptr<DryRunWrites> writes);
