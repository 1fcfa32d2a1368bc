// What the probe and the operations found and did on the disk in the
// chosen drive. Each operation returns what it did (OperationEnd); the
// record of the drive (LatestResult) keeps the probe's finding and the
// latest outcome as well, for what outlasts the error stop (the command
// line's report of what the stop left) and the end of the full-screen
// program (its note on the terminal).
#pragma once

#include <cstdint>

// What a probe or an operation met, in more detail than FailFlag.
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
  OutcomeNotMadeDurable,    // write: complete with its attributes, but the flush after them
                            // failed: the protection may not be on the disk
  OutcomeRemoved,           // removal: the fill file is gone
  OutcomeRemovalFailed,     // removal: the fill file could not be deleted
};

// The three counts of the map (protect/state.h), in units of 512 bytes.
struct UnitCounts {
  std::uint16_t total = 0;  // the data space
  std::uint16_t used = 0;   // units of anything but the fill file
  std::uint16_t fill = 0;   // the fill file's whole units; 0 when there is none
};

// What an operation left on the disk, as far as it knows: the command line
// tells it without reading the disk again.
enum class LeftOnDisk : std::uint8_t {
  // A call that wrote failed part-way: what reached the disk is for a new
  // look at it to tell.
  Unknown,
  // Nothing was written: the disk is as the operation found it.
  NothingChanged,
  // Every free unit holds the fill file, read-only.
  ProtectionWritten,
  // The same, but the flush after the attributes failed: the disk did not
  // confirm it.
  ProtectionUnconfirmed,
  // The fill file written so far was taken away again: its units are free
  // and hold the fill byte where it wrote (unitsWritten of them); a renewal
  // took the old protection away before.
  FillTakenAway,
  // The fill file is gone (a renewal's old one, with nothing written after).
  ProtectionRemoved,
};

// What one operation did, as it returns it.
struct OperationEnd {
  FillOutcome outcome = OutcomeNone;
  // The DOS code behind a failed outcome (the refused call's); 0 for none.
  std::uint16_t code = 0;
  LeftOnDisk left = LeftOnDisk::Unknown;
  // The units of the chunks handed to DOS; 0 when the fill wrote nothing.
  std::uint32_t unitsWritten = 0;
  // The counts the operation started from and those of the disk as it left
  // it, made without reading the disk again.
  UnitCounts before;
  UnitCounts after;
};

struct OperationResult {
  std::uint8_t drive = 0;      // 1 A:, 2 B:; 0 before a drive is chosen
  std::uint8_t operation = 0;  // OperationChoice's numbers: 1 write, 2 remove, 3 renew; 0 none
  // What the latest probe found, and the DOS code when it could not
  // examine the disk. It lives here rather than in a caller's variable so
  // that it outlasts the error stop, which leaves the operation as an
  // exception (ProgramExit).
  FillOutcome probe = OutcomeNone;
  std::uint16_t probeCode = 0;
  // What the operation met, and the DOS code behind a failed outcome (the
  // refused call's); 0 when there is none.
  FillOutcome outcome = OutcomeNone;
  std::uint16_t outcomeCode = 0;
  // The counts of the first look at the drive, which the operation started
  // from, and those of the disk as it is after the latest look or
  // operation.
  UnitCounts before;
  UnitCounts after;
  // The units of the chunks the latest writing has handed to DOS and seen
  // written: what an error stop in the middle of it can have left.
  std::uint32_t unitsWritten = 0;
};

// thread_local: each thread of a run over many images (--jobs) has its own.
// The record of the drive chosen last; a new choice of drive starts it
// afresh.
extern thread_local OperationResult LatestResult;

// What an operation's outcome means, the one reading of it: the menu
// shows its message by it, the command line names its outcome by it.
enum Happening : std::uint8_t {
  HappenedNothing = 0,     // no operation has ended
  HappenedProtected,       // written or renewed: no free unit left, attributes set
  HappenedRemoved,         // the fill file is gone
  HappenedNotProtected,    // a removal found no fill file to remove
  HappenedRemovalRefused,  // the disk refused the removal: the fill file is still there
  // The writing failed (create refused, units left, attributes refused)
  // and the writing has told the user itself; anything it wrote is gone.
  HappenedFillRefused,
  HappenedAborted,  // stopped by a key; the partial fill file is gone
  // Everything was written, but the disk did not confirm it (the final
  // flush failed): the writing has told the user itself.
  HappenedNotMadeDurable,
};

Happening WhatHappened(FillOutcome outcome);
inline Happening WhatHappened(const OperationResult& result) { return WhatHappened(result.outcome); }
