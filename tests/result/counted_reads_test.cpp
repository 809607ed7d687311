// The page that a read only to count one zone's characters begins with: it lists what the whole page would list of
// that zone, and costs what the zone needs.
#include <gmock/gmock.h>

#include <utility>
#include <vector>

#include "engine/core/pull_codes.h"
#include "engine/core/scope_guard.h"
#include "engine/result/output_loop.h"
#include "engine/result/page_events.h"
#include "tests/result/markup_fixture.h"

namespace lumorix::test {
namespace {

using ::testing::ElementsAreArray;
using Listed = std::pair<int, int>;  // A zone's number and sequence.

int NoWords(WordChunk*&, int&) { return kPullEndOfPage; }

class CountedReadsTest : public MarkupTest {
 protected:
  CountedReadsTest() { EXPECT_GE(LoadImage(Picture(1000, 400), 127, 127), 0); }

  // The zones that the page lists when `counted` is read alone; 0 reads the whole page.
  static std::vector<Listed> ListedFor(int counted) {
    Trov_SetCountedRegion(counted);
    const ScopeGuard listEverything([] { Trov_SetCountedRegion(0); });
    EXPECT_EQ(Trov_RunOutputLoop(NoWords), kPullEndOfPage);
    std::vector<Listed> listed;
    for (const DocZone* zone = Doc_CurrentPage().zones.first; zone; zone = zone->next) {
      listed.emplace_back(zone->number, zone->sequence);
    }
    Trov_EndOutput();
    return listed;
  }
};

// A walk over the page's zones looks at all 401 of them.
TEST_F(CountedReadsTest, AZoneAmongManyIsListedAloneAndLooksAtItselfOnly) {
  std::vector<int> zones;
  for (int row = 0; row < 20; ++row) {
    for (int column = 0; column < 20; ++column) {
      zones.push_back(
          DefineZone({Rect::FromEdges(column * 40 + 100, row * 4 + 310, column * 40 + 130, row * 4 + 312)}));
    }
  }
  const int picture = DefineZone({{10, 10, 50, 50}}, kNonTextZones);
  Rgn_SetAttr(zones[5], RegionAttr::kReadingOrder, 900);
  EXPECT_EQ(ListedFor(0).size(), zones.size());
  for (const int zone : {zones[0], zones[5], zones[399]}) {
    const int64_t before = Trov_ZonesLookedAtByZoneLists();
    EXPECT_THAT(ListedFor(zone), ElementsAreArray({Listed{zone, Rgn_Find(zone)->readingOrder}}));
    EXPECT_EQ(Trov_ZonesLookedAtByZoneLists() - before, 1) << "zone " << zone;
  }
  // Neither a picture nor a zone out of the reading order is listed.
  EXPECT_THAT(ListedFor(picture), ElementsAreArray(std::vector<Listed>{}));
  Rgn_SetAttr(zones[7], RegionAttr::kList, kZoningWorkList);
  EXPECT_THAT(ListedFor(zones[7]), ElementsAreArray(std::vector<Listed>{}));
}

// A frame's chain of cells: a cell is listed only in the chain, numbered by its place there, and a counted frame lists
// its cells with it; once no region has a chain, each zone stands alone.
TEST_F(CountedReadsTest, AChainedCellIsListedAsTheFrameListsIt) {
  const int frame = DefineZone({{100, 10, 500, 300}});
  const int first = DefineZone({{100, 10, 300, 300}});
  const int second = DefineZone({{301, 10, 500, 300}});
  const int plain = DefineZone({{600, 10, 900, 300}});
  const int loose = DefineZone({{600, 310, 900, 390}});
  Rgn_SetAttr(frame, RegionAttr::kKind, RegionKind::kFrame);
  for (const int cell : {first, second, loose}) Rgn_SetAttr(cell, RegionAttr::kKind, RegionKind::kTableCell);
  Rgn_SetAttr(frame, RegionAttr::kReadingOrder, 20);
  Rgn_SetAttr(frame, RegionAttr::kChain, second);
  Rgn_SetAttr(second, RegionAttr::kChain, first);

  struct Case {
    int counted;
    std::vector<Listed> listed;
  };
  const Case chained[] = {
      {0, {{plain, plain}, {frame, 20}, {second, 1}, {first, 2}}},
      {first, {{first, 2}}},
      {second, {{second, 1}}},
      {frame, {{frame, 20}, {second, 1}, {first, 2}}},
      {plain, {{plain, plain}}},
      {loose, {}},
  };
  for (const Case& c : chained) EXPECT_THAT(ListedFor(c.counted), ElementsAreArray(c.listed)) << c.counted;

  Rgn_SetAttr(frame, RegionAttr::kChain, 0);
  Rgn_SetAttr(second, RegionAttr::kChain, 0);
  const Case unchained[] = {
      {0, {{plain, plain}, {frame, 20}}}, {first, {}}, {frame, {{frame, 20}}}, {plain, {{plain, plain}}}};
  for (const Case& c : unchained) EXPECT_THAT(ListedFor(c.counted), ElementsAreArray(c.listed)) << c.counted;
}

}  // namespace
}  // namespace lumorix::test
