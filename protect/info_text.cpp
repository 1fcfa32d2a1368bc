/*
 * Prepares the info screen's title and rows at compile time and hands them out in the screen's
 * language. Each German row goes through Translations, and Slot packs the results into fixed
 * slots, so a text that is too long stops the build. At run time InfoTextOfRow picks a slot by
 * language and row and turns it back into a ScreenText, while InfoTitle and InfoText stay with
 * language 0.
 */
#include "protect/info_text.h"

#include "dialogs/screen_language.h"

namespace {

using InfoRows = std::array<InfoTextSlot, 23>;

// Being consteval turns the throw into a compile error: 80 characters fill places 1 to 80 of the
// slot, and one more would run past its end.
consteval InfoTextSlot Slot(const ScreenText& text) {
  if (text.length > 80) throw "an info text has at most 80 characters";
  InfoTextSlot slot{};
  slot[0] = text.length;
  for (int i = 1; i <= text.length; ++i) slot[static_cast<std::size_t>(i)] = text.At(i);
  return slot;
}

constexpr TranslatedText InfoTitles = Translations(" Orbelind's \"Zel-bor!\" V1.2 ");

// Leading and trailing blanks are part of the texts: they set where a text
// starts when it is centred and how wide its coloured bar is. The colour
// of a bar follows from the text itself: red where it has a ":", green
// where it has a "*". A translation keeps to the same rules.
constexpr std::array<std::string_view, 23> GermanRows = {
    " Völlig neu: Virenschutz durch Diskettenfüllen mit \"Zel-bor!\" ",
    "Dieses Programm basiert auf der einfachen Tatsache, das auf eine bis aufs",
    "letzte Byte gefüllte Diskette nichts mehr draufgeht, also auch kein Virus !",
    "Das Programm eignet sich deswegen dazu, Programmdateien auf Disketten",
    "vor Virenbefall zu schützen, sofern sie noch nicht infiziert sind.",
    "Dieser Schutz ist dann auch auf vollständigen Kopien wirksam !",
    "",
    " Dem geneigten Anwender zur unbedingten Beachtung : ",
    "1. Mit diesem Programm verfolge ich keine kommerziellen Absichten. Es darf ",
    "   frei kopiert und kostenlos benutzt werden; alle Rechte bleiben bei mir. ",
    "2. Die praktische Qualität ist in Versuchen überprüft, jedoch lehne ich    ",
    "   jegliche Haftung oder Garantie für eventuelle Schäden oder Mängel ab.   ",
    "3. Es wird empfohlen, alle Versuche den Schutz mit anderen Programmen      ",
    "   als \"Zel-bor!\" wieder rückgängig zu machen, zu unterlassen.             ",
    "4. Als Füllbyte wird $F6 verwendet, damit ist Dupronex am besten bedient.  ",
    "",
    " Shareware-Information und Vertriebshinweis : ",
    "Wer das Programm weitergibt, darf dafür nur eine angemessene Kopiergebühr",
    "von höchstens 5,- DM verlangen. Wem das Programm gefällt, der möge bitte",
    "dem Autor freiwillig bis zu 20,- DM auf das Konto oder per Post senden.",
    " * Konto 000 111 222 bei der Musterbank Beispielstadt, BLZ 000 000 00 * ",
    "oder per Brief mit Verrechnungsscheck an die Anschrift",
    " * Beispiel-Software Orbelind, Musterweg 1, 00000 Beispielstadt * ",
};

// The result is indexed by language first, then by row, but the loops run the other way round, so
// that one call of Translations serves a row in every language.
consteval std::array<InfoRows, ScreenLanguageCount> RowsInEveryLanguage() {
  std::array<InfoRows, ScreenLanguageCount> rows{};
  for (std::size_t row = 0; row < GermanRows.size(); ++row) {
    const TranslatedText texts = Translations(GermanRows[row]);
    for (std::size_t language = 0; language < ScreenLanguageCount; ++language)
      rows[language][row] = Slot(texts[language]);
  }
  return rows;
}

constexpr std::array<InfoRows, ScreenLanguageCount> InfoTextInLanguages = RowsInEveryLanguage();

}  // namespace

const ScreenText InfoTitle = InfoTitles[0];
const std::array<InfoTextSlot, 23> InfoText = InfoTextInLanguages[0];

ScreenText InfoTitleInLanguage() { return InScreenLanguage(InfoTitles); }

ScreenText InfoTextOfRow(int row) {
  // A ScreenLanguage outside the table falls back to language 0, the German texts, instead of
  // indexing past the array.
  const std::size_t language = ScreenLanguage < ScreenLanguageCount ? ScreenLanguage : 0;
  // Row 2 gives index 0 and row 24 gives index 22, the last; the caller must keep to that range.
  const InfoTextSlot& slot = InfoTextInLanguages[language][static_cast<std::size_t>(row - 2)];
  ScreenText text;
  // A blank row has length 0, so nothing is appended and an empty text is returned.
  for (int i = 1; i <= slot[0]; ++i) text.Append(slot[static_cast<std::size_t>(i)]);
  return text;
}
