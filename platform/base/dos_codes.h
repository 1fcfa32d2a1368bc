// The result codes of the disk stack: DOS error codes, and for the
// critical errors 150 + the critical error code, as the critical-error
// handler hands them to functions 39h and above. Every layer returns one
// of these (0 = done), so a code travels up unchanged.
#pragma once

#include <cstdint>

using DosCode = std::uint16_t;

constexpr DosCode DosOk = 0;
constexpr DosCode DosFileNotFound = 2;
constexpr DosCode DosPathNotFound = 3;
constexpr DosCode DosTooManyOpenFiles = 4;
constexpr DosCode DosAccessDenied = 5;
constexpr DosCode DosInvalidHandle = 6;
constexpr DosCode DosInvalidAccessCode = 12;
constexpr DosCode DosInvalidDrive = 15;
constexpr DosCode DosNoMoreFiles = 18;
// The runtime library's code for a file that is not open.
constexpr DosCode DosFileNotOpen = 103;
constexpr DosCode DosWriteProtected = 150;
constexpr DosCode DosDriveNotReady = 152;
constexpr DosCode DosUnknownMedium = 157;
constexpr DosCode DosWriteFault = 160;
constexpr DosCode DosReadFault = 161;
constexpr DosCode DosGeneralFailure = 162;
