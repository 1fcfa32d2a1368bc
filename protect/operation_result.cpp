#include "protect/operation_result.h"

// Per thread (thread_local): a run over many images side by side (--jobs)
// gives each thread a machine and a system of its own.
thread_local OperationResult LatestResult;

Happening WhatHappened(FillOutcome outcome) {
  switch (outcome) {
    case OutcomeProtected:
      return HappenedProtected;
    case OutcomeRemoved:
      return HappenedRemoved;
    case OutcomeNoFillFile:
      return HappenedNotProtected;
    case OutcomeRemovalFailed:
      return HappenedRemovalRefused;
    case OutcomeCreateFailed:
    case OutcomeSpaceLeft:
    case OutcomeAttributesFailed:
      return HappenedFillRefused;
    case OutcomeAborted:
      return HappenedAborted;
    case OutcomeNotMadeDurable:
      return HappenedNotMadeDurable;
    default:
      // A probe's findings are no operation's outcome.
      return HappenedNothing;
  }
}
