/*
 * Edits typed blocks through the zone table by merging, splitting and regrouping words, then reads
 * the document model back as text. Put builds a new page and refills the table before each edit,
 * numbering the blocks from 1. Page returns the blocks in page order and checks fonts and list
 * links as it goes, so comparing its result covers more than the letters.
 */
#include "engine/core/parameters.h"
#include "tests/zones/block_fixture.h"

namespace lumorix::test {
namespace {

using BlockMergeTest = BlockTest;
using BlockSplitTest = BlockTest;
using ReblockingTest = BlockTest;

TEST_F(BlockMergeTest, InterleavesLinesByBaselineAndKeepsEveryFont) {
  // The first block has its baselines at 100, 140 and 180. A line at 154 is 14 away from the
  // second and joins it; at 155 it becomes a line of its own. An expectation of two blocks means
  // that the merge is refused and both stay as they were.
  const struct {
    TypedBlock absorbed;
    Texts expected;
  } cases[] = {
      {{500, 154, "xy Z"}, {"ab cd|ef GH xy Z|IJ kl"}},
      {{500, 155, "xy Z"}, {"ab cd|ef GH|xy Z|IJ kl"}},
      {{500, 60, "X|_y_"}, {"X|ab cd _y_|ef GH|IJ kl"}},
      {{100, 220, "X|y"}, {"ab cd|ef GH|IJ kl|X|y"}},
      {{100, 160, "x"}, {"ab cd|ef GH|IJ kl", "x"}},
      {{100, 100, "                x|z"}, {"ab cd|ef GH|IJ kl", "x|z"}},
  };
  for (const auto& [absorbed, expected] : cases) {
    Put({{100, 100, "ab cd|ef GH|IJ kl"}, absorbed});
    EXPECT_EQ(table.MergeZones(1, 2), expected.size() == 1 ? 0 : kZatFailed);
    EXPECT_EQ(Page(), expected);
  }
}

TEST_F(BlockMergeTest, TakesTheLastBlockOfThePageFromBehindAnother) {
  Put({{100, 100, "a"}, {1000, 100, "b"}, {50, 300, "cccc"}});
  ASSERT_EQ(table.MergeZones(1, 3), 0);
  EXPECT_EQ(Page(), (Texts{"a|cccc", "b"}));
  // Left, right, top, bottom. The four letters of "cccc" reach from 50 to 150; the top is 100 -
  // 30, and the bottom is 270 + 40 - 1.
  EXPECT_EQ(Zat_FindZone(1)->extents, (DocRect{50, 150, 70, 309}));
}

TEST_F(BlockMergeTest, KeepsInverseTextAndProtectedHeadlinesApart) {
  Put({{100, 100, "a"}, {100, 200, "b"}, {100, 300, "c"}});
  Zat_FindZone(3)->inverted = true;
  EXPECT_EQ(table.MergeZones(2, 3), kZatFailed);

  table.SetZoneLaType(1, ZoneLayoutType::kHeadline);
  // The parameter alone decides here: the same pair is refused at 1 and merged at 0, where the
  // headline turns into body text.
  Prop_SetEngineParam(EngineParam::kKeepSpecialZonesApart, 1);
  EXPECT_EQ(table.MergeZones(1, 2), kZatFailed);
  Prop_SetEngineParam(EngineParam::kKeepSpecialZonesApart, 0);
  ASSERT_EQ(table.MergeZones(1, 2), 0);
  EXPECT_EQ(Zat_FindZone(1)->kind, ZoneLayoutType::kBody);
}

TEST_F(BlockSplitTest, LosesNoWordFontOrLanguage) {
  using enum SplitDirection;
  const std::string whole = "aa BB cc|_dd ee_|F|      g H";
  // Baselines lie at 100, 140, 180 and 220, and a line exactly at the position stays in the upper
  // block. So 100 splits, while 99 and 220 would leave one side empty and are refused. A column
  // split through underlined words has to close the underline on the left and open it again on the
  // right.
  const struct {
    SplitDirection direction;
    int position;
    Texts expected;
  } cases[] = {
      {kBetweenLines, 150, {"aa BB cc|_dd ee_", "F|g H"}}, {kBetweenLines, 100, {"aa BB cc", "_dd ee_|F|g H"}},
      {kAtColumn, 160, {"aa|_dd_|F", "BB cc|_ee_|g H"}},   {kAtColumn, 240, {"aa BB|_dd ee_|F", "cc|g H"}},
      {kBetweenLines, 99, {"aa BB cc|_dd ee_|F|g H"}},     {kBetweenLines, 220, {"aa BB cc|_dd ee_|F|g H"}},
      {kAtColumn, 900, {"aa BB cc|_dd ee_|F|g H"}},
  };
  for (const auto& [direction, position, expected] : cases) {
    Put({{100, 100, whole}});
    EXPECT_EQ(table.SplitZone(1, direction, position), expected.size() == 2 ? 2 : kZatFailed);
    EXPECT_EQ(Page(), expected);
    for (const DocZone& zone : Doc_CurrentPage().zones) {
      // Both values come from the markup that Put writes, and each half must inherit them.
      EXPECT_EQ(zone.codePage, 1250);
      EXPECT_EQ(zone.languages[0], 7);
    }
  }
}

TEST_F(ReblockingTest, BuildsBlocksFromRunsOfSeveralZonesInTheOrderOfTheirNumbers) {
  // Words are numbered across the page: a, BB, cc are 1 to 3, the two long words 4 and 5, and ff
  // is 6.
  Put({{100, 100, "a BB cc"}, {100, 200, "DDDDDDDDDD eeeeeeeeee|ff"}});
  table.BeginReblock();
  EXPECT_EQ(table.MoveToNewBlock(1, 7, 1, 1), 0);
  EXPECT_EQ(table.MoveToNewBlock(2, 7, 4, 5), 0);
  EXPECT_EQ(table.MoveToNewBlock(1, 3, 2, 3), 0);
  EXPECT_EQ(table.MoveToNewBlock(2, 3, 6, 6), 0);
  EXPECT_EQ(table.MoveToNewBlock(2, 4, 99, 99), kZatFailed);
  // The sources are deleted before the new blocks are finished, so those must not depend on them.
  table.DeleteZone(2);
  table.DeleteZone(1);
  table.EndReblock();

  EXPECT_EQ(Page(), (Texts{"BB cc|ff", "a|DDDDDDDDDD eeeeeeeeee"}));
  // "cc" ends at 275, and the baselines of the two lines are 100 and 240.
  EXPECT_EQ(Zat_FindZone(3)->extents, (DocRect{100, 275, 100, 240}));
  EXPECT_EQ(Zat_FindZone(7)->lines.first->right, 125);
  EXPECT_EQ(Zat_FindZone(7)->codePage, 1250);
}

}  // namespace
}  // namespace lumorix::test
