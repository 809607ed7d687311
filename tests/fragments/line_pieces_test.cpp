// The slice finder's passes on pieces and slices laid out by hand, one decision at a time.
#include <gmock/gmock.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/fragments/line_finder_internal.h"
#include "tests/support/engine_fixture.h"

namespace lumorix::test {
namespace {

// A finder at 300 dpi whose slices are 100 columns wide, from column 0.
struct Slices {
  explicit Slices(int count) {
    finder.xDpi = finder.yDpi = 300;
    finder.minUsableHeight = 12;
    finder.maxUsableHeight = 600;
    finder.source = &source;
    for (int i = 0; i < count; ++i) {
      LineFinderSlice& slice = finder.slices.emplace_back();
      slice.x0 = 100 * i;
      slice.x1 = 100 * i + 99;
    }
    finder.sliceCount = count;
    Line_RebuildSliceMap(finder);
  }

  // Made in one slice, as from a hill of the slice's profile, and listed at the end of the slice's list.
  LinePiece& Piece(int slice, PieceBand band, int strength = 1) {
    const LineFinderSlice& where = finder.slices[slice];
    LinePiece& piece = finder.pieces.emplace_back(band, where.x0, where.x1, strength);
    finder.slices[slice].pieces.push_back(&piece);
    return piece;
  }

  std::vector<const LinePiece*> Listed(int slice) const {
    return {finder.slices[slice].pieces.begin(), finder.slices[slice].pieces.end()};
  }

  OCR::FragmentList source;
  LineFinder finder;
};

std::pair<int, int> Rows(const BandPoint& band) { return {band.top, band.bottom}; }

using LinePiecesTest = SessionTest;

TEST_F(LinePiecesTest, TakesTheBandOfTheNearestPointAndOfARunOfPoints) {
  LinePiece piece;
  piece.points = {{0, {10, 20}}, {10, {30, 40}}, {20, {50, 60}}};
  struct Case {
    int x;
    std::pair<int, int> rows;
    int column;
  };
  for (const Case& at : std::vector<Case>{{-5, {10, 20}, 0},    // Left of the first point: that point.
                                          {4, {10, 20}, 4},     // Nearer to the left point.
                                          {5, {30, 40}, 5},     // Halfway: the right point.
                                          {10, {30, 40}, 10},   // On a point.
                                          {25, {50, 60}, 20}})  // Right of the last point: that point.
  {
    const BandPoint band = Line_PieceBandAt(piece, at.x);
    EXPECT_EQ(Rows(band), at.rows) << at.x;
    EXPECT_EQ(band.x, at.column) << at.x;
  }
  EXPECT_EQ(Rows(Line_PieceBandAt(LinePiece{}, 5)), std::pair(0, -1));

  struct Run {
    int from;
    int to;
    std::pair<int, int> rows;
  };
  for (const Run& run : std::vector<Run>{{-1, kToLastPoint, {10, 60}},
                                         {10, kToLastPoint, {30, 60}},
                                         {12, 14, {30, 60}},  // From the point before to the point after.
                                         {3, 5, {10, 40}},
                                         {25, 30, {50, 60}}}) {
    EXPECT_EQ(Rows(Line_PieceBandOver(piece, run.from, run.to)), run.rows) << run.from << ".." << run.to;
  }
}

TEST_F(LinePiecesTest, KeepsEachSliceListInRowOrderThroughInsertsAndJoins) {
  Slices slices(3);
  LinePiece& upper = slices.Piece(0, {10, 20});
  LinePiece& lower = slices.Piece(0, {40, 50});
  LinePiece& level = slices.finder.pieces.emplace_back(PieceBand{10, 12}, 0, 99, 1);
  Line_InsertByStart(slices.finder.slices[0], level);
  EXPECT_THAT(slices.Listed(0), testing::ElementsAre(&upper, &level, &lower));
  slices.finder.slices[0].pieces.push_back(&level);
  Line_ReplaceInSlice(slices.finder.slices[0], level, &level);
  EXPECT_THAT(slices.Listed(0), testing::ElementsAre(&upper, &level, &lower));
  slices.finder.slices[0].pieces.push_back(&level);
  Line_ReplaceInSlice(slices.finder.slices[0], level, nullptr);
  EXPECT_THAT(slices.Listed(0), testing::ElementsAre(&upper, &lower));

  // Apart: the host takes the other's points and its place.
  LinePiece& beyond = slices.Piece(2, {12, 22}, 4);
  Line_JoinPieces(slices.finder, upper, beyond);
  EXPECT_EQ(beyond.absorbedInto, &upper);
  EXPECT_EQ(upper.strength, 5);
  EXPECT_EQ(Rows(Line_PieceBandAt(upper, 250)), std::pair(12, 22));
  EXPECT_THAT(slices.Listed(2), testing::ElementsAre(&upper));
  EXPECT_TRUE(slices.Listed(1).empty());

  // Sharing a slice: the host widens its band there and replaces the other only where it was not.
  Slices shared(3);
  LinePiece& host = shared.Piece(0, {10, 20});
  host.SetBand(0, 199, {10, 20});
  shared.finder.slices[1].pieces.push_back(&host);
  LinePiece& other = shared.Piece(1, {14, 26});
  other.SetBand(100, 299, {14, 26});
  shared.finder.slices[2].pieces.push_back(&other);
  Line_JoinPieces(shared.finder, host, other);
  EXPECT_EQ(Rows(Line_PieceBandAt(host, 100)), std::pair(10, 26));
  EXPECT_EQ(Rows(Line_PieceBandAt(host, 299)), std::pair(14, 26));
  EXPECT_THAT(shared.Listed(1), testing::ElementsAre(&host, &other));
  EXPECT_THAT(shared.Listed(2), testing::ElementsAre(&host));
}

TEST_F(LinePiecesTest, CutsSlicesAtTheLightestColumnsAndHalvesWideOnes) {
  struct Case {
    std::vector<int> blankColumns;
    std::vector<int> cuts;
  };
  // Four strips of 100 columns over one row of ink, one stroke a row, blank where given.
  for (const Case& test : std::vector<Case>{
           {{150}, {0, 150, 300}},
           {{190, 200}, {0, 200, 300}},       // Close and as light: the second stays.
           {{198, 200}, {0, 200, 300}},       // Two strips apart: still one slice.
           {{199, 201}, {0, 100, 201, 300}},  // Wider than two strips: halved.
       }) {
    OCR::FragmentList source;
    LineFinder finder;
    finder.source = &source;
    finder.xDpi = 300;
    finder.medianWidth = 1;  // A kernel of one column.
    finder.sliceWidth = 100;
    finder.sliceCount = 4;
    finder.zoneBox = Box::FromEdges(0, 9, 0, 400);
    finder.shear = {.top = 0, .bottom = 9};
    std::vector<int> blanks = test.blankColumns;
    blanks.push_back(401);  // Right of the zone.
    int left = 0;
    for (const int blank : blanks) {
      if (blank > left) {
        source.Add(
            Frag_New(nullptr, {.x = left, .width = blank - left, .height = 10, .runCount = 10}, FragmentKind::kPiece));
      }
      left = blank + 1;
    }
    Line_FindSliceCuts(finder);
    std::vector<int> cuts;
    for (const auto& [column, index] : finder.sliceMap) cuts.push_back(column);
    EXPECT_EQ(cuts, test.cuts) << test.blankColumns.front();
  }
}

TEST_F(LinePiecesTest, ScoresHowWellTheBandsOfTheSlicesLineUpAcrossTheZone) {
  using Profile = std::vector<uint16_t>;
  struct Case {
    std::vector<Profile> slices;
    float score;
    int medianGapOfFirst;
  };
  for (const Case& test : std::vector<Case>{
           // The same two bands in every slice: the zone's profile shows them as clearly.
           {{{0, 5, 5, 0, 0, 5, 5, 0}, {0, 5, 5, 0, 0, 5, 5, 0}, {0, 5, 5, 0, 0, 5, 5, 0}}, 1.0F, 1},
           // Bands that step down from slice to slice fill the zone's profile: its peaks add up to a sixth.
           {{{0, 6, 6, 0, 0, 0, 0, 6, 6, 0, 0, 0, 0, 0},
             {0, 0, 0, 6, 6, 0, 0, 0, 0, 6, 6, 0, 0, 0},
             {0, 0, 0, 0, 0, 6, 6, 0, 0, 0, 0, 6, 6, 0}},
            1.0F / 6,
            3},
           // Peaks as high as the slices', but between them valleys of 4: (0 + 1 + 6) / (8 + 1 + 6).
           {{{0, 20, 0, 0, 0, 0, 0}, {0, 0, 4, 20, 4, 0, 0}, {0, 0, 0, 0, 0, 20, 0}}, 7.0F / 15, -1},
       }) {
    Slices slices(3);
    slices.finder.rowCount = static_cast<int>(test.slices.front().size());
    for (int i = 0; i < 3; ++i) slices.finder.slices[i].rowProfile.assign(test.slices[i].begin(), test.slices[i].end());
    Line_ScoreAlignment(slices.finder);
    EXPECT_FLOAT_EQ(slices.finder.alignmentScore, test.score);
    EXPECT_EQ(slices.finder.slices[0].medianHillGap, test.medianGapOfFirst);
    EXPECT_TRUE(slices.finder.slices[0].rowProfile.empty());
  }
}

TEST_F(LinePiecesTest, GivesAThinPieceEquallyFarFromTwoLinesToTheLowerOne) {
  Slices slices(1);
  LinePiece& above = slices.Piece(0, {0, 19});
  LinePiece& accents = slices.Piece(0, {30, 33});
  LinePiece& below = slices.Piece(0, {44, 63});
  Line_LinkSlices(slices.finder);
  EXPECT_EQ(accents.absorbedInto, &below);
  EXPECT_EQ(Rows(below.First()), std::pair(30, 63));
  EXPECT_THAT(slices.Listed(0), testing::ElementsAre(&above, &below));
}

TEST_F(LinePiecesTest, LinksAPieceOnlyWhereOneBandClearlyContinuesIt) {
  // Two bands that share one band of the next slice equally: neither continues into it.
  Slices even(2);
  LinePiece& first = even.Piece(0, {0, 19});
  LinePiece& second = even.Piece(0, {20, 39});
  LinePiece& shared = even.Piece(1, {10, 29});
  Line_LinkSlices(even.finder);
  EXPECT_TRUE(shared.ambiguousLeft);
  EXPECT_EQ(shared.leftLink, &even.finder.sentinel);
  EXPECT_EQ(first.rightLink, &even.finder.sentinel);
  EXPECT_EQ(second.rightLink, nullptr);
  EXPECT_THAT(even.Listed(1), testing::ElementsAre(&shared));

  // Covering more than two thirds of the taller band links at once, whatever follows.
  Slices clear(2);
  LinePiece& line = clear.Piece(0, {0, 19});
  LinePiece& follower = clear.Piece(0, {21, 40});
  LinePiece& continuation = clear.Piece(1, {1, 22});
  Line_LinkSlices(clear.finder);
  EXPECT_EQ(continuation.absorbedInto, &line);
  EXPECT_EQ(follower.rightLink, nullptr);
  EXPECT_EQ(Rows(Line_PieceBandAt(line, 199)), std::pair(1, 22));
  EXPECT_THAT(clear.Listed(1), testing::ElementsAre(&line));
}

TEST_F(LinePiecesTest, GrowsIntoTheNextPieceOnlyWhenItCoversMoreThanTwoFifths) {
  struct Case {
    PieceBand next;
    bool merges;
  };
  // The piece's rows are 20..39: the next slice's piece overlaps them by 8 or 9 of 20 rows.
  for (const Case& test : {Case{{8, 27}, false}, Case{{9, 28}, true}}) {
    Slices slices(2);
    LinePiece& piece = slices.Piece(0, {20, 39}, 10);
    LinePiece& next = slices.Piece(1, test.next);
    Line_GrowPieces(slices.finder);
    EXPECT_EQ(next.absorbedInto, test.merges ? &piece : nullptr);
    // Without a merge it runs on through the free rows below the other piece.
    EXPECT_EQ(Rows(piece.Last()), test.merges ? std::pair(test.next.top, test.next.bottom) : std::pair(28, 39));
    EXPECT_EQ(piece.Last().x, 199);
  }
}

TEST_F(LinePiecesTest, StopsGrowingWhereNoOnePieceOfTheNextSliceTakesHalfItsRows) {
  // Three short pieces share the piece's rows equally; the free rows below them would have let it run on.
  Slices slices(2);
  LinePiece& piece = slices.Piece(0, {0, 59}, 10);
  for (const PieceBand band : {PieceBand{0, 9}, PieceBand{12, 21}, PieceBand{24, 33}}) slices.Piece(1, band);
  Line_GrowPieces(slices.finder);
  EXPECT_EQ(piece.Last().x, 99);
  for (const LinePiece* next : slices.Listed(1)) EXPECT_EQ(next->absorbedInto, nullptr);
}

TEST_F(LinePiecesTest, PlacesAFragmentByItsOverlapWithTheBands) {
  // Rows 0..39 overlap the upper band by exactly three quarters of their height.
  for (const bool withLowerBand : {false, true}) {
    Slices slices(1);
    LinePiece& upper = slices.Piece(0, {0, 29});
    if (withLowerBand) slices.Piece(0, {30, 60});
    slices.source.Add(Frag_New(nullptr, {.x = 10, .y = 0, .width = 20, .height = 40, .pixelCount = 400, .runCount = 40},
                               FragmentKind::kPiece));
    Line_AssignFragments(slices.finder);
    EXPECT_EQ(upper.fragments.Count(), withLowerBand ? 0 : 1);
    EXPECT_EQ(slices.source.Count(), withLowerBand ? 1 : 0);
  }
}

TEST_F(LinePiecesTest, GivesAFragmentAcrossTwoSlicesToTheBandThatFitsItBest) {
  struct Case {
    int left;  // Of 80 columns, which reach 20 columns past the first slice's end.
    PieceBand lowerBand;
    bool toLower;
  };
  // Rows 8..47 overlap the upper band 0..39 by 32 rows, more than three quarters of their 40.
  for (const Case& test : std::vector<Case>{
           // Both bands hold more than three quarters: the one that fits the rows closer wins, whatever the area.
           {30, {10, 49}, true},
           // Only the upper band does: the larger area of rows by columns wins.
           {30, {20, 59}, false},
           {90, {20, 59}, true},
       }) {
    Slices slices(2);
    LinePiece& upper = slices.Piece(0, {0, 39});
    LinePiece& lower = slices.Piece(1, test.lowerBand);
    slices.source.Add(Frag_New(nullptr,
                               {.x = test.left, .y = 8, .width = 80, .height = 40, .pixelCount = 800, .runCount = 80},
                               FragmentKind::kPiece));
    Line_AssignFragments(slices.finder);
    EXPECT_EQ(lower.fragments.Count(), test.toLower ? 1 : 0) << test.left << " " << test.lowerBand.top;
    EXPECT_EQ(upper.fragments.Count(), test.toLower ? 0 : 1) << test.left << " " << test.lowerBand.top;
  }
}

TEST_F(LinePiecesTest, GivesADotBetweenTwoLinesToTheNearestLetterNotToAnEmptyPiece) {
  // The dot lies a row nearer to the upper piece, which holds nothing yet.
  Slices slices(1);
  slices.Piece(0, {0, 29});
  LinePiece& lower = slices.Piece(0, {40, 69});
  lower.fragments.Add(Frag_New(
      nullptr, {.x = 10, .y = 40, .width = 20, .height = 30, .pixelCount = 300, .runCount = 60}, FragmentKind::kPiece));
  slices.source.Add(Frag_New(nullptr, {.x = 10, .y = 32, .width = 5, .height = 5, .pixelCount = 25, .runCount = 5},
                             FragmentKind::kPiece));
  Line_AssignSmallFragments(slices.finder);
  EXPECT_TRUE(slices.source.IsEmpty());
  EXPECT_EQ(lower.fragments.Count(), 2);
}

// Two finders with the same random pieces, points off the slices' edges, lists out of row order, dissolved pieces,
// pieces listed twice or in slices that they do not reach: one is worked on through the slice index, the other by
// walking its lists. Every answer and the lists at the end must be the same.
TEST_F(LinePiecesTest, AnswersThroughTheSliceIndexAsByWalkingTheLists) {
  constexpr int kSlices = 12;
  constexpr int kPieces = 60;
  for (unsigned seed = 0; seed < 40; ++seed) {
    std::mt19937 random(seed);
    const auto upTo = [&](int limit) { return static_cast<int>(random() % static_cast<unsigned>(limit)); };
    const auto band = [&] {
      const int top = upTo(400);
      return PieceBand{top, top + upTo(40) - 2};  // Now and then one whose bottom lies above its top.
    };
    Slices walked(kSlices);
    Slices indexed(kSlices);
    std::vector<LinePiece*> pieces[2];
    for (int i = 0; i < kPieces; ++i) {
      const int first = upTo(kSlices);
      const int last = std::min(kSlices - 1, first + upTo(3));
      const PieceBand start = band();
      const int x0 = 100 * first + upTo(100);
      const int x1 = std::max(x0, 100 * last + upTo(100));
      const PieceBand end = band();
      const int middle = (x0 + x1) / 2;
      const PieceBand inside = band();
      const bool bent = upTo(2) == 0;
      for (Slices* slices : {&walked, &indexed}) {
        LinePiece& piece = slices->finder.pieces.emplace_back(start, x0, x0, 1 + i);
        piece.SetBand(x1, x1, end);
        if (bent) piece.SetBand(middle, middle, inside);
        pieces[slices == &indexed].push_back(&piece);
      }
    }
    for (int i = 0; i < kPieces; ++i) {
      if (upTo(15) == 0) {
        for (int side = 0; side < 2; ++side) Line_DissolvePiece(*pieces[side][i]);
      }
    }
    for (int slice = 0; slice < kSlices; ++slice) {
      for (int entry = 8 + upTo(12); entry > 0; --entry) {
        const int i = upTo(kPieces);
        for (int side = 0; side < 2; ++side) {
          (side ? indexed : walked).finder.slices[slice].pieces.push_back(pieces[side][i]);
        }
      }
    }

    const auto placeOf = [&](int side, const LinePiece* piece) {
      return piece ? static_cast<int>(std::find(pieces[side].begin(), pieces[side].end(), piece) - pieces[side].begin())
                   : -1;
    };
    SliceIndex index;
    ASSERT_TRUE(index.Build(indexed.finder));
    for (int step = 0; step < 400; ++step) {
      const int i = upTo(kPieces);
      LinePiece* piece[2] = {pieces[0][i], pieces[1][i]};
      const PieceSide side = upTo(2) == 0 ? PieceSide::kLeft : PieceSide::kRight;
      switch (upTo(4)) {
        case 0: {
          const bool loose = upTo(2) == 0;
          const PieceNeighbours byWalk = Line_Neighbours(walked.finder, *piece[0], side, loose);
          const PieceNeighbours byIndex = Line_Neighbours(indexed.finder, index, *piece[1], side, loose);
          std::vector<int> found[2];
          for (const LinePiece* other : byWalk.pieces) found[0].push_back(placeOf(0, other));
          for (const LinePiece* other : byIndex.pieces) found[1].push_back(placeOf(1, other));
          found[0].insert(found[0].end(), {placeOf(0, byWalk.best), byWalk.bestOverlap, byWalk.totalOverlap});
          found[1].insert(found[1].end(), {placeOf(1, byIndex.best), byIndex.bestOverlap, byIndex.totalOverlap});
          ASSERT_EQ(found[0], found[1]) << "seed " << seed << " step " << step;
          break;
        }
        case 1: {
          if (piece[0]->absorbedInto) break;
          const int slice = upTo(kSlices);
          const PieceBand rows = band();
          for (int at = 0; at < 2; ++at) {
            const LineFinderSlice& where = (at ? indexed : walked).finder.slices[slice];
            piece[at]->SetBand(where.x0, where.x1, rows);
          }
          index.Refresh(*piece[1], indexed.finder.slices[slice].x0, indexed.finder.slices[slice].x1);
          break;
        }
        case 2: {
          const int j = upTo(kPieces);
          if (i == j || piece[0]->absorbedInto || pieces[0][j]->absorbedInto) break;
          Line_JoinPieces(walked.finder, *piece[0], *pieces[0][j]);
          Line_JoinPieces(indexed.finder, index, *piece[1], *pieces[1][j]);
          break;
        }
        default: {
          const int slice = upTo(kSlices);
          const bool left = side == PieceSide::kLeft;
          left ? Line_InsertByEnd(walked.finder.slices[slice], *piece[0])
               : Line_InsertByStart(walked.finder.slices[slice], *piece[0]);
          const int top = left ? piece[1]->First().top : piece[1]->Last().top;
          ASSERT_TRUE(index.Insert(slice, left ? PieceSide::kRight : PieceSide::kLeft, *piece[1], top));
        }
      }
    }
    index.WriteBack();
    for (int slice = 0; slice < kSlices; ++slice) {
      std::vector<int> listed[2];
      for (const LinePiece* entry : walked.Listed(slice)) listed[0].push_back(placeOf(0, entry));
      for (const LinePiece* entry : indexed.Listed(slice)) listed[1].push_back(placeOf(1, entry));
      ASSERT_EQ(listed[0], listed[1]) << "seed " << seed << " slice " << slice;
    }
  }
}

// Random bands in a few slices, mostly running down the rows and now and then not: linking them by the cursor and by
// walking the lists must give the same pieces, points and lists.
TEST_F(LinePiecesTest, LinksTheSlicesAlikeByTheCursorAsByWalkingTheLists) {
  constexpr int kSlices = 4;
  for (unsigned seed = 0; seed < 300; ++seed) {
    std::vector<std::vector<int>> linked[2];
    for (const SliceLookup lookup : {SliceLookup::kWalk, SliceLookup::kShortcut}) {
      std::mt19937 random(seed);
      const auto upTo = [&](int limit) { return static_cast<int>(random() % static_cast<unsigned>(limit)); };
      Slices slices(kSlices);
      for (int slice = 0; slice < kSlices; ++slice) {
        std::vector<PieceBand> bands;
        for (int top = upTo(20); top < 600; top += 4 + upTo(30)) {
          const int bottom = top + 2 + upTo(24);
          bands.push_back({top, upTo(8) == 0 ? bottom + 12 : bottom});  // Now and then one that overlaps the next.
          top = bottom;
        }
        if (upTo(6) == 0) std::shuffle(bands.begin(), bands.end(), random);
        for (const PieceBand& band : bands) slices.Piece(slice, band, 1 + upTo(9));
      }
      std::vector<const LinePiece*> pieces;
      for (const LinePiece& piece : slices.finder.pieces) pieces.push_back(&piece);
      const auto placeOf = [&](const LinePiece* piece) {
        return static_cast<int>(std::find(pieces.begin(), pieces.end(), piece) - pieces.begin());
      };
      Line_LinkSlices(slices.finder, lookup);
      std::vector<std::vector<int>>& described = linked[lookup == SliceLookup::kShortcut];
      for (const LinePiece* piece : pieces) {
        std::vector<int>& row = described.emplace_back(1, piece->absorbedInto ? placeOf(piece->absorbedInto) : -1);
        for (const auto& [x, band] : piece->points) row.insert(row.end(), {x, band.top, band.bottom});
      }
      for (int slice = 0; slice < kSlices; ++slice) {
        std::vector<int>& row = described.emplace_back();
        for (const LinePiece* piece : slices.Listed(slice)) row.push_back(placeOf(piece));
      }
    }
    ASSERT_EQ(linked[0], linked[1]) << "seed " << seed;
  }
}

}  // namespace
}  // namespace lumorix::test
