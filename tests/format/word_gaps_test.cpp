// What the spaces of a line say about tabs: the gap flags, by the rules worked through by hand on typed lines, where
// one blank is four quarter characters.
#include "engine/format/word_gaps.h"

#include <gmock/gmock.h>

#include "engine/format/format_memory.h"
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

}  // namespace
}  // namespace lumorix::test
