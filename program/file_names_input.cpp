/*
 * Splits a file or standard input at its NULs and appends the names to the caller's list.
 * ReadNamesFrom opens the stream and builds the error line, while ReadNulSeparatedNames gives only
 * the host's words. Names read before an error stay in the list.
 */
#include "program/file_names_input.h"

#include <cerrno>
#include <cstring>

#include "platform/base/shown_text.h"

namespace {

std::string HostWords(int error) {
  const char* text = ::strerrordesc_np(error);
  return text ? text : "error " + std::to_string(error);
}

}  // namespace

std::string ReadNulSeparatedNames(std::FILE* stream, std::vector<std::string>& names) {
  std::string name;
  bool pending = false;
  char buffer[65536];
  for (;;) {
    const std::size_t count = std::fread(buffer, 1, sizeof buffer, stream);
    for (std::size_t i = 0; i < count; ++i) {
      if (buffer[i] == '\0') {
        names.push_back(std::move(name));
        name.clear();
        pending = false;
      } else {
        name += buffer[i];
        pending = true;
      }
    }
    if (count < sizeof buffer) break;
  }
  if (std::ferror(stream)) return HostWords(errno != 0 ? errno : EIO);
  // Without pending, a final NUL would add an empty name: "a\0b" and "a\0b\0" both give two.
  if (pending) names.push_back(std::move(name));
  return "";
}

std::string ReadNamesFrom(const std::string& path, std::vector<std::string>& names) {
  const bool standardInput = path == "-";
  const std::string what = standardInput ? "standard input" : ShownQuoted(path);
  errno = 0;
  std::FILE* stream = standardInput ? stdin : std::fopen(path.c_str(), "rbe");
  if (stream == nullptr) return "cannot read the file names in " + what + ": " + HostWords(errno);
  // Cleared again after fopen, so that a stale errno does not take the place of EIO.
  errno = 0;
  const std::string problem = ReadNulSeparatedNames(stream, names);
  if (!standardInput) std::fclose(stream);
  if (!problem.empty()) return "cannot read the file names in " + what + ": " + problem;
  return "";
}
