#include "program/quit_note.h"

#include "platform/base/shown_text.h"
#include "platform/pc/keyboard_bios.h"
#include "program/report_words.h"
#include "protect/operation_result.h"

std::string QuitNote(int exit_code, const std::string& image_a, const std::string& image_b) {
  // A request to end without a signal, with the normal end's code, is the
  // quit key. The run ended at the next key read after the writing it
  // stopped: in the message box of that pass, whose outcome is the abort.
  const bool quitKey = exit_code == 0 && TerminationRequested() && PendingTerminationSignal() == 0;
  if (!quitKey || WhatHappened(LatestResult) != HappenedAborted) return {};
  const std::string& image = LatestResult.drive == 2 ? image_b : image_a;
  const std::string stopped = ": the writing was stopped and the partial protection file taken away";
  if (LatestResult.operation == 3)
    return "zelbor: " + ShownName(image) + ": quit while the protection was being renewed" + stopped +
           "; the old protection had been removed already, so the disk is not protected now; " +
           CommandOn("zelbor --protect", image) + " protects it again\n";
  return "zelbor: " + ShownName(image) + ": quit while the protection was being written" + stopped +
         "; the disk is as it was\n";
}
