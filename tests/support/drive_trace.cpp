/*
 * Turns an strace log into the reads, writes and flushes made on one device and plays them on a
 * DriveModel. ParseLine takes a line apart, DeviceCallsOfTrace keeps the successful calls on the
 * wanted path and gives each transfer its offset, and ReplayOnDrive runs the list in order. Plain
 * reads and writes carry no offset, so a position is tracked per descriptor and the lines must be
 * taken in log order.
 */
#include "tests/support/drive_trace.h"

#include <cctype>
#include <cstdlib>
#include <map>

namespace {

// The text of one line from its start: an optional pid (strace -f), the
// call's name, its arguments, " = " and its result.
struct CallLine {
  std::string name;
  int fd = -1;
  std::string path;
  std::vector<std::string> arguments;  // after the descriptor, trimmed
  long long result = -1;
};

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool ParseLine(const std::string& line, CallLine& call) {
  std::size_t at = 0;
  while (at < line.size() && (std::isdigit(static_cast<unsigned char>(line[at])) != 0)) ++at;
  while (at < line.size() && line[at] == ' ') ++at;
  const std::size_t open = line.find('(', at);
  if (open == std::string::npos) return false;
  call.name = line.substr(at, open - at);
  // "3</dev/loop0>"
  std::size_t pos = open + 1;
  const std::size_t digitsEnd = line.find_first_not_of("0123456789", pos);
  // The first argument must be a descriptor followed by its path, as strace -y prints it;
  // openat(AT_FDCWD, ...) is turned away here.
  if (digitsEnd == pos || digitsEnd == std::string::npos || line[digitsEnd] != '<') return false;
  call.fd = std::atoi(line.c_str() + pos);
  const std::size_t pathEnd = line.find('>', digitsEnd);
  if (pathEnd == std::string::npos) return false;
  call.path = line.substr(digitsEnd + 1, pathEnd - digitsEnd - 1);
  // The result follows the last " = " (strace pads short calls' lines
  // with blanks before it); a buffer's text may hold anything, but the
  // counts and the offset are the last arguments, after it.
  const std::size_t equals = line.rfind(" = ");
  if (equals == std::string::npos || equals < pathEnd) return false;
  const std::size_t close = line.rfind(')', equals);
  if (close == std::string::npos || close < pathEnd) return false;
  char* end = nullptr;
  call.result = std::strtoll(line.c_str() + equals + 3, &end, 10);
  // A result printed as ? holds no number, and the line is dropped.
  if (end == line.c_str() + equals + 3) return false;
  std::string rest = line.substr(pathEnd + 1, close - pathEnd - 1);
  call.arguments.clear();
  std::size_t start = 0;
  // Commas inside a buffer's text split it too: "a,b", 512, 1024 gives four pieces, so callers
  // must count arguments from the end.
  for (std::size_t comma; (comma = rest.find(',', start)) != std::string::npos; start = comma + 1)
    call.arguments.push_back(Trimmed(rest.substr(start, comma - start)));
  call.arguments.push_back(Trimmed(rest.substr(start)));
  // The text after the path begins with a comma, or is empty as for fsync, so the first piece is
  // blank and goes.
  if (!call.arguments.empty() && call.arguments.front().empty())
    call.arguments.erase(call.arguments.begin());
  return true;
}

std::uint64_t Number(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 10); }

}  // namespace

std::vector<DeviceCall> DeviceCallsOfTrace(std::istream& trace, const std::string& device) {
  std::vector<DeviceCall> calls;
  // File offset by descriptor; one not seen before starts at 0.
  std::map<int, std::uint64_t> position;
  CallLine call;
  for (std::string line; std::getline(trace, line);) {
    if (!ParseLine(line, call) || call.path != device || call.result < 0) continue;
    const std::size_t n = call.arguments.size();
    if ((call.name == "pread64" || call.name == "pwrite64") && n >= 2) {
      // The offset is the last argument. The length is the call's result and not the count asked
      // for, so a short transfer is priced by the bytes it moved.
      calls.push_back({call.name == "pread64" ? DeviceCall::Read : DeviceCall::Write,
                       Number(call.arguments[n - 1]), static_cast<std::uint64_t>(call.result)});
    } else if ((call.name == "read" || call.name == "write") && n >= 1) {
      std::uint64_t& at = position[call.fd];
      calls.push_back({call.name == "read" ? DeviceCall::Read : DeviceCall::Write, at,
                       static_cast<std::uint64_t>(call.result)});
      at += static_cast<std::uint64_t>(call.result);
    } else if (call.name == "lseek") {
      // lseek returns the new offset from the start of the file, so its whence argument need not
      // be read.
      position[call.fd] = static_cast<std::uint64_t>(call.result);
    } else if (call.name == "fsync" || call.name == "fdatasync") {
      calls.push_back({DeviceCall::Flush, 0, 0});
    }
  }
  return calls;
}

// Calls run back to back: the program's own time between them is not counted.
void ReplayOnDrive(const std::vector<DeviceCall>& calls, DriveModel& drive) {
  for (const DeviceCall& call : calls) {
    switch (call.kind) {
      case DeviceCall::Read: drive.Read(call.offset, call.length); break;
      case DeviceCall::Write: drive.Write(call.offset, call.length); break;
      case DeviceCall::Flush: drive.Flush(); break;
    }
  }
}
