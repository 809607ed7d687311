/*
 * Checks how black and white pixels become component records, how records are sorted into text and
 * other components, and how runs of one colour are measured. Tests of labelling start from small
 * or seeded random bitmaps, while those of chains and profiles lay out records by hand through the
 * fixture. Row, column and merged run measures are compared with slow models that take one pixel
 * or one run at a time. The run tables are state shared beyond a single test, so the test that
 * frees them sets them up again at its end.
 */
#include <gmock/gmock.h>

#include <array>
#include <deque>
#include <random>
#include <vector>

#include "engine/page/chain_fits.h"
#include "engine/page/component_profiles.h"
#include "engine/page/component_set.h"
#include "engine/page/component_statistics.h"
#include "engine/page/label_map.h"
#include "engine/page/run_statistics.h"
#include "engine/words/code_list.h"
#include "tests/page/page_fixture.h"

namespace lumorix::test {
namespace {

using ::testing::ElementsAre;

class ComponentsTest : public EngineTest {
 protected:
  // The run count is for the whole box: at 24 rows, one run per row gives 24 and nine give 216,
  // which is how a ragged shape is imitated without drawing it.
  void AddBox(int x, int y, int width, int height, int runsPerRow = 1) {
    records_.push_back(&store_.emplace_back(CcrRecord{.x = static_cast<uint16_t>(x),
                                                      .y = static_cast<uint16_t>(y),
                                                      .width = static_cast<uint16_t>(width),
                                                      .height = static_cast<uint16_t>(height),
                                                      .runs = runsPerRow * height}));
  }

  // Letters are 20 wide at a pitch of 30, which leaves gaps of 10.
  void AddLine(int y, int letters, int indent = 0) {
    for (int i = 0; i < letters; ++i) AddBox(indent + 30 * i, y, 20, 24);
  }

  // A deque keeps its elements in place when it grows at the end, so the pointers in records_ stay
  // valid. A vector would move them.
  std::deque<CcrRecord> store_;
  std::vector<CcrRecord*> records_;
};

TEST_F(ComponentsTest, RecordsPaintTheImageBack) {
  const Picture picture = Picture::Random(70, 40, 35, 1);
  const BitmapPtr bitmap = ToBitmap(picture);
  const OwnedCcrSet set(Ccr_BuildRecordsInBox(*bitmap, nullptr, {.withRunData = true}));
  const BitmapPtr painted(Bmp_CreateLike(*bitmap));
  for (const CcrRecord* record : Ccr_GetRecordArray(set.get())) Ccr_PaintRecord(*record, *painted, false);
  EXPECT_EQ(ToPicture(*painted), picture);
  // Building the records must leave the source bitmap as it was.
  EXPECT_EQ(ToPicture(*bitmap), picture);
}

TEST_F(ComponentsTest, LabelsOnlyUnderAMagnifiedWindowInEitherColourAndByteOrder) {
  const Picture picture = Picture::Random(90, 30, 50, 2);
  const BitmapPtr page = ToBitmap(picture, kNoFrame);
  const BitmapPtr window = ToBitmap(Picture::FromRows({"..######################"}));
  // A window pixel covers 4 columns and 2 rows of the page, and the offsets count in window
  // pixels. The ink of the window starts at column 2, so it starts on the page at (2 + 1) * 4 = 12
  // and row 2 * 2 = 4. Its 22 pixels would reach 88 columns, but the page ends after 78.
  const int ink = InkInBox(picture, 12, 4, 78, 2);
  // The loop's step swaps the page's bytes, so the second pass labels the same pixels from the
  // other order.
  for (int order = 0; order < 2; ++order, Bmp_SwapOnce(*page)) {
    for (const bool white : {false, true}) {
      const OwnedCcrSet set(Ccr_BuildRecordsFromMask(
          *page, *window, {.xShift = 2, .yShift = 1, .xOffset = 1, .rowOffset = 2, .whiteRuns = white}, {}));
      int pixels = 0;
      for (const CcrRecord* record : Ccr_GetRecordArray(set.get())) {
        pixels += record->pixels;
        // Seeds are in page coordinates, not in those of the window, and lie on a pixel of the
        // labelled colour.
        EXPECT_NE(picture.At(record->seedX, record->seedY), white);
      }
      EXPECT_EQ(pixels, white ? 2 * 78 - ink : ink);
    }
  }
}

TEST_F(ComponentsTest, StatisticsFindExtremesAndKeepComponentsAtTheLimits) {
  const BitmapPtr bitmap = ToBitmap(Picture::FromRows({"####..#.#", "......#..", "##....#..", "##....#.."}));
  CompStats stats = Cst_CreateForBitmap(*bitmap, nullptr, false);
  // The components are a bar of 4 pixels, a column of 4 at x = 6, a single pixel and a 2 x 2
  // block. Their 13 pixels give a mean of 3.25, cut to 3.
  EXPECT_EQ(Cst_Count(stats), 4);
  EXPECT_EQ(stats.tallest.x, 6U);
  EXPECT_EQ(stats.means.pixels, 3U);
  // Limits are inclusive: the bar passes with a height of exactly 1, while the block is too high
  // and the other two are too narrow.
  const BitmapPtr kept = Cst_CollectFiltered(stats, {.width = 2}, {.height = 1});
  EXPECT_EQ(ToPicture(*kept), Picture::FromRows({"####.....", ".........", ".........", "........."}));
}

TEST_F(ComponentsTest, OverlappingLabelsCombineOnceAndOutgrowTheirArrays) {
  LabelMap* map = Ccr_CreateLabelMap(4, 4, 1, 1, 0, 0);
  const uint16_t pair = Ccr_CombineLabels(7, 3, *map, nullptr);
  EXPECT_EQ(Ccr_CombineLabels(3, 7, *map, nullptr), pair);
  // Adding a label that the combination already holds gives the same combination back.
  EXPECT_EQ(Ccr_CombineLabels(3, pair, *map, nullptr), pair);
  const uint16_t triple = Ccr_CombineLabels(900, pair, *map, nullptr);
  // A combined label carries an index into the combinations under the mask. The pair is taken
  // apart into its codes, so the triple lists plain labels and no nested one.
  EXPECT_THAT(map->combinations[triple & kIndirectIndexMask]->Codes(), ElementsAre(900, 3, 7));
  Ccr_FreeLabelMap(map);
}

TEST_F(ComponentsTest, StraightChainsAreTextButForRaggedMembersAndOverlongChains) {
  AddLine(0, 6);
  // This box continues the line at the same pitch and size, so only its run count sets it apart.
  AddBox(180, 0, 20, 24, 9);
  AddLine(100, 200);
  // Each box lies 10 lower than the one before, a staircase that is no level line.
  for (int i = 0; i < 6; ++i) AddBox(30 * i, 200 + 10 * i, 20, 24);
  const std::optional<ComponentSplit> split = Seg_SplitTextComponents(300, 300, records_);
  EXPECT_EQ(split->text, PoolVector<CcrRecord*>(records_.begin(), records_.begin() + 6));
  EXPECT_EQ(split->other.size(), records_.size() - 6);
}

TEST_F(ComponentsTest, AChainIsCutAtAMemberThatHangsFarBelowIt) {
  AddLine(0, 8);
  // The bottom moves from 24 to 52 while the top stays. The three ordinary letters after this
  // member are expected among the others too.
  records_[4]->height = 52;
  const ComponentSplit split = Ccr_ClassifyChains(300, 300, records_, nullptr, nullptr);
  EXPECT_EQ(split.text, PoolVector<CcrRecord*>(records_.begin(), records_.begin() + 4));
  EXPECT_EQ(split.other, PoolVector<CcrRecord*>(records_.begin() + 4, records_.end()));
}

// The level test allows a spread of a sixteenth of the squared height, which is nothing below four pixels.
TEST_F(ComponentsTest, ALevelChainOfLettersUnderFourPixelsIsNeverText) {
  // In whole numbers 3 * 3 / 16 is 0 and 4 * 4 / 16 is 1, so boxes with no spread at all pass only
  // at the greater height.
  for (const int height : {3, 4}) {
    // Only the pointers are dropped; the boxes of the last height stay in store_, unused.
    records_.clear();
    for (int i = 0; i < 8; ++i) AddBox(6 * i, 10, 4, height);
    const ComponentSplit split = Ccr_ClassifyChains(300, 300, records_, nullptr, nullptr);
    EXPECT_EQ(split.text.size(), height == 3 ? 0U : 8U) << height;
    EXPECT_EQ(split.other.size(), height == 3 ? 8U : 0U) << height;
  }
}

TEST_F(ComponentsTest, EveryStripCountsTowardsTheContrastOfMergedProfiles) {
  for (int y = 30; y < 600; y += 60) AddLine(y, 59, y / 20);
  // Each letter steps the profile up and down once, and merging aligned strips loses none of that.
  const ProfileContrast lines = *Ccr_ProfileContrast(records_, {0, 1799, 0, 640}, 300, 300);
  EXPECT_EQ(lines.variation, 100);
  EXPECT_GT(lines.contrast, 50);
}

TEST_F(ComponentsTest, RunsAreListedFromWhiteAndMergedOverShortGaps) {
  const BitmapPtr bitmap = ToBitmap(Picture::FromRows({"#####..#####....", "................", "#..............."}));
  RunLengths runs;
  Run_RowRuns({bitmap->ImageRow(0), 2}, runs);
  EXPECT_THAT(runs, ElementsAre(0, 5, 2, 5, 4));
  const RunStats across = Run_HorizontalRunStats(*bitmap, std::array{1, 3});
  // The gap of 2 reaches the threshold 1, so two runs of 5 are counted; below the threshold 3 it
  // is bridged, giving 5 + 2 + 5 = 12.
  EXPECT_EQ(across.histograms[0][5], 2U);
  EXPECT_EQ(across.histograms[1][12], 1U);
  // These are white runs, and the box includes its right and bottom edges: six columns of three
  // rows. Column 0 has one white pixel between two black ones, column 5 is white throughout.
  EXPECT_THAT(Run_LongestRunProfile(*bitmap, false, RunAxis::kDownColumns, {0, 0, 5, 2}).lengths,
              ElementsAre(1, 2, 2, 2, 2, 3));
}

// Pixel by pixel: lengths of alternating colour, white first.
RunLengths NaiveRuns(const std::vector<bool>& pixels) {
  RunLengths runs;
  bool black = false;
  int length = 0;
  for (const bool pixel : pixels) {
    // Starting from white makes a row that begins black list a white run of 0 first: 0x80 gives 0,
    // 1, 7.
    if (pixel != black) runs.push_back(std::exchange(length, 0));
    black = pixel;
    ++length;
  }
  if (length != 0) runs.push_back(length);
  return runs;
}

TEST_F(ComponentsTest, RowAndColumnRunsMatchAPixelModel) {
  std::mt19937 random(7);
  // Mostly whole white and black bytes, so that runs cross byte boundaries.
  const uint8_t choices[] = {0x00, 0x00, 0xFF, 0xFF, 0x80, 0x01, 0x7E, 0xA5};
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<uint8_t> bytes(1 + trial % 9);
    // Odd trials draw from the table, even ones take any byte.
    for (uint8_t& byte : bytes) byte = trial % 2 ? choices[random() % 8] : static_cast<uint8_t>(random());
    std::vector<bool> pixels;
    for (const uint8_t byte : bytes) {
      for (int bit = 7; bit >= 0; --bit) pixels.push_back((byte >> bit & 1) != 0);
    }
    RunLengths runs;
    Run_RowRuns(bytes, runs);
    EXPECT_EQ(runs, NaiveRuns(pixels)) << "trial " << trial;

    // The same bytes stacked as one byte column.
    std::array<RunLengths, 8> columns;
    Run_ColumnRuns(bytes.data(), static_cast<int>(bytes.size()), 1, columns);
    for (int bit = 0; bit < 8; ++bit) {
      std::vector<bool> column;
      // The shift binds tighter than the mask, so column 0 is the highest bit, the leftmost pixel.
      for (const uint8_t byte : bytes) column.push_back((byte & 0x80 >> bit) != 0);
      EXPECT_EQ(columns[bit], NaiveRuns(column)) << "trial " << trial << " column " << bit;
    }
  }
}

// From white or black: each black run and the gap after it, the gap bridged when shorter than the threshold; the last
// run ends whatever it was merged into, and an empty end counts nothing.
std::vector<uint32_t> NaiveMergedHistogram(const RunLengths& runs, int threshold, bool startsWhite, size_t bins) {
  std::vector<uint32_t> histogram(bins);
  const size_t skipped = startsWhite && runs.size() > 1 ? 1 : 0;
  // This must come before the next line, where the unsigned size less 1 would wrap around for an
  // empty list.
  if (runs.empty()) return histogram;
  // For runs 3, 5, 2, 4, 6 from white, the 3 is skipped and one pair, 5 and 2, remains. The end is
  // then the 4, and the closing white 6 is ignored. A threshold of 2 counts 5 and 4; one of 4
  // counts 11.
  const size_t pairs = (runs.size() - 1 - skipped) / 2;
  int merged = 0;
  for (size_t pair = 0; pair < pairs; ++pair) {
    merged += runs[skipped + 2 * pair];
    const int gap = runs[skipped + 2 * pair + 1];
    if (gap >= threshold) {
      ++histogram[merged];
      merged = 0;
    } else {
      merged += gap;
    }
  }
  const int end = merged + runs[skipped + 2 * pairs];
  if (end != 0) ++histogram[end];
  return histogram;
}

TEST_F(ComponentsTest, MergedRunHistogramsMatchARunByRunModel) {
  std::mt19937 random(11);
  constexpr std::array kThresholds = {1, 2, 4, 7};
  // At most 9 runs of at most 7 pixels merge to 63, which stays within the bins.
  constexpr size_t kBins = 80;
  for (int trial = 0; trial < 300; ++trial) {
    RunLengths runs(trial % 10);
    for (int& length : runs) length = static_cast<int>(random() % 8);
    const bool startsWhite = trial % 3 != 0;
    RunStats stats{PoolVector<PoolVector<uint32_t>>(kThresholds.size(), PoolVector<uint32_t>(kBins))};
    Run_MergedRunHistograms(runs, kThresholds, stats, startsWhite);
    for (size_t which = 0; which < kThresholds.size(); ++which) {
      const std::vector<uint32_t> got(stats.histograms[which].begin(), stats.histograms[which].end());
      EXPECT_EQ(got, NaiveMergedHistogram(runs, kThresholds[which], startsWhite, kBins))
          << "trial " << trial << " threshold " << kThresholds[which];
    }
  }
}

TEST_F(ComponentsTest, ARunTableIsBuiltOnceUntilItIsFreed) {
  Orient_ResetTables();
  EXPECT_TRUE(Run_BuildRowRunTable());
  EXPECT_FALSE(Run_BuildRowRunTable());
  EXPECT_TRUE(Run_BuildTransitionTable());
  EXPECT_FALSE(Run_BuildTransitionTable());
  Orient_FreeTables();
  EXPECT_TRUE(Run_BuildRowRunTable());
  // Statistics that built the table on demand leave it as they found it.
  Run_FreeRowRunTable();
  const BitmapPtr bitmap = ToBitmap(Picture::FromRows({"##..####........"}));
  EXPECT_EQ(Run_HorizontalRunStats(*bitmap, std::array{1}).histograms[0][4], 1U);
  // True here means that the table was gone again after the statistics; a table left behind would
  // give false.
  EXPECT_TRUE(Run_BuildRowRunTable());
  // Puts back the tables that this test freed, as they outlive it.
  Orient_InitTables();
}

}  // namespace
}  // namespace lumorix::test
