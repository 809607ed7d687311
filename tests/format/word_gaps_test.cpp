// What the spaces of a line say about tabs: the gap flags, by the rules worked through by hand on typed lines, where
// one blank is four quarter characters.
#include "engine/format/word_gaps.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <ctime>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/format/format_memory.h"
#include "engine/format/gap_tracker.h"
#include "engine/format/line_measures.h"
#include "module/languages.h"
#include "tests/result/markup_fixture.h"
#include "tests/support/reading.h"

namespace lumorix::test {
namespace {

using ::testing::ElementsAreArray;

constexpr uint16_t kNumberAfter = 1;
constexpr uint16_t kEmptyAfter = 2;
constexpr uint16_t kNumberBefore = 4;
constexpr uint16_t kEmptyBefore = 8;
constexpr uint16_t kWide = 32;
constexpr uint16_t kRuled = 128;

class WordGapsTest : public MarkupTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(D_EndSession(), kOk);
    ASSERT_GE(LoadCharsetTable(), 0);
    ASSERT_TRUE(LoadLanguages(cli::EnableLanguages(HostPageSetup().languages), /*withLexicons=*/false));
    ASSERT_EQ(D_ResetPage(), kOk);
  }

  static DocLine& AnalysedLine(std::string_view typed) {
    NewSession();
    PutTyped(typed);
    EXPECT_EQ(D_FinishPageText(), kOk);
    return *Res_FirstLine(&FirstZone());
  }

  static std::vector<uint16_t> FlagsOf(const DocLine& line) {
    std::vector<uint16_t> flags;
    for (const WhiteMarkup& space : line.spaces) flags.push_back(space.flags.bits());
    return flags;
  }

  // It and the lines after it.
  static std::vector<DocLine*> LinesFrom(DocLine& first) {
    std::vector<DocLine*> lines;
    for (DocLine* line = &first; line; line = Res_NextLine(line)) lines.push_back(line);
    return lines;
  }

  static std::vector<WhiteMarkup*> SpacesOf(DocLine& line) {
    std::vector<WhiteMarkup*> spaces;
    for (WhiteMarkup& space : line.spaces) spaces.push_back(&space);
    return spaces;
  }

  static int SignificantCount(const DocLine& line) {
    int count = 0;
    for ([[maybe_unused]] const WhiteMarkup& gap : SignificantGapsOf(line)) ++count;
    return count;
  }
};

TEST_F(WordGapsTest, FlagsTheSpacesByTheFieldsAroundThem) {
  struct Case {
    std::string_view typed;
    std::vector<uint16_t> flags;
    int significant;
  };
  const Case kCases[] = {
      {"Total   12   14", {kNumberAfter | kWide, kNumberAfter | kNumberBefore | kWide}, 2},
      // Numbers with commas between them are prose.
      {"Total   12,   14", {kWide, kWide}, 2},
      // An empty value stands in a column of numbers, so it reads as one too.
      {"Item   n/a   14", {kEmptyAfter | kNumberAfter | kWide, kEmptyBefore | kNumberBefore | kNumberAfter | kWide}, 2},
      // Without a wide gap the list stops at the first space without flags.
      {"two words n/a", {0, kEmptyAfter | kNumberAfter}, 0},
      {"some words of plain text", {0, 0, 0, 0}, 0},
  };
  for (const Case& test : kCases) {
    const DocLine& line = AnalysedLine(test.typed);
    EXPECT_THAT(FlagsOf(line), ElementsAreArray(test.flags)) << test.typed;
    EXPECT_EQ(SignificantCount(line), test.significant) << test.typed;
  }
}

// Down a table, the channel between two columns of numbers is an aligned one; the channel after the names is not,
// since no number stands before it.
TEST_F(WordGapsTest, MarksTheGapsOfAChannelBetweenValuesAsAligned) {
  constexpr uint16_t kAligned = 0x100;
  AnalysedLine(
      "Apples from Kent          7       1.5\n"
      "Pears                 12000     310.25\n"
      "Plums in syrup          450      22.125\n"
      "Figs                     33    4000.5\n");
  for (const DocLine& line : LinesOf(FirstZone())) {
    const WhiteMarkup& betweenNumbers = *line.spaces.last;
    EXPECT_EQ(betweenNumbers.flags.bits() & kAligned, kAligned) << line.number;
    EXPECT_EQ(Res_PrevSpaceRecord(&betweenNumbers)->flags.bits() & kAligned, 0) << line.number;
  }
}

// A ruling crosses the line when the line's middle lies strictly within half the ruling's length of its own middle.
TEST_F(WordGapsTest, AVerticalRulingMarksTheGapThatItRunsThrough) {
  for (const auto& [length, crosses] : {std::pair{21, true}, {20, false}}) {
    DocLine& line = AnalysedLine("some   words\n");
    DocZone& zone = FirstZone();
    WhiteMarkup& gap = *line.spaces.first;
    auto* rule = FA_NewMisc<DocRule>();
    ASSERT_NE(rule, nullptr);
    rule->centreX = ToDocValue(zone.lineLeft + (gap.gapStart + gap.gapEnd) / 2);
    rule->centreY = ToDocValue(zone.extents.top + line.baseline - LineHeight(line.font) / 2 + 10);
    rule->length = ToDocValue(length);
    Doc_CurrentPage().rules.Append(rule);
    gap.flags = {};
    Tab_MarkLineGaps(zone);
    EXPECT_EQ(gap.flags.bits(), crosses ? kRuled | kWide : kWide) << length;
  }
}

// The space of a line that holds a white channel. On a long line an index of its spaces stands in for the walk along
// them while the zone is analysed; both must give the answers of the walk, whatever order the gaps are in.
//
// A line of `words` words of two letters with one blank between them.
std::string TypedLine(int words) {
  std::string typed;
  for (int word = 0; word < words; ++word) typed += word == 0 ? "ab" : " ab";
  return typed + "\n";
}

struct Answer {
  const WhiteMarkup* space = nullptr;
  bool markerMet = false;
  friend bool operator==(const Answer&, const Answer&) = default;
};

// What a reader finds going along the line: the first space, before the first that starts right of the channel, that
// reaches its right edge; and whether a list marker's gap came by on the way.
Answer ByHand(const GapColumn& channel, const DocLine& line) {
  Answer answer;
  if (channel.right <= line.left || channel.left >= line.right) return answer;
  for (const WhiteMarkup& space : line.spaces) {
    if (space.gapStart > channel.left) break;
    answer.markerMet = answer.markerMet || space.flags.Has(GapFlag::kAfterListMarker);
    if (space.gapEnd >= channel.right) {
      answer.space = &space;
      break;
    }
  }
  return answer;
}

Answer Found(const GapColumn& channel, const DocLine& line) {
  Answer answer;
  answer.space = Tab_CoveringGap(channel, line, &answer.markerMet);
  EXPECT_EQ(Tab_CoveringGap(channel, line), answer.space);
  return answer;
}

GapColumn ChannelOver(DocLine& line, int left, int width) {
  return {.lines = {&line, &line}, .left = left, .right = left + width, .flags = {}};
}

// Channels that go on onto the line above replace their sources where the list, filled again in its order with them in
// their sources' places, would hold them: among channels that share left edges, with copies of each other before and
// after them.
TEST_F(WordGapsTest, ChannelsContinuedUpwardTakeThePlacesOfARefilledList) {
  DocLine lines[4];
  for (int16_t number = 0; number < 4; ++number) lines[number].number = number;
  DocLine& above = lines[1];
  DocLine& below = lines[2];
  std::mt19937 random(7);
  const auto pick = [&](int limit) { return static_cast<int>(random() % static_cast<unsigned>(limit)); };
  const auto channel = [&](DocLine& first, int left) {
    return GapColumn{.lines = {&first, &lines[2 + pick(2)]},
                     .left = left,
                     .right = left + 10 * (1 + pick(2)),
                     .flags = pick(2) ? FlagSet<GapFlag>{GapFlag::kWide} : FlagSet<GapFlag>{}};
  };
  using Extent = std::tuple<int, int, int, int, uint16_t>;
  const auto extentsOf = [](const GapColumns& columns) {
    std::vector<Extent> extents;
    for (const GapColumn& column : columns) {
      extents.emplace_back(column.left, column.right, column.lines.first->number, column.lines.last->number,
                           column.flags.bits());
    }
    return extents;
  };
  for (int round = 0; round < 300; ++round) {
    GapColumns columns;
    for (int i = 0; i < 12; ++i) columns.Insert(channel(pick(3) ? below : lines[pick(2)], 10 * pick(5)));
    // What goes on from each channel that starts at `below`; some go on not at all and stay.
    std::vector<std::pair<GapColumn*, std::vector<GapColumn>>> continued;
    for (GapColumn& column : columns) {
      if (column.lines.first != &below || pick(4) == 0) continue;
      std::vector<GapColumn> outputs;
      for (int count = pick(3); count > 0; --count) outputs.push_back(channel(above, column.left + 10 * pick(3)));
      continued.emplace_back(&column, outputs);
    }
    GapColumns refilled;
    size_t next = 0;
    for (const GapColumn& column : columns) {
      if (next < continued.size() && continued[next].first == &column) {
        for (const GapColumn& output : continued[next++].second) refilled.Insert(output);
      } else {
        refilled.Insert(column);
      }
    }
    for (auto& [source, outputs] : continued) {
      GapColumns replacing;
      for (const GapColumn& output : outputs) replacing.Insert(output);
      columns.Replace(*source, replacing, 1);
    }
    ASSERT_EQ(extentsOf(columns), extentsOf(refilled)) << round;
    ASSERT_EQ(columns.size(), refilled.size());
  }
}

// Lines whose gaps rise along them as typed, and others whose gaps have been moved at random: gaps that reach over
// their neighbours, share a start, have no width or end before they start. Short lines are walked even with an index.
TEST_F(WordGapsTest, TheIndexFindsWhatTheWalkFindsOnAnyLine) {
  std::string typed;
  for (int words : {70, 70, 70, 70, 70, 70, 12, 40}) typed += TypedLine(words);
  const std::vector<DocLine*> lines = LinesFrom(AnalysedLine(typed));
  ASSERT_EQ(lines.size(), 8u);
  std::mt19937 random(22);
  const auto below = [&](int limit) { return static_cast<int>(random() % static_cast<unsigned>(limit)); };
  for (size_t number = 0; number < lines.size(); ++number) {
    DocLine& line = *lines[number];
    const std::vector<WhiteMarkup*> spaces = SpacesOf(line);
    ASSERT_GE(spaces.size(), 11u);
    for (WhiteMarkup* space : spaces) {
      space->flags = {};
      if (below(9) == 0) space->flags.Set(GapFlag::kAfterListMarker);
    }
    const int width = line.right;
    switch (number) {
      case 1:  // Now and then a gap reaches over the next few.
        for (size_t i = 0; i + 5 < spaces.size(); i += 7) spaces[i]->gapEnd = spaces[i + 1 + below(4)]->gapEnd;
        break;
      case 2:  // Anywhere, of any width.
        for (WhiteMarkup* space : spaces) {
          space->gapStart = ToDocValue(below(width));
          space->gapEnd = ToDocValue(space->gapStart + below(300));
        }
        break;
      case 3:  // In clusters that share their starts, some with no width and some ending before they start.
        for (WhiteMarkup* space : spaces) {
          space->gapStart = ToDocValue(100 * below(width / 100));
          space->gapEnd = ToDocValue(space->gapStart + below(120) - 20);
        }
        break;
      case 4:  // All but the last few bunched at the start.
        for (size_t i = 0; i < spaces.size(); ++i) {
          spaces[i]->gapStart = ToDocValue(i + 5 < spaces.size() ? below(50) : width - below(200));
          spaces[i]->gapEnd = ToDocValue(spaces[i]->gapStart + below(100));
        }
        break;
      case 5:  // The first gap holds the whole line.
        spaces[0]->gapStart = 0;
        spaces[0]->gapEnd = ToDocValue(width);
        break;
      default: break;
    }
  }

  const auto answers = [&] {
    std::vector<Answer> found;
    for (DocLine* line : lines) {
      for (int left = -30; left <= line->right + 30; left += 7) {
        for (int width : {0, 1, 13, 25, 26, 60, 140, 500}) {
          const GapColumn channel = ChannelOver(*line, left, width);
          found.push_back(Found(channel, *line));
          EXPECT_EQ(found.back(), ByHand(channel, *line)) << line->number << " " << left << "+" << width;
        }
      }
    }
    return found;
  };
  const std::vector<Answer> walked = answers();
  EXPECT_GT(std::ranges::count_if(walked, [](const Answer& answer) { return answer.space; }), 1000);
  EXPECT_GT(std::ranges::count(walked, true, &Answer::markerMet), 1000);
  {
    const CoveringGapIndex index(FirstZone());
    const std::vector<Answer> indexed = answers();
    EXPECT_TRUE(indexed == walked);
    // Flags may change while the index lives, and the answers follow them.
    for (DocLine* line : lines) {
      for (WhiteMarkup& space : line->spaces) space.flags.Set(GapFlag::kAfterListMarker);
    }
    answers();
  }
}

// A zone of long lines whose first gap reaches over the next few, asked about channels near their right ends: a walk
// along each line for every channel would take seconds.
TEST_F(WordGapsTest, FindsTheCoveringGapOfAChannelOnALongLineAtOnce) {
  constexpr int kLines = 20;
  constexpr int kRounds = 120;
  std::string typed;
  for (int line = 0; line < kLines; ++line) typed += TypedLine(400);
  const std::vector<DocLine*> lines = LinesFrom(AnalysedLine(typed));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kLines));
  for (DocLine* line : lines) {
    const std::vector<WhiteMarkup*> spaces = SpacesOf(*line);
    ASSERT_EQ(spaces.size(), 399u);
    spaces[0]->gapEnd = spaces[5]->gapEnd;
  }
  const auto channelsOf = [](DocLine& line) {
    std::vector<GapColumn> channels;
    for (int left = line.right - 1000; left < line.right; ++left) channels.push_back(ChannelOver(line, left, 10));
    return channels;
  };
  int expected = 0;
  for (DocLine* line : lines) {
    for (const GapColumn& channel : channelsOf(*line)) expected += ByHand(channel, *line).space != nullptr;
  }
  ASSERT_GT(expected, 100 * kLines);

  const auto secondsFor = [&](int rounds) {
    const std::clock_t start = std::clock();
    for (int round = 0; round < rounds; ++round) {
      int covered = 0;
      for (DocLine* line : lines) {
        bool markerMet = false;
        for (const GapColumn& channel : channelsOf(*line)) {
          covered += Tab_CoveringGap(channel, *line, channel.left % 32 == 0 ? &markerMet : nullptr) != nullptr;
        }
        EXPECT_FALSE(markerMet);
      }
      EXPECT_EQ(covered, expected) << round;
    }
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  };
  // Against the walk along each line, which is what a lookup costs without the index, so that the bound holds in a
  // checked build too: the walk takes some twenty times as long.
  const double walked = secondsFor(kRounds / 10);
  const CoveringGapIndex index(FirstZone());
  EXPECT_LT(secondsFor(kRounds), 4 * walked);
}

}  // namespace
}  // namespace lumorix::test
