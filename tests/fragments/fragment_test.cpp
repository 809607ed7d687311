#include <gmock/gmock.h>

#include <climits>

#include "engine/bitmap/histogram.h"
#include "engine/core/pool_internal.h"
#include "engine/core/scope_guard.h"
#include "engine/fragments/row_passes.h"
#include "engine/fragments/run_profiles.h"
#include "ipshared/src/i_utils.h"
#include "tests/fragments/fixture.h"

namespace lumorix::test {
namespace {

using testing::ElementsAre;
using FragmentTest = EngineTest;

Picture Inverted(Picture picture) {
  for (uint8_t& pixel : picture.pixels) pixel = !pixel;
  return picture;
}

std::vector<Pixels> CheckedComponents(const OCR::FragmentVector& fragments) {
  std::vector<Pixels> components;
  for (const auto& fragment : fragments) {
    const Pixels& pixels = components.emplace_back(PixelsOf(*fragment));
    EXPECT_EQ(fragment->pixelCount, std::ssize(pixels));
    EXPECT_EQ(fragment->runCount, std::ssize(Frag_GetRowRange(*fragment).AllRuns()));
    EXPECT_EQ(fragment->box, BoxOf(pixels));
    EXPECT_TRUE(std::ranges::binary_search(pixels, std::pair<int, int>(fragment->seedY, fragment->seedX)));
  }
  std::sort(components.begin(), components.end());
  return components;
}

int NaiveHoleCount(const Pixels& pixels, int minHeight) {
  const Box box = BoxOf(pixels);
  Picture shape(box.Width(), box.Height());
  for (const auto& [y, x] : pixels) shape.Set(x - box.left, y - box.top);
  return static_cast<int>(std::ranges::count_if(FloodFill(Inverted(shape), true), [&](const Pixels& white) {
    const Box hole = BoxOf(white);
    return hole.top > 0 && hole.left > 0 && hole.bottom < shape.height - 1 && hole.right < shape.width - 1 &&
           hole.Height() >= minHeight;
  }));
}

TEST_F(FragmentTest, LabelsWhatAFloodFillFinds) {
  for (unsigned seed = 0; seed < 16; ++seed) {
    SCOPED_TRACE(seed);
    const bool eightConnected = seed & 1;
    const Picture picture = Picture::Random(67 + seed, 40, 20 + 3 * seed, seed);
    LabellingSource page(picture, eightConnected);
    page.source.inverse = seed & 2;
    if (seed & 4) page.allocator.wordOrder = Bmp_SwapOnce(*page.bitmap);
    const auto expected = FloodFill(page.source.inverse ? Inverted(picture) : picture, eightConnected);
    EXPECT_EQ(CheckedComponents(page.Label(LabellingMode::kWithRuns)), expected);
    EXPECT_EQ(CheckedComponents(page.Label(LabellingMode::kBoxesOnly)), expected);
  }
}

// The white of a white image, and the black of a black one, which the word-wise reader of black takes.
TEST_F(FragmentTest, LabelsOnlyWhatLiesUnderAReducedRunListAndInsideTheImage) {
  for (const bool inverse : {true, false}) {
    SCOPED_TRACE(inverse);
    Picture picture(14, 10);
    if (!inverse) picture.Fill(0, 0, picture.width, picture.height);
    LabellingSource page(picture);
    page.source.inverse = inverse;
    PixelRun runs[] = {{0, 0}, {2, 9}, {1, 2}};
    int32_t rowIndex[] = {0, 2, 3};
    const RunList area{3, 2, 0, runs, rowIndex};
    Frag_SetRunSourceRuns(page.source, &area, false, 1, 2, 1, 1);

    Picture expected(picture.width, picture.height);
    expected.Fill(2, 4, 2, 4);
    expected.Fill(6, 4, 8, 4);
    expected.Fill(4, 8, 4, 2);
    EXPECT_EQ(Repaint(page.Label(), expected), expected);
  }
}

// Windows that start and end on both sides of the page's 64-pixel words, the last reaching past the image.
TEST_F(FragmentTest, LabelsTheBlackUnderARunListWindowByWindow) {
  for (unsigned seed = 0; seed < 4; ++seed) {
    SCOPED_TRACE(seed);
    const bool eightConnected = seed & 1;
    const Picture picture = Picture::Random(197, 30, 35 + 5 * seed, seed);
    LabellingSource page(picture, eightConnected);
    std::vector<PixelRun> runs;
    std::vector<int32_t> rowIndex{0};
    Picture visible(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y) {
      const int shift = (y + static_cast<int>(seed)) % 7;
      for (const auto& [first, last] :
           {std::pair(shift, 60 + shift), std::pair(63 + shift, 128), std::pair(131, 260)}) {
        runs.push_back(PixelRun::FromEnds(first, last));
        for (int x = first; x <= std::min(last, picture.width - 1); ++x) visible.Set(x, y, picture.At(x, y));
      }
      rowIndex.push_back(static_cast<int32_t>(runs.size()));
    }
    const RunList area{static_cast<int>(runs.size()), picture.height, 0, runs.data(), rowIndex.data()};
    Frag_SetRunSourceRuns(page.source, &area, false, 0, 0, 0, 0);
    EXPECT_EQ(CheckedComponents(page.Label()), FloodFill(visible, eightConnected));
  }
}

TEST_F(FragmentTest, AFilterDropsFragmentsAndStopsTheLabelling) {
  const LabellingSource page(Picture::FromRows({"#.##.###.##"}));
  const FragmentFilter upToThree = [](OCR::Fragment& fragment, OCR::FragmentContainer&, void*) {
    return FilterAnswers::FromBits((fragment.Width() > 1 ? 2 : 0) | (fragment.Width() == 3 ? 1 : 0));
  };
  OCR::FragmentVector kept;
  EXPECT_EQ(Frag_ExtractComponents(page.source, kept, LabellingMode::kWithRuns, upToThree), kIpCallbackFailed);
  EXPECT_EQ(kept.BoundingBox(), Box::FromEdges(0, 0, 2, 7));
  EXPECT_EQ(kept.PixelCount(), 5);
}

// Words of bars 3 pixels wide and 6 high, as a page of text-like texture: one fragment for every 48 pixels.
Picture BarsOfWords(int width, int height) {
  Picture picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (y % 12 < 6 && x % 40 < 32 && x % 4 < 3) picture.Set(x, y);
    }
  }
  return picture;
}

// The pools never refuse, so a page of very many fragments would be labelled whole, far past the budget.
TEST_F(FragmentTest, GivesUpALabellingWhoseFragmentsOutgrowTheBudget) {
  const LabellingSource page(BarsOfWords(640, 240));
  const int64_t used = Pool_GetMemoryStats().usedBytes;
  {
    const MemoryLimits before = Pool_MemorySettings();
    const ScopeGuard restore([&] { EXPECT_EQ(Pool_SetLimits(before.budget, before.reserve), kOk); });
    constexpr int kBudget = 96 * 1024;
    ASSERT_EQ(Pool_SetLimits(kBudget, 0), kOk);
    OCR::FragmentVector fragments;
    EXPECT_THROW(Frag_ExtractComponents(page.source, fragments, LabellingMode::kWithRuns), std::bad_alloc);
    // About 500 KB of fragments when labelled whole.
    EXPECT_LT(Pool_GetMemoryStats().peakBytes - used, 2 * kBudget);
  }
  EXPECT_EQ(page.Label().Count(), 640 / 40 * 8 * 240 / 12);
}

// A page labels its zones one at a time and keeps the fragments of each: together they are under the same bound as
// one labelling, and what has been let go no longer counts.
TEST_F(FragmentTest, GivesUpOnceTheFragmentsOfEveryLivingLabellingOutgrowTheBudget) {
  const LabellingSource zone(BarsOfWords(160, 36));  // About 24 KB of fragments.
  const MemoryLimits before = Pool_MemorySettings();
  const ScopeGuard restore([&] { EXPECT_EQ(Pool_SetLimits(before.budget, before.reserve), kOk); });
  constexpr int kBudget = 96 * 1024;
  ASSERT_EQ(Pool_SetLimits(kBudget, 0), kOk);
  const int64_t used = Pool_GetMemoryStats().usedBytes;
  std::vector<OCR::FragmentVector> zones(8);
  int labelled = 0;
  try {
    for (OCR::FragmentVector& fragments : zones) {
      Frag_ExtractComponents(zone.source, fragments, LabellingMode::kWithRuns);
      ++labelled;
    }
  } catch (const std::bad_alloc&) {
  }
  EXPECT_GE(labelled, 1);
  EXPECT_LT(labelled, std::ssize(zones));
  EXPECT_LT(Pool_GetMemoryStats().usedBytes - used, kBudget);

  zones.clear();
  for (int again = 0; again < 8; ++again) {
    OCR::FragmentVector fragments;
    Frag_ExtractComponents(zone.source, fragments, LabellingMode::kWithRuns);
    EXPECT_EQ(fragments.Count(), 160 / 40 * 8 * 36 / 12);
  }
}

TEST_F(FragmentTest, CountsHolesAndDistancesLikeTheNaiveModel) {
  for (unsigned seed = 0; seed < 16; ++seed) {
    // The larger pages make fragments with hundreds of runs, too many for the counter on the stack.
    const int size = seed < 12 ? 30 : 90;
    const LabellingSource page(Picture::Random(size, size, 55 + 2 * seed, seed));
    for (const auto& fragment : page.Label()) {
      const Pixels pixels = PixelsOf(*fragment);
      EXPECT_EQ(Frag_HoleCount(*fragment), std::min(NaiveHoleCount(pixels, 3), 14));
      for (const auto& [x, y] : {std::pair(-4, 9), {15, 15}, {22, 41}, {33, -2}}) {
        int nearest = INT_MAX;
        for (const auto& [row, column] : pixels) {
          nearest = std::min(nearest, (row - y) * (row - y) + (column - x) * (column - x));
        }
        EXPECT_EQ(Frag_DistanceSquared(*fragment, x, y, 0, INT_MAX), nearest);
      }
    }
  }
}

// At 300 dpi a hole counts from three rows.
TEST_F(FragmentTest, CountsOnlyHolesAHundredthOfAnInchTall) {
  const struct {
    Picture shape;
    int holes;
  } cases[] = {
      {Picture::FromRows({"#####", "#...#", "#...#", "#...#", "#####"}), 1},
      {Picture::FromRows({"#####", "#...#", "#...#", "#####"}), 0},
      {Picture::FromRows({"#...#", "#...#", "#...#", "#...#", "#####"}), 0},
      {Picture::FromRows({"#####", "#.#.#", "#.#.#", "#.###", "#...#", "#####"}), 1},
      {Picture::FromRows({"#####", "#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#", "#####"}), 2},
      // White that leaves through a row of one run, and white that a row of one run leads out.
      {Picture::FromRows({"#####", "#...#", "#...#", "#...#", "....#", "#####"}), 0},
      {Picture::FromRows({"#####", "###..", "#.#.#", "#.#.#", "#.#.#", "#####"}), 1},
  };
  for (const auto& [shape, holes] : cases) {
    const LabellingSource page(shape);
    EXPECT_EQ(Frag_HoleCount(*page.Label().items.at(0)), holes) << shape.height << " rows";
  }
}

TEST_F(FragmentTest, AHoleOpenAtACornerCountsOnlyForFourConnectedWhite) {
  const LabellingSource page(Picture::FromRows({".####", "#...#", "#...#", "#...#", "#####"}));
  const OCR::SmartFragmentPointer ring = page.Label().items.at(0);
  EXPECT_EQ(Frag_CountHoles(*ring, /*eightConnected=*/true), 0);
  EXPECT_EQ(Frag_CountHoles(*ring, /*eightConnected=*/false), 1);
}

TEST_F(FragmentTest, AFragmentWithTooManyRunsForItsIndexGetsNone) {
  for (const int runs : {kMaxRunsPerFragment, kMaxRunsPerFragment + 1}) {
    Picture comb(512, 257);
    comb.Fill(0, 0, 512, 1);
    for (int i = 0; i < runs - 1; ++i) comb.Set(i % 256 * 2, 1 + i / 256);
    const LabellingSource page(comb);
    const OCR::FragmentVector fragments = page.Label();
    ASSERT_EQ(fragments.items.at(0)->runCount, runs);
    EXPECT_EQ(fragments.items[0]->runData != nullptr, runs == kMaxRunsPerFragment);
  }
}

TEST_F(FragmentTest, CutsAFragmentByRowByColumnsAndByBand) {
  const Picture shape = Picture::FromRows({"#...#", "#...#", "#####", "..#.."});
  const LabellingSource page(shape);
  const OCR::SmartFragmentPointer whole = page.Label().items.at(0);

  OCR::FragmentVector upper, lower, left, right, band;
  Frag_SplitAtRow(*whole, upper, lower, 1, true);
  EXPECT_EQ(upper.Count(), 2);
  EXPECT_EQ(Repaint(lower, shape), Picture::FromRows({".....", ".....", "#####", "..#.."}));

  EXPECT_EQ(Frag_SplitAtColumns(*whole, left, right, std::vector{0, 3, 1, 1}, true), 0);
  EXPECT_EQ(Repaint(left, shape), Picture::FromRows({"#....", "#....", "##...", "....."}));
  EXPECT_EQ(Repaint(right, shape), Picture::FromRows({"....#", "....#", "..###", "..#.."}));

  Frag_ExtractRowBand(*whole, band, 1, 9, 5);
  EXPECT_EQ(Repaint(band, shape), Picture::FromRows({".....", ".....", "#####", "....."}));
}

// Enough dots for their records to share blocks, and a bar too long to share one: every fragment keeps its runs
// while its neighbours go, in whatever order, and once the last goes every block is back.
TEST_F(FragmentTest, FragmentsOfOneLabellingGoInAnyOrderAndTakeTheirBlocksWithThem) {
  Picture picture(120, 600);
  for (int dot = 0; dot < 200; ++dot) picture.Set(2 * (dot % 50), 2 * (dot / 50));
  for (int y = 10; y < 600; ++y) picture.Set(110, y);
  const LabellingSource page(picture);
  page.Label();  // The labeller keeps its own memory from its first call.
  const int blocksBefore = Pool_CountUsed(kEveryPool);
  OCR::SmartFragmentPointer kept;
  {
    OCR::FragmentVector fragments = page.Label();
    ASSERT_EQ(fragments.Count(), 201);
    for (auto position = fragments.begin(); position != fragments.end();) {
      position = Frag_EraseAndDestroy(fragments, position);
      if (position != fragments.end()) ++position;
    }
    ASSERT_EQ(fragments.Count(), 100);
    kept = fragments.items[50];
    for (const auto& fragment : fragments) {
      const Pixels pixels = PixelsOf(*fragment);
      EXPECT_EQ(std::ssize(pixels), fragment->pixelCount);
      EXPECT_EQ(BoxOf(pixels), fragment->box);
    }
  }
  EXPECT_EQ(PixelsOf(*kept).size(), 1u);
  EXPECT_GT(Pool_CountUsed(kEveryPool), blocksBefore);
  kept = {};
  EXPECT_EQ(Pool_CountUsed(kEveryPool), blocksBefore);
}

TEST_F(FragmentTest, ContainersShareFragmentsAndOnlyAnOwnerDropsTheirRuns) {
  const LabellingSource page(Picture::FromRows({"##.#"}));
  OCR::FragmentVector owner = page.Label();
  const OCR::Fragment& first = *owner.items.at(0);
  {
    OCR::FragmentVector copy = owner;
    EXPECT_EQ(first.referenceCount, 2);
    copy.DropRunData();
    copy.DestroyFragments();
    EXPECT_NE(first.runData, nullptr);
  }
  EXPECT_EQ(first.referenceCount, 1);
  owner.DropRunData();
  EXPECT_EQ(first.runData, nullptr);
  EXPECT_EQ(PixelsOf(*owner.items[0]), (Pixels{{0, 0}, {0, 1}}));
  owner.DestroyFragments();
  EXPECT_EQ(owner.BoundingBox(), kEmptyFragmentBox);
}

// A piece keeps its runs in its own block: a copy must take runs of its own, and a piece assigned over must let go of
// the runs it had without freeing them apart from itself.
TEST_F(FragmentTest, CopiesOfPiecesKeepTheirRunsWhenThePiecesGo) {
  const LabellingSource page(Picture::FromRows({"##.#", "####", "...#"}));
  const OCR::SmartFragmentPointer whole = page.Label().items.at(0);
  const int blocksBefore = Pool_CountUsed(kEveryPool);
  OCR::Fragment copy;
  {
    OCR::FragmentVector upper, lower;
    Frag_SplitAtRow(*whole, upper, lower, 0, true);
    ASSERT_EQ(upper.Count(), 2);
    Frag_CopyFragment(copy, *upper.items[1]);
    Frag_AssignFragment(*upper.items[0], *upper.items[1]);
    EXPECT_EQ(PixelsOf(*upper.items[0]), (Pixels{{0, 3}}));
    upper.DestroyFragments();
    lower.DestroyFragments();
  }
  EXPECT_EQ(PixelsOf(copy), (Pixels{{0, 3}}));
  Frag_Destroy(copy);
  EXPECT_EQ(Pool_CountUsed(kEveryPool), blocksBefore);
}

// Many equal lefts, in lists short enough for the stack and longer than it: the order must be the stable one, with
// every fragment held once as before.
TEST_F(FragmentTest, SortsAListByLeftStablyWithoutChangingWhoHoldsWhat) {
  for (const int count : {2, 9, 37, 128, 300}) {
    SCOPED_TRACE(count);
    OCR::FragmentList list;
    std::vector<std::pair<int, const OCR::Fragment*>> expected;
    for (int index = 0; index < count; ++index) {
      const int left = (index * 37 + 11) % 23;
      OCR::SmartFragmentPointer fragment =
          Frag_New(nullptr, {.x = left, .y = 0, .width = 1, .height = 1}, FragmentKind::kPiece);
      expected.emplace_back(left, fragment.get());
      list.Add(std::move(fragment));
    }
    std::ranges::stable_sort(expected, {}, [](const auto& entry) { return entry.first; });
    list.SortByLeft();
    std::vector<std::pair<int, const OCR::Fragment*>> sorted;
    for (const auto& fragment : list) {
      EXPECT_EQ(fragment->referenceCount, 1);
      sorted.emplace_back(fragment->Left(), fragment.get());
    }
    EXPECT_EQ(sorted, expected);
  }
}

TEST_F(FragmentTest, ProfilesCountInkByRowAndByColumn) {
  const LabellingSource page(Picture::FromRows({"....", ".###", ".#.#", ".#.."}));
  const OCR::SmartFragmentPointer fragment = page.Label().items.at(0);
  Histogram profile;
  Frag_AddRowProfile(*fragment, profile, 0, false, nullptr);
  EXPECT_THAT(std::vector(profile.counts, profile.counts + 3), ElementsAre(3, 2, 1));
  const Box window = Box::FromEdges(0, 3, 2, 3);
  Frag_AddColumnProfile(*fragment, profile, 0, true, &window);
  EXPECT_THAT(std::vector(profile.counts, profile.counts + 3), ElementsAre(3 + 1, 2 + 2, 1));
  Hist_Free(profile);
}

// Components of every run count, odd and even: the mean run and gap are those of the runs one by one.
TEST_F(FragmentTest, AveragesRunsAndGapsOverEveryRun) {
  for (unsigned seed = 0; seed < 4; ++seed) {
    const LabellingSource page(Picture::Random(90, 60, 55, seed));
    for (const auto& fragment : page.Label()) {
      const FragmentRowRange rows = Frag_GetRowRange(*fragment);
      int runSum = 0;
      int spanSum = 0;
      for (int row = 0; row < rows.RowCount(); ++row) {
        for (const PixelRun& run : rows.Row(row)) runSum += run.end - run.start;
        if (!rows.Row(row).empty()) spanSum += rows.Row(row).back().end - rows.Row(row).front().start;
      }
      const int runs = fragment->runCount;
      const int gaps = std::max(runs - fragment->Height(), 1);
      const RunAverages averages = Run_FragmentRunAverages(*fragment, 0);
      EXPECT_EQ(averages.run, (runs / 2 + runSum) / runs);
      EXPECT_EQ(averages.gap, (gaps / 2 + spanSum - runSum) / gaps);
    }
  }
}

TEST_F(FragmentTest, MeasuresTheRunsAndEdgesOfALetter) {
  Picture letter(20, 20);  // A pi with stems 4 and 6 wide.
  letter.Fill(0, 0, 20, 2);
  letter.Fill(2, 2, 4, 18);
  letter.Fill(12, 2, 6, 18);
  const LabellingSource page(letter);
  const OCR::SmartFragmentPointer fragment = page.Label().items.at(0);

  std::vector<uint32_t> counts(20);
  const RunLengthSummary runs = Run_FragmentRunHistogram(*fragment, counts);
  EXPECT_THAT((std::vector{runs.shortLimit, runs.median, runs.longest, runs.longPixels}), ElementsAre(3, 6, 20, 220));
  const RunAverages averages = Run_FragmentRunAverages(*fragment, 10);
  EXPECT_THAT((std::vector{averages.run, averages.gap}), ElementsAre(5, 7));

  // The stems hang from the bar, and the bar's first row lies on its second.
  std::vector<uint32_t> offsets(5);
  Run_EdgeOffsetProfile(*fragment, 6, offsets, 0);
  EXPECT_THAT(offsets, ElementsAre(2 + 17 * 4, 0, 0, 3, 0));
}

}  // namespace
}  // namespace lumorix::test
