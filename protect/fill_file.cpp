/*
 * Builds the path afresh from DrivePath, so the drive must be chosen first.
 */
#include "protect/fill_file.h"

#include "protect/state.h"

ScreenText FillFilePath() {
  ScreenText path = DrivePath;
  path.Append('\\');
  for (int i = 1; i <= FillFileName.length; ++i) path.Append(FillFileName.At(i));
  return path;
}
