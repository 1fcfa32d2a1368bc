// The images of a run read from a file of NUL-separated names, as du and
// wc take them (--files0-from): `find ... -print0 | zelbor --protect
// --files0-from=-` needs no xargs, and a name may hold any byte but NUL.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Appends the names in stream to names: each ends at a NUL, the last one at
// the end of the stream as well. "" when the stream was read to its end,
// the host's reason otherwise.
std::string ReadNulSeparatedNames(std::FILE* stream, std::vector<std::string>& names);
// The names in the file at path ("-": standard input); a one-line error
// ("cannot read the file names in 'list': No such file or directory"), or
// "" when it was read.
std::string ReadNamesFrom(const std::string& path, std::vector<std::string>& names);
