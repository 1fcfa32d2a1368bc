// Media that tests and the fuzzer put in a drive through the disk-I/O
// seam: a medium held in memory, and a wrapper that injects host faults
// into any medium and counts what reached it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/disk/disk_io.h"

// Faults a test puts under a drive. Counters run from the moment the faults
// are set, across every opening of the medium.
struct DeviceFaults {
  unsigned failWriteNumber = 0;   // the Nth host write fails (1-based); 0: none
  bool failLaterWrites = false;   // and every write after it (a host disk that stays full)
  // Every write that reaches past this many bytes of the medium fails, as
  // under a file size limit; 0: none.
  std::uint64_t failWritesPast = 0;
  int writeErrno = 5;             // EIO
  unsigned failReadNumber = 0;    // the Nth host read fails; 0: none
  int readErrno = 5;
  bool failFlush = false;         // the flush fails with writeErrno
  unsigned failFlushNumber = 0;   // only the Nth flush fails (1-based); 0: none
  bool refuseReadWriteOpen = false;  // the medium opens read-only, as when the open for writing is refused
  // Called before every host read ('r') and write ('w') reaches the
  // medium, with its number: a test changes the medium there, between two
  // steps of an operation.
  std::function<void(char access, unsigned number)> beforeAccess;
  // What happened so far.
  unsigned reads = 0;
  unsigned writes = 0;
  unsigned flushes = 0;
  std::uint64_t bytesWritten = 0;
};

// Faults that inject nothing and run action just before host write number
// (1-based) reaches the medium.
DeviceFaults BeforeWrite(unsigned number, std::function<void()> action);

// A medium over bytes in memory; the vector is shared with whoever made it.
std::unique_ptr<Medium> MakeMemoryMedium(std::shared_ptr<std::vector<std::uint8_t>> image,
                                         bool writeProtected = false);
// inner, with the faults of *faults (which must outlive it) injected. An
// injected failure is noted as a host medium notes one, under name.
std::unique_ptr<Medium> WithFaults(std::unique_ptr<Medium> inner, DeviceFaults* faults,
                                   std::string name = "memory");

// What reached a recording medium: its bytes when the recording began and
// every write since, in order, each with the number of flushes before it.
struct WriteLog {
  struct Write {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
    unsigned flushesBefore = 0;
  };
  std::vector<std::uint8_t> start;
  std::vector<Write> writes;
  unsigned flushes = 0;
};

// A medium over bytes in memory that logs every write and flush into log
// (whose start it sets to the image as it is now). blockDevice is its
// answer to KernelRefusesChangedMedium: true for a block device, false for
// an image file.
std::unique_ptr<Medium> MakeRecordingMedium(std::shared_ptr<std::vector<std::uint8_t>> image,
                                            std::shared_ptr<WriteLog> log, bool blockDevice);

// The states that a power cut (or a drive pulled out) may leave behind on
// a medium with this log: between two flushes, writes reach the medium in
// any order, so each span of writes between two flushes (and after the
// last) can have landed in any part over everything before the span, the
// states at the flushes themselves included. Writes into the data area
// (from dataStart on) are taken as landed: whatever they hold is no file
// system's structure, and which bytes they may touch is a question of the
// log alone. With tornWrites, a write of several sectors may land in part,
// sector by sector, as on a drive that loses power in the middle of one.
// check gets every distinct state once, with the span it belongs to (the
// number of flushes before it). A span with more than limit distinct
// states is not tried: problem then names it, and the spans after it are
// not tried either. Returns the number of states checked.
std::size_t ForEachPowerCutState(
    const WriteLog& log, std::uint64_t dataStart, std::size_t sectorBytes, bool tornWrites,
    std::size_t limit,
    const std::function<void(unsigned span, const std::vector<std::uint8_t>& image)>& check,
    std::string& problem);

// The same states, sector by sector and with the data too, for logs whose
// spans are too large to try every state: each span's metadata sectors
// hold what they held before the span or what any one write of the span
// put there, and the span's data writes landed all or none (a cluster the
// FAT does not yet give a file holds whatever it held). A span whose states
// number at most budget is tried in full; a larger one in a deterministic
// broad sample of about budget states: nothing landed, everything, each
// sector alone, everything but each sector, each prefix and suffix of the
// sectors in the order written, and pseudo-random mixes. check gets each
// distinct state once. Returns the number of states checked.
std::size_t ForEachSampledPowerCutState(
    const WriteLog& log, std::uint64_t dataStart, std::size_t sectorBytes, std::size_t budget,
    const std::function<void(unsigned span, const std::vector<std::uint8_t>& image)>& check);

// The drives as tests assign them. Each drive's medium goes through the
// fault wrapper of that drive, which passes everything through until
// SetDriveFaults is called.
void AssignImageDrive(std::uint8_t drive, const std::string& path);
void AssignMemoryDrive(std::uint8_t drive, std::shared_ptr<std::vector<std::uint8_t>> image,
                       bool writeProtected = false);
// A recording medium over image in the drive, logging into log from now on.
void AssignRecordingDrive(std::uint8_t drive, std::shared_ptr<std::vector<std::uint8_t>> image,
                          std::shared_ptr<WriteLog> log, bool blockDevice);
// Faults for the drive's medium from now on, an open one included.
void SetDriveFaults(std::uint8_t drive, const DeviceFaults& faults);
// The faults with what they counted so far.
const DeviceFaults& DriveFaults(std::uint8_t drive);
