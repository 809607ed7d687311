#include <gmock/gmock.h>

#include "tests/support/engine_fixture.h"

namespace lumorix::test {
namespace {

using ::testing::ElementsAre;
using enum RegionAttr;
using RegionTest = SessionTest;

constexpr Rect kSomewhere{10, 20, 110, 70};

TEST_F(RegionTest, ListsAndOrdersFollowTheAttributes) {
  const int a = DefineZone({kSomewhere});
  const int picture = DefineZone({kSomewhere}, kNonTextZones);
  const int b = DefineZone({kSomewhere, {0, 0, 5, 5}});
  Rgn_SetAttr(a, kReadingOrder, 9);
  Rgn_SetAttr(b, kLayer, -1);
  EXPECT_THAT(Rgn_Collect(RegionListId::kReadingOrder), ElementsAre(b, a));
  EXPECT_THAT(Rgn_Collect(kPaintingOrder), ElementsAre(b, a, picture));
  EXPECT_EQ(Rgn_Find(b)->shape.box, (Rect{0, 0, 110, 70}));
  EXPECT_EQ(Prop_GetStatus(StatusField::kLargestPointCount), 4);

  EXPECT_THAT((std::array{Rgn_Next(kTextZones), Rgn_Next(kTextZones), Rgn_Next(kTextZones)}), ElementsAre(a, b, -1));
  ASSERT_EQ(D_ResetRegionCursor(kTextZones), kOk);
  EXPECT_EQ(Rgn_Next(kTextZones), a);

  EXPECT_EQ(D_DeleteRegion(a), a);
  EXPECT_EQ(Rgn_CountZones(kAllRegions), 2);
  EXPECT_EQ(Rgn_Lookup(a), kErrBadRegion);
  EXPECT_EQ(Rgn_Next(kNewRegion), a);
}

TEST_F(RegionTest, TheCallerSeesNeitherTheEnginesIdsNorItsAuxiliaryRegions) {
  const int hidden = Rgn_SetAttr(kNewRegion, kList, kAuxiliaryRegions);
  Rgn_SetAttr(kLastRegionId, kList, kTextZones);
  EXPECT_EQ(D_GetRegion(kAllRegions, {}, nullptr), kErrBadRegion);
  EXPECT_EQ(D_DefineRegion(hidden, {}, nullptr), kErrBadRegion);
  EXPECT_EQ(D_DefineRegion(kLastZoneId + 1, {}, nullptr), kErrBadRegion);
  EXPECT_EQ(D_DefineRegion(kLastZoneId, {}, nullptr), kLastZoneId);
  EXPECT_EQ(D_DeleteRegion(kEveryList), kOk);
  EXPECT_THAT(Rgn_Collect(kAllRegions), ElementsAre(hidden, kLastRegionId));
}

TEST_F(RegionTest, WalksFindEveryRegionWhereverItsSlotLies) {
  const std::vector<int> ids = {1, 63, 64, 127, 128, 1000, kLastZoneId, kLastRegionId};
  std::vector<int> textZones;
  for (size_t i = 0; i < ids.size(); ++i) {
    const bool isText = i % 2 == 0;
    std::vector<Vertex> corners(2 * (i + 1), Vertex{5, 5});
    const Polygon shape{static_cast<int>(corners.size()), {}, corners.data()};
    const PropRecord list = PropRecord::Int(kList, isText ? kTextZones : kNonTextZones);
    ASSERT_EQ(Rgn_Define(ids[i], {&list, 1}, &shape), ids[i]);
    if (isText) textZones.push_back(ids[i]);
  }
  EXPECT_THAT(Rgn_Collect(kAllRegions), testing::ElementsAreArray(ids));
  EXPECT_THAT(Rgn_Collect(kTextZones), testing::ElementsAreArray(textZones));
  EXPECT_EQ(Prop_GetStatus(StatusField::kLargestPointCount), 16);

  for (const int id : {kLastRegionId, 64, 1}) ASSERT_EQ(Rgn_Delete(id), id);
  EXPECT_THAT(Rgn_Collect(kAllRegions), ElementsAre(63, 127, 128, 1000, kLastZoneId));
  EXPECT_THAT(Rgn_Collect(kTextZones), ElementsAre(128, kLastZoneId));
  EXPECT_EQ(Rgn_CountInList(kNonTextZones), 3);
  EXPECT_EQ(Prop_GetStatus(StatusField::kLargestPointCount), 14);
  EXPECT_EQ(Rgn_Next(kNewRegion), 1);
}

TEST_F(RegionTest, ABadDefinitionIsReportedAndLeavesTheTableInStep) {
  Vertex corners[] = {{5, 5}, {9, 9}, {4, 4}};
  const struct {
    PropRecord record;
    Polygon shape;
    int expected;
    int regionsMade;
  } cases[] = {
      {PropRecord::Int(kKind, RegionKind::kTable), {}, kErrBadArgument, 0},
      {PropRecord::Int(kCoderType, 2), {}, kErrBadArgument, 0},
      {PropRecord::Int(22, 0), {}, kErrNoSuchParameter, 1},
      {PropRecord::Int(kBitsPerSample, 4), {}, kErrBadRegion, 1},
      {{}, {3, {}, corners}, kErrBadRegionShape, 1},
      {{}, {2, {}, corners + 1}, kErrBadRegionShape, 1},
  };
  for (const auto& [record, shape, expected, regionsMade] : cases) {
    EXPECT_EQ(D_DefineRegion(kNewRegion, {&record, 1}, &shape), expected);
    EXPECT_EQ(Rgn_CountInList(kTextZones), regionsMade);
    D_DeleteRegion(kEveryList);
  }
}

TEST_F(RegionTest, AShapeIsCopiedOutAsFarAsTheBufferGoes) {
  const int id = DefineZone({kSomewhere, {200, 200, 300, 300}});
  Vertex buffer[3];
  Polygon shape{3, {}, buffer};
  ASSERT_EQ(D_GetRegion(id, {}, &shape), id);
  EXPECT_THAT(shape.Vertices(), ElementsAre(Vertex{10, 20}, Vertex{110, 70}, Vertex{200, 200}));
}

TEST_F(RegionTest, AChainGoesWithItsOwnerAndEverythingWithTheSession) {
  static int freed;
  freed = 0;
  Rgn_SetAttrDestructor(kFlowGroup, [](void*) { ++freed; });
  const int frame = DefineZone({{0, 0, 500, 500}});
  const int left = DefineZone({{0, 0, 200, 500}});
  const int right = DefineZone({{201, 0, 500, 500}});
  const int cell = DefineZone({kSomewhere});
  Rgn_SetAttr(frame, kChain, left);
  Rgn_SetAttr(left, kChain, right);
  Rgn_SetAttr(right, kChain, left);  // A ring.
  Rgn_SetAttr(cell, kKind, RegionKind::kTableCell);
  Rgn_SetPtrAttr(cell, kFlowGroup, &freed);
  EXPECT_EQ(Rgn_FindChildContaining(frame, 10, 20, 300, 400), right);
  EXPECT_LT(Rgn_FindChildContaining(frame, 10, 20, 100, 400), 1);

  Rgn_Delete(frame);
  Rgn_Delete(cell);
  EXPECT_EQ(D_DeleteRegion(cell), kErrProtectedRegion);
  EXPECT_THAT(Rgn_Collect(kAllRegions), ElementsAre(cell));
  ASSERT_EQ(D_EndSession(), kOk);
  EXPECT_EQ(Rgn_CountInList(kAllRegions), 0);
  EXPECT_EQ(freed, 1);
  Rgn_SetAttrDestructor(kFlowGroup, nullptr);
}

TEST_F(RegionTest, AHalfTurnKeepsRectanglesWellFormed) {
  ASSERT_EQ(LoadImage(Picture(200, 100)), kOk);
  const int id = DefineZone({kSomewhere});
  Rgn_Rotate180();
  EXPECT_THAT(Rgn_Find(id)->shape.Vertices(), ElementsAre(Vertex{89, 29}, Vertex{189, 79}));
  EXPECT_EQ(Rgn_Find(id)->shape.box, (Rect{89, 29, 189, 79}));
}

TEST_F(RegionTest, AFilterGivesItsLastCharacterSetAndItsLanguages) {
  const int id = DefineZone({kSomewhere});
  FilterCodes codes = {'x'};
  std::span<const uint32_t> languages;
  EXPECT_EQ(Rgn_GetFilterChars(id, codes), kDefaultFilter);
  EXPECT_EQ(codes[0], 0);
  EXPECT_EQ(Rgn_GetLanguages(id, languages), 1);

  const uint32_t pair[] = {3, 1};
  EXPECT_EQ(LangSet_Create({pair, 1}), 3);
  EXPECT_EQ(LangSet_Create(pair), 256);
  EXPECT_THAT(Eng_GetAllLanguageIds(), ElementsAre(0, 3, 1));
  const FilterEntry entries[] = {
      {FilterKind::kCharacterSet, static_cast<uint32_t>(Cset_AddCodes("abc"))},
      {FilterKind::kLanguageSet, 256},
      {FilterKind::kCharacterSet, static_cast<uint32_t>(Cset_AddCodes(std::string(300, 'z')))},
      {static_cast<FilterKind>(5), 0}};
  EXPECT_EQ(Flt_Create(entries), kErrNoSuchParameter);
  Rgn_SetAttr(id, kFilter, Flt_Create({entries, 3}));
  EXPECT_EQ(Rgn_GetFilterChars(id, codes), kMaxFilterCodes);
  EXPECT_EQ(reinterpret_cast<char*>(codes.data()), std::string(kMaxFilterCodes, 'z'));
  ASSERT_EQ(Rgn_GetLanguages(id, languages), 2);
  EXPECT_THAT(languages, ElementsAre(3, 1));

  Rgn_SetAttr(id, kFilter, 99);
  EXPECT_EQ(Rgn_GetLanguages(id, languages), kErrBadDataFile);
}

TEST_F(RegionTest, AFilterListsItsEntriesKindByKind) {
  using enum FilterKind;
  const FilterEntry given[] = {{kCharacterSet, 7}, {kGeneral, 11},      {kLexiconCategory, 21},
                               {kGeneral, 12},     {kLanguageSet, 256}, {kLexiconCategory, 22}};
  const int filter = Flt_Create(given);
  const int id = DefineZone({kSomewhere});
  Rgn_SetAttr(id, kFilter, filter);

  const PoolVector<FilterEntry> byKind = {{kGeneral, 11},         {kGeneral, 12},     {kLexiconCategory, 21},
                                          {kLexiconCategory, 22}, {kCharacterSet, 7}, {kLanguageSet, 256}};
  RegionFilter listed;
  ASSERT_EQ(Rgn_GetFilterEntries(id, listed), kOk);
  EXPECT_EQ(listed.id, filter);
  EXPECT_EQ(listed.entries, byKind);

  std::array<uint32_t, 2> ids{};
  EXPECT_EQ(Flt_GetIds(filter, kLexiconCategory, ids), 2);
  EXPECT_THAT(ids, ElementsAre(21, 22));
  EXPECT_EQ(Flt_GetIds(filter, kLanguageSet, ids), 1);
  EXPECT_EQ(ids[0], 256u);
  EXPECT_EQ(Flt_GetIds(filter, kGeneral, std::span(ids).first(1)), kErrBadArgument);
  EXPECT_EQ(Flt_GetIds(filter + 1, kGeneral, ids), kErrBadArgument);
  EXPECT_EQ(Flt_GetIds(filter, static_cast<FilterKind>(5), ids), kErrNoSuchParameter);

  std::span<const uint32_t> view;
  EXPECT_EQ(Eng_GetFilterIds(*Flt_Find(filter), kGeneral, view), 2);
  EXPECT_EQ(Eng_GetFilterIds(*Flt_Find(filter), static_cast<FilterKind>(0), view), kErrBadArgument);

  EXPECT_EQ(Rgn_GetFilterEntries(id + 1, listed), kErrBadRegion);
  Rgn_SetAttr(id, kFilter, 0);
  EXPECT_EQ(Rgn_GetFilterEntries(id, listed), -1);  // No filter.
}

TEST_F(RegionTest, CharactersCannotBeListedBeforeShapeData) {
  const int id = DefineZone({kSomewhere});
  FilterCodes codes = {'x'};
  EXPECT_EQ(D_GetRegionCharacters(id, codes), kErrShapesNotLoaded);
  EXPECT_EQ(codes[0], 0);
  codes[0] = 'x';
  EXPECT_EQ(D_GetBaseCharacters(codes), Prop_GetStatus(StatusField::kCodePage));
  EXPECT_EQ(codes[0], 0);
}

}  // namespace
}  // namespace lumorix::test
