// The shared state of the disk protection: which drive and operation the
// user chose, the occupancy counts of the disk, and the fill file. The main
// menu loop, the fill operations and the map read and write these; no
// parameters carry them.
#pragma once

#include <cstdint>

#include "platform/base/types.h"
#include "platform/dos/dos_services.h"

// 1 drive A:, 2 drive B:, 3 end of the program.
extern std::uint8_t DriveChoice;
// 1 write, 2 remove, 3 renew the protection fill.
extern std::uint8_t OperationChoice;
// "A:" or "B:", matching DriveChoice.
extern ScreenText DrivePath;
// The disk's data space, the units taken by anything but the fill file,
// and the fill file's units; one unit is 512 bytes.
extern std::uint16_t TotalUnits;
extern std::uint16_t UsedUnits;
extern std::uint16_t FillUnits;
// The unit that every drawing run of the map steps through.
extern std::uint16_t MapIndex;
// The outcome of the last probe or operation: true when it failed.
extern bool FailFlag;

// What the last probe or operation met, in more detail than FailFlag: the
// main menu picks its message by it where FailFlag alone cannot tell, and
// the command line reports it without a screen. Set by each operation
// together with FailFlag.
enum FillOutcome : std::uint8_t {
  OutcomeNone = 0,
  OutcomeNoFillFile,        // probe: there is none; removal: none to remove
  OutcomeFillFileFound,     // probe: a complete fill file, read-only
  OutcomeLeftOverFile,      // probe: a file of the name without its read-only attribute,
                            // left by a fill that never ended
  OutcomeDiskUnreadable,    // probe: the disk cannot be examined
  OutcomeProtected,         // write: every free unit holds the fill file, attributes set
  OutcomeCreateFailed,      // write: the fill file could not be created, nothing written
  OutcomeAborted,           // write: stopped by a key; the partial file is gone again
  OutcomeSpaceLeft,         // write: units still free after the fill (not the disk the
                            // counts were made for); the file is gone again
  OutcomeAttributesFailed,  // write: complete, but its attributes could not be set; the
                            // file is gone again
  OutcomeRemoved,           // removal: the fill file is gone
  OutcomeRemovalFailed,     // removal: the fill file could not be deleted
};
extern FillOutcome Outcome;
// The DOS code behind a failed outcome (the probe's or the refused call's);
// 0 when there is none.
extern std::uint16_t OutcomeCode;
// True while the operations run for the command line: nobody looks at the
// screen or presses a key, so no message box is shown and Outcome alone
// tells the caller what happened.
extern bool BatchRun;
// The file through which the operations reach the fill file.
extern RecordFile FillFile;
