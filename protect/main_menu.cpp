#include "protect/main_menu.h"

#include "dialogs/message_box.h"
#include "dialogs/select_menu.h"
#include "platform/dos_services.h"
#include "protect/disk_map.h"
#include "protect/fill_operations.h"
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

constexpr ScreenText Prompt = Cp437(" Funktionsauswahl: ");
constexpr ScreenText DriveItems = Cp437("^_Laufwerk_A:__ _Laufwerk_B:__ _Programmende_ ");
constexpr ScreenText OperationItems =
    Cp437("^_Schreiben_Schutzfüllung_ _Löschen_Schutzfüllung___ _Erneuern_Schutzfüllung__");

}  // namespace

void MainMenu() {
  DriveChoice = 1;
  for (;;) {
    FrameAndBlank(2, 2, 79, 24, 0, 1, 0);
    PutTextCentred(21, 15, 1, SeparatorLine());
    PutTextCentred(21, 15, 1, Prompt);
    SelectMenu(13, 22, ScreenText{}, DriveItems, DriveChoice);
    if (DriveChoice == EndOfProgram) return;
    DrivePath = DriveChoice == 1 ? Cp437("A:") : Cp437("B:");
    DrawDiskMap();
    OperationChoice = ProbeFillFile() ? 2 : 1;

    if (FailFlag) {
      WaitMessage(15, 4, Cp437("Keine Diskette im Laufwerk !"));
    } else {
      // A protected disk that has gained room since gets renewal offered.
      if (OperationChoice == 2 && DriveFreeSpace(DriveChoice) != 0) OperationChoice = 3;
      SelectMenu(43, 22, ScreenText{}, OperationItems, OperationChoice);
      switch (OperationChoice) {
        case 1:
          WriteProtectionFill();
          if (!FailFlag) WaitMessage(15, 2, Cp437("Diskette mit Füllbytes geschützt !"));
          break;
        case 2:
          RemoveProtectionFill();
          if (!FailFlag)
            WaitMessage(15, 2, Cp437("Füllbytes wieder entfernt !"));
          else if (Outcome == OutcomeNoFillFile)
            WaitMessage(15, 4, Cp437("Keine mit Füllbytes geschützte Diskette !"));
          else
            // The fill file is there but stays (a write-protected disk, a
            // disk error): the disk is still protected.
            WaitMessage(15, 4, Cp437("Fehler beim Diskettenzugriff !"));
          break;
        default:
          // Renewal: the writing's own failures show their messages; a
          // removal that failed on the disk stops the renewal before any
          // writing, with the message of a failed removal of a fill file.
          RenewProtectionFill();
          if (!FailFlag)
            WaitMessage(15, 2, Cp437("Diskette neu mit Füllbytes geschützt !"));
          else if (Outcome == OutcomeRemovalFailed)
            WaitMessage(15, 4, Cp437("Fehler beim Diskettenzugriff !"));
          break;
      }
    }
    DriveChoice = EndOfProgram;
  }
}
