#include "program/batch.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>

#include "platform/batch/batch_host.h"
#include "platform/disk/drives.h"
#include "platform/dos_codes.h"
#include "platform/dos_services.h"
#include "platform/pc/host.h"
#include "platform/pc/keyboard_bios.h"
#include "platform/pc/machine.h"
#include "program/image_path.h"
#include "protect/disk_map.h"
#include "protect/fill_operations.h"
#include "protect/program_entry.h"
#include "protect/state.h"

namespace {

void AssignDriveA(const std::string& path) { AssignDrive(1, path); }

}  // namespace

void (*AssignBatchImage)(const std::string& path) = AssignDriveA;

namespace {

// ---- Words and numbers ----------------------------------------------------

std::string Grouped(std::uint64_t number) {
  std::string digits = std::to_string(number);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

// "2847 units (1,457,664 bytes)".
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

// "write fault (DOS error 160)".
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

// ---- Progress on a terminal -------------------------------------------------

bool ProgressWanted = false;
bool ProgressShown = false;
std::FILE* ProgressStream = nullptr;
std::uint64_t BatchStartMs = 0;
std::uint64_t LastDrawMs = 0;
std::size_t ImageNumber = 0;
std::size_t ImageCount = 0;
std::string ImagePath;
// While a fill runs: the units the disk had in use when it started, and
// when it started.
bool FillRunning = false;
std::uint32_t FillStartUnits = 0;
std::uint64_t FillStartMs = 0;

// Only work that takes more than a moment gets a progress line.
constexpr std::uint64_t ProgressDelayMs = 500;
constexpr std::uint64_t ProgressIntervalMs = 100;

int TerminalColumns(std::FILE* stream) {
  winsize size {};
  if (::ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// Cuts text to at most columns characters (UTF-8 aware).
std::string CutToColumns(const std::string& text, int columns) {
  int count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (count == columns) return text.substr(0, i);
    ++count;
  }
  return text;
}

std::string RateText(std::uint64_t bytes, std::uint64_t ms) {
  if (ms == 0) return "";
  const double perSecond = static_cast<double>(bytes) * 1000.0 / static_cast<double>(ms);
  char text[32];
  if (perSecond >= 1024.0 * 1024.0)
    std::snprintf(text, sizeof text, ", %.1f MB/s", perSecond / (1024.0 * 1024.0));
  else
    std::snprintf(text, sizeof text, ", %.1f KB/s", perSecond / 1024.0);
  return text;
}

void DrawProgress(bool force) {
  if (!ProgressWanted) return;
  const std::uint64_t now = SteadyClockMilliseconds();
  if (now - BatchStartMs < ProgressDelayMs) return;
  if (!force && ProgressShown && now - LastDrawMs < ProgressIntervalMs) return;
  LastDrawMs = now;
  std::string line = "image " + std::to_string(ImageNumber) + " of " + std::to_string(ImageCount) +
                     ": " + ImagePath;
  if (FillRunning) {
    const std::uint32_t goal = TotalUnits > FillStartUnits ? TotalUnits - FillStartUnits : 0;
    const std::uint32_t done =
        UsedUnits > FillStartUnits ? std::min<std::uint32_t>(UsedUnits - FillStartUnits, goal) : 0;
    const std::uint64_t bytes = static_cast<std::uint64_t>(done) * 512;
    line += ", " + Grouped(bytes) + " of " + Grouped(static_cast<std::uint64_t>(goal) * 512) +
            " bytes written" + RateText(bytes, now - FillStartMs);
  }
  line = CutToColumns(line, TerminalColumns(ProgressStream) - 1);
  std::fprintf(ProgressStream, "\r\033[K%s", line.c_str());
  std::fflush(ProgressStream);
  ProgressShown = true;
}

void ShowFillProgress() { DrawProgress(false); }

void ClearProgress() {
  if (!ProgressShown) return;
  std::fputs("\r\033[K", ProgressStream);
  std::fflush(ProgressStream);
  ProgressShown = false;
}

// ---- One image ----------------------------------------------------------------

void TakeCounts(ImageReport& report) {
  report.countsKnown = true;
  report.totalUnits = TotalUnits;
  report.usedUnits = UsedUnits;
  report.fillUnits = FillUnits;
  const std::int32_t free = static_cast<std::int32_t>(TotalUnits) - UsedUnits - FillUnits;
  report.freeUnits = free > 0 ? static_cast<std::uint32_t>(free) : 0;
}

void SetError(ImageReport& report, std::uint16_t code) {
  report.errorCode = code;
  report.errorText = code != 0 ? DosErrorText(code) : "";
}

// The disk as the probe finds it now, with its counts in the report.
FillOutcome LookAgain(ImageReport& report) {
  DrawDiskMap();
  ProbeFillFile();
  if (Outcome != OutcomeDiskUnreadable) TakeCounts(report);
  return Outcome;
}

// What the image holds after an operation that did not end as asked.
std::string StateAfterFailure(ImageReport& report, bool wasProtected) {
  switch (LookAgain(report)) {
    case OutcomeFillFileFound:
      return "the protection stays as it was";
    case OutcomeNoFillFile:
      return wasProtected ? "the image is not protected now" : "the image is as it was";
    case OutcomeLeftOverFile:
      return "the part written so far is left (" + UnitsText(report.fillUnits) +
             "): zelbor --remove " + report.path + " takes it away";
    default:
      return "the image could not be read afterwards";
  }
}

void Unreadable(ImageReport& report) {
  SetError(report, OutcomeCode);
  report.outcome = "unreadable";
  switch (OutcomeCode) {
    case DosUnknownMedium:
      report.message = "not a FAT12/FAT16 floppy: unknown or damaged medium (DOS error 157)";
      break;
    case DosDriveNotReady:
      report.message =
          "drive not ready: no medium in the device, or another program holds the image (DOS "
          "error 152)";
      break;
    default:
      report.message = "cannot be read: " + DosErrorWords(OutcomeCode);
      break;
  }
}

std::string LeftOverText(const ImageReport& report) {
  return "an interrupted protection file is left (" + UnitsText(report.fillUnits) +
         "); zelbor --remove " + report.path + " takes it away";
}

void Status(ImageReport& report, FillOutcome probe) {
  report.ok = true;
  switch (probe) {
    case OutcomeFillFileFound:
      if (report.freeUnits == 0) {
        report.outcome = "protected";
        report.message = "protected, " + UnitsText(report.fillUnits) + " of fill, 0 free";
      } else {
        report.outcome = "free_space_left";
        report.message = "protected, " + UnitsText(report.fillUnits) + " of fill, but " +
                         UnitsText(report.freeUnits) + " free since; zelbor --renew " +
                         report.path + " fills them";
      }
      break;
    case OutcomeLeftOverFile:
      report.outcome = "interrupted_fill_file";
      report.message = LeftOverText(report);
      break;
    default:
      report.outcome = "not_protected";
      report.message = "not protected, " + UnitsText(report.freeUnits) + " free";
      break;
  }
}

// The report of a writing (a protection or a renewal) from its Outcome.
void FillReport(ImageReport& report, bool renewal, bool wasProtected) {
  const FillOutcome outcome = Outcome;
  const std::uint16_t code = OutcomeCode;
  switch (outcome) {
    case OutcomeProtected:
      DrawDiskMap();
      TakeCounts(report);
      report.ok = true;
      report.outcome = "protected";
      report.message = std::string(renewal && wasProtected ? "protection renewed, "
                                                           : "protected now, ") +
                       UnitsText(report.fillUnits) + " of fill";
      return;
    case OutcomeCreateFailed:
      SetError(report, code);
      if (code == DosWriteProtected) {
        report.outcome = "write_protected";
        report.message = "write-protected (DOS error 150); " + StateAfterFailure(report, wasProtected);
      } else {
        report.outcome = "failed";
        report.message = std::string(renewal && wasProtected ? "cannot renew the protection: "
                                                             : "cannot create the protection file: ") +
                         (code == DosAccessDenied
                              ? "access denied: the root directory is full, or a read-only file "
                                "has its name (DOS error 5)"
                              : DosErrorWords(code)) +
                         "; " + StateAfterFailure(report, wasProtected);
      }
      return;
    case OutcomeAborted:
      report.outcome = "aborted";
      report.message = "stopped by " + SignalName(PendingTerminationSignal()) +
                       "; the partial protection file was taken away; " +
                       StateAfterFailure(report, wasProtected);
      return;
    case OutcomeSpaceLeft:
      report.outcome = "failed";
      report.message =
          "units were still free after the writing (the image changed under zelbor); the "
          "protection file was taken away; " +
          StateAfterFailure(report, wasProtected);
      return;
    case OutcomeAttributesFailed:
      SetError(report, code);
      report.outcome = "failed";
      report.message = "the protection file's attributes could not be set: " + DosErrorWords(code) +
                       "; the file was taken away; " + StateAfterFailure(report, wasProtected);
      return;
    default:
      report.outcome = "failed";
      report.message = "the writing ended without an outcome";
      return;
  }
}

void Protect(ImageReport& report, FillOutcome probe, bool renewal) {
  if (probe == OutcomeLeftOverFile) {
    report.outcome = "interrupted_fill_file";
    report.message = LeftOverText(report) + " first";
    return;
  }
  const bool wasProtected = probe == OutcomeFillFileFound;
  if (!renewal && wasProtected) {
    // The menu's write would only be refused by the read-only file there.
    if (report.freeUnits == 0) {
      report.ok = true;
      report.outcome = "protected";
      report.message = "already protected, " + UnitsText(report.fillUnits) + " of fill; nothing to do";
    } else {
      report.outcome = "free_space_left";
      report.message = "already protected, but " + UnitsText(report.freeUnits) +
                       " free since; zelbor --renew " + report.path + " fills them";
    }
    return;
  }
  if (TakeBatchSignals() != 0) {
    report.outcome = "aborted";
    report.message = "stopped by " + SignalName(PendingTerminationSignal()) +
                     " before anything was written";
    return;
  }
  FillRunning = true;
  FillStartUnits = UsedUnits;
  FillStartMs = SteadyClockMilliseconds();
  if (renewal)
    RenewProtectionFill();
  else
    WriteProtectionFill();
  FillRunning = false;
  FillReport(report, renewal, wasProtected);
}

void Remove(ImageReport& report, FillOutcome probe) {
  if (probe == OutcomeNoFillFile) {
    report.ok = true;
    report.outcome = "not_protected";
    report.message = "not protected, nothing to remove";
    return;
  }
  const bool leftOver = probe == OutcomeLeftOverFile;
  RemoveProtectionFill();
  switch (Outcome) {
    case OutcomeRemoved:
      TakeCounts(report);
      report.ok = true;
      report.outcome = "removed";
      report.message = std::string(leftOver ? "interrupted protection file removed, "
                                            : "protection removed, ") +
                       UnitsText(report.freeUnits) + " free";
      return;
    case OutcomeNoFillFile:
      report.ok = true;
      report.outcome = "not_protected";
      report.message = "not protected, nothing to remove";
      return;
    default: {
      const std::uint16_t code = OutcomeCode;
      SetError(report, code);
      report.outcome = code == DosWriteProtected ? "write_protected" : "failed";
      report.message = (code == DosWriteProtected
                            ? std::string("write-protected (DOS error 150)")
                            : "cannot remove the protection: " + DosErrorWords(code)) +
                       "; " + StateAfterFailure(report, true);
      return;
    }
  }
}

// What the probe found before the operation ran.
FillOutcome ProbeOutcome = OutcomeNone;

// The operation on the disk in drive A:, as the main menu runs it after a
// drive has been chosen: the map and its counts, the probe, the operation.
void Operate(ImageReport& report, ImageOperation operation) {
  DriveChoice = 1;
  DrivePath = Cp437("A:");
  DrawDiskMap();
  ProbeFillFile();
  const FillOutcome probe = Outcome;
  ProbeOutcome = probe;
  if (probe == OutcomeDiskUnreadable) {
    Unreadable(report);
    return;
  }
  TakeCounts(report);
  switch (operation) {
    case ImageOperation::Protect: Protect(report, probe, false); break;
    case ImageOperation::Renew: Protect(report, probe, true); break;
    case ImageOperation::Remove: Remove(report, probe); break;
    default: Status(report, probe); break;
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
      const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
      bool valid = length >= 2 && c < 0xF5 && c != 0xC0 && c != 0xC1 && i + length <= text.size();
      for (std::size_t k = 1; valid && k < length; ++k)
        valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
      if (valid && length == 3) {
        const auto second = static_cast<unsigned char>(text[i + 1]);
        valid = !(c == 0xE0 && second < 0xA0) && !(c == 0xED && second >= 0xA0);
      }
      if (valid && length == 4) {
        const auto second = static_cast<unsigned char>(text[i + 1]);
        valid = !(c == 0xF0 && second < 0x90) && !(c == 0xF4 && second >= 0x90);
      }
      if (valid) {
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

}  // namespace

ImageReport OperateOnImage(ImageOperation operation, const std::string& path) {
  ImageReport report;
  report.path = path;
  report.operation = operation;
  const std::string problem = path.empty() ? std::strerror(ENOENT) : ImagePathProblem(path);
  if (!problem.empty()) {
    report.outcome = "cannot_open";
    report.errorText = problem;
    report.message = "cannot open: " + problem;
    return report;
  }
  ResetDosServices();
  AssignBatchImage(path);
  ProbeOutcome = OutcomeNone;
  try {
    Operate(report, operation);
  } catch (const ProgramExit& stop) {
    // The error stop ends this image only: the files it left open were
    // closed on the way out, as DOS does at a program's end.
    TakeBatchConsoleText();
    // The host's own words for the failure ("File too large"), without the
    // program's and the image's name in front, which the line has already.
    std::string hostReason = TakeBatchErrorText();
    const std::string named = "zelbor: " + path + ": ";
    if (hostReason.rfind(named, 0) == 0) hostReason.erase(0, named.size());
    while (!hostReason.empty() && hostReason.back() == '\n') hostReason.pop_back();
    FillRunning = false;
    const auto code = static_cast<std::uint16_t>(stop.code);
    report = ImageReport{};
    report.path = path;
    report.operation = operation;
    report.outcome = "error_stop";
    SetError(report, code);
    // What the stop left behind is read afresh, with the status codes of
    // the failed call forgotten.
    ResetDosServices();
    AssignBatchImage(path);
    std::string tail;
    try {
      tail = StateAfterFailure(report, ProbeOutcome == OutcomeFillFileFound);
    } catch (const ProgramExit&) {
      tail = "the image could not be read afterwards";
    }
    report.message = DosErrorWords(code) + " while writing" +
                     (hostReason.empty() ? "" : ": " + hostReason) + "; " + tail;
  } catch (const std::exception& failure) {
    FillRunning = false;
    report.ok = false;
    report.outcome = "failed";
    report.message = std::string("internal error: ") + failure.what();
  }
  ResetDosServices();
  return report;
}

std::string ReportLine(const ImageReport& report) { return report.path + ": " + report.message; }

std::string ReportJson(const ImageReport& report) {
  std::string json = "{\"path\":";
  JsonString(json, report.path);
  json += ",\"operation\":";
  JsonString(json, OperationName(report.operation));
  json += ",\"outcome\":";
  JsonString(json, report.outcome);
  json += ",\"ok\":";
  json += report.ok ? "true" : "false";
  const auto count = [&](const char* name, std::uint32_t value) {
    json += ",\"";
    json += name;
    json += "\":";
    json += report.countsKnown ? std::to_string(value) : "null";
  };
  count("total_units", report.totalUnits);
  count("used_units", report.usedUnits);
  count("fill_units", report.fillUnits);
  count("free_units", report.freeUnits);
  json += ",\"error_code\":" + std::to_string(report.errorCode);
  json += ",\"error_text\":";
  if (report.errorText.empty())
    json += "null";
  else
    JsonString(json, report.errorText);
  json += ",\"message\":";
  JsonString(json, report.message);
  json += '}';
  return json;
}

int RunBatch(const CommandLine& line, std::FILE* out, std::FILE* err) {
  ProgressWanted = !line.quiet && ::isatty(fileno(err)) == 1;
  ProgressShown = false;
  ProgressStream = err;
  BatchStartMs = SteadyClockMilliseconds();
  ImageCount = line.images.size();
  FillRunning = false;

  StartBatchMachine();
  StartBatchRun();
  SetBatchPollHook(ShowFillProgress);
  bool allOk = true;
  int signal = 0;
  std::size_t done = 0;
  for (const std::string& path : line.images) {
    signal = TakeBatchSignals();
    if (signal != 0) break;
    ImageNumber = done + 1;
    ImagePath = path;
    DrawProgress(true);
    const ImageReport report = OperateOnImage(line.operation, path);
    ClearProgress();
    ++done;
    allOk = allOk && report.ok;
    if (!line.quiet) {
      const std::string text = (line.json ? ReportJson(report) : ReportLine(report)) + "\n";
      std::fputs(text.c_str(), out);
      std::fflush(out);
    }
    signal = TakeBatchSignals();
    if (signal != 0) break;
  }
  ClearProgress();
  EndBatchRun();
  StopBatchMachine();

  if (signal != 0) {
    std::fprintf(err, "zelbor: stopped by %s after %zu of %zu images", SignalName(signal).c_str(),
                 done, line.images.size());
    if (done < line.images.size()) std::fputs("; the rest were not touched", err);
    std::fputs("\n", err);
    return 128 + signal;
  }
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "zelbor: standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return allOk ? 0 : 1;
}
