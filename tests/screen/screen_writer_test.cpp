#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dos/console.h"
#include "platform/headless/headless.h"
#include "platform/pc/pc_memory.h"
#include "platform/pc/ports.h"
#include "screen/screen_writer.h"

namespace {

// Starts a machine with the given adapter and the writer's start-up done.
void StartWriter(VideoAdapter adapter = VideoAdapter::ColourVga) {
  StartHeadless(MachineSetup{adapter});
  InitConsole();
  InitScreenWriter();
}

ScreenText Repeat(char c, int count) {
  ScreenText text;
  for (int i = 0; i < count; ++i) text.Append(static_cast<std::uint8_t>(c));
  return text;
}

// The columns of a row whose character is not the blank that a fresh mode
// leaves, as "first..last", or "none".
std::string WrittenSpan(int row) {
  int first = 0, last = 0;
  for (int column = 1; column <= 80; ++column)
    if (ScreenChar(column, row) != ' ' || ScreenAttr(column, row) != 0x07) {
      if (first == 0) first = column;
      last = column;
    }
  return first == 0 ? "none" : std::to_string(first) + ".." + std::to_string(last);
}

TEST(ColourAttr, CombinesForegroundAndBackground) {
  struct Case {
    int fore, back, attr;
  };
  const Case cases[] = {{15, 1, 0x1F}, {7, 0, 0x07}, {3, 8, 0x83}, {1, 17, 0x11}, {20, 2, 0x34}};
  for (const Case& c : cases)
    EXPECT_EQ(ColourAttr(static_cast<std::uint8_t>(c.fore), static_cast<std::uint8_t>(c.back)),
              c.attr)
        << c.fore << "," << c.back;
}

TEST(PutTextCentred, StartsAtTheCentredColumnAndCutsAtEighty) {
  struct Case {
    int length;
    std::string span;
  };
  const Case cases[] = {{80, "1..80"}, {79, "1..79"}, {78, "2..79"}, {21, "30..50"},
                        {20, "31..50"}, {0, "none"},   {100, "1..80"}};
  for (const Case& c : cases) {
    StartWriter();
    PutTextCentred(5, 14, 1, Repeat('x', c.length));
    EXPECT_EQ(WrittenSpan(5), c.span) << c.length;
    EXPECT_EQ(WrittenSpan(6), "none") << c.length;
    if (c.length > 0) {
      EXPECT_EQ(ScreenAttr(40, 5), 0x1E);
    }
  }
}

TEST(PutText, RunsOnIntoTheNextRowWhilePutTextAtCutsAtEighty) {
  StartWriter();
  PutText(78, 3, 0x1F, Cp437("abcde"));
  EXPECT_EQ(ScreenRowText(3).substr(77), "abc");
  EXPECT_EQ(ScreenRowText(4).substr(0, 3), "de ");

  StartWriter();
  PutText(1, 10, 0x07, Repeat('y', 90));
  EXPECT_EQ(WrittenSpan(10), "1..80");
  EXPECT_EQ(WrittenSpan(11), "1..10");

  StartWriter();
  PutTextAt(1, 10, 7, 0, Repeat('y', 90));
  EXPECT_EQ(WrittenSpan(10), "1..80");
  EXPECT_EQ(WrittenSpan(11), "none");
}

TEST(PutText, StoresControlCodesAsGlyphs) {
  StartWriter();
  ScreenText text;
  text.Append(8);
  text.Append(10);
  text.Append(13);
  PutText(1, 1, 0x1F, text);
  EXPECT_EQ(ScreenChar(1, 1), 8);
  EXPECT_EQ(ScreenChar(2, 1), 10);
  EXPECT_EQ(ScreenChar(3, 1), 13);
  EXPECT_EQ(ScreenChar(1, 2), ' ');
}

TEST(CharRun, UsesTheLowEightBitsAndNeverMoreThanEighty) {
  struct Case {
    int count, length;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {80, 80}, {81, 1}, {255, 1}, {256, 0}, {257, 1}, {-1, 1}};
  for (const Case& c : cases) {
    const ScreenText run = CharRun(c.count, 'z');
    EXPECT_EQ(run.length, c.length) << c.count;
    for (int i = 1; i <= run.length; ++i) EXPECT_EQ(run.At(i), 'z');
  }
}

TEST(BlankArea, ClipsTheRightEdgeAndFollowsTheRunRules) {
  StartWriter();
  for (int row = 1; row <= 25; ++row) PutText(1, static_cast<std::uint8_t>(row), 0x07, Repeat('#', 80));
  BlankArea(70, 3, 100, 4, 0, 1);
  for (int row = 3; row <= 4; ++row) {
    EXPECT_EQ(ScreenChar(69, row), '#');
    for (int column = 70; column <= 80; ++column) {
      EXPECT_EQ(ScreenChar(column, row), ' ');
      EXPECT_EQ(ScreenAttr(column, row), 0x10);
    }
  }
  EXPECT_EQ(ScreenChar(1, 5), '#') << "the clipped run must not wrap into the next row";
  EXPECT_EQ(ScreenChar(70, 2), '#');

  const auto before = ScreenBytes();
  BlankArea(10, 8, 20, 7, 0, 1);  // top below bottom
  BlankArea(11, 8, 10, 9, 0, 1);  // left = right + 1
  EXPECT_EQ(ScreenBytes(), before);

  BlankArea(12, 8, 10, 9, 0, 1);  // further right: one blank per row at the left column
  EXPECT_EQ(ScreenChar(12, 8), ' ');
  EXPECT_EQ(ScreenChar(12, 9), ' ');
  EXPECT_EQ(ScreenChar(13, 8), '#');
  EXPECT_EQ(ScreenChar(11, 8), '#');
}

TEST(PaintBlock, ChangesOnlyAttributes) {
  StartWriter();
  PutText(5, 5, 0x07, Cp437("abc"));
  PaintBlock(5, 5, 5, 5, 14, 4);
  EXPECT_EQ(ScreenAttr(5, 5), 0x4E);
  EXPECT_EQ(ScreenChar(5, 5), 'a');
  EXPECT_EQ(ScreenAttr(6, 5), 0x07);
  EXPECT_EQ(ScreenAttr(5, 4), 0x07);
  EXPECT_EQ(ScreenAttr(5, 6), 0x07);

  const auto before = ScreenBytes();
  PaintBlock(5, 6, 8, 5, 14, 4);
  EXPECT_EQ(ScreenBytes(), before);

  PaintBlock(2, 10, 4, 12, 0, 7);
  for (int row = 10; row <= 12; ++row)
    EXPECT_EQ(WrittenSpan(row), "2..4") << row;
}

TEST(PutChars, KeepsTheAttributes) {
  StartWriter();
  PaintBlock(1, 1, 10, 1, 15, 1);
  PutChars(3, 1, Cp437("hi"));
  EXPECT_EQ(ScreenChar(3, 1), 'h');
  EXPECT_EQ(ScreenChar(4, 1), 'i');
  EXPECT_EQ(ScreenAttr(3, 1), 0x1F);
  EXPECT_EQ(ScreenAttr(4, 1), 0x1F);
}

TEST(ProbeVideo, TellsTheAdaptersApart) {
  struct Case {
    VideoAdapter adapter;
    std::uint16_t segment;
    int snow;
    bool colour;
  };
  const Case cases[] = {{VideoAdapter::ColourVga, 0xB800, 0, true},
                        {VideoAdapter::ColourPlain, 0xB800, 1, true},
                        {VideoAdapter::Monochrome, 0xB000, 0, false}};
  for (const Case& c : cases) {
    StartWriter(c.adapter);
    EXPECT_EQ(ScreenSegment, c.segment);
    EXPECT_EQ(WriteSegment, c.segment);
    EXPECT_EQ(WriteOffset, 0);
    EXPECT_EQ(SnowCheck, c.snow);
    EXPECT_EQ(ColourScreen(), c.colour);
    EXPECT_EQ(GrowthDelay, 10);
  }
}

TEST(ProbeVideo, MonochromeWritesLandInTheMonochromeBuffer) {
  StartWriter(VideoAdapter::Monochrome);
  PutTextAt(1, 1, 7, 0, Cp437("mono"));
  EXPECT_EQ(ScreenRowText(1).substr(0, 4), "mono");
  EXPECT_EQ(PeekByte(0xB000, 0), 'm');
  EXPECT_EQ(PeekByte(0xB800, 0), 0) << "nothing may go to the colour buffer";
}

// Draws a bit of everything the writer can do.
void DrawSampleScreen() {
  PutTextCentred(1, 0, 3, Cp437(" Titel "));
  PutText(78, 2, 0x1F, Cp437("wrap!"));
  PutTextAt(3, 5, 14, 1, Cp437("Füllbytes ■"));
  PaintBlock(3, 5, 10, 7, 0, 7);
  PutChars(20, 20, Cp437("chars"));
  BlankArea(40, 10, 60, 12, 0, 1);
}

TEST(SnowCheck, SynchronisedStoresLeaveTheSameBuffer) {
  StartWriter(VideoAdapter::ColourVga);
  ASSERT_EQ(SnowCheck, 0);
  DrawSampleScreen();
  const auto direct = ScreenBytes();
  EXPECT_EQ(VideoStatusPortReads(), 0u) << "stores on a VGA must not wait for the retrace";
  EXPECT_EQ(InterruptDisableCount(), 0u);

  StartWriter(VideoAdapter::ColourPlain);
  ASSERT_EQ(SnowCheck, 1);
  DrawSampleScreen();
  EXPECT_EQ(ScreenBytes(), direct);
  EXPECT_GT(VideoStatusPortReads(), 0u);
  EXPECT_TRUE(InterruptsEnabled()) << "every store must enable interrupts again";
  // One retrace wait per store: 7 + 5 + 11 + 8*3 + 5 + 21*3 stores above.
  EXPECT_EQ(InterruptDisableCount(), 7u + 5 + 11 + 24 + 5 + 63);
}

// Where the adapter snows, every access to its buffer comes in a retrace:
// the beam (which moves on with every read of the status port) showed a
// vertical retrace at the writer's last look before the access, or a
// horizontal one that it saw begin (one already under way may end before
// the access). Each single access is tried at every phase of the beam; the
// beam's status at each read is then read back on a fresh adapter.
TEST(SnowCheck, EveryAccessOfASnowingAdapterComesInARetrace) {
  StartWriter(VideoAdapter::ColourPlain);
  ASSERT_EQ(SnowCheck, 1);
  struct Access {
    const char* what;
    std::uint64_t readsBefore, readsAfter;
  };
  std::vector<Access> accesses;
  const auto access = [&](const char* what, const std::function<void()>& operation) {
    const std::uint64_t before = VideoStatusPortReads();
    operation();
    accesses.push_back({what, before, VideoStatusPortReads()});
  };
  // A line is 16 reads and a frame 32 lines: one read more between the
  // accesses walks the beam through every phase of a frame and beyond.
  constexpr int Phases = 16 * 32 + 40;
  for (int phase = 0; phase < Phases; ++phase) {
    PortIn(0x3DA);
    const auto offset = static_cast<std::uint16_t>((phase % 2000) * 2);
    access("word store", [&] { StoreCellWord(0xB800, offset, 0x1F41); });
    PortIn(0x3DA);
    access("byte store", [&] { StoreCellByte(0xB800, offset, 0x42); });
    PortIn(0x3DA);
    access("load", [&] { LoadCellWord(0xB800, offset); });
  }
  const std::uint64_t reads = VideoStatusPortReads();
  StartWriter(VideoAdapter::ColourPlain);
  std::vector<std::uint8_t> beam;
  for (std::uint64_t i = 0; i < reads; ++i) beam.push_back(PortIn(0x3DA));

  int outside = 0;
  for (const Access& a : accesses) {
    ASSERT_GT(a.readsAfter, a.readsBefore) << a.what << ": no look at the beam";
    const std::uint8_t last = beam[a.readsAfter - 1];
    const bool vertical = (last & 0x08) != 0;
    const bool horizontalBegun = (last & 0x01) != 0 && a.readsAfter - 1 > a.readsBefore &&
                                 (beam[a.readsAfter - 2] & 0x01) == 0;
    if (!vertical && !horizontalBegun) ++outside;
  }
  EXPECT_EQ(outside, 0) << "of " << accesses.size() << " accesses";
  EXPECT_EQ(accesses.size(), 3u * Phases);
}

}  // namespace
