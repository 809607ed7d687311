// Deleting a text region takes its id out of every neighbour list and link of the page and clears every neighbour
// pointer to it, looking only at the texts that name it, and gives the same page when memory is too short for that.
#include <gmock/gmock.h>

#include <array>
#include <map>
#include <set>
#include <vector>

#include "engine/core/pool.h"
#include "engine/layout/layout_page.h"
#include "engine/layout/layout_passes.h"
#include "engine/layout/region_relations.h"
#include "tests/layout/fake_zones.h"
#include "tests/support/engine_fixture.h"

namespace lumorix {
namespace {

constexpr int kLinesAColumn = 5;
constexpr int kLineHeight = 30;  // 0.1 mm, as every length here.
constexpr int kLinePitch = 40;
constexpr int kColumnWidth = 200;
constexpr int kColumnPitch = 300;

// What a text names: its three neighbour lists, its link and its four neighbour pointers.
struct Names {
  std::vector<int> above;
  std::vector<int> placed;
  std::vector<int> below;
  int linkedId = 0;
  std::array<const LARgn*, 4> pointers = {};

  bool operator==(const Names&) const = default;
};

std::vector<int> Ids(const RgnIdList& list) { return std::vector<int>(list.begin(), list.end()); }

Names NamesOf(const LATextRgn& text) {
  Names names;
  names.pointers = {text.above, text.below, text.leftNb, text.rightNb};
  if (text.neighbours) {
    names.above = Ids(text.neighbours->aboveList);
    names.placed = Ids(text.neighbours->placedAbove);
    names.below = Ids(text.neighbours->belowList);
    names.linkedId = text.neighbours->linkedId;
  }
  return names;
}

// Columns of short lines, side by side: each line is stacked on the one above it and placed below it, every line has
// found its neighbours, and the fourth line of each column is chained to the third. Lines 2 and 4 of every other column
// are those to go, and their zones yield nothing: the lines beside them name them by their side pointers alone.
struct LinkedColumns {
  explicit LinkedColumns(int columns) : page(columns * kColumnPitch + 200, 2970, &zones.table) {
    zones.pageWidth = columns * kColumnPitch + 200;
    std::vector<std::vector<LATextRgn*>> lines(columns);
    for (int column = 0; column < columns; ++column) {
      for (int line = 0; line < kLinesAColumn; ++line) {
        const int top = 200 + line * kLinePitch;
        const int left = 100 + column * kColumnPitch;
        const LABox box = {top, left, top + kLineHeight - 1, left + kColumnWidth - 1};
        const int id = zones.AddText(box);
        LATextRgn& text = page.regions.AddText(id, box);
        lines[column].push_back(&text);
        if (column % 2 == 1 && (line == 1 || line == 3)) {
          zones.text.at(id).counts = {};
          going.insert(&text);
        }
      }
    }
    for (const std::vector<LATextRgn*>& column : lines) {
      for (int line = 0; line + 1 < kLinesAColumn; ++line) {
        page.regions.Stack(*column[line], *column[line + 1]);
        page.regions.PlaceAbove(*column[line + 1], *column[line]);
      }
    }
    for (LATextRgn* text : page.regions.Texts()) LA_FindNeighbours(*text, page.regions);
    for (const std::vector<LATextRgn*>& column : lines) page.regions.MergeTextLogically(*column[2], *column[3]);
    for (LATextRgn* text : page.regions.Texts()) {
      before[text] = NamesOf(*text);
      order.push_back(text);
    }
  }

  void DeleteEach() {
    for (const LATextRgn* text : going) page.regions.DeleteText(text->id);
  }

  // The model: every survivor names what it named before, less the deleted regions; a deleted region names nothing
  // through its pointers.
  void ExpectOnlyTheDeletedForgotten() const {
    std::set<int> goneIds;
    for (const LATextRgn* text : going) goneIds.insert(text->id);
    const auto less = [&](std::vector<int> ids) {
      std::erase_if(ids, [&](int id) { return goneIds.contains(id); });
      return ids;
    };
    for (const auto& [text, names] : before) {
      if (going.contains(text)) {
        EXPECT_TRUE(text->deleted) << text->id;
        EXPECT_EQ(NamesOf(*text).pointers, (std::array<const LARgn*, 4>{})) << text->id;
        continue;
      }
      Names expected = {less(names.above), less(names.placed), less(names.below),
                        goneIds.contains(names.linkedId) ? 0 : names.linkedId, names.pointers};
      for (const LARgn*& pointer : expected.pointers) {
        if (going.contains(static_cast<const LATextRgn*>(pointer))) pointer = nullptr;
      }
      EXPECT_EQ(NamesOf(*text), expected) << text->id;
    }
    std::vector<const LATextRgn*> survivors = order;
    std::erase_if(survivors, [&](const LATextRgn* text) { return going.contains(text); });
    EXPECT_EQ(std::vector<const LATextRgn*>(page.regions.Texts().begin(), page.regions.Texts().end()), survivors);
  }

  test::FakeZones zones;
  LAPage page;
  std::set<const LATextRgn*> going;
  std::map<const LATextRgn*, Names> before;
  std::vector<const LATextRgn*> order;  // Of the texts before.
};

enum class Deletion { kEachById, kDroppingSmallZones };

// The texts looked at for each region deleted.
double StepsADeletion(LinkedColumns& scene, Deletion deletion) {
  const int64_t before = scene.page.regions.TextsVisitedForgetting();
  if (deletion == Deletion::kEachById) {
    scene.DeleteEach();
  } else {
    LA_DropSmallTextRegions(scene.page);
  }
  return static_cast<double>(scene.page.regions.TextsVisitedForgetting() - before) / std::ssize(scene.going);
}

class RegionDeletion : public test::SessionTest {};

TEST_F(RegionDeletion, LooksOnlyAtTheTextsThatNameTheRegion) {
  for (const Deletion deletion : {Deletion::kEachById, Deletion::kDroppingSmallZones}) {
    LinkedColumns few(8);
    const double stepsOnFew = StepsADeletion(few, deletion);
    few.ExpectOnlyTheDeletedForgotten();
    LinkedColumns many(160);
    const double stepsOnMany = StepsADeletion(many, deletion);
    many.ExpectOnlyTheDeletedForgotten();
    EXPECT_GT(stepsOnFew, 0);
    EXPECT_LE(stepsOnMany, 1.5 * stepsOnFew) << "a walk over all the texts costs " << 2 * many.before.size();
  }
}

// The index of who names whom only saves time: where the budget is down to its reserve none is kept, and the walk over
// every text leaves the same page.
TEST_F(RegionDeletion, LeavesTheSamePageByTheWalkWhereMemoryIsShort) {
  constexpr int kColumns = 40;
  for (const Deletion deletion : {Deletion::kEachById, Deletion::kDroppingSmallZones}) {
    void* hoard = Pool_AllocNoAbort(Pool_GetMemoryStats().freeBudget - 1024);
    ASSERT_NE(hoard, nullptr);
    ASSERT_TRUE(Pool_IsMemoryLow());
    LinkedColumns scene(kColumns);
    Pool_Free(hoard);
    const double steps = StepsADeletion(scene, deletion);
    EXPECT_GE(steps, static_cast<double>(scene.page.regions.Texts().Count())) << "every text, for each deletion";
    scene.ExpectOnlyTheDeletedForgotten();
  }
}

}  // namespace
}  // namespace lumorix
