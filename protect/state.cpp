#include "protect/state.h"

std::uint8_t DriveChoice = 1;
std::uint8_t OperationChoice = 1;
ScreenText DrivePath;
std::uint16_t TotalUnits = 0;
std::uint16_t UsedUnits = 0;
std::uint16_t FillUnits = 0;
std::uint16_t MapIndex = 0;
bool FailFlag = false;
bool BatchRun = false;
RecordFile FillFile;
