// The text left outside every column is grown into stacks, each merged into one region, at a cost that grows with the
// page and not with its square.
#include "engine/layout/loose_text.h"

#include <gmock/gmock.h>

#include <vector>

#include "engine/core/pool.h"
#include "engine/layout/columns.h"
#include "engine/layout/layout_page.h"
#include "engine/layout/region_relations.h"
#include "tests/layout/fake_zones.h"
#include "tests/support/engine_fixture.h"

namespace lumorix {
namespace {

constexpr int kLinesPerStack = 5;
constexpr int kLineHeight = 30;  // 0.1 mm, as every length here.
constexpr int kLineGap = 10;
constexpr int kStackPitch = 300;
constexpr int kStackWidth = 200;
constexpr int kStackDrop = 200;  // More than a stack's height.

struct StackedPage {
  LABox Stack(int index) const {
    const int row = index * 17 % stackCount;  // Spread over the page rather than down one diagonal.
    const int top = 100 + row * kStackDrop;
    const int left = 100 + index * kStackPitch;
    return {top, left, top + kLinesPerStack * (kLineHeight + kLineGap) - kLineGap, left + kStackWidth};
  }

  // Stacks of short lines, each in a column and a row of its own, so that no two stand side by side or one above the
  // other and each stays a stack of its own.
  explicit StackedPage(int stacks)
      : stackCount(stacks), page(stacks * kStackPitch + 200, stacks * kStackDrop + 400, &zones.table) {
    zones.pageWidth = stacks * kStackPitch + 200;
    zones.pageHeight = stacks * kStackDrop + 400;
    LASection_Init(section, page, 0);
    for (int stack = 0; stack < stacks; ++stack) {
      const LABox box = Stack(stack);
      for (int line = 0; line < kLinesPerStack; ++line) {
        const int top = box.top + line * (kLineHeight + kLineGap);
        const LABox lineBox = {top, box.left, top + kLineHeight, box.right};
        LATextRgn& text = page.regions.AddText(zones.AddText(lineBox), lineBox);
        text.SetNonBody(LANonBodyKind::kOddColumn);
        collector.push_back(&text);
      }
    }
  }
  ~StackedPage() { LASection_Clear(section); }

  // The texts that the free tests look at.
  int64_t BuildStacks() {
    LAColumn group = {.owner = &section};
    for (LATextRgn* text : collector) LAColumn_Add(group, *text);
    LA_TakeRectFreeSteps();
    LA_BuildStacksAndTables(group);
    const int64_t steps = LA_TakeRectFreeSteps();
    LAColumn_Destroy(group);
    return steps;
  }

  // Each stack is one region now, over the lines that it was drawn from.
  void ExpectOneRegionAStack() const {
    std::vector<LABox> boxes;
    for (const LATextRgn* text : page.regions.Texts()) {
      if (!text->deleted) boxes.push_back(*text);
    }
    ASSERT_EQ(std::ssize(boxes), stackCount);
    for (int stack = 0; stack < stackCount; ++stack) {
      EXPECT_EQ(boxes[stack], Stack(stack)) << stackCount << " stacks, stack " << stack;
    }
  }

  const int stackCount;
  test::FakeZones zones;
  LAPage page;
  LASection section;
  std::vector<LATextRgn*> collector;
};

TEST(LooseText, StacksAPageOfManyInTimeThatGrowsWithThePage) {
  std::vector<int64_t> stepsPerLine;
  for (const int stacks : {40, 160}) {
    StackedPage scene(stacks);
    stepsPerLine.push_back(scene.BuildStacks() / (stacks * kLinesPerStack));
    scene.ExpectOneRegionAStack();
  }
  // A walk over every text for each line that joins a stack would take four times as many for each line.
  EXPECT_GT(stepsPerLine[0], 0);
  EXPECT_LE(stepsPerLine[1], 2 * stepsPerLine[0]) << stepsPerLine[0] << " then " << stepsPerLine[1];
}

// Growing each stack and joining the stacks ask only about the regions and the stacks near each other: a walk over the
// whole pool for each stack, or over every pair of stacks, would take four times as many tests for each line.
TEST(LooseText, GrowsAndJoinsStacksInTimeThatGrowsWithThePage) {
  std::vector<LALooseTextSteps> perLine;
  for (const int stacks : {40, 160}) {
    StackedPage scene(stacks);
    LA_TakeLooseTextSteps();
    scene.BuildStacks();
    const LALooseTextSteps steps = LA_TakeLooseTextSteps();
    const int lines = stacks * kLinesPerStack;
    perLine.push_back({.links = steps.links / lines, .joins = steps.joins / lines});
    scene.ExpectOneRegionAStack();
  }
  EXPECT_GT(perLine[0].links, 0);
  EXPECT_LE(perLine[1].links, 2 * perLine[0].links) << perLine[0].links << " then " << perLine[1].links;
  EXPECT_LE(perLine[1].joins, 2 * perLine[0].joins) << perLine[0].joins << " then " << perLine[1].joins;
}

// One column of lines, one under the other, listed top line first and the rest shuffled.
struct ColumnOfLines {
  explicit ColumnOfLines(int lines) : page(400, lines * (kLineHeight + kLineGap) + 200, &zones.table) {
    zones.pageWidth = 400;
    zones.pageHeight = lines * (kLineHeight + kLineGap) + 200;
    LASection_Init(section, page, 0);
    for (int line = 0; line < lines; ++line) {
      const int top = 100 + line * (kLineHeight + kLineGap);
      const LABox box = {top, 100, top + kLineHeight, 100 + kStackWidth};
      LATextRgn& text = page.regions.AddText(zones.AddText(box), box);
      text.SetNonBody(LANonBodyKind::kOddColumn);
      topDown.push_back(&text);
    }
    group.owner = &section;
    LAColumn_Add(group, *topDown[0]);
    for (int line = 1; line < lines; ++line) LAColumn_Add(group, *topDown[1 + (line * 7) % (lines - 1)]);
  }
  ~ColumnOfLines() {
    LAColumn_Destroy(group);
    LASection_Clear(section);
  }

  test::FakeZones zones;
  LAPage page;
  LASection section;
  LAColumn group;
  std::vector<LATextRgn*> topDown;
};

// Each line touches only the lines just above and below it, so the order from the top line runs down the column; a
// test of every waiting line against every placed one at each step would take sixteen times as many for each line.
TEST(LooseText, OrdersAStackDownTheColumnInTimeThatGrowsWithTheStack) {
  std::vector<int64_t> perLine;
  for (const int lines : {41, 161}) {  // Seven and the lines below the first share no factor.
    ColumnOfLines scene(lines);
    LA_TakeLooseTextSteps();
    LAColumn_OrderByAdjacency(scene.group);
    perLine.push_back(LA_TakeLooseTextSteps().adjacency / lines);
    EXPECT_THAT(std::vector(scene.group.regions.begin(), scene.group.regions.end()),
                ::testing::ElementsAreArray(scene.topDown));
  }
  EXPECT_GT(perLine[0], 0);
  EXPECT_LE(perLine[1], 2 * perLine[0]) << perLine[0] << " then " << perLine[1];
}

class LooseTextInAnEngine : public test::SessionTest {};

// The grid of texts only saves time: where the budget is down to its reserve none is built, and the walk over every
// text finds the same stacks.
TEST_F(LooseTextInAnEngine, StacksTheSameWithoutAGridWhereMemoryIsShort) {
  constexpr int kStacks = 40;
  int64_t stepsWithGrid = 0;
  {
    StackedPage scene(kStacks);
    stepsWithGrid = scene.BuildStacks();
    EXPECT_NE(scene.page.textCover, nullptr);
  }
  StackedPage scene(kStacks);
  void* hoard = Pool_AllocNoAbort(Pool_GetMemoryStats().freeBudget - 1024);
  ASSERT_NE(hoard, nullptr);
  ASSERT_TRUE(Pool_IsMemoryLow());
  const int64_t steps = scene.BuildStacks();
  Pool_Free(hoard);
  EXPECT_EQ(scene.page.textCover, nullptr);
  EXPECT_GT(steps, 4 * stepsWithGrid);
  scene.ExpectOneRegionAStack();
}

// The index of a stack's members only saves time: where the budget is down to its reserve, the walk orders the same.
TEST_F(LooseTextInAnEngine, OrdersTheSameWithoutAnIndexWhereMemoryIsShort) {
  ColumnOfLines scene(41);
  void* hoard = Pool_AllocNoAbort(Pool_GetMemoryStats().freeBudget - 1024);
  ASSERT_NE(hoard, nullptr);
  ASSERT_TRUE(Pool_IsMemoryLow());
  LA_TakeLooseTextSteps();
  LAColumn_OrderByAdjacency(scene.group);
  const int64_t steps = LA_TakeLooseTextSteps().adjacency;
  Pool_Free(hoard);
  EXPECT_GT(steps, 41 * 41);  // The walk's tests.
  EXPECT_THAT(std::vector(scene.group.regions.begin(), scene.group.regions.end()),
              ::testing::ElementsAreArray(scene.topDown));
}

}  // namespace
}  // namespace lumorix
