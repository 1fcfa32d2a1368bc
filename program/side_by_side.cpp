#include "program/side_by_side.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/batch/batch_host.h"
#include "protect/program_entry.h"

std::size_t JobsFor(const CommandLine& line) {
  std::size_t jobs = line.jobs;
  if (jobs == 0) {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    jobs = ::sched_getaffinity(0, sizeof cores, &cores) == 0
               ? static_cast<std::size_t>(CPU_COUNT(&cores))
               : std::max(1u, std::thread::hardware_concurrency());
  }
  return std::max<std::size_t>(1, std::min(jobs, line.images.size()));
}

std::size_t OperateSideBySide(const CommandLine& line, std::size_t jobs,
                              const ImageRunSettings& settings, BatchProgress& progress,
                              const std::function<void(const ImageReport&)>& report) {
  const std::size_t count = line.images.size();
  // The progress line is this thread's: the images' fills on the other
  // threads do not move it.
  ImageRunSettings workers = settings;
  workers.progress = nullptr;
  std::vector<std::optional<ImageReport>> reports(count);
  std::mutex guard;
  std::condition_variable doneOne;
  std::size_t next = 0;      // the next image to take
  std::size_t finished = 0;  // threads that took their last image
  const auto work = [&] {
    StartBatchWorker();
    StartBatchRun();
    for (;;) {
      std::size_t number;
      {
        const std::lock_guard<std::mutex> lock(guard);
        if (next == count || TakeBatchSignals() != 0) break;
        number = next++;
      }
      ImageReport done;
      // What OperateOnImage does not catch would end the whole process
      // from a thread: it ends this image only, as one that failed.
      const auto failed = [&](const std::string& why) {
        done = ImageReport{};
        done.path = line.images[number];
        done.operation = line.operation;
        Ends(done, ImageOutcome::Failed);
        done.message = "internal error: " + why;
      };
      try {
        done = OperateOnImage(line.operation, line.images[number], workers);
      } catch (const std::exception& failure) {
        failed(failure.what());
      } catch (...) {
        failed("the operation stopped in an unexpected way");
      }
      const std::lock_guard<std::mutex> lock(guard);
      reports[number] = std::move(done);
      doneOne.notify_all();
    }
    StopBatchWorker();
    const std::lock_guard<std::mutex> lock(guard);
    ++finished;
    doneOne.notify_all();
  };
  std::vector<std::thread> threads;
  threads.reserve(jobs);
  try {
    while (threads.size() < jobs) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // The host gave fewer threads than asked (a limit on processes): the
    // ones it gave do the work; with none, this thread does it all.
  }
  const std::size_t started = threads.empty() ? 1 : threads.size();
  if (threads.empty()) work();
  std::size_t told = 0;
  for (; told < count; ++told) {
    progress.OnImage(told + 1, line.images[told]);
    std::unique_lock<std::mutex> lock(guard);
    doneOne.wait(lock, [&] { return reports[told].has_value() || finished == started; });
    if (!reports[told]) break;  // never taken: the run was ended by a signal
    const ImageReport done = std::move(*reports[told]);
    reports[told].reset();
    lock.unlock();
    progress.Clear();
    report(done);
  }
  for (std::thread& thread : threads) thread.join();
  return told;
}
