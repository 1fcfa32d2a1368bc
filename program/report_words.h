// The words and numbers of the command line's reports: byte counts with
// thousands separators, DOS error numbers and signals by name, and JSON
// strings that stay valid whatever bytes a path holds.
#pragma once

#include <cstdint>
#include <string>

#include "platform/disk/disk_io.h"

std::string Grouped(std::uint64_t number);
// "2847 units (1,457,664 bytes)".
std::string UnitsText(std::uint32_t units);
// "write fault", "unknown medium", ...
std::string DosErrorText(std::uint16_t code);
// "write fault (DOS error 160)".
std::string DosErrorWords(std::uint16_t code);
std::string SignalName(int signal);
// Why a medium was refused, for the JSON form ("fat32", "damaged_fat",
// ...), and in words ("a FAT32 volume, which zelbor does not support
// ..."); neither for MediumRefusal::None.
std::string RefusalWord(MediumRefusal kind);
std::string RefusalText(const RefusalNote& refusal);
// What frees an image that a loop device holds: "where /dev/loop0 is
// mounted, unmount it; then losetup -d /dev/loop0 frees the image".
std::string LoopDeviceAdvice(const std::string& device);

// The path as a word the shell takes back as it is: as it stands when it
// holds nothing the shell would change, in single quotes otherwise ('' for
// the empty path).
std::string ShellWord(const std::string& path);
// A command the reports advise, on the path, as a line to paste into a
// shell: "zelbor --remove 'my disk.img'", "fsck.fat -a -- -odd.img".
std::string CommandOn(const std::string& command, const std::string& path);
// Appends text as a JSON string; a byte that is not part of well-formed
// UTF-8 becomes U+FFFD, and C0 and C1 controls, DEL, the bidi controls and
// U+2028 and U+2029 are \u escapes.
void JsonString(std::string& out, const std::string& text);
// Whether text is well-formed UTF-8 all through.
bool WellFormedUtf8(const std::string& text);
// The bytes as lower-case hex, two digits a byte: "78ff79".
std::string HexBytes(const std::string& bytes);
