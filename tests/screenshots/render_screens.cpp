// Renders the README's pictures from the real program: the whole system
// runs on the headless machine with a copy of IMAGE in drive A:, the user's
// keys come from a script, and the screen is taken at three moments: the
// info screen, the map while the protection is being written, and the
// protected disk with its message box. A second run in English takes the
// info screen and the protected disk again.
//
//   zelbor_screenshots IMAGE OUTDIR
//
// The image itself is not changed: the program works on a copy in memory.
// A run whose screens are not the ones expected (the program changed its
// course) fails instead of writing misleading pictures.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/screen_language.h"
#include "platform/disk/drives.h"
#include "platform/headless/headless.h"
#include "platform/pc/video_adapter.h"
#include "protect/program_entry.h"
#include "tests/screenshots/svg_screen.h"
#include "tests/support/test_media.h"

namespace {

constexpr std::uint16_t KeyEnter = 0x1C0D;

struct Shot {
  std::string name;
  std::string title;
  SvgScreen screen;
  bool taken = false;
};

Shot InfoShot{"zelbor-info.svg",
              "zelbor's info screen: what the protection does and the terms of use, in German", {}};
Shot WritingShot{"zelbor-writing.svg",
                 "zelbor writing the protection: the occupancy map shows the files, the chunk "
                 "being written (W), the protection written so far and the free space",
                 {}};
Shot ProtectedShot{"zelbor-protected.svg",
                   "zelbor after protecting a disk: the map full of protection and the message "
                   "box \"Diskette mit Füllbytes geschützt !\" (disk protected with fill bytes)",
                   {}};
Shot EnglishInfoShot{"zelbor-info-en.svg",
                     "zelbor's info screen in English (--lang en): what the protection does and "
                     "the terms of use",
                     {}};
Shot EnglishProtectedShot{"zelbor-protected-en.svg",
                          "zelbor in English (--lang en) after protecting a disk: the map full of "
                          "protection and the message box \"Disk protected with fill bytes!\"",
                          {}};

void Take(Shot& shot) {
  shot.screen.cells = ScreenBytes();
  const VideoCursor cursor = CurrentVideoCursor();
  shot.screen.cursor = {cursor.Visible(), cursor.column + 1, cursor.row + 1, cursor.top,
                        cursor.bottom};
  shot.screen.title = shot.title;
  shot.taken = true;
}

int CountMapCells(std::uint8_t glyph, std::uint8_t attribute) {
  int count = 0;
  for (int row = 2; row <= 20; ++row)
    for (int column = 2; column <= 79; ++column)
      if (ScreenChar(column, row) == glyph && ScreenAttr(column, row) == attribute) ++count;
  return count;
}

// At a write of the fill, once a good part of the free space shows as
// written: the picture has data, written fill, the chunk under way and
// free space side by side.
void WatchWrite() {
  if (WritingShot.taken) return;
  const int writing = CountMapCells('W', 0x07);
  const int written = CountMapCells(10, 0x1E);
  const int free = CountMapCells(177, 0x1F);
  if (writing > 0 && free > 0 && 5 * written >= 2 * (written + writing + free)) Take(WritingShot);
}

// One protection from the info screen to the end, in the language, on a
// copy of the image: the info screen and the protected disk are taken,
// and the map while it is written when that is still to be taken.
HeadlessResult RunProtection(const std::vector<std::uint8_t>& bytes, const char* language,
                             Shot& info, Shot& protectedDisk) {
  StartHeadless();
  ScreenLanguage = static_cast<std::uint8_t>(ScreenLanguageNamed(language));
  AssignMemoryDrive(1, std::make_shared<std::vector<std::uint8_t>>(bytes));
  // The renderer looks at the screen at every write: while one is under
  // way the map shows the chunk being written.
  DeviceFaults watch;
  watch.beforeAccess = [](char access, unsigned) {
    if (access == 'w') WatchWrite();
  };
  SetDriveFaults(1, watch);
  AssignDrive(2, "");

  ScriptAction([&info] { Take(info); });
  ScriptKeyWord(KeyEnter);  // past the info screen
  ScriptKeyWord(KeyEnter);  // drive A:
  ScriptKeyWord(KeyEnter);  // the highlighted operation: write the protection
  ScriptAction([&protectedDisk] { Take(protectedDisk); });
  ScriptKeyWord(KeyEnter);  // closes the message box
  ScriptKeyWord(KeyEnter);  // the end, highlighted after the first pass
  const HeadlessResult result = RunHeadless(ZelborProgram);
  ScreenLanguage = 0;
  return result;
}

bool Check(bool ok, const char* what) {
  if (!ok) std::fprintf(stderr, "zelbor_screenshots: %s\n", what);
  return ok;
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) std::fprintf(stderr, "zelbor_screenshots: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zelbor_screenshots IMAGE OUTDIR\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "zelbor_screenshots: cannot read %s\n", argv[1]);
    return 2;
  }
  const std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  const std::string outDir = argv[2];

  const HeadlessResult german = RunProtection(image, "de", InfoShot, ProtectedShot);
  const HeadlessResult english = RunProtection(image, "en", EnglishInfoShot, EnglishProtectedShot);

  // Each picture must show what its name says.
  const auto shows = [](const Shot& shot, int row, const std::string& text) {
    std::string line;
    for (int column = 1; column <= 80; ++column) {
      const std::size_t at = static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2);
      AppendUtf8(Cp437Glyphs[shot.screen.cells[at]], line);
    }
    return line.find(text) != std::string::npos;
  };
  bool ok = Check(german.exitCode == 0 && english.exitCode == 0,
                  "the program did not end with exit code 0");
  ok = Check(InfoShot.taken && shows(InfoShot, 1, "Orbelind's"),
             "the first picture is not the info screen") &&
       ok;
  ok = Check(WritingShot.taken, "no write of the fill showed the chunk being written") && ok;
  ok = Check(ProtectedShot.taken && shows(ProtectedShot, 13, "Diskette mit Füllbytes geschützt !"),
             "the last picture does not show the protected disk's message") &&
       ok;
  ok = Check(EnglishInfoShot.taken && shows(EnglishInfoShot, 2, "Brand new: virus protection"),
             "the English info screen is not in English") &&
       ok;
  ok = Check(EnglishProtectedShot.taken &&
                 shows(EnglishProtectedShot, 13, "Disk protected with fill bytes!"),
             "the English picture does not show the protected disk's message") &&
       ok;
  if (!ok) return 1;

  for (const Shot* shot :
       {&InfoShot, &WritingShot, &ProtectedShot, &EnglishInfoShot, &EnglishProtectedShot})
    if (!WriteFile(outDir + "/" + shot->name, ScreenSvg(shot->screen))) return 1;
  return 0;
}
