#include "program/batch.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/batch/batch_host.h"
#include "platform/disk/loop_devices.h"
#include "program/batch_progress.h"
#include "program/batch_summary.h"
#include "program/report_words.h"
#include "program/side_by_side.h"
#include "protect/program_entry.h"

int RunBatch(const CommandLine& line, std::FILE* out, std::FILE* err, DriveAssigner* drives) {
  BatchProgress progress(!line.quiet && ::isatty(fileno(err)) == 1, err, line.images.size());

  StartBatchMachine();
  StartBatchRun();
  ImageRunSettings settings;
  settings.drives = drives;
  settings.progress = &progress;
  settings.dryRun = line.dryRun;
  // A status reads the image even while a loop device holds it, and says
  // so. A run of --status looks at the loop devices once, at its start: it
  // writes nothing, and a device attached while it runs is named from the
  // next run on.
  std::vector<LoopBacking> statusLoops;
  if (line.operation == ImageOperation::Status) {
    statusLoops = AttachedLoopDevices();
    settings.statusLoops = &statusLoops;
  }
  bool allOk = true;
  BatchTally tally;
  int signal = 0;
  std::size_t done = 0;
  // A line that a script or a person waits for goes out as soon as it is
  // known: each of an operation that writes (seconds an image on a floppy),
  // and each on a terminal. A status into a file or a pipe takes
  // microseconds an image: its lines go out in the buffer's blocks, as a
  // filter's do, rather than in a write each.
  const bool lineByLine = line.operation != ImageOperation::Status || ::isatty(fileno(out)) == 1;
  int outError = 0;
  const auto tell = [&](const ImageReport& report) {
    allOk = allOk && report.ok;
    TallyReport(tally, report);
    if (!line.quiet) {
      const std::string text = (line.json ? ReportJson(report) : ReportLine(report)) + "\n";
      // The first failure's reason is the one told: what follows it may
      // have set errno since.
      if (std::fputs(text.c_str(), out) == EOF && outError == 0) outError = errno;
      if (lineByLine && std::fflush(out) != 0 && outError == 0) outError = errno;
    }
  };
  const std::size_t jobs = JobsFor(line);
  if (jobs > 1) {
    done = OperateSideBySide(line, jobs, settings, progress, tell);
    signal = TakeBatchSignals();
  } else {
    for (const std::string& path : line.images) {
      signal = TakeBatchSignals();
      if (signal != 0) break;
      progress.OnImage(done + 1, path);
      const ImageReport report = OperateOnImage(line.operation, path, settings);
      progress.Clear();
      ++done;
      tell(report);
      signal = TakeBatchSignals();
      if (signal != 0) break;
    }
  }
  progress.Clear();
  StopBatchMachine();
  // The lines come before what the end says on the other stream.
  if (std::fflush(out) != 0 && outError == 0) outError = errno;
  if (outError == 0 && std::ferror(out)) outError = EIO;

  // Many lines are more than a reader takes in: the end says how they add up.
  if (!line.quiet && line.images.size() > 1 && done > 0)
    std::fputs((SummaryLine(tally, line.dryRun) + "\n").c_str(), err);
  if (signal != 0) {
    std::fprintf(err, "zelbor: stopped by %s after %zu of %zu images", SignalName(signal).c_str(),
                 done, line.images.size());
    if (done < line.images.size()) std::fputs("; the rest were not touched", err);
    std::fputs("\n", err);
    return 128 + signal;
  }
  if (outError != 0) {
    std::fprintf(err, "zelbor: standard output: %s\n", std::strerror(outError));
    return 1;
  }
  return allOk ? 0 : 1;
}
