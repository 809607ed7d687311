/*
 * Draws words in real typefaces, scans the drawing into chunks with ink and guesses, and has the
 * style code vote on a font as each word joins its line. The votes gather in a font table shared
 * by the whole page, so tests read all their lines first, call Font_FinishPage once and only then
 * ask a font for its family, weight, slant or size. Other tests fill the table by hand to check
 * saving, free indices and matching, or link bare words to check neighbours and style bits. The
 * GlyphStrokes tests need no fixture: they hand runs of pixels straight to the stroke and slant
 * measurements.
 */
#include "engine/format/word_style.h"

#include <deque>

#include "engine/chars/chunk.h"
#include "engine/chars/text_line.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/data_files.h"
#include "engine/core/page_image.h"
#include "engine/core/region.h"
#include "engine/format/font_matching.h"
#include "engine/format/style_votes.h"
#include "engine/fragments/span.h"
#include "tests/support/drawn_page.h"
#include "tests/support/engine_fixture.h"

namespace lumorix::test {
namespace {

// Words of real type as a faultless recognition would leave them.
class WordStyleTest : public EngineTest {
 protected:
  WordStyleTest() {
    Load(Eng_LoadCharsetFile, LUMORIX_DATA_DIR "/charsettable.chr");
    Load(D_LoadShapes, LUMORIX_DATA_DIR "/latin1.shp");
    Load(D_LoadLanguage, LUMORIX_DATA_DIR "/english.lng");
    Img_State().xDpi = Img_State().yDpi = 300;
  }

  // Returns the font of the line's last word.
  int ReadLine(const char* font, float points, PitchClass pitch,
               std::initializer_list<const char*> texts = {"Hundred", "plumbers", "marked", "the", "handbook",
                                                           "number"}) {
    // There must be at least one text, since the last word is read at the end.
    TextLine& line = lines_.emplace_back();
    line.gaps.pitchClass = pitch;
    for (const char* text : texts) {
      WordChunk& word = DrawWord(text, {.font = font, .points = points, .tracking = 0.2f});
      word.line = &line;
      // Only the backward link is set, so a word's style is collected knowing the words before it
      // but none after it.
      word.prev = std::exchange(line.lastWord, &word);
      Font_CollectWordStyle(word);
    }
    return static_cast<int>(line.lastWord->styleId);
  }

 private:
  // ASSERT macros need a function that returns void, which a constructor is not. A failure leaves
  // only this helper, so the remaining loads are still tried, but googletest does not run the test
  // body after a fatal failure in the constructor.
  static void Load(int (*load)(CIoCallbacks&), const char* path) {
    CIoFileObj file;
    ASSERT_EQ(file.Open(path, FileMode::kRead), 0);
    ASSERT_GE(load(file.callbacks()), 0) << path;
  }

  WordChunk& DrawWord(const char* text, const tools::TextStyle& style) {
    tools::Sheet sheet(700, 150);
    sheet.Line(text, style, 20, 100);
    const Picture picture = Scanned(sheet);
    WordChunk& word = words_.emplace_back();
    // Points at the place where the next chunk's address belongs: first the word's own head, then
    // the next field of the chunk just added. The chunks so keep the order of drawing, and the
    // first needs no special case.
    Chunk** link = &word.chunks;
    for (const tools::SetGlyph& glyph : sheet.glyphs()) {
      Chunk& chunk = chunks_.emplace_back();
      SpanFragment& ink = InkOf(picture, glyph);
      chunk.box = ink.box;
      chunk.combs = &combs_.emplace_back(Comb{nullptr, &ink});
      chunk.guesses = &guesses_.emplace_back();
      chunk.guesses->confidence = 900;
      // Only the first unit of the glyph's text is kept, as one char, so the words drawn here stay
      // with plain letters.
      chunk.guesses->text[0] = static_cast<char>(glyph.text[0]);
      Chunk_MeasureStrokeWidth(chunk);
      *std::exchange(link, &chunk.next) = &chunk;
    }
    return word;
  }

  // Collects the ink inside the glyph's box, edges included, as horizontal spans. In a box from 4
  // to 9, a row with ink at 4, 5, 6 and 9 gives the spans 4 to 6 and 9 to 9, and adds 4 to the
  // pixel count.
  SpanFragment& InkOf(const Picture& picture, const tools::SetGlyph& glyph) {
    SpanFragment& ink = fragments_.emplace_back();
    ink.box = Box::FromEdges(glyph.top, glyph.bottom, glyph.left, glyph.right);
    for (int16_t y = ink.box.top; y <= ink.box.bottom; ++y) {
      for (int16_t x = ink.box.left; x <= ink.box.right; ++x) {
        if (!picture.At(x, y)) continue;
        ++ink.pixels;
        // The test for the left edge comes first so that ink of a neighbour touching the box from
        // outside cannot hide the start of a run. The first ink pixel met in a row therefore opens
        // a span, and the last span exists before it is stretched.
        const bool startsRun = x == ink.box.left || !picture.At(x - 1, y);
        if (startsRun) Span_Append(ink.firstSpan, ink.lastSpan, spans_.emplace_back(Span{0, y, x, x}));
        ink.lastSpan->last = x;
      }
    }
    return ink;
  }

  // The records point at one another, and a deque that grows at its end leaves its elements where
  // they are; a vector would move them and break the links.
  std::deque<TextLine> lines_;
  std::deque<WordChunk> words_;
  std::deque<Chunk> chunks_;
  std::deque<Guess> guesses_;
  std::deque<Comb> combs_;
  std::deque<SpanFragment> fragments_;
  std::deque<Span> spans_;
};

TEST_F(WordStyleTest, TellsFamilyStyleAndSizeOfRealType) {
  struct Case {
    const char* file;
    float points;
    const char* family;
    bool bold;
    bool italic;
    int font = 0;
  };
  Case cases[] = {
      {"LiberationSerif-Regular.ttf", 10, "T", false, false}, {"LiberationSerif-Italic.ttf", 10, "T", false, true},
      {"LiberationSans-Regular.ttf", 10, "H", false, false},  {"LiberationSans-Italic.ttf", 10, "H", false, true},
      {"LiberationMono-Regular.ttf", 10, "C", false, false},  {"LiberationSerif-Regular.ttf", 14, "T", false, false},
      {"LiberationSans-Regular.ttf", 14, "H", false, false},  {"LiberationSerif-Bold.ttf", 14, "T", true, false},
      {"LiberationSans-Bold.ttf", 8, "H", true, false},
  };
  for (Case& line : cases) {
    // The pitch is given, not measured: the family letter C makes the line fixed, the others
    // proportional.
    line.font =
        ReadLine(line.file, line.points, line.family[0] == 'C' ? PitchClass::kFixed : PitchClass::kProportional);
  }
  Font_FinishPage();
  for (const Case& line : cases) {
    SCOPED_TRACE(std::string(line.file) + " " + std::to_string(line.points));
    EXPECT_STREQ(Font_Record(line.font)->family, line.family);
    EXPECT_EQ(Font_IsBold(line.font), line.bold);
    EXPECT_EQ(Font_IsItalic(line.font), line.italic);
    EXPECT_NEAR(Font_GetPointSize(line.font), line.points, 1);
  }
}

// Round letters have no stems to lean; the line through the middles of their tops and feet does.
TEST_F(WordStyleTest, TellsItalicFromLettersWithoutStems) {
  const std::initializer_list<const char*> words = {"vow", "ox", "wax", "woo", "vox"};
  // Both lines go onto one page, so they must also end in different fonts: a shared one would fail
  // one of the two expectations.
  const int upright = ReadLine("LiberationSans-Regular.ttf", 10, PitchClass::kProportional, words);
  const int italic = ReadLine("LiberationSans-Italic.ttf", 10, PitchClass::kProportional, words);
  Font_FinishPage();
  EXPECT_FALSE(Font_IsItalic(upright));
  EXPECT_TRUE(Font_IsItalic(italic));
}

TEST_F(WordStyleTest, FinishesFontsWithoutSamplesAndLinksEqualOnes) {
  Font_InitRecord(2);
  // The only sample among the three records. Record 3 gets its tall height of 29 when the page is
  // finished, while 2 and 4, with none, end up with the same default values and so do not differ.
  Font_InitRecord(3)->smallHeight.Add(20);
  Font_InitRecord(4);
  Font_FinishPage();
  EXPECT_EQ(Font_Record(2)->smallHeight.average, 21);
  EXPECT_EQ(Font_GetPointSize(2), 11);
  EXPECT_EQ(Font_GetAvgCharWidth(2), 2540);
  EXPECT_EQ(Font_GetWidthPercent(2), 100);
  EXPECT_EQ(Font_Record(3)->tallHeight.average, 29);
  EXPECT_EQ(Font_GetPointSize(3), 10);
  EXPECT_FALSE(Font_Differs(4, 2));
  EXPECT_TRUE(Font_Differs(4, 3));
}

TEST_F(WordStyleTest, AnAbandonedPageLeavesNoFontsBehind) {
  Font_InitRecord(2)->tallHeight.Add(30);
  Font_SaveTable();
  // Would pull the average away from 30 if it outlived the restore.
  Font_Record(2)->tallHeight.Add(50);
  Font_InitRecord(3);
  Font_RestoreTable();
  EXPECT_EQ(Font_Record(2)->tallHeight.average, 30);
  EXPECT_EQ(Font_NextFreeIndex(), 3);
}

// Indices are given lowest-free-first, but a record may be made past a gap (a restored session, a test).
TEST_F(WordStyleTest, TheNextFreeIndexFollowsRecordsMadeInAnyOrder) {
  EXPECT_EQ(Font_NextFreeIndex(), 2);
  for (int index : {2, 3, 5}) Font_InitRecord(index);
  EXPECT_EQ(Font_NextFreeIndex(), 4);
  Font_SaveTable();
  Font_InitRecord(4);
  // Index 5 was already taken, so filling the gap at 4 moves the answer past both.
  EXPECT_EQ(Font_NextFreeIndex(), 6);
  Font_InitRecord(kMaxFontIndex);
  // A record at the very top leaves the gap at 6 the lowest.
  EXPECT_EQ(Font_NextFreeIndex(), 6);
  Font_RestoreTable();
  EXPECT_EQ(Font_NextFreeIndex(), 4);
  Font_ClearTables();
  EXPECT_EQ(Font_NextFreeIndex(), 2);
}

// Every word's vote asks for the free index; on a page of many fonts that must not walk them all each time.
TEST_F(WordStyleTest, FindingTheFreeIndexDoesNotWalkTheFontsAtEveryWord) {
  (void)Font_TakeFreeIndexSteps();
  for (int index = 2; index < kMeasuredFontLimit; ++index) {
    Font_InitRecord(index);
    for (int word = 0; word < 10; ++word) EXPECT_EQ(Font_NextFreeIndex(), index + 1);
  }
  // Ten questions are asked for each font made, so this bound leaves room for about one step per
  // font and none for repeating the search.
  EXPECT_LE(Font_TakeFreeIndexSteps(), kMeasuredFontLimit);
}

TEST_F(WordStyleTest, AWordThatFitsNoFontOfAFullTableGetsTheLast) {
  for (int index = 2; index < kMeasuredFontLimit; ++index) Font_InitRecord(index)->tallHeight.Add(20);
  FontStatRecord measures;
  measures.tallHeight.Add(23);
  EXPECT_EQ(Font_SizeAgreement(measures, *Font_Record(2), SizeTolerance::kForJoining), 1);
  measures.tallHeight = {22, 22, 1};
  // All records hold the same height, so nothing but the pair passed in singles out 7. A height of
  // 22 is near enough to 20 to accept it; 60 fits no record.
  EXPECT_EQ(Font_MatchWordFont({}, measures, {7, 7}), 7);
  measures.tallHeight = {60, 60, 1};
  EXPECT_EQ(Font_MatchWordFont({}, measures, {7, 7}), 999);
}

TEST_F(WordStyleTest, BetweenTwoFontsAWordLooksFurtherAheadThenBack) {
  WordChunk words[4];
  for (int i = 0; i < 3; ++i) {
    words[i].next = &words[i + 1];
    words[i + 1].prev = &words[i];
  }
  words[0].styleId = 5;
  words[2].styleId = 7;
  // The neighbours disagree, 5 against 7, and the word after next has no font yet, so the one
  // before decides. Once that further word has 9, it wins over both.
  EXPECT_EQ(Font_NeighbourWordFont(words[1]), 5);
  words[3].styleId = 9;
  EXPECT_EQ(Font_NeighbourWordFont(words[1]), 9);
  words[1].marks.Set(WordMark::kLeader);
  Font_AssignWordFont(words[1]);
  EXPECT_EQ(words[1].styleId, 9U);
}

TEST_F(WordStyleTest, AWordsStyleBitsEndWithItsRegionsRoughTextFlag) {
  WordChunk word;
  word.region = static_cast<int16_t>(DefineZone({{0, 0, 99, 99}}));
  word.flags.Set(WordFlag::kConfirmed);
  word.marks.Set(WordMark::kUnderlined);
  uint32_t bits = 0;
  EXPECT_EQ(Font_StyleBitsFromWord(bits, word), 6);
  EXPECT_EQ(bits, 0b000010u);
  ASSERT_EQ(Rgn_SetFlags(word.region, RegionFlag::kRoughText), word.region);
  Font_StyleBitsFromWord(bits, word);
  // The region's flag adds the highest of the six bits, turning 2 into 34.
  EXPECT_EQ(bits, 0b100010u);
}

TEST(GlyphStrokes, FitsALineAndStartsAStrokeWhereAnEdgeJumps) {
  const int16_t edge[] = {10, 10, 10, 11, 11, 90};
  // Results are in 1024ths, and the jump to 90 is left out. The first five values average 10.4,
  // which gives 10649, and rise by 0.3 a step, which gives 307.
  EXPECT_EQ(Glyph_FitLine(edge).slope, 307);
  EXPECT_EQ(Glyph_FitLine(edge).mean, 10649);

  // The left edge moves by 2, then by 3. The first step stays within the stroke; the second opens
  // a new one, recorded as lying below the first.
  GlyphRun runs[] = {{0, 6, 0}, {2, 6, 1}, {5, 7, 2}};
  std::array<StrokeNode, kMaxStrokes> strokes;
  ASSERT_EQ(Glyph_BuildStrokes(runs, strokes), 2);
  EXPECT_EQ(strokes[0].RunCount(), 2);
  EXPECT_EQ(strokes[0].below.count, 1);
  EXPECT_EQ(strokes[0].below.strokes[0], 1);
}

// An upright stem five pixels wide and 40 rows high leans by nothing: its 40 runs go into bin 64, as long as the glyph
// is at least half the tall letters' height and less than six fifths of it.
TEST(GlyphStrokes, MeasuresOnlyGlyphsOfAboutTheTallLettersHeight) {
  constexpr int kRows = 40;
  constexpr int kUprightBin = 64;
  // Forty rows are exactly half of 80 but less than half of 81; six fifths of 34 is 40.8, just
  // above 40, while for 33 it is 39.6.
  for (const auto& [tall, measured] : {std::pair{40, true}, {80, true}, {81, false}, {34, true}, {33, false}}) {
    GlyphRuns glyph{{}, 5, kRows};
    for (int16_t row = 0; row < kRows; ++row) glyph.runs.push_back({10, 15, row});
    StyleHistograms histograms;
    const StrokeFlags slantAndFeet{StrokeFlag::kStrokeSlant, StrokeFlag::kBottomEnds};
    Glyph_MeasureStyle(glyph, {tall, 20}, histograms, {{}, slantAndFeet});
    EXPECT_EQ(histograms.strokeSlant[kUprightBin], measured ? kRows : 0) << tall;
  }
}

TEST(GlyphStrokes, BearsGlyphsOfNoise) {
  for (unsigned seed = 0; seed < 300; ++seed) {
    const Picture noise = Picture::Random(4 + static_cast<int>(seed), 30, 50 + static_cast<int>(seed % 48), seed);
    GlyphRuns glyph{{}, noise.width, noise.height};
    for (int16_t y = 0; y < noise.height; ++y) {
      for (int16_t x = 0; x < noise.width; ++x) {
        // Needs At to answer false for column -1, so that ink in column 0 opens a run; the next
        // line extends the run opened last. A run's end is exclusive: ink at 3, 4 and 5 gives 3 to
        // 6.
        if (noise.At(x, y) && !noise.At(x - 1, y)) glyph.runs.push_back({x, x, y});
        if (noise.At(x, y)) ++glyph.runs.back().end;
      }
    }
    StyleHistograms histograms;
    const StrokeFlags all = StrokeFlags::FromBits(0x7F);
    Glyph_MeasureStyle(glyph, {30, 21}, histograms, {all, all});
    // Besides getting through glyphs 4 to 303 pixels wide, the two histograms must agree when both
    // flag sets are the same.
    EXPECT_EQ(histograms.stemFeet, histograms.bottomEnds);
  }
}

}  // namespace
}  // namespace lumorix::test
