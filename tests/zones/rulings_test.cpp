/*
 * Fills the fixed-size ruling stores and checks what rotation, clipping to text zones, column
 * crossings and underline matching make of their contents. A store must be allocated before
 * anything is added, and adding beyond its capacity returns -1. Horizontal rulings are read back
 * along their linked list, so the expected values depend on the order of adding.
 */
#include "engine/zones/rulings.h"

#include "engine/core/pool.h"
#include "engine/fragments/rule_segments.h"
#include "tests/zones/zone_test_support.h"

namespace lumorix::test {
namespace {

using RulingsTest = SessionTest;

std::vector<Rect> Ends(const Ruling* ruling) {
  std::vector<Rect> ends;
  for (; ruling != nullptr; ruling = ruling->next) ends.push_back({ruling->x0, ruling->y0, ruling->x1, ruling->y1});
  return ends;
}

TEST_F(RulingsTest, ShowsOnlyWhatWasAddedTurnsItWithThePageAndClipsItToText) {
  ASSERT_EQ(LoadImage(Picture(1000, 800)), kOk);
  ASSERT_EQ(Rgn_AllocRulingStores(0, 5), kOk);
  EXPECT_EQ(Rgn_GetHRulings(), nullptr);
  EXPECT_EQ(Rgn_AddVRuling(0, 9, 5, 1), -1);
  Rgn_AddHRuling(10, 20, 100, 2);
  Rgn_AddHRuling(0, 999, 700, 2);
  Rgn_RotateRulings180();
  // On 1000 by 800 pixels x becomes 999 - x and y becomes 799 - y, so columns 10 to 20 turn into
  // 979 to 989 and row 100 into 699.
  EXPECT_EQ(Ends(Rgn_GetHRulings()), (std::vector<Rect>{{979, 699, 989, 699}, {0, 99, 999, 99}}));

  DefineZone({{100, 50, 199, 150}, {200, 90, 299, 110}, {500, 50, 599, 150}});
  Rgn_ClipRulingsToTextZones();
  // Row 99 crosses all three rectangles. The first two adjoin at 199 and 200 and so give one
  // piece; the ruling at row 699 meets no text and disappears.
  EXPECT_EQ(Ends(Rgn_GetHRulings()), (std::vector<Rect>{{100, 99, 299, 99}, {500, 99, 599, 99}}));
}

TEST_F(RulingsTest, ARulingThatEndsInTheMiddleRowDoesNotCrossIt) {
  ASSERT_EQ(Rgn_AllocVRulings(3), kOk);
  Rgn_AddVRuling(0, 100, 70, 1);
  Rgn_AddVRuling(50, 100, 40, 1);
  Rgn_AddVRuling(49, 51, 10, 1);
  EXPECT_EQ(Rgn_AddVRuling(0, 100, 90, 1), -1);
  PoolVector<int> columns = {1};
  Rgn_VRulingCrossings(columns, 40, 61);
  // The middle of 40 and 61 is row 50. The ruling that starts there is left out, the one from 49
  // to 51 counts, and the sorted result replaces the 1.
  EXPECT_EQ(columns, (PoolVector<int>{10, 70}));
}

// A rule that the line finder took for an underline.
void AddUnderline(int left, int right, int y) {
  auto* rule = Pool_New<RuleSegment>();
  ASSERT_NE(rule, nullptr);
  rule->x1 = static_cast<int16_t>(left);
  rule->x2 = static_cast<int16_t>(right);
  rule->y1 = rule->y2 = static_cast<int16_t>(y);
  rule->thickness = 1;
  rule->flags.Set(RuleSegmentFlag::kUsedAsUnderline);
  Rule_Insert(rule);
}

std::vector<bool> Matched() {
  std::vector<bool> matched;
  for (const Ruling* ruling = Rgn_GetHRulings(); ruling != nullptr; ruling = ruling->next) {
    matched.push_back(ruling->flags.Has(RulingFlag::kMatched));
  }
  return matched;
}

TEST_F(RulingsTest, AnUnderlineMarksTheFirstRulingThatItSharesTwoColumnsWith) {
  ASSERT_EQ(LoadImage(Picture(800, 800)), kOk);
  Rule_SetupResolution();
  ASSERT_EQ(Rgn_AllocHRulings(3), kOk);
  Rgn_AddHRuling(0, 100, 100, 1);
  Rgn_AddHRuling(0, 100, 101, 1);
  Rgn_AddHRuling(300, 400, 300, 1);
  AddUnderline(100, 200, 100);                     // One column in common.
  AddUnderline(301, 400, 300 + 1 + 300 / 16 + 1);  // As far away as the thicknesses and a sixteenth of an inch.
  Rgn_MarkMatchedHRulings();
  EXPECT_EQ(Matched(), (std::vector{false, false, false}));
  Rule_SetupResolution();
  AddUnderline(302, 399, 300 + 1 + 300 / 16);
  // Shares three columns with the rulings at rows 100 and 101, but only the first is marked.
  AddUnderline(50, 52, 99);
  Rgn_MarkMatchedHRulings();
  EXPECT_EQ(Matched(), (std::vector{true, false, true}));
  Rule_FreeAll();
}

}  // namespace
}  // namespace lumorix::test
