// The protection fill: finding it on the disk, writing it into all free
// space with the map following chunk by chunk, and taking it away again.
// Each sets FailFlag, and notes what it met in LatestResult
// (protect/operation_result.h): the probe its finding, the others their
// outcome.
#pragma once

#include <cstdint>

// True when the disk in the chosen drive has a fill file. Sets FailFlag
// when the disk cannot be examined; the result then means nothing.
bool ProbeFillFile();
// Writes the fill file into every free unit. Expects TotalUnits and
// UsedUnits as DrawDiskMap left them and that disk's map on the screen.
// A key stops it and takes the partial file away. A complete file that
// leaves units free (the disk is not the one the counts were made for) or
// that cannot be given its attributes is taken away as well: only a disk
// with no free unit left counts as protected. Sets FailFlag.
void WriteProtectionFill();
// Deletes the fill file and redraws the map. Sets FailFlag.
void RemoveProtectionFill();
// Renewal, for a protected disk that has gained room: the removal, then
// the writing, unless the removal failed on the disk (outcome
// OutcomeRemovalFailed, FailFlag set, nothing written). A disk without a
// fill file is written as by WriteProtectionFill. FailFlag and the outcome
// are then the writing's.
void RenewProtectionFill();
// The operation of the operation menu's item (1 write, 2 remove, 3 renew),
// noted in the record of what was done.
void RunOperation(std::uint8_t operation);
