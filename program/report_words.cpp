#include "program/report_words.h"

#include <csignal>
#include <cstdio>

#include "platform/cp437.h"
#include "platform/dos_codes.h"

std::string Grouped(std::uint64_t number) {
  std::string digits = std::to_string(number);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

std::string UnitsText(std::uint32_t units) {
  return std::to_string(units) + (units == 1 ? " unit (" : " units (") +
         Grouped(static_cast<std::uint64_t>(units) * 512) + " bytes)";
}

std::string DosErrorText(std::uint16_t code) {
  switch (code) {
    case DosFileNotFound: return "file not found";
    case DosPathNotFound: return "path not found";
    case DosTooManyOpenFiles: return "too many open files";
    case DosAccessDenied: return "access denied";
    case DosInvalidHandle: return "invalid handle";
    case DosInvalidAccessCode: return "invalid access code";
    case DosInvalidDrive: return "invalid drive";
    case DosNoMoreFiles: return "no more files";
    case DosFileNotOpen: return "file not open";
    case DosWriteProtected: return "write-protected";
    case 151: return "unknown unit";
    case DosDriveNotReady: return "drive not ready";
    case 153: return "unknown command";
    case 154: return "data error (CRC)";
    case 155: return "bad request structure length";
    case 156: return "seek error";
    case DosUnknownMedium: return "unknown medium";
    case 158: return "sector not found";
    case 159: return "printer out of paper";
    case DosWriteFault: return "write fault";
    case DosReadFault: return "read fault";
    case DosGeneralFailure: return "general failure";
    default: return "DOS error";
  }
}

std::string DosErrorWords(std::uint16_t code) {
  return DosErrorText(code) + " (DOS error " + std::to_string(code) + ")";
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGALRM: return "SIGALRM";
    case SIGUSR1: return "SIGUSR1";
    case SIGUSR2: return "SIGUSR2";
    case SIGXCPU: return "SIGXCPU";
    case SIGVTALRM: return "SIGVTALRM";
    case SIGPROF: return "SIGPROF";
    default: return "signal " + std::to_string(signal);
  }
}

void JsonString(std::string& out, const std::string& text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      // A well-formed UTF-8 sequence passes; any other byte becomes U+FFFD,
      // so that the line stays valid JSON whatever the file name holds.
      const std::size_t length = WellFormedUtf8Length(text, i);
      if (length != 0) {
        out.append(text, i, length);
        i += length;
      } else {
        out += "\\ufffd";
        ++i;
      }
    }
  }
  out += '"';
}
