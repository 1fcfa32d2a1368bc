#include "protect/main_menu.h"

#include "dialogs/message_box.h"
#include "dialogs/screen_language.h"
#include "dialogs/select_menu.h"
#include "platform/dos/dos_services.h"
#include "protect/disk_map.h"
#include "protect/drive_operations.h"
#include "protect/fill_operations.h"
#include "protect/operation_result.h"
#include "protect/screen_view.h"
#include "protect/state.h"
#include "screen/boxes.h"
#include "screen/screen_writer.h"

namespace {

constexpr std::uint8_t EndOfProgram = 3;

ScreenText SeparatorLine() {
  ScreenText line;
  line.Append(199);
  for (int i = 0; i < 78; ++i) line.Append(196);
  line.Append(182);
  return line;
}

constexpr TranslatedText Prompt = Translations(" Funktionsauswahl: ");
constexpr TranslatedText DriveItems = Translations("^_Laufwerk_A:__ _Laufwerk_B:__ _Programmende_ ");
constexpr TranslatedText OperationItems =
    Translations("^_Schreiben_Schutzfüllung_ _Löschen_Schutzfüllung___ _Erneuern_Schutzfüllung__");

constexpr TranslatedText NoDiskText = Translations("Keine Diskette im Laufwerk !");
constexpr TranslatedText ProtectedText = Translations("Diskette mit Füllbytes geschützt !");
constexpr TranslatedText RemovedText = Translations("Füllbytes wieder entfernt !");
constexpr TranslatedText NotProtectedText = Translations("Keine mit Füllbytes geschützte Diskette !");
constexpr TranslatedText AccessErrorText = Translations("Fehler beim Diskettenzugriff !");
constexpr TranslatedText RenewedText = Translations("Diskette neu mit Füllbytes geschützt !");

// The outcome's message, where the operation has not shown one itself:
// the writing tells its own failures and its abort.
void ShowWhatHappened(std::uint8_t operation, const OperationEnd& end) {
  switch (WhatHappened(end.outcome)) {
    case HappenedProtected:
      WaitMessage(15, 2, InScreenLanguage(operation == 1 ? ProtectedText : RenewedText));
      break;
    case HappenedRemoved:
      WaitMessage(15, 2, InScreenLanguage(RemovedText));
      break;
    case HappenedNotProtected:
      WaitMessage(15, 4, InScreenLanguage(NotProtectedText));
      break;
    case HappenedRemovalRefused:
      // The fill file is there but stays (a write-protected disk, a disk
      // error): the disk is still protected. A renewal stops there, before
      // any writing.
      WaitMessage(15, 4, InScreenLanguage(AccessErrorText));
      break;
    default:
      break;
  }
}

}  // namespace

void MainMenu() {
  DriveChoice = 1;
  for (;;) {
    // Each pass has a result of its own: the last pass's has been told in
    // its message box, and a quit at this pass's drive menu stopped none.
    LatestResult = OperationResult{};
    FrameAndBlank(2, 2, 79, 24, 0, 1, 0);
    PutTextCentred(21, 15, 1, SeparatorLine());
    PutTextCentred(21, 15, 1, InScreenLanguage(Prompt));
    SelectMenu(13, 22, ScreenText{}, InScreenLanguage(DriveItems), DriveChoice);
    if (DriveChoice == EndOfProgram) return;
    ChooseDrive(DriveChoice);
    // The map, the probe and the free space come from one reading of the
    // disk (on a real floppy drive each reading of its FAT and directory
    // takes a good part of a second); the disk is given back before the
    // menu waits, since the user may change it meanwhile.
    const bool examining = HoldDrive(DriveChoice) == 0;
    DrawDiskMap();
    OperationChoice = ProbeFillFile() ? 2 : 1;
    // A protected disk that has gained room since gets renewal offered.
    if (!FailFlag && OperationChoice == 2 && DriveFreeSpace(DriveChoice) != 0) OperationChoice = 3;
    if (examining) ReleaseDrive(DriveChoice);

    if (FailFlag) {
      WaitMessage(15, 4, InScreenLanguage(NoDiskText));
    } else {
      SelectMenu(43, 22, ScreenText{}, InScreenLanguage(OperationItems), OperationChoice);
      // The operation reads the disk afresh, once; every call in it that
      // writes still looks at the disk first, and what it wrote is on the
      // disk before its outcome is shown.
      const bool operating = HoldDrive(DriveChoice) == 0;
      ScreenView view;
      const OperationEnd end = RunOperation(OperationChoice, view);
      if (operating) ReleaseDrive(DriveChoice);
      ShowWhatHappened(OperationChoice, end);
    }
    DriveChoice = EndOfProgram;
  }
}
