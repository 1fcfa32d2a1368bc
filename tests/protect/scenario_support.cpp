/*
 * Scripts the steps of a scenario and collects what its looks see. Play only queues keys, mouse
 * actions and looks; the looks run later, during the program's run, and append to the lists that
 * Messages and HighlightedItems return. Those lists outlive a run, so ForgetLooks has to come
 * before a scenario that counts its entries. RecordChunks samples the fill through the key poll
 * hook instead, and RecordedChunks turns the samples into differences afterwards.
 */
#include "tests/protect/scenario_support.h"

#include "platform/pc/keyboard_bios.h"
#include "platform/window_kit/window_kit.h"
#include "protect/state.h"

namespace {

std::vector<SeenMessage> Seen;
std::vector<int> Highlighted;
std::vector<int> PollUnits;

}  // namespace


std::string TrimmedText(int row, int first, int last) {
  std::string cells;
  for (int column = first; column <= last; ++column) AppendUtf8(Cp437Glyphs[ScreenChar(column, row)], cells);
  const std::size_t begin = cells.find_first_not_of(' ');
  if (begin == std::string::npos) return "";
  const std::size_t end = cells.find_last_not_of(' ');
  return cells.substr(begin, end - begin + 1);
}

namespace {

void LookAtMessage() {
  ScriptAction([] {
    SeenMessage seen;
    // The box spans rows 10 to 16 and has its message on row 13, between
    // the single-line sides of its frame.
    int left = 0, right = 0;
    for (int column = 1; column <= 80; ++column)
      if (ScreenChar(column, 13) == 179) {
        if (left == 0) left = column;
        right = column;
      }
    // With fewer than two sides found the text stays empty, but the look still adds its entry with
    // the whole screen.
    if (left != 0 && right > left + 1) {
      seen.text = TrimmedText(13, left + 1, right - 1);
      for (int column = left + 1; column < right; ++column)
        if (ScreenChar(column, 13) != ' ') {
          seen.attribute = ScreenAttr(column, 13);
          break;
        }
    }
    seen.screen = ScreenDump();
    Seen.push_back(seen);
  });
}

}  // namespace

const std::vector<SeenMessage>& Messages() { return Seen; }
const std::vector<int>& HighlightedItems() { return Highlighted; }

void ForgetLooks() {
  Seen.clear();
  Highlighted.clear();
}

void Play(std::initializer_list<Step> steps) {
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::Key:
        ScriptKeyWord(step.value);
        break;
      case Step::LookAtMenu: {
        const int column = step.value;
        // Captured by value: the action runs after this step's variables are gone.
        ScriptAction([column] { Highlighted.push_back(HighlightedItem(column)); });
        break;
      }
      case Step::LookAtMessage:
        LookAtMessage();
        break;
      case Step::MouseClick:
        ScriptMouseClick(step.value);
        break;
      case Step::MouseRows:
        // The cast brings the sign back: 0xFFFE is -2, two rows up.
        ScriptMouseMove(0, static_cast<std::int16_t>(step.value));
        break;
    }
  }
}

void StartScenarioMachine() {
  StartHeadless(MachineSetup{VideoAdapter::ColourVga, 0xFF, MouseSetup::Driver});
}

bool InFillKeyTest() { return FillFile.open && OpenWindowCount() == 1; }

void RecordChunks() {
  PollUnits.clear();
  SetKeyPollHook([] {
    // The menus test for keys too, between their mouse polls.
    if (InFillKeyTest()) PollUnits.push_back(UsedUnits);
  });
}

std::vector<int> RecordedChunks(int startUnits) {
  std::vector<int> chunks;
  int before = startUnits;
  for (int units : PollUnits) {
    // From a start of 10, samples of 14, 18 and 18 give 4, 4 and 0.
    chunks.push_back(units - before);
    before = units;
  }
  return chunks;
}

int HighlightedItem(int column) {
  // The items stand on rows 22 to 24. The mask drops the foreground, so a highlighted hot letter
  // (78h) counts like 70h.
  for (int item = 1; item <= 3; ++item)
    if ((ScreenAttr(column, 21 + item) & 0xF0) == 0x70) return item;
  return 0;
}
