// The shared state of the disk protection: which drive and operation the
// user chose, the occupancy counts of the disk, and the fill file. The main
// menu loop, the fill operations and the map read and write these; no
// parameters carry them.
#pragma once

#include <cstdint>

#include "platform/base/types.h"
#include "platform/dos/dos_services.h"

// Each thread has its own copy of this state (thread_local): a command
// line run over many images side by side (--jobs) runs the system once per
// thread, each on a machine and a drive of its own, and these globals are
// that run's.

// 1 drive A:, 2 drive B:, 3 end of the program.
extern thread_local std::uint8_t DriveChoice;
// 1 write, 2 remove, 3 renew the protection fill.
extern thread_local std::uint8_t OperationChoice;
// "A:" or "B:", matching DriveChoice.
extern thread_local ScreenText DrivePath;
// The disk's data space, the units taken by anything but the fill file,
// and the fill file's units; one unit is 512 bytes.
extern thread_local std::uint16_t TotalUnits;
extern thread_local std::uint16_t UsedUnits;
extern thread_local std::uint16_t FillUnits;
// The unit that every drawing run of the map steps through.
extern thread_local std::uint16_t MapIndex;
// The outcome of the last probe or operation: true when it failed.
// LatestResult (protect/operation_result.h) says what it met.
extern thread_local bool FailFlag;

// The file through which the operations reach the fill file.
extern thread_local RecordFile FillFile;
