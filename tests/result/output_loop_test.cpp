/*
 * Runs the output loop on words scripted by the tests instead of recognised ones and checks the
 * page it builds. AddWord and EndLine queue answers in a shared script, NextScriptedWord hands
 * them to the loop one by one, and Run finishes the output and returns it as markup. Rulings and
 * zones are entered in the engine's tables before the loop runs, because the page is built from
 * them. Scripts are in pixels, while most expected values are in tenths of a millimetre, twice as
 * large.
 */
#include "engine/result/output_loop.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <deque>

#include "engine/chars/chunk.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/pull_codes.h"
#include "engine/core/scope_guard.h"
#include "engine/format/font_table.h"
#include "engine/result/baseline_fit.h"
#include "engine/result/page_events.h"
#include "engine/zones/rulings.h"
#include "tests/result/markup_fixture.h"

namespace lumorix::test {
namespace {

using ::testing::HasSubstr;

struct Answer {
  int code;
  WordChunk* word = nullptr;
};
std::deque<Answer> script;

// An exhausted script answers end of page again and again, so the loop can be run without
// scripting anything. On answers without a word, word and region are left as they were.
int NextScriptedWord(WordChunk*& word, int& region) {
  if (script.empty()) return kPullEndOfPage;
  const Answer answer = script.front();
  script.pop_front();
  if (answer.word) region = (word = answer.word)->region;
  return answer.code;
}

// At 127 dots per inch a pixel is two tenths of a millimetre.
class OutputLoopTest : public MarkupTest {
 protected:
  OutputLoopTest() {
    EXPECT_GE(LoadImage(Picture(1000, 400), 127, 127), 0);
    zone_ = DefineZone({Rect::FromEdges(100, 10, 900, 300)});
    Font_InitRecord(2);
  }

  // Ten pixels a character; a '?' is a chunk without a reading.
  WordChunk& AddWord(std::string_view text, int left, int bottom = 50) {
    WordChunk& word = *Chunk_NewWordChunk();
    // The three FromEdges differ in order: Box takes top, bottom, left, right; Rect takes left,
    // top, right, bottom; DocRect takes left, right, top, bottom.
    word.box = Box::FromEdges(bottom - 20, bottom, left, left + 10 * static_cast<int>(text.size()));
    word.region = static_cast<int16_t>(zone_);
    word.styleId = 2;
    word.confidence = 800;
    Chunk** link = &word.chunks;
    for (const char code : text) {
      Chunk& chunk = *(*link = Chunk_Alloc());
      link = &chunk.next;
      chunk.box = Box::FromEdges(bottom - 20, bottom, left, left + 9);
      left += 10;
      // The chunk stays in the chain with its box but has no guesses, and the place has already
      // been moved on.
      if (code == '?') {
        word.checkFlags.Set(CheckFlag::kUnsearchable);
        continue;
      }
      chunk.guesses = Guess_Alloc();
      chunk.guesses->text[0] = code;
      chunk.guesses->confidence = 800;
    }
    // The script holds a pointer, so a test can still change marks or style through the returned
    // reference until the loop runs.
    script.push_back({kPullItem, &word});
    return word;
  }

  static void EndLine() { script.push_back({kPullEndOfLine}); }

  // The order matters: the output is ended before the lines get their font and the text is
  // declared final, and only then is the page written.
  static std::string Run() {
    EXPECT_EQ(Trov_RunOutputLoop(NextScriptedWord), kPullEndOfPage);
    Trov_EndOutput();
    DeclareFinished();
    return Get(OutputFormat::kTrov);
  }

  int zone_ = 0;
};

TEST_F(OutputLoopTest, PlacesLinesAndGapsInTenthsOfAMillimetreAndCharactersInPixels) {
  AddWord("ab", 110);
  AddWord("c", 150);
  AddWord("d", 158);
  EndLine();
  AddWord("e", 100, 45);
  EndLine();
  Run();

  const DocZone& zone = FirstZone();
  EXPECT_EQ(zone.rect, DocRect::FromEdges(200, 1800, 20, 600));
  EXPECT_EQ(Doc_CurrentPage().box, DocRect::FromEdges(0, 2000, 0, 800));
  EXPECT_EQ(zone.cells[1].left, 120);
  EXPECT_TRUE(Doc_Font(zone.defaultFont).flags.Has(DocFontFlag::kDefined));

  // Doubled, the words ab at 110 to 130, c at 150 to 160 and d at 158 to 168 give a line from 220
  // to 336 with a gap from 260 to 300. The bottom row 50 gives baseline 100. The next line's 45
  // would give 90, above it, so it is moved to 102, one pixel below.
  const DocLine& line = *zone.lines.first;
  EXPECT_EQ((std::array<int, 3>{line.left, line.right, line.baseline}), (std::array{220, 336, 100}));
  EXPECT_EQ(std::pair(+line.spaces.first->gapStart, +line.spaces.first->gapEnd), std::pair(260, 300));
  EXPECT_EQ(line.spaces.last->gapEnd - line.spaces.last->gapStart, 2) << "overlapping words are a pixel apart";
  EXPECT_EQ(line.next->baseline, 102) << "a baseline always lies below the one before";
}

TEST_F(OutputLoopTest, MarksStylesAndCollapsesUnreadableWords) {
  AddWord("?", 100);
  AddWord("x2", 120).chunks->next->guesses->marks = GuessMark::kRaised;
  AddWord("un", 150).marks = WordMark::kUnderlined;
  AddWord("?a?", 180);
  AddWord("o?k", 220);
  AddWord("...", 260).marks = WordMark::kLeader;
  AddWord("hy\xAD", 300);
  EndLine();
  const std::string markup = Run();
  // The lone '?' at the start leaves nothing. "?a?" shrinks to a single [E with its readable
  // letter lost, while "o?k" keeps both letters around one [E. The soft hyphen comes out as [H,
  // and the leader as an l record that Keep drops here.
  EXPECT_EQ(Keep(markup, "SUEH"), "x[S2[S[Uun[U[Eo[Ekhy[H");
  EXPECT_THAT(markup, HasSubstr("[l;\".\";"));
}

// Expected rows worked out by hand from the sums of the samples.
TEST(BaselineFitTest, FitsTheLineOrAveragesTheSamplesTakenBeforeTheSumsRunOver) {
  const auto baseline = [](int count, auto x, auto y) {
    BaselineSamples samples;
    samples.yOrigin = 1000;
    for (int i = 0; i < count; ++i)
      samples.samples[samples.count++] = {static_cast<uint32_t>(x(i)), static_cast<uint32_t>(y(i))};
    // The baseline is the origin plus the intercept plus 7620 divided by the run per rise: 7620 /
    // 3810 adds 2 in the level case, and 7620 / 10 adds 762 in the falling one. In the averaged
    // case the slope plays no part: 0, 16 and 1 to 6 sum to 37, and 37 / 8 adds 4.
    return Trov_TakeFittedBaseline(samples, 7620);
  };
  // Level: no rise, so the run per rise is 3810; the intercept is 28000 / 933.
  EXPECT_EQ(baseline(
                15, [](int i) { return 10 * (i + 1); }, [](int) { return 30; }),
            1000 + 2 + 30);
  // Falling by one row in ten columns: the run per rise is 10 and the intercept 0.
  EXPECT_EQ(baseline(
                12, [](int i) { return 10 * i; }, [](int i) { return i; }),
            1000 + 762);
  // Only eight are counted; with seventeen the stride is 16, so those are 0, 16 and 1 to 6.
  EXPECT_EQ(baseline(
                17, [](int) { return 4000; }, [](int i) { return i; }),
            1000 + 37 / 8);
  EXPECT_EQ(baseline(
                0, [](int) { return 0; }, [](int) { return 0; }),
            std::nullopt);
}

TEST_F(OutputLoopTest, KeepsRulesLongerThanAHundredthOfThePage) {
  ASSERT_EQ(Rgn_AllocHRulings(3), kOk);
  Rgn_AddHRuling(200, 210, 100, 1);
  Rgn_AddHRuling(200, 211, 150, 1);
  Rgn_AddHRuling(200, 400, 350, 2);
  // A hundredth of the page's 1000 pixels is 10. The first rule, 200 to 210, is no longer than
  // that and is dropped; the second, 200 to 211, is kept with length 22 and its centre at 205
  // pixels, written as 410.
  EXPECT_EQ(Keep(Run(), "r"), "[r;410;300;H;22;s;2;0;0;I;1][r;600;700;H;400;s;4;0;1;I;0]");
}

TEST_F(OutputLoopTest, NumbersRulesOnAcrossTheBlocksOfAPage) {
  ASSERT_EQ(Rgn_AllocHRulings(2), kOk);
  Rgn_AddHRuling(200, 400, 100, 1);
  Rgn_AddHRuling(200, 400, 150, 1);
  // The script is empty, so each run lists only the rules. Trov_EndOutput is not called in
  // between, and the numbers carry on: the first block has used 0 and 1.
  EXPECT_EQ(Trov_RunOutputLoop(NextScriptedWord), kPullEndOfPage);
  EXPECT_EQ(Trov_RunOutputLoop(NextScriptedWord), kPullEndOfPage);
  std::vector<int> numbers;
  for (const DocRule& rule : Doc_CurrentPage().rules) numbers.push_back(rule.id);
  EXPECT_EQ(numbers, (std::vector{2, 3})) << "the second block rebuilds the page and goes on counting";
}

// Layout reads each small zone alone, only to count its characters, and throws the page away: that page lists the
// zone alone, as the whole page lists it, so that the many small zones of a page do not each cost the whole page.
TEST_F(OutputLoopTest, APageReadToCountOneZoneListsThatZoneAlone) {
  for (int row = 0; row < 20; ++row) {
    for (int column = 0; column < 20; ++column) {
      DefineZone({Rect::FromEdges(column * 40 + 100, row * 4 + 310, column * 40 + 130, row * 4 + 312)});
    }
  }
  ASSERT_EQ(Rgn_AllocHRulings(1), kOk);
  Rgn_AddHRuling(200, 400, 350, 1);
  const auto zonesOfPage = [] {
    std::vector<std::pair<int, DocRect>> zones;
    for (const DocZone& zone : Doc_CurrentPage().zones) zones.emplace_back(zone.number, zone.rect);
    return zones;
  };
  const auto rulesOfPage = [] {
    int rules = 0;
    for ([[maybe_unused]] const DocRule& rule : Doc_CurrentPage().rules) ++rules;
    return rules;
  };

  AddWord("ab", 110);
  EndLine();
  ASSERT_EQ(Trov_RunOutputLoop(NextScriptedWord), kPullEndOfPage);
  const auto everyZone = zonesOfPage();
  ASSERT_EQ(everyZone.size(), 401u);
  EXPECT_EQ(rulesOfPage(), 1);
  Trov_EndOutput();

  Trov_SetCountedRegion(zone_);
  // Puts the region back to 0 however the test ends, also when an ASSERT leaves it early, so that
  // later tests list whole pages again.
  const ScopeGuard listEverything([] { Trov_SetCountedRegion(0); });
  AddWord("ab", 110);
  EndLine();
  ASSERT_EQ(Trov_RunOutputLoop(NextScriptedWord), kPullEndOfPage);
  const auto counted = zonesOfPage();
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_EQ(counted[0].first, zone_);
  EXPECT_EQ(counted[0], *std::ranges::find(everyZone, zone_, &std::pair<int, DocRect>::first));
  EXPECT_EQ(rulesOfPage(), 0);
  EXPECT_EQ(FirstZone().cellCount, 2) << "the zone's words are read into it as before";
}

// Whether a rule stands in a text zone, by comparing it with every zone in turn.
bool InTextByWalk(const Box& rule, RuleDirection direction) {
  // A rule is judged at the middle of its length, with either of its two long edges; the zone's
  // own borders count as inside.
  const int centreX = (rule.left + rule.right) / 2;
  const int centreY = (rule.top + rule.bottom) / 2;
  const auto holds = [](const Rect& zone, int x, int y) {
    return zone.left <= x && x <= zone.right && zone.top <= y && y <= zone.bottom;
  };
  for (const int id : Rgn_Collect(kTextZones)) {
    const Rect& zone = Rgn_Find(id)->shape.box;
    if (direction == RuleDirection::kHorizontal &&
        (holds(zone, centreX, rule.top) || holds(zone, centreX, rule.bottom))) {
      return true;
    }
    if (direction == RuleDirection::kVertical &&
        (holds(zone, rule.left, centreY) || holds(zone, rule.right, centreY))) {
      return true;
    }
  }
  return false;
}

// A page of many small ruled frames: a rule is compared with the zones near it only, and answers as before while
// zones come and go between the rules.
TEST_F(OutputLoopTest, ARuleIsComparedWithTheTextZonesNearItOnly) {
  constexpr int kSide = 40;
  int firstZone = 0;
  for (int row = 0; row < kSide; ++row) {
    for (int column = 0; column < kSide; ++column) {
      if ((row + column) % 7 == 0) continue;  // Frames without a zone.
      const int zone = DefineZone({Rect::FromEdges(column * 20 + 2, row * 20 + 2, column * 20 + 15, row * 20 + 15)});
      if (!firstZone) firstZone = zone;
    }
  }
  std::vector<std::pair<Box, RuleDirection>> rules;
  for (int row = 0; row < kSide; ++row) {
    for (int column = 0; column < kSide; ++column) {
      const int x = column * 20;
      const int y = row * 20;
      // Each rule has one edge inside the zone of its frame and one outside: the horizontal one
      // has y + 1 above the zone's top at y + 2 and y + 3 below it, the vertical one has x + 14
      // within the right side at x + 15 and x + 17 beyond it.
      rules.push_back({Box::FromEdges(y + 1, y + 3, x, x + 18), RuleDirection::kHorizontal});
      rules.push_back({Box::FromEdges(y, y + 18, x + 14, x + 17), RuleDirection::kVertical});
    }
  }
  const auto askAll = [&] {
    int inText = 0;
    for (const auto& [box, direction] : rules) {
      const bool answer = Trov_IsRuleInTextRegion(box, direction);
      EXPECT_EQ(answer, InTextByWalk(box, direction)) << box.left << ',' << box.top;
      inText += answer;
    }
    return inText;
  };
  const int64_t before = Trov_TextZonesLookedAtByRules();
  const int inText = askAll();
  EXPECT_GT(inText, 0);
  EXPECT_LT(inText, std::ssize(rules));
  // On average a rule may look at four zones at most, where a plain walk could go through more
  // than a thousand.
  EXPECT_LE(Trov_TextZonesLookedAtByRules() - before, 4 * std::ssize(rules));

  // A removal leaves the table's change count as it was; a new zone raises it.
  const Box inFirstZone = Box::FromEdges(1, 3, 20, 38);
  ASSERT_TRUE(Trov_IsRuleInTextRegion(inFirstZone, RuleDirection::kHorizontal));
  ASSERT_GE(Rgn_Delete(firstZone), 0);
  EXPECT_FALSE(Trov_IsRuleInTextRegion(inFirstZone, RuleDirection::kHorizontal));
  DefineZone({Rect::FromEdges(0, 0, 40, 2)});
  EXPECT_TRUE(Trov_IsRuleInTextRegion(inFirstZone, RuleDirection::kHorizontal));
  askAll();
}

TEST_F(OutputLoopTest, ALeaderWithoutAFontLeavesTheFontOfTheText) {
  Font_InitRecord(0);
  AddWord("ab", 110);
  WordChunk& leader = AddWord("...", 140);
  leader.marks = WordMark::kLeader;
  leader.styleId = 0;
  AddWord("c", 180);
  EndLine();
  Run();
  EXPECT_TRUE(FirstZone().fontChanges.IsEmpty());
  EXPECT_EQ(FirstZone().defaultFont, 2);
}

TEST_F(OutputLoopTest, DropsWordsAfterACancel) {
  AddWord("a", 100);
  Eng_SetStatusFlags(StatusFlag::kCancelRequested);
  EXPECT_EQ(Keep(Run()), "");
}

}  // namespace
}  // namespace lumorix::test
