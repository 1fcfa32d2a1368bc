/*
 * Turns numbers, codes and paths into the text that reports are put together from. A refusal has
 * two forms from two switches, a fixed word for scripts and a sentence for people. A path goes one
 * of two ways: through CommandOn and ShellWord into a line to paste into a shell, or through
 * JsonString into a JSON value. Nothing here keeps state between calls, so they need no order;
 * JsonString appends to its caller's string, and the other functions return their result.
 */
#include "program/report_words.h"

#include <csignal>
#include <cstdio>

#include "platform/disk/boot_parameters.h"
#include "platform/base/cp437.h"
#include "platform/base/dos_codes.h"
#include "platform/base/shown_text.h"

std::string Grouped(std::uint64_t number) {
  std::string digits = std::to_string(number);
  // Working from the right keeps the positions still to come valid, as each comma goes in behind
  // them: 1457664 has 7 digits, so commas go in at 4 and then at 1, giving 1,457,664. Stopping at
  // 0 keeps 123456 from getting a comma in front.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

std::string UnitsText(std::uint32_t units) {
  // The count is widened before it is multiplied: in 32 bits the product would wrap to 0 at
  // 8,388,608 units.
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
    // The number is not told here; DosErrorWords adds it, so that a code without words of its own
    // can still be told from another.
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
    case SIGQUIT: return "SIGQUIT";
    case SIGIO: return "SIGIO";
    case SIGPWR: return "SIGPWR";
    case SIGSTKFLT: return "SIGSTKFLT";
    // In glibc SIGRTMIN and SIGRTMAX are calls into the library and no constants, so they cannot
    // be case labels and are compared here.
    default:
      // The real-time signals by their place after the first of them.
      if (signal == SIGRTMIN) return "SIGRTMIN";
      if (signal == SIGRTMAX) return "SIGRTMAX";
      // Where SIGRTMIN is 34, signal 36 becomes SIGRTMIN+2. Both ends have been dealt with above.
      if (signal > SIGRTMIN && signal < SIGRTMAX)
        return "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
      return "signal " + std::to_string(signal);
  }
}

// A kind without a case, None among them, gives the empty string here and in RefusalText. A new
// kind needs a case in both switches, and the default keeps the usual compiler warning about a
// forgotten one quiet.
std::string RefusalWord(MediumRefusal kind) {
  switch (kind) {
    case MediumRefusal::NotADisk: return "not_a_file_or_device";
    case MediumRefusal::NoBootSector: return "no_fat_boot_sector";
    case MediumRefusal::Fat32: return "fat32";
    case MediumRefusal::ExFat: return "exfat";
    case MediumRefusal::TooLarge: return "larger_than_32mb";
    case MediumRefusal::ShortImage: return "image_shorter_than_volume";
    case MediumRefusal::DamagedBootSector: return "damaged_boot_sector";
    case MediumRefusal::DamagedFat: return "damaged_fat";
    case MediumRefusal::HeldByLoopDevice: return "attached_to_loop_device";
    case MediumRefusal::NoMedium: return "no_medium";
    case MediumRefusal::LoopDevicesUnknown: return "loop_devices_unknown";
    case MediumRefusal::LockedByAnotherProgram: return "locked_by_another_program";
    case MediumRefusal::InUseByKernel: return "in_use_by_kernel";
    case MediumRefusal::Empty: return "empty";
    default: return "";
  }
}

// What holder contains depends on the kind: the loop device, what stands in the brackets when the
// loop devices are unknown, or the mount point, which may be empty. Where detail is filled in, it
// takes the place of the general explanation in brackets.
std::string RefusalText(const RefusalNote& refusal) {
  switch (refusal.kind) {
    case MediumRefusal::NotADisk: return "not an image file or a block device";
    case MediumRefusal::NoBootSector:
      if (!refusal.detail.empty()) return "no FAT boot sector: " + refusal.detail;
      return "no FAT boot sector (not a floppy image, or one with a header of its own)";
    case MediumRefusal::Fat32: return "a FAT32 volume; zelbor works on FAT12 and FAT16 only";
    case MediumRefusal::ExFat: return "an exFAT volume; zelbor works on FAT12 and FAT16 only";
    case MediumRefusal::TooLarge:
      return "a volume of " + Grouped(refusal.volumeBytes) +
             " bytes of data space, larger than the 32 MB (" + Grouped(LargestCapacityBytes) +
             " bytes) that zelbor works on";
    case MediumRefusal::ShortImage:
      // The medium's size comes first and the volume's second, so the line reads as how much of
      // the whole is there.
      return "the image is shorter than its volume: " + Grouped(refusal.mediumBytes) + " of " +
             Grouped(refusal.volumeBytes) +
             " bytes (cut short, or saved without the unused end of the disk)";
    case MediumRefusal::DamagedBootSector:
      if (!refusal.detail.empty()) return "a damaged boot sector: " + refusal.detail;
      return "a damaged boot sector (its layout fields contradict each other)";
    case MediumRefusal::DamagedFat:
      if (!refusal.detail.empty()) return "a damaged FAT: " + refusal.detail;
      return "a damaged FAT (not where the boot sector puts it, or its copies differ)";
    case MediumRefusal::HeldByLoopDevice:
      return "attached to the loop device " + refusal.holder +
             ", through which the kernel may write to it at any time";
    case MediumRefusal::NoMedium: return "no medium in the drive";
    case MediumRefusal::LoopDevicesUnknown:
      return "cannot tell whether a loop device holds the image (" + refusal.holder +
             "), so it is not written";
    case MediumRefusal::LockedByAnotherProgram:
      return "in use by another program, which holds a lock on it (try again once it lets go)";
    case MediumRefusal::InUseByKernel:
      return refusal.holder.empty()
                 ? std::string("in use by the kernel (mounted, or part of a device-mapper or RAID "
                               "set) or held exclusively by another program")
                 : "in use by the kernel, mounted at " + ShownName(refusal.holder);
    case MediumRefusal::Empty:
      return "empty (0 bytes)";
    default: return "";
  }
}

// Unmounting comes first because losetup -d on a device still in use does not free the image at
// once.
std::string LoopDeviceAdvice(const std::string& device) {
  return "where " + ShellWord(device) + " is mounted, unmount it; then " +
         CommandOn("losetup -d", device) + " frees the image";
}

std::string ShellWord(const std::string& path) {
  // A control character stays out of the line even inside quotes: $'...'
  // gives it as an escape that the shell turns back into the byte.
  if (NeedsEscaping(path)) return DollarQuoted(path);
  // "=" first is a command of its own to zsh; every other character outside
  // this set means something to some shell (quotes, $, globs, ~, spaces).
  const bool plain = !path.empty() && path[0] != '=' &&
                     path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789_./+,:@%=-") == std::string::npos;
  if (plain) return path;
  // Inside single quotes nothing is special but the quote itself, which
  // ends the quoting, is given as \', and starts it again.
  std::string quoted = "'";
  // The name it's.img comes out as 'it'\''s.img'. The empty path is not plain and adds nothing in
  // this loop, so the two quotes alone are left, which the shell takes as an empty argument.
  for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string CommandOn(const std::string& command, const std::string& path) {
  // Quoting does not keep a word that begins with "-" from being taken for
  // an option: "--" ends the options of zelbor, fsck.fat and losetup alike.
  const bool dash = !path.empty() && path[0] == '-';
  // The test looks at the path itself, since quotes would hide the dash from it but not from the
  // command that is run. The command goes in unquoted so that it can carry options of its own, as
  // in losetup -d; it must therefore not be built from a path.
  return command + (dash ? " -- " : " ") + ShellWord(path);
}

// Each branch must move i past exactly the bytes it has dealt with: one for ASCII or a bad byte,
// the whole sequence otherwise. Stopping inside a sequence would turn the rest of it into U+FFFD.
void JsonString(std::string& out, const std::string& text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    // Where char is signed, a byte from 0x80 up would be negative and pass for a control character
    // below 0x20.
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
    } else if (const char32_t control = JsonEscapedCharacter(text, i); control != 0) {
      // Valid in JSON as it is, but a terminal that shows the line acts on
      // a C1 control or turns the text around at a bidi control, and
      // JavaScript ends a line at U+2028 and U+2029.
      char escaped[8];
      // The mask holds the number to the four digits the buffer has room for. The characters named
      // above all lie below U+10000, so it changes none of them.
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(control & 0xFFFF));
      out += escaped;
      // The escape replaces the whole sequence: U+0085 is the two bytes c2 85, and U+2028 takes
      // three.
      i += WellFormedUtf8Length(text, i);
    } else {
      // A well-formed UTF-8 sequence passes; any other byte becomes U+FFFD,
      // so that the line stays valid JSON whatever the file name holds
      // (JsonBytes keeps such a path's bytes).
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

// Uses the same length test that makes JsonString write U+FFFD, so ReportJson adds the path's
// bytes just when some were replaced. The empty text counts as well-formed.
bool WellFormedUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = WellFormedUtf8Length(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string HexBytes(const std::string& bytes) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Without the cast a negative char would give a negative index into Digits. The high half goes
    // first, so the byte 0x0a becomes 0a.
    const auto b = static_cast<unsigned char>(c);
    hex += Digits[b >> 4];
    hex += Digits[b & 0x0F];
  }
  return hex;
}
