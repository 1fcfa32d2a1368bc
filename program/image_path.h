// A look at an image path before anything is done with it, so that a typo
// is named at once in the host's words instead of showing up later as a
// drive without a disk.
#pragma once

#include <string>

// Why the path cannot be a drive's disk, as the host says it ("No such file
// or directory", "Permission denied", "Is a directory"); empty when it can
// be opened for reading. A device that is there but holds no medium at the
// moment (an empty floppy drive) is not refused: it is a drive without a
// disk. The empty path is not looked at: it means no disk.
std::string ImagePathProblem(const std::string& path);
