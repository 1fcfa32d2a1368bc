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

// A medium over bytes in memory; the vector is shared with whoever made it.
std::unique_ptr<Medium> MakeMemoryMedium(std::shared_ptr<std::vector<std::uint8_t>> image,
                                         bool writeProtected = false);
// inner, with the faults of *faults (which must outlive it) injected. An
// injected failure is noted as a host medium notes one, under name.
std::unique_ptr<Medium> WithFaults(std::unique_ptr<Medium> inner, DeviceFaults* faults,
                                   std::string name = "memory");

// The drives as tests assign them. Each drive's medium goes through the
// fault wrapper of that drive, which passes everything through until
// SetDriveFaults is called.
void AssignImageDrive(std::uint8_t drive, const std::string& path);
void AssignMemoryDrive(std::uint8_t drive, std::shared_ptr<std::vector<std::uint8_t>> image,
                       bool writeProtected = false);
// Faults for the drive's medium from now on, an open one included.
void SetDriveFaults(std::uint8_t drive, const DeviceFaults& faults);
// The faults with what they counted so far.
const DeviceFaults& DriveFaults(std::uint8_t drive);
