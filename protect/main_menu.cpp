#include "protect/main_menu.h"

#include "dialogs/message_box.h"
#include "dialogs/screen_language.h"
#include "dialogs/select_menu.h"
#include "platform/dos/dos_services.h"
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

}  // namespace

void MainMenu() {
  DriveChoice = 1;
  for (;;) {
    // Each pass has an outcome of its own: the last pass's has been told
    // in its message box.
    Outcome = OutcomeNone;
    FrameAndBlank(2, 2, 79, 24, 0, 1, 0);
    PutTextCentred(21, 15, 1, SeparatorLine());
    PutTextCentred(21, 15, 1, InScreenLanguage(Prompt));
    SelectMenu(13, 22, ScreenText{}, InScreenLanguage(DriveItems), DriveChoice);
    if (DriveChoice == EndOfProgram) return;
    DrivePath = DriveChoice == 1 ? Cp437("A:") : Cp437("B:");
    DrawDiskMap();
    OperationChoice = ProbeFillFile() ? 2 : 1;

    if (FailFlag) {
      WaitMessage(15, 4, InScreenLanguage(NoDiskText));
    } else {
      // A protected disk that has gained room since gets renewal offered.
      if (OperationChoice == 2 && DriveFreeSpace(DriveChoice) != 0) OperationChoice = 3;
      SelectMenu(43, 22, ScreenText{}, InScreenLanguage(OperationItems), OperationChoice);
      switch (OperationChoice) {
        case 1:
          WriteProtectionFill();
          if (!FailFlag) WaitMessage(15, 2, InScreenLanguage(ProtectedText));
          break;
        case 2:
          RemoveProtectionFill();
          if (!FailFlag)
            WaitMessage(15, 2, InScreenLanguage(RemovedText));
          else if (Outcome == OutcomeNoFillFile)
            WaitMessage(15, 4, InScreenLanguage(NotProtectedText));
          else
            // The fill file is there but stays (a write-protected disk, a
            // disk error): the disk is still protected.
            WaitMessage(15, 4, InScreenLanguage(AccessErrorText));
          break;
        default:
          // Renewal: the writing's own failures show their messages; a
          // removal that failed on the disk stops the renewal before any
          // writing, with the message of a failed removal of a fill file.
          RenewProtectionFill();
          if (!FailFlag)
            WaitMessage(15, 2, InScreenLanguage(RenewedText));
          else if (Outcome == OutcomeRemovalFailed)
            WaitMessage(15, 4, InScreenLanguage(AccessErrorText));
          break;
      }
    }
    DriveChoice = EndOfProgram;
  }
}
