// The passes over rectangle-list zones: covering, separating, merging and fitting.
#include <chrono>
#include <random>
#include <vector>

#include "engine/bitmap/rect_algebra.h"
#include "engine/core/pool.h"
#include "engine/core/pool_internal.h"
#include "engine/core/scope_guard.h"
#include "engine/zones/content_masks.h"
#include "engine/zones/region_painting.h"
#include "engine/zones/region_runs.h"
#include "engine/zones/zone_label_map.h"
#include "engine/zones/zone_masks.h"
#include "engine/zones/zone_merging.h"
#include "engine/zones/zone_separation.h"
#include "tests/zones/zone_test_support.h"

namespace lumorix::test {
namespace {

constexpr int kSide = 96;

class ShapesTest : public SessionTest {
 protected:
  ShapesTest() { EXPECT_EQ(LoadImage(page_), kOk); }

  const Picture page_ = Picture::Random(kSide, kSide, 50, 1);
};

bool Touch(const Picture& first, const Picture& second) {
  for (int i = 0; i < kSide * kSide; ++i) {
    for (int near = 0; first.pixels[i] != 0 && near < 9; ++near) {
      if (second.At(i % kSide + near % 3 - 1, i / kSide + near / 3 - 1)) return true;
    }
  }
  return false;
}

TEST_F(ShapesTest, AnOverlapGoesToTheLaterZoneOnly) {
  const int earlier = DefineZone({{0, 0, 49, 49}});
  const int later = DefineZone({{30, 30, 79, 79}});
  for (const auto& [zone, pixels] : {std::pair(earlier, 2100), std::pair(later, 2500)}) {
    bool made = false;
    int shift = 0;
    RunList* runs = Zone_GetRegionRunList(zone, made, shift);
    ASSERT_TRUE(made);
    EXPECT_EQ(ToPicture(*runs, kSide, kSide).InkCount(), pixels);
    EXPECT_EQ(Rgn_ContainsPoint(40, 40, zone), zone == later);
    Run_FreeZoneRuns(runs);
  }
}

TEST_F(ShapesTest, CutsAndInvertsThePageUnderAZone) {
  const int zone = DefineZone({{8, 16, 39, 23}, {8, 24, 15, 31}});
  const Picture area = PixelsOf(zone);
  Picture expected(32, 16);
  for (int i = 0; i < 32 * 16; ++i) {
    expected.Set(i % 32, i / 32, area.At(8 + i % 32, 16 + i / 32) && page_.At(8 + i % 32, 16 + i / 32));
  }
  EXPECT_EQ(ToPicture(*BitmapPtr(Zone_CutZoneBitmapNoFrame(zone))), expected);
  Zone_ApplyRegionMaskToPage(zone);
  EXPECT_EQ(Bmp_CountBlack(*BitmapPtr(Zone_CutZoneBitmapNoFrame(zone))), area.InkCount() - expected.InkCount());
}

TEST_F(ShapesTest, SeparatedZonesAreConnectedTouchNoOtherAndStayInverse) {
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    Rgn_DeleteList(kEveryList);
    for (int i = 0; i < 8; ++i) {
      const int x = random() % 50;
      const int y = random() % 50;
      const int right = x + random() % 45;
      const int zone =
          DefineZone({Rect::FromEdges(x, y, right, y + random() % 45)}, i % 3 ? kTextZones : kNonTextZones);
      Rgn_SetAttr(zone, RegionAttr::kContentMask, ContentMask::kBuilt);
    }
    Zone_SeparateTouchingZones();
    Zone_SplitDisjointZones();
    std::vector<Picture> earlier;
    for (const int zone : Rgn_Collect(kAllRegions)) {
      const Picture pixels = PixelsOf(zone);
      ASSERT_EQ(Components(pixels, true).size(), 1U);
      ASSERT_TRUE(Rgn_HasContentMask(zone));
      for (const Picture& other : earlier) ASSERT_FALSE(Touch(pixels, other));
      earlier.push_back(pixels);
    }
  }
}

TEST_F(ShapesTest, MergesIntoOneBlockOrRefusesAndChangesNothing) {
  const int top = DefineZone({{10, 0, 59, 9}});
  const int middle = DefineZone({{0, 30, 89, 39}});
  const int bottom = DefineZone({{10, 60, 59, 69}});
  const int picture = DefineZone({{70, 60, 89, 69}}, kNonTextZones);
  EXPECT_EQ(Zone_MergeZonePair(top, top), 0);
  EXPECT_EQ(Zone_MergeZonePair(picture, top), kMergeListsDiffer);
  EXPECT_EQ(Zone_MergeZonePair(top, picture), kMergeProtectedZone);
  EXPECT_EQ(Zone_MergeZonePair(top, bottom), kMergeFallsApart);
  EXPECT_EQ(Rgn_CountInList(kAllRegions), 4);

  Zone_SetRectangles(middle, Zone_Shape(DefineZone({{50, 30, 89, 39}}, kSpareList)).AsRectList());
  EXPECT_EQ(Zone_MergeZonePair(top, bottom), bottom);
  EXPECT_EQ(Rgn_Find(top), nullptr);
  EXPECT_EQ(Rgn_Area(bottom), 50 * 70 - 11 * 12);
}

// Two pieces of one rule, merged, are still a rule that a merge of the lines round it takes in.
TEST_F(ShapesTest, ARuleMergedFromPiecesIsTakenInByTheNextMerge) {
  const int above = DefineZone({{10, 0, 69, 9}});
  const int below = DefineZone({{10, 16, 69, 25}});
  const int rule = DefineZone({{0, 12, 40, 13}});
  const int rest = DefineZone({{41, 12, 69, 13}});
  for (const int piece : {rule, rest}) Rgn_SetAttr(piece, RegionAttr::kKind, RegionKind::kHorizontalRule);
  Zone_BuildZoneMasks();
  const ScopeGuard freeMasks(Zone_FreeZoneMasks);
  EXPECT_EQ(Zone_MergeZonePair(rest, rule), rule);
  EXPECT_EQ(Rgn_Find(rule)->kind, RegionKind::kHorizontalRule);
  EXPECT_EQ(Zone_MergeZonePair(below, above), above);
  EXPECT_EQ(Rgn_Find(rule), nullptr);
  EXPECT_TRUE(Rgn_ContainsPoint(0, 13, above));
}

TEST_F(ShapesTest, AMergedZoneKeepsAKindOnlyWhenAllItsPartsShareIt) {
  const int first = DefineZone({{10, 0, 59, 9}});
  const int second = DefineZone({{10, 10, 59, 19}});
  const int third = DefineZone({{10, 20, 59, 29}});
  const int inverse = DefineZone({{10, 30, 59, 39}});
  Rgn_SetAttr(second, RegionAttr::kKind, RegionKind::kPictureText);
  Rgn_SetAttr(third, RegionAttr::kKind, RegionKind::kPictureText);
  Rgn_SetAttr(inverse, RegionAttr::kContentMask, ContentMask::kBuilt);
  EXPECT_EQ(Zone_MergeZonePair(third, second), second);
  EXPECT_EQ(Rgn_Find(second)->kind, RegionKind::kPictureText);
  EXPECT_EQ(Zone_MergeZonePair(second, first), first);
  EXPECT_EQ(Rgn_Find(first)->kind, RegionKind::kOrdinary);
  EXPECT_EQ(Zone_MergeZonePair(inverse, first), kMergeContentMasksDiffer);
  EXPECT_NE(Rgn_Find(inverse), nullptr);
}

TEST_F(ShapesTest, APictureTakesInDemotedPiecesAndGrowsOnlyUpToText) {
  const int picture = DefineOutline(Rect::FromEdges(0, 0, 1, 1), kNonTextZones);
  Zone_SetRectangles(picture, Zone_Shape(DefineZone({{10, 10, 29, 29}}, kSpareList)).AsRectList());
  const int piece = DefineZone({{40, 10, 49, 29}}, kSecondaryZones);
  Rgn_SetAttr(piece, RegionAttr::kKind, RegionKind::kSecondaryPiece);
  EXPECT_EQ(Zone_MergeKind13IntoNonText(), kOk);
  EXPECT_EQ(Rgn_Find(piece), nullptr);
  EXPECT_EQ(Rgn_Area(picture), 40 * 20);

  DefineZone({{0, 50, 95, 59}});
  EXPECT_EQ(Zone_GrowPictureZone(picture, Rect::FromEdges(10, 10, 49, 80)), kOk);
  EXPECT_EQ(Zone_Shape(picture).box, Rect::FromEdges(10, 10, 49, 48));
}

TEST_F(ShapesTest, FittingGrowsAZoneUnlessItWouldTouchAnother) {
  const int free = DefineZone({{0, 0, 19, 19}});
  const int hemmedIn = DefineZone({{40, 40, 59, 59}});
  DefineZone({{61, 40, 79, 59}}, kNonTextZones);
  Zone_BuildZoneMasks();
  EXPECT_EQ(Zone_FitZonesToMasks(true), kOk);
  Zone_FreeZoneMasks();
  EXPECT_EQ(Zone_Shape(free).box, Rect::FromEdges(0, 0, 20, 20));
  EXPECT_EQ(Zone_Shape(hemmedIn).box, Rect::FromEdges(40, 40, 59, 59));
}

// A noisy page leaves many zones of scattered specks whose boxes all overlap and whose rectangles touch none of the
// others'. Keeping them apart must take about as long as fitting them, not a comparison of every zone with every
// other, rectangle by rectangle.
class ScatteredZonesTest : public SessionTest {
 protected:
  static constexpr int kWidth = 2480;
  static constexpr int kHeight = 3508;
  static constexpr int kPitch = 4;  // Between specks: a zone grown by a pixel still touches no other.

  ScatteredZonesTest() { EXPECT_EQ(LoadImage(Picture(kWidth, kHeight)), kOk); }

  // Seconds.
  static double Fit(bool keepApart) {
    Rgn_DeleteList(kEveryList);
    std::mt19937 random(1);
    constexpr int kColumns = kWidth / kPitch - 1;
    constexpr int kRows = kHeight / kPitch - 1;
    std::vector<bool> used(kColumns * kRows);
    for (int zone = 0; zone < 1000; ++zone) {
      std::vector<Rect> specks;
      for (int tries = 0; tries < 200; ++tries) {
        const int point = static_cast<int>(random() % used.size());
        if (used[point]) continue;
        used[point] = true;
        const int x = kPitch / 2 + kPitch * (point % kColumns);
        const int y = kPitch / 2 + kPitch * (point / kColumns);
        specks.push_back(Rect::FromEdges(x, y, x, y));
      }
      const RectList list = {.ownsRects = false,
                             .count = static_cast<int>(specks.size()),
                             .capacity = static_cast<int>(specks.size()),
                             .rects = specks.data()};
      EXPECT_GT(Zone_SetRectangles(Rgn_SetAttr(kNewRegion, RegionAttr::kList, kTextZones), list), 0);
    }
    Zone_BuildZoneMasks();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Zone_FitZonesToMasks(keepApart), kOk);
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
    Zone_FreeZoneMasks();
    return taken.count();
  }

  // Each pixel's zone, 0 for none.
  static std::vector<int> Owners() {
    std::vector<int> owners(kWidth * kHeight);
    for (const int zone : Rgn_Collect(kTextZones)) {
      const RectListPtr rects(Rgn_GetRectList(zone, 0));
      for (const Rect& rect : *rects) {
        for (int y = std::max(0, int{rect.top}); y <= std::min(kHeight - 1, int{rect.bottom}); ++y) {
          for (int x = std::max(0, int{rect.left}); x <= std::min(kWidth - 1, int{rect.right}); ++x) {
            owners[y * kWidth + x] = zone;
          }
        }
      }
    }
    return owners;
  }
};

TEST_F(ScatteredZonesTest, KeepsZonesApartInAboutTheTimeOfFittingThem) {
  const double fitting = Fit(false);
  const double keepingApart = Fit(true);
  EXPECT_LT(keepingApart, 8 * fitting + 0.5) << fitting;

  const std::vector<int> owners = Owners();
  int grown = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int owner = owners[y * kWidth + x];
      if (owner == 0) continue;
      grown += x % kPitch != kPitch / 2 || y % kPitch != kPitch / 2;
      for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 1}, std::pair{0, 1}, std::pair{1, 1}}) {
        const int neighbour =
            x + dx >= 0 && x + dx < kWidth && y + dy < kHeight ? owners[(y + dy) * kWidth + x + dx] : 0;
        ASSERT_TRUE(neighbour == 0 || neighbour == owner) << x << ", " << y;
      }
    }
  }
  EXPECT_GT(grown, 0);
}

// Zones in a grid, a few pixels apart: keeping each apart looks at the zones in its own part of the page, not at every
// zone on it, and no two of them touch once fitted.
TEST_F(ScatteredZonesTest, KeepingAZoneApartLooksOnlyAtTheZonesNearIt) {
  constexpr int kStep = 8;
  constexpr int kSize = 4;
  constexpr int kZones = 2000;
  Rgn_DeleteList(kEveryList);
  std::vector<int> zones;
  for (int y = 8; zones.size() < kZones; y += kStep) {
    for (int x = 8; x + kSize < kWidth && zones.size() < kZones; x += kStep) {
      const Rect box = Rect::FromEdges(x, y, x + kSize - 1, y + kSize - 1);
      zones.push_back(DefineZone({box}, zones.size() % 3 == 0 ? kNonTextZones : kTextZones));
    }
  }
  Zone_BuildZoneMasks();
  const int64_t before = Zone_FitComparisons();
  EXPECT_EQ(Zone_FitZonesToMasks(true), kOk);
  Zone_FreeZoneMasks();
  EXPECT_LT(Zone_FitComparisons() - before, 100 * kZones) << "every zone compared with every other";

  std::vector<std::vector<Rect>> fitted;
  for (const int zone : zones) {
    const RectListPtr rects(Rgn_GetRectList(zone, 0));
    fitted.emplace_back(rects->begin(), rects->end());
  }
  int grown = 0;
  for (size_t a = 0; a < zones.size(); ++a) {
    grown += Zone_Shape(zones[a]).box.Width() > kSize;
    for (size_t b = a + 1; b < zones.size() && b < a + 2 * kWidth / kStep; ++b) {
      for (const Rect& one : fitted[a]) {
        for (const Rect& other : fitted[b]) ASSERT_FALSE(Rect_Touches(one, other)) << zones[a] << " " << zones[b];
      }
    }
  }
  EXPECT_GT(grown, kZones / 2);
}

// Gives the rule-junction region `junctions` a cover of over a thousand one-pixel dots, `offset` from the corner,
// and a few overlapping cuts.
void PlaceDots(int junctions, int offset) {
  std::vector<Rect> dots;
  for (int y = offset; y < kSide; y += 3) {
    for (int x = offset; x < kSide; x += 3) dots.push_back(Rect::FromEdges(x, y, x, y));
  }
  // Overlapping cuts, each zone's listed from the lower right, so that their order shapes the pieces.
  for (int i = 0; i < 8; ++i) {
    dots.push_back(Rect::FromEdges(i * 11 + 4, i * 11 + 2, i * 11 + 6, i * 11 + 3));
    dots.push_back(Rect::FromEdges(i * 11 + 1, i * 11 + 1, i * 11 + 5, i * 11 + 2));
  }
  const RectList borrowed = {.ownsRects = false,
                             .count = static_cast<int>(dots.size()),
                             .capacity = static_cast<int>(dots.size()),
                             .rects = dots.data()};
  Zone_SetRectangles(junctions, borrowed);
}

// A cover of many rectangles, as the rule junctions, is looked at only near each zone, cuts it as the whole list does,
// and is seen anew once it changes.
TEST_F(ShapesTest, AManyRectangleCoverCutsEachZoneAsItsWholeListDoes) {
  const int junctions = Rgn_SetAttr(kNewRegion, RegionAttr::kList, kAuxiliaryRegions);
  Rgn_SetAttr(junctions, RegionAttr::kKind, RegionKind::kRuleJunctions);
  std::vector<int> zones;
  for (int i = 0; i < 8; ++i) zones.push_back(DefineZone({Rect::FromEdges(i * 11, i * 11, i * 11 + 7, i * 11 + 4)}));
  zones.push_back(DefineZone({{0, 90, 95, 95}, {90, 0, 95, 89}}));
  const auto rectsOf = [](const RectList* list) { return std::vector<Rect>(list->begin(), list->end()); };
  for (const int offset : {1, 2, 2, 0}) {
    PlaceDots(junctions, offset);
    const RectList cover = Zone_Shape(junctions).AsRectList();
    ASSERT_GT(cover.count, 1000);
    for (const int zone : zones) {
      const RectListPtr expected(Rgn_GetRectList(zone, 0));
      Rect_SubtractInPlace(expected.get(), &cover);
      const int64_t testsBefore = Zone_CoverIndexTests();
      const RectListPtr uncovered(Rgn_GetUncoveredRectList(zone, 0));
      // The last zone spans the page, so that most of the cover is near it.
      if (zone != zones.back()) {
        EXPECT_LT(Zone_CoverIndexTests() - testsBefore, 200) << "zone " << zone;
      }
      EXPECT_EQ(rectsOf(uncovered.get()), rectsOf(expected.get())) << "zone " << zone << " offset " << offset;
    }
  }
}

// Where memory is short the cover is walked whole, with the same pieces; its grid goes with the page's regions.
TEST_F(ShapesTest, AManyRectangleCoverIsWalkedWholeWhereMemoryIsShortAndItsGridEndsWithThePage) {
  Doc_ReleasePageComponents();  // The label map, so that what the page's end frees below is the cover's.
  const int junctions = Rgn_SetAttr(kNewRegion, RegionAttr::kList, kAuxiliaryRegions);
  Rgn_SetAttr(junctions, RegionAttr::kKind, RegionKind::kRuleJunctions);
  PlaceDots(junctions, 1);
  const int zone = DefineZone({{11, 11, 18, 15}});
  const RectList cover = Zone_Shape(junctions).AsRectList();
  const RectListPtr expected(Rgn_GetRectList(zone, 0));
  Rect_SubtractInPlace(expected.get(), &cover);
  const auto rectsOf = [](const RectList* list) { return std::vector<Rect>(list->begin(), list->end()); };
  const auto cutCounted = [&] {
    const int64_t testsBefore = Zone_CoverIndexTests();
    const RectListPtr uncovered(Rgn_GetUncoveredRectList(zone, 0));
    EXPECT_EQ(rectsOf(uncovered.get()), rectsOf(expected.get()));
    return Zone_CoverIndexTests() - testsBefore;
  };
  {
    Pool_RefuseSystemMemoryAfter(0, 1);
    const ScopeGuard givesAgain([] { Pool_RefuseSystemMemoryAfter(-1); });
    EXPECT_EQ(cutCounted(), 0);
  }
  EXPECT_GT(cutCounted(), 0);
  // The cover's own shape is a Rect a dot; its grid holds two copies of the cover and more.
  const int64_t usedWithGrid = Pool_GetMemoryStats().usedBytes;
  Doc_ReleasePageComponents();
  EXPECT_LE(Pool_GetMemoryStats().usedBytes, usedWithGrid - 3 * cover.count * static_cast<int64_t>(sizeof(Rect)));
}

// A zone among a thousand is cut by the few regions near it, in painting order, just as a walk over every region of
// that order cuts it; a cover's new layer, its transparency and its deletion count at once, and where memory is
// short the order is walked.
TEST_F(ShapesTest, AZoneAmongManyIsCutByTheRegionsNearItInPaintingOrder) {
  ASSERT_EQ(LoadImage(Picture(330, 330)), kOk);  // Zones are cut to the page, and these reach 320.
  std::vector<int> zones;
  for (int row = 0; row < 32; ++row) {
    for (int column = 0; column < 32; ++column) {
      zones.push_back(DefineZone({Rect::FromEdges(10 * column, 10 * row, 10 * column + 7, 10 * row + 7)}));
    }
  }
  // Overlapping covers whose layers run against their ids, so that the order of the cuts shapes the pieces.
  const int wide = DefineZone({{5, 5, 300, 12}, {150, 0, 156, 319}});
  const int low = DefineZone({{3, 3, 40, 40}, {100, 100, 120, 104}});
  const int high = DefineZone({{20, 1, 60, 25}, {102, 96, 106, 130}});
  Rgn_SetAttr(wide, RegionAttr::kLayer, 2);
  Rgn_SetAttr(low, RegionAttr::kLayer, 4);
  Rgn_SetAttr(high, RegionAttr::kLayer, 3);
  zones.insert(zones.end(), {wide, low, high});

  const auto rectsOf = [](const RectList* list) { return std::vector<Rect>(list->begin(), list->end()); };
  const auto cutsAsTheWalk = [&] {
    const int64_t testsBefore = Zone_UncoveredRegionTests();
    for (const int zone : zones) {
      if (!Rgn_Find(zone)) continue;
      const Region& region = *Rgn_Find(zone);
      const RectListPtr expected(Rgn_GetRectList(zone, 0));
      for (const int other : Rgn_Collect(kPaintingOrder)) {
        const Region& cover = *Rgn_Find(other);
        if (other == zone || cover.layer <= region.layer || cover.transparent != 0) continue;
        if (!Rect_Intersects(cover.shape.box, region.shape.box)) continue;
        const RectList cut = cover.shape.AsRectList();
        Rect_SubtractInPlace(expected.get(), &cut);
      }
      const RectListPtr uncovered(Rgn_GetUncoveredRectList(zone, 0));
      EXPECT_EQ(rectsOf(uncovered.get()), rectsOf(expected.get())) << "zone " << zone;
    }
    return (Zone_UncoveredRegionTests() - testsBefore) / std::ssize(zones);
  };
  // A walk looks at all 1,027 regions for each zone.
  EXPECT_LT(cutsAsTheWalk(), 20);
  Rgn_SetAttr(low, RegionAttr::kLayer, 1);
  EXPECT_LT(cutsAsTheWalk(), 20);
  Rgn_SetAttr(high, RegionAttr::kTransparent, 1);
  EXPECT_LT(cutsAsTheWalk(), 20);
  EXPECT_GE(Rgn_Delete(wide), 0);
  EXPECT_LT(cutsAsTheWalk(), 20);
  Rgn_SetAttr(high, RegionAttr::kTransparent, 0);
  Zone_DropCoverIndexes();
  const int64_t used = Pool_GetMemoryStats().usedBytes;
  ASSERT_EQ(Pool_SetLimits(static_cast<int>(used + 1'000'000), 1'000'000), kOk);
  const ScopeGuard restoreLimits([] { EXPECT_EQ(Pool_SetLimits(kDefaultLimit, kDefaultLimit), kOk); });
  ASSERT_TRUE(Pool_IsMemoryLow());
  EXPECT_GT(cutsAsTheWalk(), 1000);
}

}  // namespace
}  // namespace lumorix::test
