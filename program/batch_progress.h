// The progress line of the command line's operations on standard error,
// when that is a terminal and the work takes more than a moment: the
// image (n of N), the bytes written of it and the rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The progress line of one run over the line, on the thread that prints
// its reports.
class BatchProgress {
 public:
  // A batch of count images begins; wanted: a progress line may be shown
  // on stream.
  BatchProgress(bool wanted, std::FILE* stream, std::size_t count);
  // Image number (from 1) begins: its line at once.
  void OnImage(std::size_t number, const std::string& path);
  // A fill begins on a disk with usedUnits of its totalUnits in use, and
  // ends.
  void FillStarts(std::uint32_t usedUnits, std::uint32_t totalUnits);
  void FillEnds();
  // The fill has written up to the unit: the line, at most ten times a
  // second.
  void FillReached(std::uint32_t unit);
  // Takes the line away (before a report line is printed, and at the end).
  void Clear();

 private:
  void Draw(bool force);

  bool wanted_;
  bool shown_ = false;
  std::FILE* stream_;
  std::uint64_t startMs_;
  std::uint64_t lastDrawMs_ = 0;
  std::size_t imageNumber_ = 0;
  std::size_t imageCount_;
  std::string imagePath_;
  // While a fill runs: the units the disk had in use when it started, the
  // units it ends at, how far it is, and when it started.
  bool filling_ = false;
  std::uint32_t fillStartUnits_ = 0;
  std::uint32_t fillEndUnits_ = 0;
  std::uint32_t fillReachedUnits_ = 0;
  std::uint64_t fillStartMs_ = 0;
};

// The line itself: image number of count at path, and while a fill runs
// the bytes written of goalBytes and their rate over ms, in at most columns.
// The counts and the rate are kept whole; the path is shortened from its
// start ("...floppies/games.img") to what room is left.
std::string ProgressLine(std::size_t number, std::size_t count, const std::string& path,
                         bool filling, std::uint64_t bytes, std::uint64_t goalBytes,
                         std::uint64_t ms, int columns);
