// The command line's operations on many images without a terminal: each
// image in turn in drive A: of the modelled PC, the system's own probe,
// fill, removal and renewal run on it, and one report per image.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "program/command_line.h"
#include "program/dry_run_medium.h"
#include "program/image_report.h"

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
