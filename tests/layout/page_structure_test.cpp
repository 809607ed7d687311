// The passes that type, merge and order the regions of a page.
#include "engine/layout/captions.h"
#include "engine/layout/headers_footers.h"
#include "engine/layout/text_merging.h"
#include "tests/layout/layout_fixture.h"

namespace lumorix {
namespace {

using test::LayoutScene;
using testing::ElementsAre;
using testing::FieldsAre;

// The top ruling is added first, so in a scene without earlier rulings it takes id 0, which the
// frame test below relies on. Each ruling is 2 thick and extends down or right from the edge of
// the box.
void DrawBox(test::FakeZones& zones, const LABox& box) {
  zones.AddRuling({box.top, box.left, box.top + 2, box.right});
  zones.AddRuling({box.bottom, box.left, box.bottom + 2, box.right});
  zones.AddRuling({box.top, box.left, box.bottom, box.left + 2});
  zones.AddRuling({box.top, box.right, box.bottom, box.right + 2});
}

TEST(Frames, TakeTheirTextOutOfTheBodyUnlessTheyBorderThePage) {
  // From 1900 the box holds the last two blocks and is a frame, and two of the three text zones
  // remain. From 150 it encloses all three blocks, counts as the border of the page, and leaves
  // three zones.
  for (const int boxTop : {1900, 150}) {
    LayoutScene scene;
    DrawBox(scene.zones, {boxTop, 150, 2500, 1950});
    scene.AddBlock(200, 200, 40, 1700);
    const int inside = scene.AddBlock(1950, 200, 5, 1700);
    scene.AddBlock(2200, 200, 6, 1700);
    scene.Analyze();
    const bool isFrame = boxTop == 1900;
    EXPECT_EQ(scene.NonBodyKind(inside) == LANonBodyKind::kFramed, isFrame);
    EXPECT_EQ(scene.zones.text.size(), isFrame ? 2u : 3u);
    // The left side links to the top ruling, whose id is 0.
    for (const LAVRulingRgn* side : scene.page.regions.VRulings()) {
      // Since 0 is a real id, the check asks whether a link is there, not whether it is non-zero.
      // Each side has exactly one of the two links.
      EXPECT_EQ(side->framePairId.has_value(), isFrame);
      EXPECT_EQ(side->widePairId.has_value(), !isFrame);
    }
  }
}

// The bars share their ends, 200 and 1900, but no vertical ruling joins them. The block between
// them gets the flag and keeps its type; the block above has a bar on one side only and gets no
// flag.
TEST(Frames, TwoBarsWithoutSidesMarkTheirTextButLeaveItInTheBody) {
  LayoutScene scene;
  const int above = scene.AddBlock(200, 200, 40, 1700);
  scene.zones.AddRuling({1900, 200, 1902, 1900});
  const int between = scene.AddBlock(1950, 200, 5, 1700);
  scene.zones.AddRuling({2200, 200, 2202, 1900});
  scene.Analyze();
  EXPECT_TRUE(scene.Text(between).insideOpenFrame);
  EXPECT_FALSE(scene.Text(above).insideOpenFrame);
  EXPECT_EQ(scene.Text(between).textType, LATextType::kBody);
}

TEST(Pictures, SideBySideMergeUnlessEachHasItsCaptionLine) {
  // The pictures stand 100 apart and end on the same row. One caption line, under the left
  // picture, lets them merge; a second one under the right picture keeps two regions.
  for (const bool captioned : {false, true}) {
    LayoutScene scene;
    scene.zones.AddPicture({500, 200, 1000, 900});
    const int right = scene.zones.AddPicture({520, 1000, 1000, 1700});
    scene.AddBlock(1015, 250, 1, 600);
    if (captioned) scene.AddBlock(1015, 1050, 1, 600);
    scene.Analyze();
    EXPECT_EQ(scene.page.regions.Pictures().size(), captioned ? 2u : 1u);
    // The zone ends up the same in both cases: its top rises from 520 to the 500 of its neighbour,
    // and its left side moves from 1000 to 925, 25 from the neighbour's right side at 900.
    EXPECT_EQ(scene.zones.pictures[right], (LABox{500, 925, 1000, 1700}));
  }
}

TEST(Pictures, WidenToTheirColumnAndHeadTheirSection) {
  LayoutScene scene;
  const int banner = scene.zones.AddPicture({100, 200, 500, 1899});
  scene.AddBlock(700, 200, 12, 1700);
  const int inset = scene.zones.AddPicture({1350, 600, 1700, 1400});
  scene.AddBlock(1900, 200, 12, 1700);
  scene.Analyze();
  // Only the sides move, from 600 and 1400 out to the edges of the text at 200 and 1899; the rows
  // stay.
  EXPECT_EQ(scene.zones.pictures[inset], (LABox{1350, 200, 1700, 1899}));
  EXPECT_EQ(scene.page.columnRecords.at(0).topPictureId, banner);
}

// On a page of 2100 by 2970: at most 92 % of its width, 98 % of its height and under 60 % of its area.
TEST(Captions, BelongOnlyToAPictureThatLeavesRoomForThem) {
  struct Case {
    int width;
    int height;
    bool mayHaveCaptions;
  };
  // Each pair straddles one limit while the other two are kept: 92 % of 2100 is 1932, 98 % of 2970
  // is 2910.6, and 60 % of the area is 3742200, which 1800 by 2079 hits exactly and so fails.
  for (const auto [width, height, mayHaveCaptions] :
       {Case{1932, 100, true}, Case{1933, 100, false}, Case{100, 2910, true}, Case{100, 2911, false},
        Case{1800, 2078, true}, Case{1800, 2079, false}}) {
    LayoutScene scene;
    // A box includes its last row and column, hence the 1 taken off each size.
    const int picture = scene.zones.AddPicture({0, 0, height - 1, width - 1});
    scene.Prepare();
    EXPECT_EQ(LA_IsCaptionPicture(scene.page, *scene.page.regions.FindPicture(picture, false)), mayHaveCaptions)
        << width << " x " << height;
  }
}

TEST(HeadersAndFooters, AreSingleSmallLinesAtTheEdgeOfTheText) {
  LayoutScene scene;
  const int header = scene.zones.AddText({100, 900, 130, 1200});
  const int twoLines = scene.zones.AddText({101, 1500, 170, 1899}, 2);
  scene.AddBlock(300, 200, 55, 1700);
  const int footer = scene.zones.AddText({2700, 1700, 2729, 1899});
  // Ends on the same row as the footer but is 70 rows high against 30, so it stays in the body.
  const int tooTall = scene.zones.AddText({2660, 200, 2729, 500});
  const std::vector<int> order = scene.Analyze();
  EXPECT_EQ(scene.Text(header).textType, LATextType::kHeader);
  // The middle of 900 and 1200 is 1050, half the page width of 2100.
  EXPECT_EQ(scene.Text(header).position, LAPosition::kCentre);
  EXPECT_EQ(scene.Text(footer).textType, LATextType::kFooter);
  EXPECT_EQ(scene.Text(twoLines).textType, LATextType::kBody);
  EXPECT_EQ(scene.Text(tooTall).textType, LATextType::kBody);
  // The order follows the types, not the ids: the footer was added before the tall text and still
  // comes last.
  EXPECT_EQ(order.front(), header);
  EXPECT_EQ(order.back(), footer);
}

TEST(HeadersAndFooters, ARefusedMergeStartsANewChain) {
  LayoutScene scene;
  for (const int left : {200, 900, 1600}) {
    scene.zones.text[scene.AddBlock(100, left, 1, 200)].type = ZoneLayoutType::kLeftHeader;
  }
  // Refuses whatever would be merged into text 1, and allows the rest.
  scene.zones.allowMerge = [](int survivor, int) { return survivor != 1; };
  scene.Prepare();
  LA_ChainHeadersFooters(scene.page);
  // Text 2 could not go into 1, so it heads a chain of its own and takes in 3. Text 1 keeps its
  // zone and is linked to 2 instead.
  EXPECT_THAT(scene.zones.text, ElementsAre(testing::Key(1), testing::Key(2)));
  EXPECT_EQ(scene.Text(1).LinkedId(), 2);
}

TEST(NonBodyText, AFootnoteIsShortAndHasARuleAboveIt) {
  for (const bool ruled : {true, false}) {
    LayoutScene scene;
    scene.AddBlock(200, 200, 50, 1700);
    if (ruled) scene.zones.AddRuling({2400, 200, 2402, 800});
    const int note = scene.AddBlock(2440, 200, 3, 600);
    scene.Analyze();
    EXPECT_EQ(scene.NonBodyKind(note) == LANonBodyKind::kFootnote, ruled);
  }
}

TEST(NonBodyText, AQuoteAcrossTheGutterFollowsBothColumns) {
  LayoutScene scene;
  std::vector<int> expected;
  for (const int left : {200, 1100}) {
    expected.push_back(scene.AddBlock(200, left, 20, 800));
    // The middle blocks are 350 wide and keep to the outer margins, 200 to 550 and 1550 to 1900.
    // That leaves room for the quote, which runs from 600 to 1500 across the gutter at 1000 to
    // 1100.
    expected.push_back(scene.AddBlock(1010, left == 200 ? 200 : 1550, 10, 350));
    expected.push_back(scene.AddBlock(1420, left, 20, 800));
  }
  const int quote = scene.AddBlock(1100, 600, 4, 900);
  scene.zones.text[quote].italic = true;
  expected.push_back(quote);
  const std::vector<int> order = scene.Analyze();
  EXPECT_EQ(scene.NonBodyKind(quote), LANonBodyKind::kStraddlingHeading);
  EXPECT_EQ(order, expected);
}

// The note is added first and stands leftmost, yet it is read last and has no pair in the column
// record.
TEST(NonBodyText, ANarrowShortColumnIsAMarginalNote) {
  LayoutScene scene;
  const int note = scene.AddBlock(200, 100, 5, 300);
  const int first = scene.AddBlock(200, 500, 50, 650);
  const int second = scene.AddBlock(200, 1250, 50, 650);
  EXPECT_THAT(scene.Analyze(), ElementsAre(first, second, note));
  EXPECT_EQ(scene.NonBodyKind(note), LANonBodyKind::kOddColumn);
  EXPECT_THAT(scene.page.columnRecords.at(0).columnPairs, ElementsAre(FieldsAre(500, 1150), FieldsAre(1250, 1900)));
}

TEST(TextMerging, AFlowMergesButOnlyChainsAcrossAPicture) {
  for (const bool acrossPictures : {false, true}) {
    LayoutScene scene;
    const int first = scene.AddBlock(200, 200, 10, 1700);
    scene.AddBlock(620, 200, 10, 1700);
    scene.zones.AddPicture({1200, 500, 1600, 1500});
    const int last = scene.AddBlock(1800, 200, 10, 1700);
    EXPECT_THAT(scene.Analyze({.mergeAcrossPictures = acrossPictures}), ElementsAre(first));
    EXPECT_EQ(scene.zones.text.size(), acrossPictures ? 1u : 2u);
    // The first two blocks merge either way. Without merging across pictures the last one keeps
    // its zone, but as a linked text it is not listed in the order; a link of 0 means none.
    EXPECT_EQ(scene.Text(first).LinkedId(), acrossPictures ? 0 : last);
  }
}

// Indented by 10.7 mm or more, with text beside it that reaches over the lower block, the upper block is a paragraph of
// its own.
TEST(TextMerging, AFlowStopsAtAnIndentedBlockWithTextBesideIt) {
  for (const int indent : {106, 107}) {
    LayoutScene scene;
    // 801 wide from 200, it ends on column 1000, the first column of the lower block: an overlap
    // of a single column.
    const int beside = scene.AddBlock(200, 200, 9, 801);
    // The width shrinks by the indent, so the right edge stays level with that of the lower block.
    const int upper = scene.AddBlock(200, 1000 + indent, 9, 800 - indent);
    const int lower = scene.AddBlock(580, 1000, 10, 800);
    const std::vector<int> order = scene.Analyze({});
    const std::vector<int> merged = {beside, upper};
    const std::vector<int> apart = {beside, upper, lower};
    EXPECT_EQ(order, indent == 106 ? merged : apart) << indent;
    EXPECT_EQ(scene.zones.text.size(), indent == 106 ? 2u : 3u);
  }
}

// The ids run from 1 to 5. Block 2 goes into 1 and 5 into 4, while the masked 3 stays alone and
// nothing merges across it.
TEST(TextMerging, AFlowingPageMergesOnEitherSideOfInverseText) {
  LayoutScene scene;
  for (int block = 0; block < 5; ++block) scene.AddBlock(200 + 450 * block, 200, 10, 1700);
  scene.zones.text[3].masked = true;
  scene.Prepare();
  ASSERT_TRUE(LA_IsFlowingPage(scene.page));
  LA_MergeAll(scene.page, false);
  EXPECT_THAT(scene.zones.text, ElementsAre(testing::Key(1), testing::Key(3), testing::Key(4)));
}

// Only blocks of four lines or more count, and they must share 60 % of the taller one's rows.
TEST(TextMerging, BlocksStandSideBySideWhenTheyShareMostRows) {
  struct Case {
    int lowerLines;
    int sharedRows;
    bool sideBySide;
  };
  // The tall block has 200 rows, so 120 shared rows are exactly 60 % and 119 fall short. In the
  // last case the lower block starts level with the tall one and all its 150 rows are shared, so
  // only its three lines rule it out.
  for (const auto [lowerLines, sharedRows, sideBySide] :
       {Case{4, 120, true}, Case{4, 119, false}, Case{3, 200, false}}) {
    LayoutScene scene;
    const int tall = scene.zones.AddText({1000, 200, 1199, 900}, 8);
    const int top = 1200 - sharedRows;
    const int beside = scene.zones.AddText({top, 1000, top + 149, 1700}, lowerLines);
    scene.Prepare();
    RgnIdList list(scene.page.regions);
    list.Append(tall);
    list.Append(beside);
    EXPECT_EQ(LA_HasSideBySideBlocks(list), sideBySide) << lowerLines << " lines, " << sharedRows << " rows";
  }
}

// The title is a section in both cases. Without the ruling the two pairs of columns form one
// section, read down each column; with it they are two, read one after the other.
TEST(Sections, JoinWhereTheColumnsGoOnUnlessARulingPartsThem) {
  for (const bool ruled : {false, true}) {
    LayoutScene scene;
    const int title = scene.AddBlock(100, 200, 3, 1700);
    const int upperLeft = scene.AddBlock(400, 200, 20, 800);
    const int upperRight = scene.AddBlock(400, 1100, 20, 800);
    const int lowerLeft = scene.AddBlock(1400, 200, 20, 800);
    const int lowerRight = scene.AddBlock(1400, 1100, 20, 800);
    if (ruled) scene.zones.AddRuling({1300, 210, 1302, 1890});
    const std::vector<int> byRow = {title, upperLeft, upperRight, lowerLeft, lowerRight};
    const std::vector<int> byColumn = {title, upperLeft, lowerLeft, upperRight, lowerRight};
    EXPECT_EQ(scene.Analyze(), ruled ? byRow : byColumn);
    EXPECT_EQ(scene.page.sectionCount, ruled ? 3 : 2);
  }
}

TEST(ColumnRecords, NoteAShortColumnAndARuledGutter) {
  for (const int firstLines : {50, 30}) {
    LayoutScene scene;
    const int first = scene.AddBlock(200, 200, firstLines, 800);
    scene.AddBlock(200, 1100, 50, 800);
    const bool full = firstLines == 50;
    // The ruling stands in the gutter between 1000 and 1100 and comes only with the full column,
    // so all three flags of the record change together.
    if (full) scene.zones.AddRuling({200, 1050, 2200, 1052});
    scene.Analyze();
    const LAColumnRecord& record = scene.page.columnRecords.at(0);
    EXPECT_THAT(record.columnLines, ElementsAre(firstLines, 50));
    EXPECT_EQ(record.regularColumns, full);
    EXPECT_EQ(record.fullColumns, full);
    EXPECT_EQ(record.ruledColumns, full);
    EXPECT_EQ(scene.Text(first).markA, !full);
    EXPECT_TRUE(scene.Text(first).markB);
  }
}

// The two columns overlap by 200. Packed with a gap of 20 they would end at 2120 instead of 1899;
// 12 % off 950 leaves 836, so they run from 200 to 1036 and, after the gap, from 1056 to 1892.
TEST(ColumnRecords, ShrinkColumnsThatOverlap) {
  LayoutScene scene;
  scene.AddBlock(200, 200, 50, 950);
  scene.AddBlock(200, 950, 50, 950);
  scene.Analyze();
  // Packed, they would end 221 past the margin: 12 % of their width.
  EXPECT_THAT(scene.page.columnRecords.at(0).columnPairs, ElementsAre(FieldsAre(200, 1036), FieldsAre(1056, 1892)));
}

}  // namespace
}  // namespace lumorix
