/*
 * Types arrangements of blocks and checks which pairs Blk_FindJoins proposes, along with some of
 * the measures for single blocks. The pairs count blocks from 0 in page order, whereas the table
 * and Zat_FindZone count from 1. Their order is compared too.
 */
#include "engine/zones/block_joining.h"

#include "engine/zones/block_node.h"
#include "tests/zones/block_fixture.h"

namespace lumorix::test {
namespace {

class BlockJoiningTest : public BlockTest {
 protected:
  using Joins = std::vector<std::pair<int, int>>;

  static Joins FindJoins() {
    Joins joins;
    for (const BlockJoin join : Blk_FindJoins(Doc_CurrentPage().zones.first))
      joins.emplace_back(join.first, join.second);
    return joins;
  }

  // Three lines of 75 units each, with baselines 40 apart.
  const std::string column = "one|two|six";
  // Three lines of 21 characters, 525 units wide, with gaps that mostly fall in different places.
  const std::string prose = "aa b cccc d ee ffff g|aaaaa bbb c dd e ff g|a bbbb ccc dddd e f g";
};

TEST_F(BlockJoiningTest, JoinsTablePiecesAndLeavesRunningTextAlone) {
  const struct {
    const char* name;
    std::vector<TypedBlock> blocks;
    // A joined pair goes on under its lower index. In "two by two" each row is joined first, and
    // {0, 2} then joins the two rows. "Overlapping" has a block reaching to 200 beside one that
    // starts at 190.
    Joins expected;
  } cases[] = {
      {"three columns", {{0, 100, column}, {300, 100, column}, {600, 100, column}}, {{1, 2}, {0, 1}}},
      {"baselines 19 apart", {{0, 100, "one"}, {300, 119, "two"}}, {{0, 1}}},
      {"baselines 20 apart", {{0, 100, "one"}, {300, 120, "two"}}, {}},
      {"two columns of prose", {{0, 100, prose}, {700, 100, prose}}, {}},
      {"two single lines", {{0, 100, "aaa bbb ccc"}, {400, 100, "aaa bbb ccc"}}, {}},
      {"stacked closely", {{0, 100, column}, {0, 370, column}}, {{0, 1}}},
      {"stacked far apart", {{0, 100, column}, {0, 470, column}}, {}},
      {"overlapping", {{0, 100, "oooooooo|oooooooo"}, {190, 100, "one"}}, {}},
      {"headings over prose", {{0, 100, "one"}, {700, 100, "two"}, {0, 200, prose}, {700, 200, prose}}, {}},
      {"two by two",
       {{0, 100, column}, {300, 100, column}, {0, 300, column}, {300, 300, column}},
       {{2, 3}, {0, 1}, {0, 2}}},
  };
  for (const auto& [name, blocks, expected] : cases) {
    Put(blocks);
    EXPECT_EQ(FindJoins(), expected) << name;
  }
}

TEST_F(BlockJoiningTest, DoesNotJoinAcrossATableCell) {
  Put({{0, 100, column}, {300, 100, column}, {600, 100, column}});
  // Without this the same three blocks give two joins, as in the table above.
  table.SetGroupMember(2, true);
  EXPECT_EQ(FindJoins(), Joins{});
}

TEST_F(BlockJoiningTest, FindsChannelsThatMostLinesShare) {
  // The third line runs unbroken across both gaps that the other five share, and must not hide
  // them.
  Put({{0, 100, "aaaa bbbb cccc|aaaa bbbb cccc|aaaaaaaaaaaaaa|aaaa bbbb cccc|aaaa bbbb cccc|aaaa bbbb cccc"},
       {0, 900, prose}});
  EXPECT_TRUE(Blk_HasGapChannels(Blk_NewNode(*Zat_FindZone(1), 0)));
  EXPECT_TRUE(Blk_IsDenseText(Blk_NewNode(*Zat_FindZone(2), 1)));
}

TEST(BlockStatisticsTest, BearsLongAndEmptyBlocks) {
  // The squared deviations add up to 8 and are divided by one less than the count, giving 4.
  EXPECT_EQ(Blk_Variance(std::vector{10, 12, 14}), 4);
  // A hundred values of 2000: their sum is 200000, whose square no longer fits into 32 bits.
  EXPECT_EQ(Blk_Variance(std::vector(100, 2000)), 0);
  EXPECT_EQ(Blk_ComputeStats(BlockNode{}).height, 0);
}

}  // namespace
}  // namespace lumorix::test
