// The nearest neighbours of a text are found by looking near it rather than at every region of the page, and they are
// the very links that a walk over every region gives: on pages of many regions, after boxes change between searches,
// and by the walk itself where the regions are few or memory is short.
#include <gmock/gmock.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/core/pool.h"
#include "engine/layout/region_list.h"
#include "engine/layout/region_relations.h"
#include "tests/support/engine_fixture.h"

namespace lumorix {
namespace {

using Links = std::array<const LARgn*, 4>;  // Left, right, above, below.

// The walk: pictures that are not absorbed, then texts, horizontal and vertical rulings, each in the order made.
std::vector<const LARgn*> WalkOrder(const LARgnList& list) {
  std::vector<const LARgn*> walk;
  for (const LAPicRgn* picture : list.AllPictures()) {
    if (!picture->absorbed) walk.push_back(picture);
  }
  walk.insert(walk.end(), list.Texts().begin(), list.Texts().end());
  walk.insert(walk.end(), list.HRulings().begin(), list.HRulings().end());
  walk.insert(walk.end(), list.VRulings().begin(), list.VRulings().end());
  return walk;
}

int Overlap(int a0, int a1, int b0, int b1) { return std::max(std::min(a1, b1) - std::max(a0, b0), 0); }

// Each direction keeps the nearest overlapping and the nearest gapped candidate, the first of equal ones; the gapped
// one wins unless it is 60 or more away and there is an overlapping one.
Links ModelLinks(const LATextRgn& r, const std::vector<const LARgn*>& walk) {
  struct Direction {
    const LARgn* overlapping = nullptr;
    int depth = 1222333444;
    const LARgn* gapped = nullptr;
    int gap = 1222333444;
    void Offer(const LARgn* o, int g) {
      if (g < 1 && -g < depth) overlapping = o, depth = -g;
      if (g >= 1 && g < gap) gapped = o, gap = g;
    }
    const LARgn* Link() const {
      return gapped != nullptr && !(overlapping != nullptr && gap >= 60) ? gapped : overlapping;
    }
  };
  std::array<Direction, 4> directions;
  for (const LARgn* o : walk) {
    if (o == &r) continue;
    if (Overlap(r.top, r.bottom, o->top, o->bottom) > (r.bottom - r.top) / 4) {
      if (o->left < r.left) directions[0].Offer(o, r.left - o->right);
      if (o->right > r.right) directions[1].Offer(o, o->left - r.right);
    }
    if (Overlap(r.left, r.right, o->left, o->right) > (r.right - r.left) / 4) {
      if (o->top < r.top) directions[2].Offer(o, r.top - o->bottom);
      if (o->bottom > r.bottom) directions[3].Offer(o, o->top - r.bottom);
    }
  }
  return {directions[0].Link(), directions[1].Link(), directions[2].Link(), directions[3].Link()};
}

Links LinksOf(const LATextRgn& text) { return {text.leftNb, text.rightNb, text.above, text.below}; }

// Columns of lines, each line split in two words with a narrow gap, and strewn over them some pictures (one
// absorbed), rulings, texts that overlap the lines and copies of lines, which tie with them at every distance.
struct ScatteredPage {
  explicit ScatteredPage(int columns, int lines) {
    std::mt19937 random(static_cast<uint32_t>(columns * 1000 + lines));
    const auto pick = [&](int count) { return static_cast<int>(random() % static_cast<uint32_t>(count)); };
    int id = 1;
    for (int column = 0; column < columns; ++column) {
      for (int line = 0; line < lines; ++line) {
        const int top = 200 + line * 45 + pick(7);
        const int left = 100 + column * 320 + pick(9);
        const int split = left + 60 + pick(80);
        list.AddText(id++, {top, left, top + 28 + pick(6), split});
        list.AddText(id++, {top + pick(5), split + 8 + pick(70), top + 30, left + 240 + pick(20)});
      }
    }
    const int width = 100 + columns * 320;
    const int height = 200 + lines * 45;
    for (int scattered = 0; scattered < columns * lines / 8; ++scattered) {
      const int top = pick(height);
      const int left = pick(width);
      list.AddText(id++, {top, left, top + 10 + pick(120), left + 10 + pick(400)});
    }
    for (int copy = 0; copy < columns * lines / 10; ++copy) {
      const LATextRgn& line = *list.Texts()[pick(list.Texts().Count())];
      list.AddText(id++, line);
    }
    for (int picture = 0; picture < 6; ++picture) {
      const int top = pick(height);
      const int left = pick(width);
      list.AddPicture(id++, {top, left, top + 50 + pick(600), left + 50 + pick(600)});
    }
    LARgnList::AbsorbPicture(*list.AllPictures()[0], *list.AllPictures()[1]);
    list.AddHRuling(id++, {height / 2, 0, height / 2 + 3, width});
    list.AddVRuling(id++, {0, width / 3, height, width / 3 + 3});
    list.AddVRuling(id++, {height / 4, 400, height / 4 + 300, 403});
  }

  // Every text's links against the model; the regions looked at for each search.
  double SearchEveryText() {
    const std::vector<const LARgn*> walk = WalkOrder(list);
    LA_TakeNeighbourSteps();
    for (LATextRgn* text : list.Texts()) LA_FindNeighbours(*text, list);
    const double steps = static_cast<double>(LA_TakeNeighbourSteps()) / list.Texts().Count();
    for (const LATextRgn* text : list.Texts()) {
      EXPECT_EQ(LinksOf(*text), ModelLinks(*text, walk)) << "text " << text->id;
      EXPECT_TRUE(text->neighboursDone);
    }
    return steps;
  }

  LARgnList list{nullptr};
};

class NeighbourSearch : public test::SessionTest {};

TEST_F(NeighbourSearch, LooksOnlyNearTheRegionAndFindsTheLinksOfTheWalk) {
  ScatteredPage few(6, 12);
  ScatteredPage many(40, 50);
  const double stepsOnFew = few.SearchEveryText();
  const double stepsOnMany = many.SearchEveryText();
  ASSERT_GE(few.list.Texts().Count(), LANeighbourIndex::kLeastRegions);
  EXPECT_LE(stepsOnMany, 2 * stepsOnFew) << "a walk looks at " << WalkOrder(many.list).size() << " for each";
}

// A box that grows, moves (beyond all others too) or goes, many boxes at once, and a region that comes or is absorbed,
// between two searches.
TEST_F(NeighbourSearch, FollowsTheRegionsThatChangeBetweenSearches) {
  ScatteredPage page(12, 20);
  page.SearchEveryText();
  LARgnList& list = page.list;
  LATextRgn& moved = *list.Texts()[40];
  list.CopyBox(moved, {moved.top + 400, moved.left + 700, moved.bottom + 400, moved.right + 700});
  page.SearchEveryText();
  list.Texts()[41]->ExtendBox(*list.Texts()[90]);
  page.SearchEveryText();
  list.SetTextLeft(*list.Texts()[7], list.Texts()[7]->left - 150);
  page.SearchEveryText();
  LATextRgn& far = *list.Texts()[100];
  list.CopyBox(far, {far.top - 3000, 20000, far.bottom - 3000, 20300});
  page.SearchEveryText();
  for (int index = 0; index < 100; ++index) {
    LATextRgn& text = *list.Texts()[index * 3];
    list.CopyBox(text, {text.top + 3, text.left - 2, text.bottom + 3, text.right + 5});
  }
  page.SearchEveryText();
  list.DeleteText(list.Texts()[12]->id);
  page.SearchEveryText();
  list.AddText(5000, {500, 500, 530, 700});
  page.SearchEveryText();
  LARgnList::AbsorbPicture(*list.AllPictures()[2], *list.AllPictures()[3]);
  page.SearchEveryText();
  list.AllPictures()[4]->SetBox({100, 100, 900, 900});
  page.SearchEveryText();
  list.DeletePicture(list.AllPictures()[5]->id);
  page.SearchEveryText();
}

// Where the regions are few, or the budget is down to its reserve, the search walks every region, with the same links.
TEST_F(NeighbourSearch, WalksEveryRegionWhereTheyAreFewOrMemoryIsShort) {
  ScatteredPage small(3, 5);
  ASSERT_LT(WalkOrder(small.list).size(), static_cast<size_t>(LANeighbourIndex::kLeastRegions));
  EXPECT_EQ(small.SearchEveryText(), static_cast<double>(WalkOrder(small.list).size()));

  ScatteredPage page(12, 20);
  void* hoard = Pool_AllocNoAbort(Pool_GetMemoryStats().freeBudget - 1024);
  ASSERT_NE(hoard, nullptr);
  ASSERT_TRUE(Pool_IsMemoryLow());
  const double steps = page.SearchEveryText();
  Pool_Free(hoard);
  EXPECT_EQ(steps, static_cast<double>(WalkOrder(page.list).size()));
}

}  // namespace
}  // namespace lumorix
