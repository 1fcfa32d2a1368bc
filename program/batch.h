// The command line's operations on many images without a terminal: each
// image in turn in drive A: of the modelled PC, the system's own probe,
// fill, removal and renewal run on it, and one report per image.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "program/command_line.h"
#include "program/dry_run_medium.h"

struct ImageReport {
  std::string path;
  ImageOperation operation = ImageOperation::Status;
  // The outcome's name in the JSON form: protected, free_space_left,
  // not_protected, removed, interrupted_fill_file, damaged_fill_file,
  // aborted, write_protected, failed, error_stop, unreadable, cannot_open.
  std::string outcome;
  bool ok = false;           // the image ended as asked
  bool countsKnown = false;  // the disk could be read: the counts below hold
  // In units of 512 bytes, as the disk is after the operation: its data
  // space, the units of other data, of the fill file, and the free ones.
  std::uint32_t totalUnits = 0;
  std::uint32_t usedUnits = 0;
  std::uint32_t fillUnits = 0;
  std::uint32_t freeUnits = 0;
  std::uint16_t errorCode = 0;  // the DOS error number, 0 for none
  std::string errorText;        // its meaning, or the host's words for cannot_open
  // Why an unreadable image was refused (fat32, damaged_fat, ...), or "".
  std::string reason;
  // The loop device that has the image file as its backing file
  // ("/dev/loop0"), or "".
  std::string loopDevice;
  std::string message;          // what the line of text says after "PATH: "
  // A dry run: the outcome and the counts are those the operation would
  // bring, and nothing was written.
  bool dryRun = false;
};

// How each image gets into drive A:; the tests put media with injected
// faults there instead.
extern void (*AssignBatchImage)(const std::string& path);
// The same for a dry run: the image for reading only, its writes going
// into writes (DryRunOpener).
extern void (*AssignDryRunImage)(const std::string& path, std::shared_ptr<DryRunWrites> writes);

// Runs the operation on the image. Expects the batch machine and the
// system's batch start-up (StartBatchMachine, StartBatchRun). dryRun: on
// the image opened for reading only, with what it writes kept in memory;
// the report tells what the operation would do.
ImageReport OperateOnImage(ImageOperation operation, const std::string& path, bool dryRun = false);

// "PATH: message", and the JSON object, each without the line end.
std::string ReportLine(const ImageReport& report);
std::string ReportJson(const ImageReport& report);

// The whole batch of the command line: every image in turn, its report on
// out, progress on err when err is a terminal. Returns the exit code: 0
// when every image ended as asked, 1 when one did not, 128 + N when
// signal N ended the run (the fill under way aborted and its partial file
// deleted first; the images after it left alone).
int RunBatch(const CommandLine& line, std::FILE* out, std::FILE* err);
