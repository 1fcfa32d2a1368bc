/*
 * Picks both texts in the screen language at the time of the call, so that must be chosen before;
 * {size} is left in place.
 */
#include "program/size_notice_texts.h"

#include "dialogs/screen_language.h"

namespace {

constexpr TranslatedText Notice =
    Translations("zelbor braucht ein Terminal mit mindestens 80x25 Zeichen; dieses hat {size}.");
constexpr TranslatedText Quit = Translations("Mit q oder Esc wird das Programm beendet.");

}  // namespace

SizeNoticeTexts SizeNoticeInScreenLanguage() {
  return {TextToUtf8(InScreenLanguage(Notice)), TextToUtf8(InScreenLanguage(Quit))};
}
