// Growing a picture zone and merging zones among many others: they look only at the zones near them, and whatever the
// region table went through before, they must end as the plain walk over every zone of both lists ends.
#include <array>
#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/bitmap/rect_algebra.h"
#include "engine/core/pool.h"
#include "engine/core/pool_internal.h"
#include "engine/core/region.h"
#include "engine/core/scope_guard.h"
#include "engine/zones/zone_label_map.h"
#include "engine/zones/zone_masks.h"
#include "engine/zones/zone_merging.h"
#include "tests/zones/zone_test_support.h"

namespace lumorix::test {
namespace {

constexpr int kNoZone = 0;

class PictureGrowthTest : public SessionTest {
 protected:
  static constexpr int kSide = 400;

  PictureGrowthTest() { EXPECT_EQ(LoadImage(Picture(kSide, kSide)), kOk); }

  static int AddZone(std::vector<Rect> rects, int list) {
    const RectList borrowed = {.ownsRects = false,
                               .count = static_cast<int>(rects.size()),
                               .capacity = static_cast<int>(rects.size()),
                               .rects = rects.data()};
    return Zone_SetRectangles(Rgn_SetAttr(kNewRegion, RegionAttr::kList, list), borrowed);
  }

  static Rect RandomRect(std::mt19937& random, int largest) {
    const int left = static_cast<int>(random() % kSide);
    const int top = static_cast<int>(random() % kSide);
    return Rect::FromEdges(left, top, std::min(kSide - 1, left + static_cast<int>(random() % largest)),
                           std::min(kSide - 1, top + static_cast<int>(random() % largest)));
  }

  static std::vector<Rect> RandomRects(std::mt19937& random) {
    std::vector<Rect> rects;
    const int count = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < count; ++i) rects.push_back(RandomRect(random, 1 + static_cast<int>(random() % 40)));
    return rects;
  }

  static int RandomList(std::mt19937& random) { return random() % 3 == 0 ? kNonTextZones : kTextZones; }

  // Rows of small text zones between a zone at the left and one at the right edge of the page, and the two edge
  // zones of each row.
  static std::vector<std::array<int, 2>> AddStack(int rows) {
    constexpr int kMiddleZones = 24;
    std::vector<std::array<int, 2>> edges;
    for (int row = 0; row < rows; ++row) {
      const int y = 20 + row * 40;
      edges.push_back({AddZone({Rect::FromEdges(20, y, 60, y + 30)}, kTextZones),
                       AddZone({Rect::FromEdges(2400, y, 2440, y + 30)}, kTextZones)});
      for (int i = 0; i < kMiddleZones; ++i) {
        const int x = 100 + i * 96;
        AddZone({Rect::FromEdges(x, y + 6, x + 40, y + 20)}, kTextZones);
      }
    }
    return edges;
  }

  static void AddRandomZones(std::mt19937& random, int count) {
    for (int i = 0; i < count; ++i) AddZone(RandomRects(random), RandomList(random));
  }

  static std::vector<Rect> RectsOf(int zone) {
    const RectList rects = Zone_Shape(zone).AsRectList();
    return {rects.begin(), rects.end()};
  }

  static std::vector<Rect> RectsOf(const RectList* rects) {
    return rects ? std::vector<Rect>(rects->begin(), rects->end()) : std::vector<Rect>{};
  }

  // Every zone of `list` but `excepted` is copied and tried, however far it lies.
  static void PlainCut(RectList& rects, int list, std::span<const int> excepted, bool engineZonesToo, int clearance) {
    for (const int other : Rgn_Collect(list)) {
      if (std::ranges::find(excepted, other) != excepted.end()) continue;
      if (!engineZonesToo && other >= kLastZoneId) continue;
      const RectListPtr cut(Rgn_GetRectList(other, 0));
      if (!Rect_ListsTouch(&rects, cut.get())) continue;
      Rect_InflateInto(*cut, *cut, clearance, clearance);
      Rect_SubtractInPlace(&rects, cut.get());
    }
  }

  static std::vector<Rect> PlainGrowth(int zone, const Rect& rect) {
    Rect grown = Rect_Union(Zone_Shape(zone).box, rect);
    RectListPtr rects(Rect_NewRectList(1, &grown, /*copy=*/true));
    for (const int list : {kNonTextZones, kTextZones}) PlainCut(*rects, list, {&zone, 1}, false, 1);
    PoolVector<RectList*> groups;
    if (Rect_SplitConnected(rects.get(), groups, /*testOnly=*/false)) {
      RectListPtr largest;
      for (RectList* const list : groups) {
        RectListPtr group(list);
        if (!largest || Rect_TotalArea(*group) >= Rect_TotalArea(*largest)) largest = std::move(group);
      }
      rects = std::move(largest);
    }
    if (!rects || rects->IsEmpty()) return RectsOf(zone);
    return RectsOf(rects.get());
  }

  // The shape that uniting two zones of rectangles gives the survivor; empty when the merge is refused.
  static std::vector<Rect> PlainUnion(int absorbed, int survivor, int list) {
    const std::array members = {survivor, absorbed};
    std::vector<Rect> all;
    Rect block = Zone_Shape(survivor).box;
    for (const int zone : members) {
      block = Rect_Union(block, Zone_Shape(zone).box);
      const std::vector<Rect> rects = RectsOf(zone);
      all.insert(all.end(), rects.begin(), rects.end());
    }
    const RectList borrowed = {false, static_cast<int>(all.size()), static_cast<int>(all.size()), all.data()};
    const RectListPtr rects(Rect_CloseRectList(&borrowed, kSide, kSide));
    if (!rects) return {};
    Rect_ClipRectList(*rects, block);
    PlainCut(*rects, list, members, false, 1);
    PlainCut(*rects, list == kTextZones ? kNonTextZones : kTextZones, {}, true, 0);
    PoolVector<RectList*> unused;
    if (rects->IsEmpty() || Rect_SplitConnected(rects.get(), unused, /*testOnly=*/true)) return {};
    Rect_SortRectList(rects.get());
    return RectsOf(rects.get());
  }

  // Any zone that has rectangles, or kNoZone.
  static int AnyZone(std::mt19937& random) {
    std::vector<int> zones;
    for (const int list : {kNonTextZones, kTextZones}) {
      for (const int zone : Rgn_Collect(list)) {
        if (Zone_IsRectList(Zone_RegionOrNone(zone))) zones.push_back(zone);
      }
    }
    return zones.empty() ? kNoZone : zones[random() % zones.size()];
  }

  // The zone of rectangles whose box lies nearest to `zone`'s, or kNoZone.
  static int NearestZone(int zone) {
    const Rect& box = Zone_Shape(zone).box;
    const auto distance = [&](int other) {
      const Rect& near = Zone_Shape(other).box;
      return std::abs(near.left + near.right - box.left - box.right) +
             std::abs(near.top + near.bottom - box.top - box.bottom);
    };
    int nearest = kNoZone;
    for (const int list : {kNonTextZones, kTextZones}) {
      for (const int other : Rgn_Collect(list)) {
        if (other == zone || !Zone_IsRectList(Zone_RegionOrNone(other))) continue;
        if (nearest == kNoZone || distance(other) < distance(nearest)) nearest = other;
      }
    }
    return nearest;
  }

  // One of the changes that the passes of a page make to the table between two growths.
  static void ChangeTheTable(std::mt19937& random, int picture) {
    const int zone = AnyZone(random);
    if (zone == kNoZone || zone == picture) return;
    switch (random() % 6) {
      case 0: Rgn_Delete(zone); break;
      case 1:
        Rgn_SetAttr(zone, RegionAttr::kList, Rgn_Find(zone)->list == kTextZones ? kNonTextZones : kTextZones);
        break;
      case 2: AddZone(RandomRects(random), RandomList(random)); break;
      case 3: {
        const std::vector<Rect> rects = RandomRects(random);
        const RectList borrowed = {false, static_cast<int>(rects.size()), static_cast<int>(rects.size()),
                                   const_cast<Rect*>(rects.data())};
        Zone_SetRectangles(zone, borrowed);
        break;
      }
      case 4: DefineOutline(RandomRect(random, 40), RandomList(random)); break;
      default: Rgn_Rotate180(); break;
    }
  }
};

// Zones of several rectangles whose boxes overlap the picture's reach while most of their rectangles do not, small
// zones close by and far away, and growth that the others cut into pieces.
TEST_F(PictureGrowthTest, EndsAsTheZoneByZoneGrowthOnRandomLayouts) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    Rgn_DeleteList(kEveryList);
    std::mt19937 random(seed);
    const int picture = AddZone({RandomRect(random, 60)}, kNonTextZones);
    const int zones = 20 + static_cast<int>(random() % 120);
    for (int i = 0; i < zones; ++i) {
      std::vector<Rect> rects;
      const int count = 1 + static_cast<int>(random() % 4);
      for (int j = 0; j < count; ++j) rects.push_back(RandomRect(random, 1 + static_cast<int>(random() % 40)));
      AddZone(rects, random() % 3 == 0 ? kNonTextZones : kTextZones);
    }
    for (int growth = 0; growth < 4; ++growth) {
      const Rect reach = RandomRect(random, 200);
      const std::vector<Rect> expected = PlainGrowth(picture, reach);
      ASSERT_EQ(Zone_GrowPictureZone(picture, reach), kOk);
      ASSERT_EQ(RectsOf(picture), expected) << "seed " << seed << ", growth " << growth;
    }
  }
}

// Growth after deletions, zones moved to the other list, new zones, new shapes, outlined zones and a page turned
// over, with merges in between: every change that the zones near a picture can go through.
TEST_F(PictureGrowthTest, GrowsAsTheWalkOverEveryZoneWhateverTheTableWentThrough) {
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    Rgn_DeleteList(kEveryList);
    std::mt19937 random(seed);
    const int picture = AddZone({RandomRect(random, 60)}, kNonTextZones);
    AddRandomZones(random, 20 + static_cast<int>(random() % 120));
    for (int growth = 0; growth < 12; ++growth) {
      if (growth % 3 == 1) ChangeTheTable(random, picture);
      if (growth % 4 == 2) {
        const int survivor = AnyZone(random);
        const int absorbed = AnyZone(random);
        if (survivor != picture && absorbed != picture && survivor != absorbed) {
          Zone_UniteZonePair(absorbed, survivor, Rgn_Find(survivor)->list);
        }
      }
      const Rect reach = RandomRect(random, 200);
      const std::vector<Rect> expected = PlainGrowth(picture, reach);
      ASSERT_EQ(Zone_GrowPictureZone(picture, reach), kOk);
      ASSERT_EQ(RectsOf(picture), expected) << "seed " << seed << ", growth " << growth;
    }
  }
}

// Merges one after another, each giving way to the zones left near it, both of its own list and of the other.
TEST_F(PictureGrowthTest, MergesAsTheWalkOverEveryZone) {
  int merged = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    Rgn_DeleteList(kEveryList);
    std::mt19937 random(seed);
    AddRandomZones(random, 20 + static_cast<int>(random() % 120));
    for (int merge = 0; merge < 16; ++merge) {
      if (merge % 4 == 3) ChangeTheTable(random, kNoZone);
      const int survivor = AnyZone(random);
      const int absorbed = random() % 4 == 0 ? AnyZone(random) : NearestZone(survivor);
      if (survivor == kNoZone || absorbed == kNoZone || survivor == absorbed) continue;
      const int list = Rgn_Find(survivor)->list;
      const std::vector<Rect> expected = PlainUnion(absorbed, survivor, list);
      const int result = Zone_UniteZonePair(absorbed, survivor, list);
      ASSERT_EQ(result, expected.empty() ? kMergeFallsApart : survivor) << "seed " << seed << ", merge " << merge;
      if (expected.empty()) continue;
      ++merged;
      ASSERT_EQ(RectsOf(survivor), expected) << "seed " << seed << ", merge " << merge;
      ASSERT_EQ(Rgn_Find(absorbed), nullptr);
    }
  }
  EXPECT_GT(merged, 80);
}

// A picture among a few zones and the same picture with two thousand more below it: the zones far away must not make
// a growth dearer. Walking every zone made the second about five times the first.
TEST_F(PictureGrowthTest, GrowsAsFastAmongManyFarZonesAsAmongFew) {
  constexpr int kWidth = 2480;
  constexpr int kHeight = 3508;
  ASSERT_EQ(LoadImage(Picture(kWidth, kHeight)), kOk);
  const auto secondsToGrow = [&](int farZones) {
    Rgn_DeleteList(kEveryList);
    std::mt19937 random(7);
    const int picture = AddZone({Rect::FromEdges(100, 100, 160, 160)}, kNonTextZones);
    for (int i = 0; i < 30; ++i) {
      const int x = 20 + static_cast<int>(random() % 400);
      const int y = 20 + static_cast<int>(random() % 400);
      AddZone({Rect::FromEdges(x, y, x + 12, y + 8)}, RandomList(random));
    }
    for (int i = 0; i < farZones; ++i) {
      const int x = 20 + (i % 50) * 48;
      const int y = 1200 + (i / 50) * 50;
      AddZone({Rect::FromEdges(x, y, x + 30, y + 20), Rect::FromEdges(x, y + 25, x + 20, y + 40)}, RandomList(random));
    }
    double fastest = 1e9;
    for (int round = 0; round < 3; ++round) {
      const auto start = std::chrono::steady_clock::now();
      for (int growth = 0; growth < 400; ++growth) {
        const int reach = 60 + growth % 7 * 30;
        EXPECT_EQ(Zone_GrowPictureZone(picture, Rect::FromEdges(100, 100, 160 + reach, 160 + reach)), kOk);
      }
      fastest = std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return fastest;
  };
  const double few = secondsToGrow(0);
  const double many = secondsToGrow(2000);
  EXPECT_LT(many, 2.5 * few + 0.002) << few;
}

// Whether a list falls apart, asked alone, is what splitting it into its groups tells.
TEST_F(PictureGrowthTest, TellsWhetherAListFallsApartAsItsGroupsDo) {
  int apart = 0;
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    std::mt19937 random(seed);
    std::vector<Rect> rects;
    const int count = 2 + static_cast<int>(random() % 60);
    const int spread = 20 + static_cast<int>(random() % 100);
    for (int i = 0; i < count; ++i) {
      const int left = static_cast<int>(random() % spread);
      const int top = static_cast<int>(random() % spread);
      rects.push_back(
          Rect::FromEdges(left, top, left + static_cast<int>(random() % 30), top + static_cast<int>(random() % 30)));
    }
    RectList tested = {false, count, count, rects.data()};
    std::vector<Rect> copy = rects;
    RectList grouped = {false, count, count, copy.data()};
    PoolVector<RectList*> groups;
    const bool splits = Rect_SplitConnected(&grouped, groups, /*testOnly=*/false);
    for (RectList* const group : groups) Rect_FreeRectList(group);
    ASSERT_EQ(Rect_SplitConnected(&tested, groups, /*testOnly=*/true), splits) << "seed " << seed;
    EXPECT_EQ(rects, copy) << "both sort the list, seed " << seed;
    apart += splits ? 1 : 0;
  }
  EXPECT_GT(apart, 20);
  EXPECT_LT(apart, 180);
}

// A zone grown row by row from the left to the right edge of a page of small zones, which cut it into a comb: each
// merge closes the zone, cuts back the zones inside its box and tests that it holds together. Each merge costs in
// proportion to the zone, so the last merges of a stack four times as tall cost about four times as much each, where
// trying every zone of the box against the whole zone made it over sixteen times.
TEST_F(PictureGrowthTest, MergesIntoATallStackAtACostInProportionToIt) {
  constexpr int kWidth = 2480;
  constexpr int kHeight = 3508;
  constexpr int kMiddleZones = 24;
  constexpr int kTimedRows = 4;
  ASSERT_EQ(LoadImage(Picture(kWidth, kHeight)), kOk);
  const auto secondsForLastRows = [&](int rows) {
    double fastest = 1e9;
    for (int round = 0; round < 3; ++round) {
      Rgn_DeleteList(kEveryList);
      std::vector<std::array<int, 2>> edges;
      for (int row = 0; row < rows; ++row) {
        const int y = 20 + row * 40;
        edges.push_back({AddZone({Rect::FromEdges(20, y, 60, y + 30)}, kTextZones),
                         AddZone({Rect::FromEdges(2400, y, 2440, y + 30)}, kTextZones)});
        for (int i = 0; i < kMiddleZones; ++i) {
          const int x = 100 + i * 96;
          AddZone({Rect::FromEdges(x, y + 6, x + 40, y + 20)}, kTextZones);
        }
      }
      const int survivor = edges[0][0];
      std::chrono::steady_clock::time_point start;
      for (int row = 0; row < rows; ++row) {
        if (row == rows - kTimedRows) start = std::chrono::steady_clock::now();
        for (const int edge : edges[row]) {
          if (edge == survivor) continue;
          EXPECT_EQ(Zone_MergeZonePair(edge, survivor), survivor) << "row " << row;
        }
      }
      fastest = std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      EXPECT_GT(Zone_Shape(survivor).AsRectList().count, rows * kMiddleZones);
    }
    return fastest;
  };
  const double shortStack = secondsForLastRows(20);
  const double tallStack = secondsForLastRows(80);
  EXPECT_LT(tallStack, 8 * shortStack + 0.01) << shortStack;  // With room for a busy machine.
}

// The zone masks after merging a stack row by row into the zone of its first row and growing a picture beside it
// down the page, and the shapes of both.
struct MergedStack {
  Picture maskA;
  Picture maskB;
  std::vector<Rect> shape;
  std::vector<Rect> picture;
  int64_t lastRowsPainted = 0;  // Page pixels painted by the merges of the last rows.

  friend bool operator==(const MergedStack& a, const MergedStack& b) {
    return a.maskA == b.maskA && a.maskB == b.maskB && a.shape == b.shape && a.picture == b.picture;
  }
};

class StackMergingTest : public PictureGrowthTest {
 protected:
  static constexpr int kWidth = 2480;
  static constexpr int kHeight = 3508;
  static constexpr int kTimedRows = 4;

  StackMergingTest() {
    EXPECT_EQ(LoadImage(Picture(kWidth, kHeight)), kOk);
    EXPECT_EQ(Zone_CreateLabelMap(), kOk);
  }

  // With `memoryLow`, the budget leaves only its reserve free while the stack is merged.
  static MergedStack MergeStack(int rows, bool memoryLow) {
    Rgn_DeleteList(kEveryList);
    const std::vector<std::array<int, 2>> edges = AddStack(rows);
    const int survivor = edges[0][0];
    const int picture = AddZone({Rect::FromEdges(2450, 20, 2470, 60)}, kNonTextZones);
    Zone_BuildZoneMasks();
    const ScopeGuard freeMasks(Zone_FreeZoneMasks);
    EXPECT_NE(Zone_ZoneMask(false), nullptr);
    constexpr int kReserve = 1 << 20;
    if (memoryLow) {
      const int64_t used = Pool_GetMemoryStats().usedBytes;
      EXPECT_EQ(Pool_SetLimits(static_cast<int>(used + kReserve), kReserve), kOk);
    }
    const ScopeGuard restoreLimits([] { EXPECT_EQ(Pool_SetLimits(kDefaultLimit, kDefaultLimit), kOk); });
    EXPECT_EQ(Pool_IsMemoryLow(), memoryLow);
    MergedStack merged;
    int64_t paintedBefore = 0;
    for (int row = 0; row < rows; ++row) {
      if (row == rows - kTimedRows) paintedBefore = Zone_MaskPixelsPainted();
      for (const int edge : edges[row]) {
        if (edge != survivor) {
          EXPECT_EQ(Zone_MergeZonePair(edge, survivor), survivor) << "row " << row;
        }
      }
    }
    merged.lastRowsPainted = Zone_MaskPixelsPainted() - paintedBefore;
    for (int growth = 1; growth <= 6; ++growth) {
      EXPECT_EQ(Zone_GrowPictureZone(picture, Rect::FromEdges(2446 - growth, 20, 2474, 60 + growth * 150)), kOk);
    }
    merged.picture = RectsOf(picture);
    merged.maskA = ToPicture(*Zone_ZoneMask(false));
    merged.maskB = ToPicture(*Zone_ZoneMask(true));
    merged.shape = RectsOf(survivor);
    EXPECT_GT(std::ssize(merged.shape), rows * 24);
    return merged;
  }
};

// Each merge paints only what the shape it replaces did not cover, so the last merges of a stack four times as tall
// paint about as much as those of the short one; painting the whole zone each time made it about four times as much.
TEST_F(StackMergingTest, PaintsWhatEachMergeAddsIntoTheZoneMasks) {
  const MergedStack shortStack = MergeStack(20, /*memoryLow=*/false);
  const MergedStack tallStack = MergeStack(80, /*memoryLow=*/false);
  EXPECT_GT(shortStack.lastRowsPainted, 0);
  EXPECT_LT(tallStack.lastRowsPainted, 2 * shortStack.lastRowsPainted) << shortStack.lastRowsPainted;
}

// Where memory is short, each shape is painted whole, zones are cut zone after zone and lists are split by the walk:
// the masks, the merged zone and the grown picture are the same.
TEST_F(StackMergingTest, MergesAndPaintsTheSameWhereMemoryIsShort) {
  const MergedStack ample = MergeStack(30, /*memoryLow=*/false);
  const MergedStack low = MergeStack(30, /*memoryLow=*/true);
  EXPECT_GT(low.lastRowsPainted, 2 * ample.lastRowsPainted);
  EXPECT_TRUE(low == ample);
  // Both zones are painted whole.
  const int shiftX = Zone_LabelMapShiftX(kMapLevel);
  const int shiftY = Zone_LabelMapShiftY(kMapLevel);
  Picture expected = ample.maskA;
  std::vector<Rect> painted = ample.shape;
  painted.insert(painted.end(), ample.picture.begin(), ample.picture.end());
  for (const Rect& rect : painted) {
    for (int y = rect.top >> shiftY; y <= rect.bottom >> shiftY; ++y) {
      for (int x = rect.left >> shiftX; x <= rect.right >> shiftX; ++x) expected.Set(x, y);
    }
  }
  EXPECT_EQ(ample.maskA, expected);
}

}  // namespace
}  // namespace lumorix::test
