// The images of the line side by side (--jobs), each on a thread of its
// own with a machine of its own (the engine's state is per thread).
#pragma once

#include <cstddef>
#include <functional>

#include "program/batch_progress.h"
#include "program/command_line.h"
#include "program/image_report.h"
#include "program/image_run.h"

// The threads a run gets: --jobs, 0 for one a core this process may run on
// (as nproc counts them, within taskset's limits), never more than images.
std::size_t JobsFor(const CommandLine& line);

// Each thread takes the next image not yet taken, until none is left or a
// signal ends the run, which also aborts the fills under way. report is
// called on this thread for each image that was taken, in the order of the
// line, as soon as it and every one before it are done; it returns the
// number of them. The images taken are always the first ones of the line.
// progress is this thread's line: the image being waited for.
std::size_t OperateSideBySide(const CommandLine& line, std::size_t jobs,
                              const ImageRunSettings& settings, BatchProgress& progress,
                              const std::function<void(const ImageReport&)>& report);
