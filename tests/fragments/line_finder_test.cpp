#include "engine/fragments/line_finder.h"

#include <gmock/gmock.h>

#include <cmath>
#include <ctime>
#include <numbers>
#include <random>
#include <set>
#include <string>

#include "engine/core/poison.h"
#include "engine/core/pool.h"
#include "engine/core/pool_internal.h"
#include "engine/fragments/line_finder_internal.h"
#include "engine/fragments/zone_line.h"
#include "tests/fragments/fixture.h"
#include "tests/support/drawn_page.h"

namespace lumorix::test {
namespace {

constexpr int kWidth = 1500;
constexpr int kHeight = 420;
constexpr int kLeading = 60;
constexpr const char* kLines[] = {
    "Quietly, his jumping figure slipped past; it is going by again, dimly.",
    "Nine judges, equipped with prying minds, disagree; juries might yield.",
    "In spring, big pigeons fly high: jolly, giddy, quick, a gripping sight.",
    "Seven old boats were moored near the harbour wall, waiting for wind.",
};

// Each line on a page of its own, every column lowered by `drop`.
template <typename Drop>
std::vector<Picture> DrawLines(Drop drop) {
  std::vector<Picture> lines;
  for (const char* text : kLines) {
    tools::Sheet sheet(kWidth, kHeight);
    sheet.Line(text, {}, 50, static_cast<float>(100 + kLeading * lines.size()));
    Picture& line = lines.emplace_back(kWidth, kHeight);
    for (Pixels& glyph : FloodFill(Scanned(sheet), true)) {
      const int rows = drop(BoxOf(glyph).left);
      for (auto& [y, x] : glyph) y += rows;
      Paint(glyph, line);
    }
  }
  return lines;
}

struct FinderRun {
  explicit FinderRun(const Picture& page, double skew = 0, int dpi = 300) : labelling(page) {
    for (const auto& fragment : labelling.Label()) unplaced.Add(fragment);
    Line_InitLineFinder(finder, LineFindParams::ForResolution(dpi, dpi), skew, 1, unplaced, set);
  }

  int PixelCount() const {
    int pixels = unplaced.PixelCount();
    for (const ZoneLine& line : set.lines) pixels += line.main.PixelCount();
    return pixels;
  }

  LabellingSource labelling;
  OCR::FragmentList unplaced;
  ZoneLineSet set;
  LineFinder finder;
};

using LineFinderTest = SessionTest;

TEST_F(LineFinderTest, LeavesLevelLinesToTheProfiler) {
  FinderRun run(Overlay(DrawLines([](int) { return 0; })));
  EXPECT_FALSE(Line_TryFinderPath(run.finder));
  EXPECT_GE(run.finder.sliceCount, 3);
  EXPECT_TRUE(run.set.lines.empty());
}

TEST_F(LineFinderTest, FollowsWavyLinesWithAllTheirDotsAndCommas) {
  const std::vector<Picture> drawn = DrawLines([](int x) { return static_cast<int>(18 * std::sin(x / 330.0)); });
  FinderRun run(Overlay(drawn));
  ASSERT_TRUE(Line_TryFinderPath(run.finder));
  ASSERT_EQ(run.set.lines.size(), drawn.size());
  auto ink = drawn.begin();
  for (const ZoneLine& line : run.set.lines) {
    EXPECT_TRUE(Repaint(line.main, *ink) == *ink) << kLines[ink - drawn.begin()];
    ++ink;
  }
  EXPECT_EQ(run.PixelCount(), Overlay(drawn).InkCount());
}

TEST_F(LineFinderTest, NeverMixesTheStackedLinesOfColumnsOffsetByHalfALine) {
  constexpr int kSecondColumn = 800;
  Picture page(kWidth, kHeight);
  for (int i = 0; i < 5; ++i) {
    DrawLetters(page, 40, 40 + kLeading * i, 26);
    DrawLetters(page, kSecondColumn, 40 + kLeading * i + kLeading / 2, 26);
  }
  FinderRun run(page);
  ASSERT_TRUE(Line_TryFinderPath(run.finder));
  EXPECT_TRUE(run.unplaced.IsEmpty());
  EXPECT_EQ(run.PixelCount(), page.InkCount());
  for (const ZoneLine& line : run.set.lines) {
    std::map<bool, int> topOfColumn;
    for (const auto& letter : line.main) {
      EXPECT_EQ(topOfColumn.emplace(letter->Left() >= kSecondColumn, letter->Top()).first->second, letter->Top());
    }
    EXPECT_EQ(line.main.Count() % 26, 0);
  }
}

TEST_F(LineFinderTest, CutsAFragmentThatJoinsTwoLinesWhateverItsRowShift) {
  Picture page(kWidth, kHeight);
  for (int i = 0; i < 50; ++i) {
    for (const int top : {50, 100, 150}) DrawLetters(page, 40 + 26 * i, top + i * i / 40, 1);
  }
  page.Fill(40 + 26 * 20, 90, 3, 70);
  FinderRun run(page, -1);
  ASSERT_TRUE(Line_TryFinderPath(run.finder));
  ASSERT_EQ(run.set.lines.size(), 3U);
  for (const ZoneLine& line : run.set.lines) EXPECT_EQ(line.main.Count(), 50);
  EXPECT_EQ(run.PixelCount(), page.InkCount());
}

TEST_F(LineFinderTest, PartsTwoLinesThatTouchingLettersRunTogetherInOneSlice) {
  Picture page(kWidth, kHeight);
  for (int i = 0; i < 54; ++i) {
    for (const int top : {50, 92, 134}) DrawLetters(page, 40 + 26 * i, top + std::max(i - 30, 0) * 3 / 2, 1);
  }
  for (int i = 10; i < 17; ++i) page.Fill(40 + 26 * i, 80, 2, 12);
  FinderRun run(page);
  ASSERT_TRUE(Line_TryFinderPath(run.finder));
  std::vector<int> letters;
  for (const ZoneLine& line : run.set.lines) letters.push_back(line.main.Count());
  EXPECT_THAT(letters, testing::ElementsAre(54, 54, 54));
  EXPECT_EQ(run.PixelCount(), page.InkCount());
}

// Where the letters of three lines run together, the piece is cut twice, each time between the rows of two lines.
TEST_F(LineFinderTest, KeepsEachLineToItsOwnRowsWhenThreeSkewedLinesRunTogether) {
  constexpr int kLineTops[] = {50, 92, 134};
  for (const double skew : {1.0, -1.0}) {
    const double rise = std::tan(skew * std::numbers::pi / 180);
    const auto lowered = [&](int letter) {
      return 40 - static_cast<int>(std::lround((40 + 26 * letter) * rise)) + std::max(letter - 30, 0) * 3 / 2;
    };
    Picture page(kWidth, kHeight);
    for (int i = 0; i < 54; ++i) {
      for (const int top : kLineTops) DrawLetters(page, 40 + 26 * i, top + lowered(i), 1);
      if (i >= 6 && i < 22) {
        page.Fill(40 + 26 * i, 80 + lowered(i), 2, 12);
        page.Fill(40 + 26 * i, 122 + lowered(i), 2, 12);
      }
    }
    FinderRun run(page, skew);
    ASSERT_TRUE(Line_TryFinderPath(run.finder)) << skew;
    ASSERT_EQ(run.set.lines.size(), 3U) << skew;
    auto top = std::begin(kLineTops);
    for (const ZoneLine& line : run.set.lines) {
      for (const auto& part : line.main) {
        // The rows of its own letter, and the joins above and below it.
        const int letter = (part->Left() - 40) / 26;
        EXPECT_GE(part->Top(), *top + lowered(letter) - 12) << skew << " letter " << letter;
        EXPECT_LE(part->Bottom(), *top + lowered(letter) + 29 + 12) << skew << " letter " << letter;
      }
      ++top;
    }
    EXPECT_EQ(run.PixelCount(), page.InkCount()) << skew;
  }
}

TEST_F(LineFinderTest, RatesTextAboveClutterAndKeepsEveryPixelOfIt) {
  int share = 0;
  int confidence = 0;
  FinderRun text(Overlay(DrawLines([](int) { return 0; })));
  Line_ScoreZoneFragments(text.finder, share, confidence);
  EXPECT_GT(share, 70);
  EXPECT_GT(confidence, 40);

  for (unsigned seed = 0; seed < 12; ++seed) {
    std::mt19937 random(seed);
    const auto upTo = [&](unsigned limit) { return static_cast<int>(random() % limit); };
    Picture clutter(1000, 400);
    for (int i = 0; i < 150; ++i) clutter.Fill(upTo(960), upTo(300), 2 + upTo(16), 6 + upTo(i % 4 == 0 ? 90 : 30));
    FinderRun rated(clutter);
    Line_ScoreZoneFragments(rated.finder, share, confidence);
    EXPECT_LT(share, 50) << seed;
    FinderRun built(clutter, upTo(5) - 2);
    Line_TryFinderPath(built.finder);
    EXPECT_THAT((std::vector{rated.PixelCount(), built.PixelCount()}), testing::Each(clutter.InkCount())) << seed;
  }
}

// A speckled zone at a poster's resolution, with its slices linked: some 450 slices of hundreds of pieces each.
constexpr int kPosterDpi = 25;

void LinkPosterSlices(FinderRun& run) {
  LineFinder& finder = run.finder;
  finder.shear = Line_ShearFragments(run.unplaced, finder.skew);
  Line_MeasureZone(finder, run.unplaced);
  ASSERT_FALSE(finder.IsNoisy());
  Line_AccumulateSliceProfiles(finder);
  Line_ScoreAlignment(finder);
  Line_MakePieces(finder);
  Line_LinkSlices(finder);
  Line_DropAbsorbedPieces(finder, /*alsoFromSlices=*/false);
}

// At a poster's resolution every speck counts as a letter and every few rows hold a line, so that a slice holds
// hundreds of lines: the passes that give the specks to lines must not walk all of a slice's lines for each one. They
// take a tenth of a second in an optimised build here, and took five when every speck walked its slice from the top.
TEST_F(LineFinderTest, GivesTheSpecksOfAPosterToLinesWithoutWalkingTheirSlices) {
  FinderRun run(Picture::Random(920, 1600, 5, 1), 0, kPosterDpi);
  LineFinder& finder = run.finder;
  ASSERT_NO_FATAL_FAILURE(LinkPosterSlices(run));
  const int specks = run.unplaced.Count();

  const std::clock_t start = std::clock();
  Line_AssignFragments(finder);
  Line_PlaceLeftoverFragments(finder);
  Line_AssignSmallFragments(finder);
  const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  EXPECT_LT(run.unplaced.Count(), specks / 2);
  EXPECT_TRUE(kPoolsArePoisoned || seconds < 1) << seconds << " s";
  Line_ClearSlices(finder);
}

// Taking pieces apart looks only at the slices next to a piece's ends.
TEST_F(LineFinderTest, TakesThePiecesOfAPosterApartWithoutWalkingEverySlice) {
  FinderRun run(Picture::Random(920, 1600, 5, 1), 0, kPosterDpi);
  LineFinder& finder = run.finder;
  ASSERT_NO_FATAL_FAILURE(LinkPosterSlices(run));
  Line_AssignFragments(finder);
  Line_AbsorbSparsePieces(finder);
  Line_DropAbsorbedPieces(finder, /*alsoFromSlices=*/true);

  std::clock_t start = std::clock();
  Line_RepairAmbiguousPieces(finder);
  const double repairSeconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  EXPECT_TRUE(kPoolsArePoisoned || repairSeconds < 0.2) << repairSeconds << " s";
  // The pieces that it took apart are gone from every slice, also from those split after they were listed.
  std::set<const LinePiece*> living;
  for (const LinePiece& piece : finder.pieces) living.insert(&piece);
  size_t strays = 0;
  for (const LineFinderSlice& slice : finder.slices) {
    for (const LinePiece* piece : slice.pieces) strays += living.count(piece) == 0 ? 1 : 0;
  }
  EXPECT_EQ(strays, 0u);
  // One piece taken out on its own leaves no slice that lists it.
  ASSERT_FALSE(finder.pieces.empty());
  LinePiece& removed = finder.pieces.front();
  Line_RemoveFromSlices(finder, removed);
  size_t listings = 0;
  for (const LineFinderSlice& slice : finder.slices) {
    for (const LinePiece* piece : slice.pieces) listings += piece == &removed ? 1 : 0;
  }
  EXPECT_EQ(listings, 0u);
  Line_ClearSlices(finder);
}

// Runs the passes before the repair pass, as the finder does.
void PrepareRepair(FinderRun& run) {
  LineFinder& finder = run.finder;
  finder.shear = Line_ShearFragments(run.unplaced, finder.skew);
  Line_MeasureZone(finder, run.unplaced);
  Line_AccumulateSliceProfiles(finder);
  Line_ScoreAlignment(finder);
  Line_MakePieces(finder);
  Line_LinkSlices(finder);
  Line_DropAbsorbedPieces(finder, /*alsoFromSlices=*/false);
  Line_AssignFragments(finder);
  Line_AbsorbSparsePieces(finder);
  Line_DropAbsorbedPieces(finder, /*alsoFromSlices=*/true);
}

// And those before the growing pass.
void PrepareGrowth(FinderRun& run) {
  PrepareRepair(run);
  Line_RepairAmbiguousPieces(run.finder);
  Line_PlaceLeftoverFragments(run.finder);
  Line_AssignSmallFragments(run.finder);
}

// Every piece, by its place in the finder's list: points, strength, fragments and what absorbed it; and every slice's
// list by those places.
std::vector<std::vector<int>> DescribeFinder(const LineFinder& finder) {
  std::map<const LinePiece*, int> place;
  for (const LinePiece& piece : finder.pieces) place.emplace(&piece, static_cast<int>(place.size()));
  std::vector<std::vector<int>> described;
  for (const LinePiece& piece : finder.pieces) {
    std::vector<int>& row = described.emplace_back();
    row = {piece.strength, piece.fragments.Count(), piece.absorbedInto ? place.at(piece.absorbedInto) : -1};
    for (const auto& [x, band] : piece.points) row.insert(row.end(), {x, band.top, band.bottom});
  }
  for (const LineFinderSlice& slice : finder.slices) {
    std::vector<int>& row = described.emplace_back(1, slice.x0);
    for (const LinePiece* piece : slice.pieces) row.push_back(place.at(piece));
  }
  return described;
}

// Grows the pieces of a speckled poster zone of the given height; returns the seconds that growing took for each entry
// of the slices' lists, whose count grows faster than the height, as the taller zone's pieces are cut into more slices.
double SecondsToGrowEachEntry(int height) {
  FinderRun run(Picture::Random(920, height, 5, 1), 0, kPosterDpi);
  PrepareGrowth(run);
  size_t entries = 0;
  for (const LineFinderSlice& slice : run.finder.slices) entries += slice.pieces.size();
  const std::clock_t start = std::clock();
  Line_GrowPieces(run.finder);
  const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  Line_ClearSlices(run.finder);
  return seconds / static_cast<double>(std::max<size_t>(entries, 1));
}

struct Zone {
  std::string name;
  Picture picture;
  double skew = 0;
  int dpi = 300;
};

// Wavy text, clutter whose pieces cross, and a poster's specks, where every slice holds hundreds of pieces.
std::vector<Zone> ZonesOfEveryKind() {
  std::vector<Zone> zones;
  zones.push_back({"wavy", Overlay(DrawLines([](int x) { return static_cast<int>(18 * std::sin(x / 330.0)); }))});
  for (unsigned seed = 0; seed < 6; ++seed) {
    std::mt19937 random(seed);
    const auto upTo = [&](unsigned limit) { return static_cast<int>(random() % limit); };
    Picture clutter(1000, 400);
    for (int i = 0; i < 150; ++i) clutter.Fill(upTo(960), upTo(300), 2 + upTo(16), 6 + upTo(i % 4 == 0 ? 90 : 30));
    zones.push_back({"clutter " + std::to_string(seed), std::move(clutter), upTo(5) - 2.0});
  }
  for (const int ink : {3, 5, 9}) {
    zones.push_back({"poster " + std::to_string(ink), Picture::Random(600, 900, ink, ink), 0, kPosterDpi});
  }
  return zones;
}

// The shortcuts make the same decisions in the same order as walking the lists.
TEST_F(LineFinderTest, LinksRepairsAndGrowsThePiecesAlikeByTheShortcuts) {
  for (const Zone& zone : ZonesOfEveryKind()) {
    std::vector<std::vector<int>> linked[2];
    std::vector<std::vector<int>> repaired[2];
    std::vector<std::vector<int>> grown[2];
    for (const SliceLookup lookup : {SliceLookup::kWalk, SliceLookup::kShortcut}) {
      const bool shortcut = lookup == SliceLookup::kShortcut;
      FinderRun run(zone.picture, zone.skew, zone.dpi);
      LineFinder& finder = run.finder;
      finder.shear = Line_ShearFragments(run.unplaced, finder.skew);
      Line_MeasureZone(finder, run.unplaced);
      Line_AccumulateSliceProfiles(finder);
      Line_ScoreAlignment(finder);
      Line_MakePieces(finder);
      Line_LinkSlices(finder, lookup);
      linked[shortcut] = DescribeFinder(finder);
      Line_ClearSlices(finder);

      FinderRun parted(zone.picture, zone.skew, zone.dpi);
      PrepareRepair(parted);
      Line_RepairAmbiguousPieces(parted.finder, lookup);
      repaired[shortcut] = DescribeFinder(parted.finder);
      Line_ClearSlices(parted.finder);

      FinderRun again(zone.picture, zone.skew, zone.dpi);
      PrepareGrowth(again);
      Line_GrowPieces(again.finder, lookup);
      grown[shortcut] = DescribeFinder(again.finder);
      Line_ClearSlices(again.finder);
    }
    EXPECT_GT(linked[0].size(), 3u) << zone.name;
    EXPECT_TRUE(linked[0] == linked[1]) << zone.name;
    EXPECT_TRUE(repaired[0] == repaired[1]) << zone.name;
    EXPECT_TRUE(grown[0] == grown[1]) << zone.name;
  }
}

// Each step of the growing pass looks up a piece's neighbours in a slice and puts it into the next: walking the lists
// from their tops, a zone four times as tall took four and a half times as long for each entry of its lists; through
// the index about a third longer.
TEST_F(LineFinderTest, GrowsThePiecesOfAPosterInTimeLinearInItsSize) {
  const double shorter = SecondsToGrowEachEntry(400);
  const double taller = SecondsToGrowEachEntry(1600);
  EXPECT_LT(taller, 2.5 * shorter) << shorter * 1e6 << " and " << taller * 1e6 << " microseconds an entry";
}

// Sets the budget so that the pools have this many bytes free.
void LeaveFree(int64_t bytes) {
  const int64_t used = Pool_GetMemoryStats().usedBytes;
  ASSERT_EQ(Pool_SetLimits(static_cast<int>(used + bytes), kDefaultLimit), kOk);
}

size_t CountEntries(const LineFinder& finder) {
  size_t entries = 0;
  for (const LineFinderSlice& slice : finder.slices) entries += slice.pieces.size();
  return entries;
}

// Where the budget leaves the pass nothing but the room that its lists take, the index takes that room: it does not
// fall back to walking them, which took four and a half times as long for each entry of a zone four times as tall.
TEST_F(LineFinderTest, GrowsThePiecesOfAPosterInLinearTimeOnABudgetThatTheListsFit) {
  const auto secondsAnEntry = [](int height) {
    FinderRun run(Picture::Random(920, height, 5, 1), 0, kPosterDpi);
    PrepareGrowth(run);
    const size_t entries = CountEntries(run.finder);
    LeaveFree(0);
    const std::clock_t start = std::clock();
    Line_GrowPieces(run.finder);
    const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    Line_ClearSlices(run.finder);
    EXPECT_EQ(Pool_SetLimits(kDefaultLimit, kDefaultLimit), kOk);
    return seconds / static_cast<double>(std::max<size_t>(entries, 1));
  };
  const double shorter = secondsAnEntry(400);
  const double taller = secondsAnEntry(1600);
  EXPECT_LT(taller, 2.5 * shorter) << shorter * 1e6 << " and " << taller * 1e6 << " microseconds an entry";
}

// The repair pass finds the entries of the pieces that it takes apart in a table; where the budget refuses the table,
// or its growth halfway through the pass, the pass searches the lists instead and decides the same.
TEST_F(LineFinderTest, RepairsThePiecesAlikeWhateverMemoryTheTableOfEntriesHas) {
  const Picture poster = Picture::Random(600, 900, 5, 5);
  FinderRun walked(poster, 0, kPosterDpi);
  PrepareRepair(walked);
  Line_RepairAmbiguousPieces(walked.finder, SliceLookup::kWalk);
  const std::vector<std::vector<int>> expected = DescribeFinder(walked.finder);
  Line_ClearSlices(walked.finder);
  for (const int64_t free : {int64_t{0}, int64_t{400'000}, int64_t{1} << 30}) {
    FinderRun run(poster, 0, kPosterDpi);
    PrepareRepair(run);
    LeaveFree(free);
    Line_RepairAmbiguousPieces(run.finder, SliceLookup::kShortcut);
    EXPECT_EQ(Pool_SetLimits(kDefaultLimit, kDefaultLimit), kOk);
    EXPECT_TRUE(DescribeFinder(run.finder) == expected) << free << " bytes free";
    Line_ClearSlices(run.finder);
  }
}

// A piece listed twice in a slice must leave it whole: then the removals walk the lists, and decide as walking does.
// Each ambiguous piece in turn gets a second entry at the slice of its ambiguous end.
TEST_F(LineFinderTest, RepairsThePiecesAlikeWhereASliceListsAPieceTwice) {
  const Picture poster = Picture::Random(600, 900, 5, 5);
  const auto repairWithTwin = [&](int which, SliceLookup lookup) {
    FinderRun run(poster, 0, kPosterDpi);
    PrepareRepair(run);
    LineFinder& finder = run.finder;
    int seen = 0;
    for (LinePiece& piece : finder.pieces) {
      if (!piece.ambiguousLeft && !piece.ambiguousRight) continue;
      if (seen++ != which) continue;
      const int slice = piece.ambiguousLeft ? Line_FirstSliceOf(finder, piece) : Line_LastSliceOf(finder, piece);
      finder.slices[slice].pieces.push_back(&piece);
      break;
    }
    Line_RepairAmbiguousPieces(finder, lookup);
    std::vector<std::vector<int>> described = DescribeFinder(finder);
    Line_ClearSlices(finder);
    return described;
  };
  for (int which = 0; which < 12; ++which) {
    EXPECT_TRUE(repairWithTwin(which, SliceLookup::kWalk) == repairWithTwin(which, SliceLookup::kShortcut)) << which;
  }
}

// The sparse pass finds each piece's entry in its middle slice in a table; walking the lists, or where the budget
// refuses the table, it decides the same, also for hosts whose middle slice moved as they took in other pieces.
TEST_F(LineFinderTest, AbsorbsSparsePiecesAlikeByTheTableOfEntries) {
  struct Way {
    SliceLookup lookup;
    bool tableRefused;
  };
  constexpr Way kWays[] = {{SliceLookup::kWalk, false},
                           {SliceLookup::kShortcut, false},
                           {SliceLookup::kShortcut, true},
                           {SliceLookup::kBySliceSize, false}};
  for (const Zone& zone : ZonesOfEveryKind()) {
    std::vector<std::vector<int>> absorbed[std::size(kWays)];
    for (size_t way = 0; way < std::size(kWays); ++way) {
      FinderRun run(zone.picture, zone.skew, zone.dpi);
      LineFinder& finder = run.finder;
      finder.shear = Line_ShearFragments(run.unplaced, finder.skew);
      Line_MeasureZone(finder, run.unplaced);
      Line_AccumulateSliceProfiles(finder);
      Line_ScoreAlignment(finder);
      Line_MakePieces(finder);
      Line_LinkSlices(finder);
      Line_DropAbsorbedPieces(finder, /*alsoFromSlices=*/false);
      Line_AssignFragments(finder);
      if (kWays[way].tableRefused) LeaveFree(0);
      Line_AbsorbSparsePieces(finder, kWays[way].lookup);
      EXPECT_EQ(Pool_SetLimits(kDefaultLimit, kDefaultLimit), kOk);
      absorbed[way] = DescribeFinder(finder);
      Line_ClearSlices(finder);
    }
    for (size_t way = 1; way < std::size(kWays); ++way) EXPECT_TRUE(absorbed[way] == absorbed[0]) << zone.name << way;
  }
}

// An index that cannot be finished gives back the lists that it had taken, as they were: here halfway through its
// making, where a band lies further from the zone's top than its nodes reach.
TEST_F(LineFinderTest, LeavesTheListsAsTheyWereWhereTheIndexCannotBeFinished) {
  FinderRun run(Picture::Random(920, 1600, 5, 1), 0, kPosterDpi);
  PrepareGrowth(run);
  LineFinder& finder = run.finder;
  const LineFinderSlice& middle = finder.slices[finder.slices.size() / 2];
  ASSERT_FALSE(middle.pieces.empty());
  const int farRow = finder.shear.top + 40'000;
  middle.pieces.front()->SetBand(middle.x0, middle.x1, {farRow, farRow + 9});
  const std::vector<std::vector<int>> before = DescribeFinder(finder);
  SliceIndex index;
  EXPECT_FALSE(index.Build(finder));
  EXPECT_FALSE(index.IsBuilt());
  EXPECT_TRUE(DescribeFinder(finder) == before);
  Line_ClearSlices(finder);
}

TEST_F(LineFinderTest, EndsHillsAtDeepValleysOnly) {
  using Rows = std::vector<std::pair<int, int>>;
  const std::pair<std::vector<uint16_t>, Rows> cases[] = {
      {{5, 1, 5}, {{0, 1}, {2, 3}}},
      {{4, 0, 0, 3}, {{0, 2}, {3, 4}}},
      {{4, 2, 0, 3}, {{0, 2}, {3, 4}}},
      {{0, 6, 3, 9}, {{1, 4}}},
  };
  for (const auto& [profile, expected] : cases) {
    Rows rows;
    for (const ProfileHill& hill : Line_FindProfileHills(profile, 0)) rows.emplace_back(hill.startRow, hill.endRow);
    EXPECT_EQ(rows, expected);
  }
}

}  // namespace
}  // namespace lumorix::test
