// The command line's operations on many images without a terminal: each
// image in turn (or side by side, --jobs) in drive A: of the modelled PC,
// the system's own probe, fill, removal and renewal run on it, and one
// report per image. The pieces: what is done with one image
// (program/image_run.h), its line of text (program/report_line.h) and its
// JSON object (program/report_json.h), the images side by side
// (program/side_by_side.h), and here the run over the whole line.
#pragma once

#include <cstdio>

#include "program/command_line.h"
#include "program/drive_assigner.h"
#include "program/image_report.h"
#include "program/image_run.h"
#include "program/report_json.h"
#include "program/report_line.h"

// The whole batch of the command line: every image in turn, its report on
// out, progress on err when err is a terminal. Returns the exit code: 0
// when every image ended as asked, 1 when one did not, 128 + N when
// signal N ended the run (the fill under way aborted and its partial file
// deleted first; the images after it left alone). drives: how the images
// get into the drive; null for the images themselves.
int RunBatch(const CommandLine& line, std::FILE* out, std::FILE* err,
             DriveAssigner* drives = nullptr);
