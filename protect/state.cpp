/*
 * Defines the shared state with its starting values: drive A:, the write operation, no units
 * counted yet, and no failure.
 */
#include "protect/state.h"

// Per thread: see protect/state.h.
thread_local std::uint8_t DriveChoice = 1;
thread_local std::uint8_t OperationChoice = 1;
thread_local ScreenText DrivePath;
thread_local std::uint16_t TotalUnits = 0;
thread_local std::uint16_t UsedUnits = 0;
thread_local std::uint16_t FillUnits = 0;
thread_local std::uint16_t MapIndex = 0;
thread_local bool FailFlag = false;
thread_local RecordFile FillFile;
