#include "protect/info_text.h"

namespace {

consteval InfoTextSlot Slot(std::string_view utf8) {
  const ScreenText text = Cp437(utf8);
  if (text.length > 80) throw "an info text has at most 80 characters";
  InfoTextSlot slot{};
  slot[0] = text.length;
  for (int i = 1; i <= text.length; ++i) slot[static_cast<std::size_t>(i)] = text.At(i);
  return slot;
}

}  // namespace

const ScreenText InfoTitle = Cp437(" Orbelind's \"Zel-bor!\" V1.2 ");

// Leading and trailing blanks are part of the texts: they set where a text
// starts when it is centred and how wide its coloured bar is. The colour
// of a bar follows from the text itself: red where it has a ":", green
// where it has a "*".
const std::array<InfoTextSlot, 23> InfoText = {
    Slot(" Völlig neu: Virenschutz durch Diskettenfüllen mit \"Zel-bor!\" "),
    Slot("Dieses Programm basiert auf der einfachen Tatsache, das auf eine bis aufs"),
    Slot("letzte Byte gefüllte Diskette nichts mehr draufgeht, also auch kein Virus !"),
    Slot("Das Programm eignet sich deswegen dazu, Programmdateien auf Disketten"),
    Slot("vor Virenbefall zu schützen, sofern sie noch nicht infiziert sind."),
    Slot("Dieser Schutz ist dann auch auf vollständigen Kopien wirksam !"),
    Slot(""),
    Slot(" Dem geneigten Anwender zur unbedingten Beachtung : "),
    Slot("1. Mit diesem Programm verfolge ich keine kommerziellen Absichten. Es darf "),
    Slot("   frei kopiert und kostenlos benutzt werden; alle Rechte bleiben bei mir. "),
    Slot("2. Die praktische Qualität ist in Versuchen überprüft, jedoch lehne ich    "),
    Slot("   jegliche Haftung oder Garantie für eventuelle Schäden oder Mängel ab.   "),
    Slot("3. Es wird empfohlen, alle Versuche den Schutz mit anderen Programmen      "),
    Slot("   als \"Zel-bor!\" wieder rückgängig zu machen, zu unterlassen.             "),
    Slot("4. Als Füllbyte wird $F6 verwendet, damit ist Dupronex am besten bedient.  "),
    Slot(""),
    Slot(" Shareware-Information und Vertriebshinweis : "),
    Slot("Wer das Programm weitergibt, darf dafür nur eine angemessene Kopiergebühr"),
    Slot("von höchstens 5,- DM verlangen. Wem das Programm gefällt, der möge bitte"),
    Slot("dem Autor freiwillig bis zu 20,- DM auf das Konto oder per Post senden."),
    Slot(" * Konto 000 111 222 bei der Musterbank Beispielstadt, BLZ 000 000 00 * "),
    Slot("oder per Brief mit Verrechnungsscheck an die Anschrift"),
    Slot(" * Beispiel-Software Orbelind, Musterweg 1, 00000 Beispielstadt * "),
};

ScreenText InfoTextOfRow(int row) {
  const InfoTextSlot& slot = InfoText[static_cast<std::size_t>(row - 2)];
  ScreenText text;
  for (int i = 1; i <= slot[0]; ++i) text.Append(slot[static_cast<std::size_t>(i)]);
  return text;
}
