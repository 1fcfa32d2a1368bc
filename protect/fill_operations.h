// The protection fill: finding it on the disk, writing it into all free
// space chunk by chunk, and taking it away again. Each sets FailFlag and
// returns what it did (protect/operation_result.h), which it notes in
// LatestResult as well; the probe notes its finding there. What the
// operations show while they run (the map's cells, the message box) goes
// to the view the caller gives: the full screen's draws, the command
// line's does not.
#pragma once

#include <cstdint>

#include "protect/operation_result.h"
#include "protect/operation_view.h"

// True when the disk in the chosen drive has a fill file. Sets FailFlag
// when the disk cannot be examined; the result then means nothing.
bool ProbeFillFile();
// Writes the fill file into every free unit. Expects TotalUnits and
// UsedUnits as DrawDiskMap (or CountDiskUnits) left them, and the view
// showing that disk. A key stops it and takes the partial file away. A
// complete file that leaves units free (the disk is not the one the counts
// were made for) or that cannot be given its attributes is taken away as
// well: only a disk with no free unit left counts as protected. A failed
// write is the error stop (ProgramExit), which returns nothing.
OperationEnd WriteProtectionFill(OperationView& view);
// Deletes the fill file, counts the disk again and has the view show it.
OperationEnd RemoveProtectionFill(OperationView& view);
// Renewal, for a protected disk that has gained room: the removal, then
// the writing, unless the removal failed on the disk (OutcomeRemovalFailed,
// FailFlag set, nothing written). A disk without a fill file is written as
// by WriteProtectionFill. FailFlag and the outcome are then the writing's,
// the counts before the removal's.
OperationEnd RenewProtectionFill(OperationView& view);
// The operation of the operation menu's item (1 write, 2 remove, 3 renew),
// noted in the record of what was done.
OperationEnd RunOperation(std::uint8_t operation, OperationView& view);
