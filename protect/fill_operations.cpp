#include "protect/fill_operations.h"

#include <array>

#include "dialogs/screen_language.h"
#include "platform/base/dos_codes.h"
#include "platform/dos/console.h"
#include "platform/dos/dos_services.h"
#include "platform/dos/program_exit.h"
#include "protect/disk_map.h"
#include "protect/fill_file.h"
#include "protect/operation_result.h"
#include "protect/state.h"

namespace {

// The largest write handed to DOS at once: 64 records, 32 KB.
constexpr std::uint16_t FirstChunkUnits = 64;

constexpr TranslatedText AccessErrorText = Translations("Fehler beim Diskettenzugriff !");
constexpr TranslatedText AbortedText = Translations("Vorgang abgebrochen !");

UnitCounts CurrentCounts() { return {TotalUnits, UsedUnits, FillUnits}; }

void SetProbeFinding(FillOutcome finding, std::uint16_t code) {
  LatestResult.probe = finding;
  LatestResult.probeCode = code;
}

// The operation's end, noted in the drive's record as well, where the main
// menu's message and the full-screen program's last note read it.
OperationEnd Ends(OperationEnd end, FillOutcome outcome, std::uint16_t code, LeftOnDisk left) {
  end.outcome = outcome;
  end.code = code;
  end.left = left;
  LatestResult.outcome = outcome;
  LatestResult.outcomeCode = code;
  return end;
}

// A write-protected disk takes no write at all: it is as it was. Any other
// failure (even access denied, which a change of the disk by another
// program gives between two of a call's writes) may have left part of
// what the call wrote.
LeftOnDisk LeftByRefusal(std::uint16_t code) {
  return code == DosWriteProtected ? LeftOnDisk::NothingChanged : LeftOnDisk::Unknown;
}

// The closed fill file goes again, as after an abort: the disk is as it was
// before the writing, and its counts and map are made afresh from it.
void TakeFillFileAway(OperationView& view) {
  EraseRecordFile(FillFile);
  StopOnFileError();
  CountDiskUnits();
  view.DiskCounted();
}

}  // namespace

bool ProbeFillFile() {
  NameFile(FillFile, FillFilePath());
  OpenRecordFile(FillFile, FillRecordSize);
  FailFlag = false;
  bool found = false;
  const std::uint16_t status = TakeFileStatus();
  switch (status) {
    case DosFileNotFound:
      SetProbeFinding(OutcomeNoFillFile, 0);
      break;
    case DosAccessDenied: {
      // A complete fill file is read-only: its refusal to open for writing
      // is what shows that it is there. A directory of the name refuses as
      // well, and is no protection; a search without the directory bit
      // finds only a file.
      DirEntry entry;
      FindEntry(FillFilePath(), 7, entry);
      if (DosStatus == 0) {
        found = true;
        SetProbeFinding(OutcomeFillFileFound, 0);
      } else if (DosStatus == DosNoMoreFiles) {
        SetProbeFinding(OutcomeNoFillFile, 0);
      } else {
        FailFlag = true;
        SetProbeFinding(OutcomeDiskUnreadable, DosStatus);
      }
      break;
    }
    case DosOk:
      // It opened, so it lacks the read-only attribute: a fill that never
      // ended left it behind.
      FailFlag = true;
      SetProbeFinding(OutcomeLeftOverFile, 0);
      break;
    default:
      FailFlag = true;
      SetProbeFinding(OutcomeDiskUnreadable, status);
      break;
  }
  // A file of the name that did open (one without its attributes) is of no
  // further use; closing it at once keeps the drive free for the next call.
  if (FillFile.open) {
    CloseRecordFile(FillFile);
    TakeFileStatus();
  }
  return found;
}

OperationEnd WriteProtectionFill(OperationView& view) {
  std::array<std::uint8_t, 51200> FillBuffer;
  FillBuffer.fill(FillByte);
  FailFlag = false;
  OperationEnd end;
  end.before = end.after = CurrentCounts();
  const std::uint16_t usedAtStart = UsedUnits;
  LatestResult.unitsWritten = 0;

  NameFile(FillFile, FillFilePath());
  CreateRecordFile(FillFile, FillRecordSize);
  const std::uint16_t created = TakeFileStatus();
  if (created != 0) {
    end = Ends(end, OutcomeCreateFailed, created, LeftByRefusal(created));
    view.Tell(15, 4, AccessErrorText);
    FailFlag = true;
    return end;
  }

  std::uint16_t ChunkUnits = FirstChunkUnits;
  std::uint16_t WrittenUnits = 0;
  // What DOS wrote, record by record: the fill file's size in units.
  std::uint32_t recordsWritten = 0;
  for (;;) {
    // Halve the chunk until it fits below the disk's end; at 0 the only
    // write left is the empty one that ends the loop. The sum is taken
    // wider than the counts: near 65535 units a 16-bit sum would wrap, the
    // chunk would not halve and the count of units would wrap after it.
    while (ChunkUnits != 0 && std::uint32_t{UsedUnits} + ChunkUnits > TotalUnits)
      ChunkUnits = static_cast<std::uint16_t>(ChunkUnits / 2);

    const auto firstUnit = static_cast<std::uint16_t>(UsedUnits + 1);
    view.ChunkWriting(firstUnit, ChunkUnits);
    WriteRecords(FillFile, FillBuffer.data(), ChunkUnits, WrittenUnits);
    StopOnFileError();
    view.ChunkWritten(firstUnit, ChunkUnits);
    // The chunk asked for, not what was written: a disk with less room than
    // its counts said simply reports 0 at the next write.
    UsedUnits = static_cast<std::uint16_t>(UsedUnits + ChunkUnits);
    recordsWritten += WrittenUnits;
    end.unitsWritten = LatestResult.unitsWritten =
        static_cast<std::uint16_t>(UsedUnits - usedAtStart);

    if (KeyWaiting()) {
      CloseRecordFile(FillFile);
      StopOnFileError();
      TakeFillFileAway(view);
      end.after = CurrentCounts();
      end = Ends(end, OutcomeAborted, 0, LeftOnDisk::FillTakenAway);
      // The message box throws away the key that stopped the writing.
      view.Tell(15, 5, AbortedText);
      FailFlag = true;
      return end;
    }
    if (WrittenUnits == 0) break;
  }

  CloseRecordFile(FillFile);
  StopOnFileError();
  // Only a disk without a free unit is protected. One with more room than
  // its counts said (another disk put in the drive after the map was drawn)
  // got only the old disk's amount: the file goes, and the map shows the
  // disk that is really there.
  if (DriveFreeSpace(DriveChoice) != 0) {
    TakeFillFileAway(view);
    end.after = CurrentCounts();
    end = Ends(end, OutcomeSpaceLeft, 0, LeftOnDisk::FillTakenAway);
    view.Tell(15, 4, AccessErrorText);
    FailFlag = true;
    return end;
  }
  // No unit is free: the fill file holds all that the other files leave,
  // which is what a fresh count of the disk would give.
  const auto fill = static_cast<std::uint16_t>(recordsWritten);
  end.after = {TotalUnits, static_cast<std::uint16_t>(TotalUnits - fill), fill};
  ChangeAttributes(FillFile, FillAttributes);
  if (DosStatus != 0) {
    const std::uint16_t refused = DosStatus;
    // The attributes went out and only the flush after them failed: the
    // disk now says that it is protected, but it did not confirm that the
    // protection reached it. Taking the file away is refused as for any
    // read-only file; the failure is what is told.
    DirEntry written;
    FindEntry(FillFilePath(), 7, written);
    if (DosStatus == 0 && (written.attributes & 7) == (FillAttributes & 7)) {
      end = Ends(end, OutcomeNotMadeDurable, refused, LeftOnDisk::ProtectionUnconfirmed);
      view.Tell(15, 4, AccessErrorText);
      FailFlag = true;
      return end;
    }
    // Without its attributes the file is no protection, and every later
    // probe would take the disk for unreadable: it goes, as after an abort.
    TakeFillFileAway(view);
    end.after = CurrentCounts();
    end = Ends(end, OutcomeAttributesFailed, refused, LeftOnDisk::FillTakenAway);
    view.Tell(15, 4, AccessErrorText);
    FailFlag = true;
    return end;
  }
  return Ends(end, OutcomeProtected, 0, LeftOnDisk::ProtectionWritten);
}

OperationEnd RemoveProtectionFill(OperationView& view) {
  NameFile(FillFile, FillFilePath());
  FailFlag = false;
  OperationEnd end;
  end.before = end.after = CurrentCounts();
  // The attributes as they are, to be given back should the erase fail.
  // Only a file is the fill file: a directory (or a label) of its name is
  // left as it is, and the disk is one without protection.
  DirEntry found;
  FindEntry(FillFilePath(), 7, found);
  const bool foundEntry = DosStatus == 0;
  if (DosStatus == DosNoMoreFiles) {
    FailFlag = true;
    return Ends(end, OutcomeNoFillFile, 0, LeftOnDisk::NothingChanged);
  }
  // DOS refuses to delete a read-only file; the outcome shows in the erase.
  ChangeAttributes(FillFile, 0);
  const std::uint16_t attributesRefused = DosStatus;
  EraseRecordFile(FillFile);
  const std::uint16_t status = TakeFileStatus();
  if (status == 0 && attributesRefused != 0) {
    // The file is gone, but the flush after its attributes failed: what
    // reached the disk is not known, and the removal is no success.
    CountDiskUnits();
    view.DiskCounted();
    end.after = CurrentCounts();
    FailFlag = true;
    return Ends(end, OutcomeRemovalFailed, attributesRefused, LeftOnDisk::Unknown);
  }
  if (status != 0) {
    // A fill file that stays (a damaged chain that must not be freed)
    // keeps its read-only attribute: without it no probe would know the
    // disk as protected again.
    if (foundEntry && attributesRefused == 0 && status != DosFileNotFound)
      ChangeAttributes(FillFile, found.attributes);
    FailFlag = true;
    // A write-protected disk refuses the attribute change and leaves the
    // file read-only, which the erase then refuses as access denied: the
    // attribute change's code is the one that tells why, and nothing was
    // written.
    if (status == DosFileNotFound) return Ends(end, OutcomeNoFillFile, 0, LeftOnDisk::Unknown);
    const std::uint16_t code = attributesRefused != 0 ? attributesRefused : status;
    return Ends(end, OutcomeRemovalFailed, code,
                code == DosWriteProtected ? LeftOnDisk::NothingChanged : LeftOnDisk::Unknown);
  }
  CountDiskUnits();
  view.DiskCounted();
  end.after = CurrentCounts();
  return Ends(end, OutcomeRemoved, 0, LeftOnDisk::ProtectionRemoved);
}

OperationEnd RenewProtectionFill(OperationView& view) {
  const OperationEnd removal = RemoveProtectionFill(view);
  // A removal that failed on the disk (a write fault, a write-protected
  // disk, a damaged chain) is a failed renewal: the writing after it would
  // fill what free space there is and call the disk protected anew, over
  // an old fill that is still there or whose clusters the fault left lost.
  // An unprotected disk has nothing to remove and is simply written.
  if (removal.outcome == OutcomeRemovalFailed) return removal;
  OperationEnd writing = WriteProtectionFill(view);
  writing.before = removal.before;
  // A writing refused before it wrote leaves the disk as the removal left it.
  if (removal.outcome == OutcomeRemoved && writing.left == LeftOnDisk::NothingChanged)
    writing.left = LeftOnDisk::ProtectionRemoved;
  return writing;
}

OperationEnd RunOperation(std::uint8_t operation, OperationView& view) {
  LatestResult.operation = operation;
  switch (operation) {
    case 1:
      return WriteProtectionFill(view);
    case 2:
      return RemoveProtectionFill(view);
    default:
      return RenewProtectionFill(view);
  }
}
