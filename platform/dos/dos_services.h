// DOS disk and file services as the system uses them: drive size and free
// space, directory search, attributes, and files of fixed-size records.
// Every operation answers as DOS answers for a floppy in drive A: or B:,
// with its critical errors turned into result codes (150 + the critical
// error code: 150 write-protected, 152 drive not ready, 157 unknown medium,
// 160 write fault, 161 read fault, 162 general failure).
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"

// What a directory search leaves in the disk transfer area.
struct DirEntry {
  std::uint8_t attributes = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t size = 0;
  char name[13] = {};  // "NAME.EXT" as DOS forms it, zero-terminated
};

// A file of fixed-size records, reached through a DOS handle.
struct RecordFile {
  ScreenText name;  // the bound name, at most 79 characters
  bool open = false;
  std::uint16_t handle = 0;
  std::uint16_t recordSize = 0;
};

// thread_local: each thread of a run over many images (--jobs) has its own.
// The code of the latest failed RecordFile operation; 0 at start.
extern thread_local std::uint16_t FileStatus;
// 0 or the DOS error code of the latest FindEntry or ChangeAttributes.
extern thread_local std::uint16_t DosStatus;
// The access mode of OpenRecordFile: 2, reading and writing.
extern thread_local std::uint8_t OpenAccessMode;

// Bytes of the drive's data space (sector size x sectors per cluster x
// clusters), or -1 when the drive cannot be read. drive: 1 A:, 2 B:.
std::int32_t DriveCapacity(std::uint8_t drive);
// Free bytes of the drive, or -1 when the drive cannot be read.
std::int32_t DriveFreeSpace(std::uint8_t drive);

// Searches for the first entry matching path and the attribute mask.
void FindEntry(ScreenText path, std::uint8_t mask, DirEntry& entry);
// Sets the attributes of the file's bound name. Inside a hold, a change
// that only takes attributes away waits in memory for the operation's next
// change of the volume (an erase writes it with the deleted entry, in one
// sector write) or for the hold's end; a later call that fails drops it,
// and the disk keeps the attributes it had.
void ChangeAttributes(RecordFile& file, std::uint8_t attributes);
// Binds a name and marks the file closed; an open handle is not closed.
void NameFile(RecordFile& file, ScreenText name);
// Opens the existing file with OpenAccessMode.
void OpenRecordFile(RecordFile& file, std::uint16_t recordSize);
// Creates the file with normal attributes, or empties an existing one.
void CreateRecordFile(RecordFile& file, std::uint16_t recordSize);
// Writes count records from buffer; written gets the whole records written.
void WriteRecords(RecordFile& file, const void* buffer, std::uint16_t count,
                  std::uint16_t& written);
void CloseRecordFile(RecordFile& file);
// Deletes the file of the bound name.
void EraseRecordFile(RecordFile& file);
// FileStatus, which is then set back to 0.
std::uint16_t TakeFileStatus();
// The host's own words for the failure in FileStatus, when the host medium
// gave one ("disk.img: No space left on device"); "" otherwise.
std::string FileStatusReason();
// Closes every handle the program left open, as DOS does at a program's end.
void CloseAllDosFiles();
// Holds the drive for one operation: its medium is opened and locked once,
// and its FAT and directory read once, for every call until ReleaseDrive;
// a call that only reads is answered from them, one that writes looks at
// the medium first, as without a hold. The disk is still read afresh for
// every operation. A medium that cannot be opened gives its code and no
// hold: the calls then try it themselves.
std::uint16_t HoldDrive(std::uint8_t drive);
// Ends the hold: what it left in memory is written, what it wrote is made
// to reach the medium (the outcome is the first failure), and the medium
// is given back unless a file on it is open.
std::uint16_t ReleaseDrive(std::uint8_t drive);
// Forgets every drive, mount and open handle without writing anything and
// sets the status codes back: a fresh start between runs in one process.
void ResetDosServices();
