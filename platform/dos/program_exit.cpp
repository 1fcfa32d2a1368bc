#include "platform/dos/program_exit.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/dos/dos_services.h"
#include "platform/pc/host.h"

namespace {

// The "location" of a runtime error: the PC gave the code address; here a
// hash of the source file's name stands for the segment and the line for
// the offset, so the same call place always reports the same location.
std::uint16_t LocationHash(std::string_view fileName) {
  const std::size_t slash = fileName.find_last_of("/\\");
  if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;
  for (char c : fileName) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619u;
  }
  return static_cast<std::uint16_t>(hash ^ (hash >> 16));
}

}  // namespace

void EndProgram(int code) {
  CloseAllDosFiles();
  Host().release();
  throw ProgramExit{code};
}

void StopOnFileError(CallPlace where) {
  if (FileStatus != 0) ErrorStop(FileStatus, where);
}

void ErrorStop(std::uint16_t number, CallPlace where) {
  Host().release();
  char message[64];
  std::snprintf(message, sizeof message, "Runtime error %03u at %04X:%04X.\r\n",
                static_cast<unsigned>(number % 1000), LocationHash(where.file ? where.file : ""),
                where.line & 0xFFFF);
  Host().write_console(message);
  // The number says little to a user of today; the host's reason for the
  // failure (a full host disk, a file size limit) says what happened.
  const std::string reason = number == FileStatus ? FileStatusReason() : std::string();
  if (!reason.empty()) Host().write_error("zelbor: " + reason + "\n");
  EndProgram(number);
}
