/*
 * Keeps one row for each outcome, with its name and two exit codes, and finds a row by using the
 * enum's value as the index. A new outcome therefore needs its row at the same position as in the
 * enum.
 */
#include "program/image_outcome.h"

#include <iterator>

const ImageOutcomeEntry ImageOutcomeTable[] = {
    {ImageOutcome::Protected, "protected", 0, 0},
    {ImageOutcome::FreeSpaceLeft, "free_space_left", 0, 1},
    {ImageOutcome::NotProtected, "not_protected", 0, 0},
    {ImageOutcome::Removed, "removed", 0, 0},
    {ImageOutcome::InterruptedFillFile, "interrupted_fill_file", 0, 1},
    {ImageOutcome::DamagedFillFile, "damaged_fill_file", 0, 1},
    {ImageOutcome::Aborted, "aborted", 1, 1},
    {ImageOutcome::WriteProtected, "write_protected", 1, 1},
    {ImageOutcome::Failed, "failed", 1, 1},
    {ImageOutcome::ErrorStop, "error_stop", 1, 1},
    {ImageOutcome::Unreadable, "unreadable", 1, 1},
    {ImageOutcome::CannotOpen, "cannot_open", 1, 1},
};

// Taken here because the header declares the array without its bound.
const std::size_t ImageOutcomeCount = std::size(ImageOutcomeTable);

const ImageOutcomeEntry& EntryOf(ImageOutcome outcome) {
  // The table is in the enum's order; the test of the table holds it so.
  return ImageOutcomeTable[static_cast<std::size_t>(outcome)];
}

std::string OutcomeName(ImageOutcome outcome) { return EntryOf(outcome).name; }

int ExitCodeOf(ImageOutcome outcome, ImageOperation operation) {
  const ImageOutcomeEntry& entry = EntryOf(outcome);
  // FreeSpaceLeft, for example, gives 0 to a status and 1 to an operation that was to change the
  // disk.
  return operation == ImageOperation::Status ? entry.exitCodeOfStatus : entry.exitCodeOfChange;
}
