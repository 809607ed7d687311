// How white channels become the columns of tab blocks, on typed lines where one character is 25 tenths of a millimetre
// and four quarter characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/interaction.h"
#include "engine/format/gap_tracker.h"
#include "engine/format/tab_columns.h"
#include "engine/format/tab_search.h"
#include "engine/format/zone_tabs.h"
#include "module/languages.h"
#include "tests/result/markup_fixture.h"
#include "tests/support/reading.h"

namespace lumorix::test {
namespace {

class TabBlocksTest : public MarkupTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(D_EndSession(), kOk);
    ASSERT_GE(LoadCharsetTable(), 0);
    ASSERT_TRUE(LoadLanguages(cli::EnableLanguages(HostPageSetup().languages), /*withLexicons=*/false));
    ASSERT_EQ(D_ResetPage(), kOk);
  }

  // The zone's lines, in order.
  static std::vector<DocLine*> AnalysedLines(std::string_view typed) {
    NewSession();
    PutTyped(typed);
    EXPECT_EQ(D_FinishPageText(), kOk);
    std::vector<DocLine*> lines;
    for (DocLine* line = Res_FirstLine(&FirstZone()); line; line = Res_NextLine(line)) lines.push_back(line);
    return lines;
  }
};

// The extents of the channels that run over exactly these lines.
std::vector<std::pair<int, int>> ChannelsOver(const GapColumns& columns, LineRange lines) {
  std::vector<std::pair<int, int>> extents;
  for (const GapColumn& column : columns) {
    if (!column.isMargin && column.lines == lines) extents.emplace_back(column.left, column.right);
  }
  return extents;
}

// A wide gap above two narrower ones goes on through both, and beyond the end of the lower line. The second space ends
// the line, so that it opens no channel of its own.
TEST_F(TabBlocksTest, AChannelGoesOnThroughEverySpaceBelowIt) {
  const std::vector<DocLine*> lines = AnalysedLines(
      "aaaa            bbbb\n"
      "aaaa   c   \n");
  ASSERT_EQ(lines.size(), 2u);
  GapTracker tracker(SpacingTest::kOff);
  ASSERT_TRUE(Tab_TrackGapColumns(lines[0], tracker, TrackingMode::kFull));
  // The gap of the first line runs from 100 to 400; those of the second from 100 to 175 and from 200 to 275, where the
  // second line ends.
  EXPECT_EQ(ChannelsOver(tracker.finished, {lines[0], lines[1]}),
            (std::vector<std::pair<int, int>>{{100, 175}, {200, 275}, {275, 400}}));
}

// Lines whose right end lies inside their own gap, as where the page's coordinates have wrapped round: the channel of
// the gap goes on by the right margin rule, and the right margin's channel through the gap, to the same channel. It is
// followed once; its copies would double from line to line.
TEST_F(TabBlocksTest, FollowsAChannelOnceHoweverManyWaysItGoesOn) {
  std::string typed;
  for (int line = 0; line < 12; ++line) typed += "aaaa            bbbb\n";
  const std::vector<DocLine*> lines = AnalysedLines(typed);
  ASSERT_EQ(lines.size(), 12u);
  for (DocLine* line : lines) line->right = ToDocValue(200);
  const int peakBefore = Pool_CountPeak(PoolFlag::kFormatAnalysis);
  GapTracker tracker(SpacingTest::kOff);
  ASSERT_TRUE(Tab_TrackGapColumns(lines[0], tracker, TrackingMode::kFull));
  EXPECT_LT(Pool_CountPeak(PoolFlag::kFormatAnalysis) - peakBefore, 50);
}

// A channel goes on through a gap below it only where the two share more than a blank: 29 tenths are five quarter
// characters, 28 only four.
TEST_F(TabBlocksTest, AChannelNeedsMoreThanFourQuartersOfOverlapToGoOn) {
  for (const auto& [gapStart, continues] : {std::pair{172, false}, {171, true}}) {
    const std::vector<DocLine*> lines = AnalysedLines(
        "aaaa    bbbb\n"
        "aaaaaaa     bbbb\n");
    ASSERT_EQ(lines.size(), 2u);
    lines[1]->spaces.first->gapStart = ToDocValue(gapStart);
    GapTracker tracker(SpacingTest::kOff);
    ASSERT_TRUE(Tab_TrackGapColumns(lines[0], tracker, TrackingMode::kFull));
    const std::vector<std::pair<int, int>> continued =
        continues ? std::vector<std::pair<int, int>>{{gapStart, 200}} : std::vector<std::pair<int, int>>{};
    EXPECT_EQ(ChannelsOver(tracker.finished, {lines[0], lines[1]}), continued) << gapStart;
  }
}

// A channel met by a line that lies inside it keeps the white beyond the line's right end, even when there is too
// little on the left: the margin rules apply one after the other.
TEST_F(TabBlocksTest, AShortLineInsideAChannelNarrowsItFromTheRight) {
  const std::vector<DocLine*> lines = AnalysedLines(
      "aaaa            bbbb\n"
      "aaaa            bbbb\n"
      "aaaa            bbbb\n"
      "aaaa            bbbb\n"
      "  mmmmmm\n"
      "      llll\n");
  ASSERT_EQ(lines.size(), 6u);
  GapTracker tracker(SpacingTest::kOff);
  // The gap of the first four lines, followed over all six: the line at 50..200 leaves it from 200 on, and the line at
  // 150..250, which starts left of 200, leaves it from 250 on.
  tracker.finished.Insert(
      {.lines = {lines[0], lines[5]}, .left = 100, .right = 400, .flags = GapFlag::kWide, .leader = {}});
  TabBlock block = Tab_BlockOfLines({lines[0], lines[5]});
  Tab_BuildBlockColumns(tracker, block);
  ASSERT_EQ(block.columnCount, 2);
  EXPECT_EQ(block.columns[0].left, 0);
  EXPECT_EQ(block.columns[0].right, 250);
  EXPECT_EQ(block.columns[1].left, 400);
  EXPECT_EQ(block.columns[1].right, 500);
}

// A channel of 20 quarters in the margin of two lines is strong, so that the gaps below it add nothing and it cannot
// be kept on their word alone; in the margin of one, it is a column of numbers like any other.
TEST_F(TabBlocksTest, AChannelInTheMarginOfTwoLinesSeparatesButIsNotKeptForItsGaps) {
  for (const auto& [marginLines, keep] : {std::pair{1, true}, {2, false}}) {
    std::string typed;
    for (int line = 0; line < marginLines; ++line) typed += "          aaaa\n";
    typed += "aaaa     1111\naaaa     2222\n";
    const std::vector<DocLine*> lines = AnalysedLines(typed);
    for (DocLine* line : lines) {
      if (line->spaces.first) line->spaces.first->flags = GapFlag::kNumberAfter;
    }
    const GapColumn channel{
        .lines = {lines.front(), lines.back()}, .left = 100, .right = 225, .flags = {}, .leader = {}};
    const ChannelVerdict verdict = Tab_ValidateColumn(channel, channel.lines);
    EXPECT_TRUE(verdict.separates) << marginLines;
    EXPECT_EQ(verdict.keep, keep) << marginLines;
  }
}

// On a poster every gap between two words is a channel, and each line offers its channels to the next from left to
// right: the list keeps one of each, by left edges, and looks for a copy without walking all of it. Walking it took
// seconds for these; adding them now takes milliseconds.
TEST_F(TabBlocksTest, AListOfChannelsKeepsOneOfEachByLeftEdges) {
  constexpr int kChannels = 40'000;
  const auto channel = [](int left, int right) {
    return GapColumn{.lines = {}, .left = left, .right = right, .flags = {}};
  };
  GapColumns columns;
  const std::clock_t start = std::clock();
  for (int left = 0; left < kChannels; ++left) ASSERT_TRUE(columns.Insert(channel(left, left + 10)));
  EXPECT_LT(static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC, 0.5);

  EXPECT_FALSE(columns.Insert(channel(0, 10)));
  EXPECT_FALSE(columns.Insert(channel(kChannels / 2, kChannels / 2 + 10)));
  EXPECT_TRUE(columns.Insert(channel(5, 30)));
  EXPECT_FALSE(columns.Insert(channel(5, 30)));
  EXPECT_EQ(columns.size(), kChannels + 1);
  std::vector<std::pair<int, int>> first;
  for (const GapColumn& column : columns) {
    if (first.size() == 8) break;
    first.emplace_back(column.left, column.right);
  }
  EXPECT_EQ(first,
            (std::vector<std::pair<int, int>>{{0, 10}, {1, 11}, {2, 12}, {3, 13}, {4, 14}, {5, 15}, {5, 30}, {6, 16}}));
}

// The columns of tab stops are boxes whose edges belong to them.
TEST(TabStops, OverlapWhenTheyShareAnEdge) {
  struct Case {
    int16_t left, right;
    bool overlaps;
  };
  const Case kCases[] = {
      {100, 200, true},  // the same
      {200, 300, true},  // touching on the right
      {0, 100, true},    // touching on the left
      {150, 150, true},  // one x inside
      {201, 300, false}, {0, 99, false},
  };
  TabStop stop;
  stop.left = 100;
  stop.right = 200;
  for (const Case& test : kCases) {
    TabStop other;
    other.left = test.left;
    other.right = test.right;
    EXPECT_EQ(Tab_StopsOverlap(stop, other), test.overlaps) << test.left << ".." << test.right;
    EXPECT_EQ(Tab_StopsOverlap(other, stop), test.overlaps) << test.left << ".." << test.right;
  }
}

// The gap that covers a channel on a long line is found by halving while the zone is analysed. It must be the one that
// walking the spaces finds, with the same report of list markers, for every channel and on lines whose gaps do not
// rise along the line too.
TEST_F(TabBlocksTest, FindsTheSameCoveringGapOnALongLineWithOrWithoutItsIndex) {
  std::string typed;
  for (int word = 0; word < 60; ++word) typed += "ab" + std::string(1 + word % 4, ' ');
  typed += "ab\n";
  const std::vector<DocLine*> lines = AnalysedLines(typed + typed);
  ASSERT_EQ(lines.size(), 2u);
  for (DocLine* line : lines) {
    std::vector<WhiteMarkup*> spaces;
    for (WhiteMarkup& space : line->spaces) spaces.push_back(&space);
    ASSERT_EQ(spaces.size(), 60u);
    for (size_t i = 3; i < spaces.size(); i += 7) spaces[i]->flags.Set(GapFlag::kAfterListMarker);
  }
  // On the second line one gap reaches over the next four, so the ends no longer rise.
  WhiteMarkup* wide = lines[1]->spaces.first;
  for (int i = 0; i < 20; ++i) wide = wide->next;
  wide->gapEnd = wide->next->next->next->next->gapEnd;
  wide->next->gapStart = wide->next->gapEnd = ToDocValue(wide->next->gapStart + 1);

  using Answer = std::pair<const WhiteMarkup*, bool>;  // The covering gap, and whether a marker was met.
  const auto answers = [&](DocLine& line) {
    std::vector<Answer> found;
    for (int left = -10; left <= line.right + 10; left += 3) {
      for (int width : {0, 1, 24, 25, 26, 75, 200}) {
        const GapColumn channel{.lines = {&line, &line}, .left = left, .right = left + width, .flags = {}};
        bool markerMet = false;
        const WhiteMarkup* space = Tab_CoveringGap(channel, line, &markerMet);
        EXPECT_EQ(Tab_CoveringGap(channel, line), space);
        found.emplace_back(space, markerMet);
      }
    }
    return found;
  };
  for (DocLine* line : lines) {
    const std::vector<Answer> walked = answers(*line);
    EXPECT_GT(std::ranges::count_if(walked, [](const Answer& answer) { return answer.first; }), 100);
    EXPECT_GT(std::ranges::count(walked, true, &Answer::second), 0);
    const CoveringGapIndex index(FirstZone());
    EXPECT_EQ(answers(*line), walked) << "line " << line->number;
  }
}

// Lines of short words a few blanks apart, like the specks of a poster: white channels open and close all the way down.
std::string SpeckledLines(int lines, unsigned seed) {
  std::mt19937 random(seed);
  std::string typed;
  for (int line = 0; line < lines; ++line) {
    std::string text = "a";
    while (text.size() < 150) text += std::string(1 + random() % 4, ' ') + std::string(1 + random() % 2, 'a');
    typed += text + "\n";
  }
  return typed;
}

using ColumnFacts = std::tuple<int, int, int, int, uint32_t, int, int, int, int>;

std::vector<ColumnFacts> ColumnsOf(const TabBlock& block) {
  std::vector<ColumnFacts> facts;
  for (const TabColumn& column : block.Columns()) {
    facts.emplace_back(column.left, column.right, column.decimalX, column.centreX, column.gapFlags.bits(),
                       column.leader[0], column.leader[1], static_cast<int>(column.kind), column.deviation);
  }
  return facts;
}

// The columns of blocks that grow down from a line, shrink, start again and start elsewhere, built as they are while
// the block search runs and as they are without its index: they must be the same. Some lines share a number, so that
// a walk by numbers meets lines that the line after them does not.
TEST_F(TabBlocksTest, BuildsTheSameColumnsWithOrWithoutTheBlockIndex) {
  for (const bool sharedNumbers : {false, true}) {
    const std::vector<DocLine*> lines = AnalysedLines(SpeckledLines(40, 7));
    ASSERT_EQ(lines.size(), 40u);
    GapTracker tracker(SpacingTest::kOff);
    ASSERT_TRUE(Tab_TrackGapColumns(lines[0], tracker, TrackingMode::kFull));
    ASSERT_GT(tracker.finished.size(), 100);
    if (sharedNumbers) {
      for (int line : {9, 10, 21}) lines[line]->number = lines[line - 1]->number;
    }
    std::vector<std::pair<int, int>> blocks;  // First and last lines.
    for (int first : {0, 3, 3, 17}) {
      for (int last = first; last < 40; last += 1 + last % 2) blocks.emplace_back(first, last);
    }
    for (const auto& [first, last] : {std::pair{3, 30}, {3, 12}, {3, 35}, {3, 8}, {0, 39}, {20, 20}, {20, 21}}) {
      blocks.emplace_back(first, last);
    }
    const auto build = [&](int first, int last) {
      TabBlock block = Tab_BlockOfLines({lines[first], lines[last]});
      Tab_BuildBlockColumns(tracker, block);
      return ColumnsOf(block);
    };
    std::vector<std::vector<ColumnFacts>> plain;
    for (const auto& [first, last] : blocks) plain.push_back(build(first, last));
    EXPECT_GT(std::ranges::count_if(plain, [](const auto& columns) { return columns.size() > 4; }), 20);
    const BlockColumnIndex index(tracker);
    for (size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(build(blocks[i].first, blocks[i].second), plain[i])
          << "lines " << blocks[i].first << ".." << blocks[i].second << (sharedNumbers ? " with shared numbers" : "");
    }
  }
}

// The decimal points of slices, sought again for every line that a block grows by, are remembered while the search
// runs. The answers must be those sought afresh, for slices of numbers, words and both, also where more slices are
// sought than the table has slots.
TEST_F(TabBlocksTest, FindsTheSameDecimalPointsWithOrWithoutTheMemo) {
  const std::string_view words[] = {"12.50", "3", "7.125", "abc", "-", "N/A", "(4.2)", "1,000.5", "x.y", "0.5.6"};
  std::mt19937 random(5);
  std::string typed;
  for (int line = 0; line < 30; ++line) {
    std::string text(words[random() % std::size(words)]);
    while (text.size() < 120)
      text += std::string(1 + random() % 4, ' ') + std::string(words[random() % std::size(words)]);
    typed += text + "\n";
  }
  const std::vector<DocLine*> lines = AnalysedLines(typed);
  ASSERT_EQ(lines.size(), 30u);
  using Answer = std::tuple<int, bool, bool>;  // The point, and whether the slice is a number and has one.
  const auto answers = [&] {
    std::vector<Answer> found;
    for (int round = 0; round < 3; ++round) {
      for (DocLine* line : lines) {
        for (int left = 0; left < line->right; left += 7) {
          for (const int width : {10, 50, 120, 400}) {
            TabColumn column;
            column.left = ToDocValue(left);
            column.right = ToDocValue(left + width);
            LineSlice slice;
            Res_SliceLine(column, *line, slice);
            bool isNumber = false;
            bool hasPoint = false;
            const int x = Res_FindDecimalPoint(slice, isNumber, hasPoint);
            found.emplace_back(x, isNumber, hasPoint);
          }
        }
      }
    }
    return found;
  };
  const std::vector<Answer> plain = answers();
  ASSERT_GT(plain.size(), 60'000u);
  EXPECT_GT(std::ranges::count_if(plain, [](const Answer& answer) { return std::get<1>(answer); }), 1000);
  EXPECT_GT(std::ranges::count_if(plain, [](const Answer& answer) { return std::get<2>(answer); }), 1000);
  const DecimalPointMemo memo;
  EXPECT_EQ(answers(), plain);
}

// A block of one line keeps no channel on the word of a gap that is neither wide nor after a list marker; the same
// gaps in a block of two lines from the same line may keep one. What the shorter block found must not carry over.
TEST_F(TabBlocksTest, WeighsTheGapsOfABlockOfOneLineApartFromThoseOfLongerBlocks) {
  const std::vector<DocLine*> lines = AnalysedLines("aaaa    bbbb\naaaa    bbbb\n");
  ASSERT_EQ(lines.size(), 2u);
  for (DocLine* line : lines) line->spaces.first->flags = GapFlag::kRuled;
  GapTracker tracker(SpacingTest::kOff);
  tracker.finished.Insert({.lines = {lines[0], lines[1]}, .left = 100, .right = 200, .flags = GapFlag::kRuled});
  for (const bool indexed : {false, true}) {
    std::optional<BlockColumnIndex> index;
    if (indexed) index.emplace(tracker);
    for (const auto& [last, columns] : {std::pair{0, 1}, {1, 2}}) {
      TabBlock block = Tab_BlockOfLines({lines[0], lines[last]});
      Tab_BuildBlockColumns(tracker, block);
      EXPECT_EQ(block.columnCount, columns) << (indexed ? "with" : "without") << " the index, lines 0.." << last;
    }
  }
}

// The search for tab blocks grows a block line by line and builds its columns afresh for each line. On a poster the
// channels grow with the lines, and a build that walked every line for every channel took a time a line that grew
// with the square of the lines: some seventeen times as long a line for five times the lines. It may take ten.
TEST_F(TabBlocksTest, GrowsTheColumnsOfABlockOverAPosterWithoutWalkingEveryLineForEveryChannel) {
  const auto secondsPerLine = [&](int count) {
    const std::vector<DocLine*> lines = AnalysedLines(SpeckledLines(count, 11));
    EXPECT_EQ(lines.size(), static_cast<size_t>(count));
    const CoveringGapIndex gapIndex(FirstZone());
    GapTracker tracker(SpacingTest::kOff);
    EXPECT_TRUE(Tab_TrackGapColumns(lines[0], tracker, TrackingMode::kFull));
    double least = 1e9;
    for (int round = 0; round < 3; ++round) {
      const BlockColumnIndex columnIndex(tracker);
      const std::clock_t start = std::clock();
      for (DocLine* last : lines) {
        TabBlock block = Tab_BlockOfLines({lines[0], last});
        Tab_BuildBlockColumns(tracker, block);
      }
      least = std::min(least, static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC / count);
    }
    return least;
  };
  const double shorter = secondsPerLine(30);
  const double longer = secondsPerLine(150);
  EXPECT_LT(longer, 10 * shorter + 1e-5) << shorter << " and " << longer << " seconds a line";
}

// Rows of short words set roughly every ten characters, a few characters off, as the specks of a poster lie: every
// row misses some of the columns of those above, so a block that grows down over them is built again for every line.
std::string JitteredGrid(int lines, unsigned seed) {
  std::mt19937 random(seed);
  std::string typed;
  for (int line = 0; line < lines; ++line) {
    std::string text;
    for (int cell = 0; cell < 16; ++cell) {
      text.resize(10 * cell + random() % 5, ' ');
      text += random() % 2 ? "a" : "aa";
    }
    typed += text + "\n";
  }
  return typed;
}

// A table is sought a few hundred lines at a time, so that one taller than that is found as blocks that follow one
// another down it, each with the table's columns, and none is left out.
TEST_F(TabBlocksTest, FindsAVeryTallTableAsBlocksThatFollowOneAnother) {
  std::string typed;
  for (int row = 0; row < 450; ++row)
    typed += "item" + std::to_string(row % 10) + "      " + std::to_string(1000 + row) + "      abc\n";
  const std::vector<DocLine*> lines = AnalysedLines(typed);
  ASSERT_EQ(lines.size(), 450u);
  GapTracker tracker(SpacingTest::kOn);
  ASSERT_TRUE(Tab_TrackGapColumns(lines[0], tracker, TrackingMode::kFull));
  ASSERT_EQ(tracker.lines, (LineRange{lines.front(), lines.back()}));
  BlockList found;
  Tab_FindBlocks(tracker, found);
  std::vector<std::tuple<int, int, int>> blocks;  // First line, last line, columns.
  for (const TabBlock* block : found.Blocks()) {
    blocks.emplace_back(block->firstLine->number, block->lastLine->number, block->columnCount);
  }
  const int first = lines[0]->number;
  EXPECT_EQ(blocks, (std::vector<std::tuple<int, int, int>>{
                        {first, first + 199, 3}, {first + 200, first + 399, 3}, {first + 400, first + 449, 3}}));
}

// However tall the run of lines, each block is sought within a bounded number of them, so twice the lines take about
// twice the time; blocks grown over all of them would take four times as long and more.
TEST_F(TabBlocksTest, SearchesTwiceTheLinesOfAPosterInAboutTwiceTheTime) {
  const auto searchSeconds = [&](int count) {
    const std::vector<DocLine*> lines = AnalysedLines(JitteredGrid(count, 3));
    EXPECT_EQ(lines.size(), static_cast<size_t>(count));
    const CoveringGapIndex gapIndex(FirstZone());
    GapTracker tracker(SpacingTest::kOn);
    EXPECT_TRUE(Tab_TrackGapColumns(lines[0], tracker, TrackingMode::kFull));
    EXPECT_EQ(tracker.lines.Count(), count);
    double least = 1e9;
    for (int round = 0; round < 2; ++round) {
      BlockList found;
      const std::clock_t start = std::clock();
      Tab_FindBlocks(tracker, found);
      least = std::min(least, static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
      EXPECT_GE(found.count, count / 200);
    }
    return least;
  };
  const double shorter = searchSeconds(400);
  const double longer = searchSeconds(800);
  EXPECT_LT(longer, 3 * shorter + 1e-3) << shorter << " and " << longer << " seconds";
}

// The host may throw from its progress callback at any tick, also while a zone's blocks are sought. The lookups that
// the zone's analysis keeps over its lines close on the way out, so that no later page meets one of this page; and the
// page, read again, reads as if nothing had happened.
TEST_F(TabBlocksTest, AnExceptionFromTheHostAtAnyTickLeavesNoLookupOfTheZoneOpen) {
  const std::string typed =
      "Apples        12        red\n"
      "Pears         14        green\n"
      "Plums         16        blue\n"
      "Quinces       18        yellow\n";
  NewSession();
  PutTyped(typed);
  ASSERT_EQ(D_FinishPageText(), kOk);
  // Descriptor ids run on from page to page; the tab stops and the text must not.
  const auto read = [] { return Keep(Get(OutputFormat::kTrovPositioned), "zN"); };
  const std::string uninterrupted = read();
  ASSERT_NE(uninterrupted.find("[z;3;"), std::string::npos) << uninterrupted;

  const int callbacks = Prop_GetEngineParam(EngineParam::kInteractionCallbacks);
  static int ticksLeft;
  static bool thrownInZone;
  thrownInZone = false;
  const InteractHook before = Eng_SetInteractHook({[](InteractCode code, void*) {
    if (code != InteractCode::kProgressTick || --ticksLeft != 0) return;
    thrownInZone = thrownInZone || CoveringGapIndex::IsCurrentFor(FirstZone());
    throw std::runtime_error("host");
  }});
  for (int tick = 1;; ++tick) {
    NewSession();
    Set(EngineParam::kInteractionCallbacks, 1);
    PutTyped(typed);
    ticksLeft = tick;
    bool thrown = false;
    try {
      ASSERT_EQ(D_FinishPageText(), kOk);
    } catch (const std::runtime_error&) {
      thrown = true;
    }
    EXPECT_FALSE(CoveringGapIndex::IsCurrentFor(FirstZone())) << tick;
    if (!thrown) break;
  }
  Eng_SetInteractHook(before);
  Set(EngineParam::kInteractionCallbacks, callbacks);
  EXPECT_TRUE(thrownInZone);
  NewSession();
  PutTyped(typed);
  ASSERT_EQ(D_FinishPageText(), kOk);
  EXPECT_EQ(read(), uninterrupted);
}

}  // namespace
}  // namespace lumorix::test
