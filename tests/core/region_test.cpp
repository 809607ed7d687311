/*
 * Drives the engine's region table through its Rgn_ and D_ calls and checks the lists, orders,
 * cursors, counts and error codes that come back. The randomised test makes the same change to a
 * PlainTable and to the engine, then has ExpectTableMatches compare the two, so a step must rewind
 * the painting cursor and move it once before its change. The timing test fills the table with
 * shuffled keys and compares two sizes. The remaining tests fix single rules: id limits, rejected
 * definitions, chains, rotation, filters, and what an output buffer holds after an error.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <ctime>
#include <numeric>
#include <optional>
#include <random>
#include <vector>

#include "engine/core/pool_internal.h"
#include "engine/core/scope_guard.h"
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
  // A region that sets neither key sorts by its own id. Here a reads at 9 and b still at its id,
  // so b comes first although it was defined later; layer -1 likewise puts b below the others. The
  // picture is missing from the reading order because that order takes text zones alone.
  Rgn_SetAttr(a, kReadingOrder, 9);
  Rgn_SetAttr(b, kLayer, -1);
  EXPECT_THAT(Rgn_Collect(RegionListId::kReadingOrder), ElementsAre(b, a));
  EXPECT_THAT(Rgn_Collect(kPaintingOrder), ElementsAre(b, a, picture));
  EXPECT_EQ(Rgn_Find(b)->shape.box, (Rect{0, 0, 110, 70}));
  EXPECT_EQ(Prop_GetStatus(StatusField::kLargestPointCount), 4);

  // A braced list is evaluated from left to right, so these three calls are successive steps of
  // one cursor. The walk through a list goes by id and not by reading order, and -1 marks its end.
  EXPECT_THAT((std::array{Rgn_Next(kTextZones), Rgn_Next(kTextZones), Rgn_Next(kTextZones)}), ElementsAre(a, b, -1));
  ASSERT_EQ(D_ResetRegionCursor(kTextZones), kOk);
  EXPECT_EQ(Rgn_Next(kTextZones), a);

  EXPECT_EQ(D_DeleteRegion(a), a);
  EXPECT_EQ(Rgn_CountZones(kAllRegions), 2);
  EXPECT_EQ(Rgn_Lookup(a), kErrBadRegion);
  // The lowest free slot is handed out next, so a deleted id comes back into use. A caller that
  // keeps an id after deleting its region may later find another region under it.
  EXPECT_EQ(Rgn_Next(kNewRegion), a);
}

// What the table should hold, kept the plain way: every answer is worked out from scratch when it is asked for.
class PlainTable {
 public:
  struct Entry {
    int list = kTextZones;
    int layer = 0;
    int readingOrder = 0;
    int points = 0;
  };

  // Indexed by region id. Slot 0 stays empty because ids start at 1, hence the extra element; the
  // loops that hand out ids must start at 1 too.
  std::vector<std::optional<Entry>> slots = std::vector<std::optional<Entry>>(kLastRegionId + 1);

  std::vector<int> Ids() const {
    std::vector<int> ids;
    for (int id = 1; id <= kLastRegionId; ++id) {
      if (slots[id]) ids.push_back(id);
    }
    return ids;
  }

  // By (key, id), as the engine sorts.
  std::vector<int> Order(int Entry::*key, bool textOnly) const {
    // The id is the second half of the pair, so equal keys have one definite order: regions 5 and
    // 2, both on layer 3, come out as 2, 5. Without it the sort could leave ties in any order and
    // the comparison with the engine would fail at random.
    std::vector<int> ids = Ids();
    if (textOnly) std::erase_if(ids, [&](int id) { return slots[id]->list != kTextZones; });
    std::ranges::sort(ids, [&](int a, int b) { return std::pair(*slots[a].*key, a) < std::pair(*slots[b].*key, b); });
    return ids;
  }

  int FirstFreeSlot() const {
    for (int id = 1; id <= kLastRegionId; ++id) {
      if (!slots[id]) return id;
    }
    return -1;
  }

  int LargestPointCount() const {
    int largest = 0;
    for (const auto& slot : slots) largest = std::max(largest, slot ? slot->points : 0);
    return largest;
  }

  int CountInList(int list) const {
    return static_cast<int>(std::ranges::count_if(slots, [&](const auto& slot) { return slot && slot->list == list; }));
  }
};

constexpr int kListsUsed[] = {kTextZones, kNonTextZones, kSecondaryZones, kAuxiliaryRegions, kSpareList};

// Compares the engine with the plain table and moves the painting cursor one step, so call it once
// after a change. A failed ASSERT leaves just this function; the caller has to ask HasFatalFailure
// if it wants to stop. Pass true for rewound when the change should have restarted the painting
// walk: with painting order 4, 2, 9 the next id is then 4, otherwise 2. An order too short for
// that position gives -1.
void ExpectTableMatches(const PlainTable& plain, bool rewound) {
  const std::vector<int> painting = plain.Order(&PlainTable::Entry::layer, false);
  const PoolVector<int> paintingFound = Rgn_Collect(kPaintingOrder);
  ASSERT_TRUE(std::ranges::equal(paintingFound, painting));
  const std::vector<int> reading = plain.Order(&PlainTable::Entry::readingOrder, true);
  const PoolVector<int> readingFound = Rgn_Collect(RegionListId::kReadingOrder);
  ASSERT_TRUE(std::ranges::equal(readingFound, reading));
  const PoolVector<int> allFound = Rgn_Collect(kAllRegions);
  ASSERT_TRUE(std::ranges::equal(allFound, plain.Ids()));
  EXPECT_EQ(Rgn_CountInList(kAllRegions), std::ssize(painting));
  for (const int list : kListsUsed) EXPECT_EQ(Rgn_CountInList(list), plain.CountInList(list));
  EXPECT_EQ(Prop_GetStatus(StatusField::kLargestPointCount), plain.LargestPointCount());
  EXPECT_EQ(Rgn_Next(kNewRegion), plain.FirstFreeSlot());
  // The walk was one step in before the change; a change of the orders starts it again.
  const size_t position = rewound ? 0 : 1;
  EXPECT_EQ(Rgn_Next(kPaintingOrder), position < painting.size() ? painting[position] : -1);
}

// The table fills to the last slot and empties again through definitions that make, move and reshape regions
// (some of them failing half-way) and deletions of regions and of whole lists.
TEST_F(RegionTest, OrdersCountsAndSlotsAnswerAsAFreshSortWouldAfterEveryChange) {
  // The seed is fixed and the generator's output is laid down by the standard, so a step number in
  // a failure message leads to the same change on the next run.
  std::mt19937 random(2026);
  // The bound must be above 0, since it is a divisor. That is why anyRegion may be called only
  // when the table holds a region, which its callers test through size.
  const auto pick = [&](int below) { return static_cast<int>(random() % static_cast<uint32_t>(below)); };
  PlainTable plain;
  const auto anyRegion = [&] {
    const std::vector<int> ids = plain.Ids();
    return ids[pick(std::ssize(ids))];
  };
  std::vector<Vertex> corners;
  bool growing = true;
  int fills = 0;

  for (int step = 0; fills < 1 || growing; ++step) {
    const int size = std::ranges::count_if(plain.slots, [](const auto& slot) { return slot.has_value(); });
    if (growing && size == kLastRegionId) {
      ASSERT_EQ(Rgn_Define(kNewRegion, {}), kErrBadRegion);
      ExpectTableMatches(plain, false);
      growing = false;
      ++fills;
    }
    if (size <= 10) growing = true;
    // Leaves the walk one step in before the change. A cursor still at the start would look the
    // same whether or not the change had restarted it.
    Rgn_ResetCursor(kPaintingOrder);
    Rgn_Next(kPaintingOrder);

    const int roll = pick(20);
    if (size > 0 && roll >= 4 && roll < (growing ? 5 : 19)) {
      if (pick(300) == 0) {
        const int list = kListsUsed[pick(std::ssize(kListsUsed))];
        for (auto& slot : plain.slots) {
          if (slot && slot->list == list) slot.reset();
        }
        Rgn_DeleteList(list);
      } else {
        // One such deletion in ten takes the highest id in use, so that the upper end of the table
        // is given up as well as slots in the middle.
        const int deleted = pick(10) == 0 ? plain.Ids().back() : anyRegion();
        plain.slots[deleted].reset();
        ASSERT_EQ(Rgn_Delete(deleted), deleted);
      }
      ExpectTableMatches(plain, true);
      continue;
    }

    int id = 0;
    if (size > 0 && roll < 4) {
      id = anyRegion();
    } else {
      // An even roll foretells the slot that kNewRegion should pick. An odd one names an id
      // outright, which may be free or taken, so the same path both creates regions at chosen ids
      // and redefines existing ones.
      id = roll % 2 == 0 ? plain.FirstFreeSlot() : 1 + pick(kLastRegionId);
      if (id < 0) {
        ASSERT_EQ(Rgn_Define(kNewRegion, {}), kErrBadRegion);
        ExpectTableMatches(plain, false);
        continue;
      }
    }
    // Must be read before the slot is filled two lines below, or no region would ever count as
    // new. A new region 7 starts as a text zone with layer 7, reading order 7 and no points.
    const bool isNew = !plain.slots[id];
    std::optional<PlainTable::Entry>& entry = plain.slots[id];
    if (isNew) entry = PlainTable::Entry{kTextZones, id, id, 0};

    // Few distinct keys, so that most of them tie and the ids decide.
    std::vector<PropRecord> records;
    // Gathers the effect of the records in the order they are listed. The copy named applied is
    // taken right after the unknown attribute 22, because records before the failing one keep
    // their effect and later ones have none: with layer 2, then 22, then reading order 1, the
    // region gets layer 2 and keeps its old reading order.
    PlainTable::Entry change = *entry;
    const auto maybeSet = [&](RegionAttr attribute, int value, int PlainTable::Entry::*field) {
      if (pick(2) == 0) return;
      records.push_back(PropRecord::Int(attribute, value));
      change.*field = value;
    };
    maybeSet(kList, kListsUsed[pick(std::ssize(kListsUsed))], &PlainTable::Entry::list);
    maybeSet(kLayer, pick(4), &PlainTable::Entry::layer);
    const bool failsHalfWay = pick(8) == 0;
    if (failsHalfWay) records.push_back(PropRecord::Int(22, 0));
    const PlainTable::Entry applied = change;
    maybeSet(kReadingOrder, pick(4) - 1, &PlainTable::Entry::readingOrder);
    if (pick(6) == 0) records.push_back(PropRecord::Int(kParentTable, pick(3)));
    *entry = failsHalfWay ? applied : change;

    // Two times in three no shape is passed and the region keeps its point count. Otherwise there
    // are 2 to 12 points, an even number, as two corners make a rectangle; the loop below turns
    // every second one into the lower right corner. The points count even if a record fails.
    const int points = pick(3) == 0 ? 2 * (1 + pick(6)) : 0;
    corners.assign(points, Vertex{5, 5});
    for (size_t i = 1; i < corners.size(); i += 2) corners[i] = Vertex{9, 9};
    const Polygon shape{points, {}, corners.data()};
    if (points > 0) entry->points = points;

    // What counts is that a record names one of these attributes, not that a value changes: giving
    // a region the layer it already has restarts the walk, and so does a record standing behind
    // the failing one.
    const bool rewound = isNew || std::ranges::any_of(records, [](const PropRecord& record) {
                           return record.Names(kList) || record.Names(kLayer) || record.Names(kReadingOrder) ||
                                  record.Names(kParentTable);
                         });
    const int defined =
        Rgn_Define(roll % 2 == 0 && isNew ? static_cast<int>(kNewRegion) : id, records, points > 0 ? &shape : nullptr);
    ASSERT_EQ(defined, failsHalfWay ? kErrNoSuchParameter : id) << "step " << step;
    ExpectTableMatches(plain, rewound);
    // The ASSERTs inside ExpectTableMatches end that function alone, so this stops the run at the
    // first mismatch and tells at which step it was.
    if (HasFatalFailure()) FAIL() << "step " << step;
  }
}

// Counts the time this thread spends on a processor, so waiting while other programs run is left
// out.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The processor time of defining `count` zones in an empty table, with their layers and reading orders shuffled, so
// that each lands anywhere in the orders.
double SecondsToDefine(int count) {
  std::vector<int> keys(count);
  std::iota(keys.begin(), keys.end(), 0);
  std::ranges::shuffle(keys, std::mt19937(count));
  Vertex corners[] = {{10, 20}, {110, 70}};
  const Polygon shape{2, {}, corners};
  // Emptied before the clock starts, so that the time holds definitions alone. The shuffle is
  // seeded with the count, which gives repeated attempts the same order and makes their minimum
  // meaningful.
  Rgn_DeleteList(kEveryList);
  const double start = ThreadSeconds();
  for (const int key : keys) {
    Rgn_Define(kNewRegion,
               {PropRecord::Int(kList, kTextZones), PropRecord::Int(kReadingOrder, key), PropRecord::Int(kLayer, key)},
               &shape);
  }
  const double taken = ThreadSeconds() - start;
  // Definitions that were refused would look very fast; the count shows that all of them took
  // place.
  EXPECT_EQ(Rgn_CountInList(kTextZones), count);
  return taken;
}

TEST_F(RegionTest, DefiningTwiceAsManyRegionsTakesAboutTwiceAsLong) {
  // Few enough that the table stays in the cache either way.
  constexpr int kFew = 500;
  double few = 1e9;
  double many = 1e9;
  // The best of several, against a busy machine.
  for (int attempt = 0; attempt < 15; ++attempt) {
    // The two sizes take turns within an attempt, so a slow spell of the machine is likely to
    // touch both and not one side of the ratio.
    few = std::min(few, SecondsToDefine(kFew));
    many = std::min(many, SecondsToDefine(2 * kFew));
  }
  // Filing by re-sorting the table took four times as long and more; a loaded machine under the sanitizers may add
  // half a share to linear filing.
  EXPECT_LT(many, 3 * few) << few << " s for " << kFew << ", " << many << " s for twice as many";
}

TEST_F(RegionTest, TheCallerSeesNeitherTheEnginesIdsNorItsAuxiliaryRegions) {
  // Makes a region in the auxiliary list, while the next line puts the highest id into a text
  // list. The D_ calls refuse the first for its list and ids above kLastZoneId for their number,
  // so both outlive D_DeleteRegion(kEveryList), which does remove the zone at kLastZoneId.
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
  // Ids on both sides of multiples of 64, and the ends of both id ranges, catch a walk that skips
  // or repeats a slot at such an edge. Region i of the list gets 2 * (i + 1) points, so the last
  // has 16; once it is deleted the largest count must fall to the 14 of kLastZoneId.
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
    // Zero means the definition is turned down before a region exists. One means the region is
    // made and stays in the table although an error is returned, so a caller cannot take an error
    // as proof that nothing was added.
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

// How the engine gives back its memory after the pools have run dry, and at shut-down.
TEST_F(RegionTest, EveryRegionIsDeletedWhenTheSystemHasNoMemoryLeft) {
  for (int zone = 0; zone < 600; ++zone) DefineZone({kSomewhere});
  Pool_RefuseSystemMemoryAfter(0);
  // Lifts the refusal when the test body ends, also after a failure, so that the fixture's
  // tear-down can get memory again.
  const ScopeGuard giveMemoryAgain([] { Pool_RefuseSystemMemoryAfter(-1); });
  EXPECT_NO_THROW(Rgn_DeleteList(kEveryList));
  EXPECT_EQ(Rgn_CountZones(kAllRegions), 0);
}

TEST_F(RegionTest, AShapeIsCopiedOutAsFarAsTheBufferGoes) {
  const int id = DefineZone({kSomewhere, {200, 200, 300, 300}});
  Vertex buffer[3];
  // The count passed in is the room in the buffer. The region has four vertices, so the copy stops
  // inside the second rectangle, and the call still returns the id and no error.
  Polygon shape{3, {}, buffer};
  ASSERT_EQ(D_GetRegion(id, {}, &shape), id);
  EXPECT_THAT(shape.Vertices(), ElementsAre(Vertex{10, 20}, Vertex{110, 70}, Vertex{200, 200}));
}

TEST_F(RegionTest, AChainGoesWithItsOwnerAndEverythingWithTheSession) {
  // Static because a lambda without captures can reach it, and set to 0 apart from its definition
  // so that a repeated run in one process starts afresh.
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

  // Takes left and right along through the chain, and must come to an end although those two point
  // at each other. The table cell survives both kinds of deletion and goes with the session, which
  // runs the destructor for its pointer exactly once.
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
  // On a page of 200 by 100, x becomes 199 - x and y becomes 99 - y. Corner {10, 20} turns into
  // {189, 79} and {110, 70} into {89, 29}, so the two must also change places for the upper left
  // one to stay first.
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
  // A single language needs no set and gives back its own id; two languages make a set, numbered
  // 256 here.
  EXPECT_EQ(LangSet_Create({pair, 1}), 3);
  EXPECT_EQ(LangSet_Create(pair), 256);
  EXPECT_THAT(Eng_GetAllLanguageIds(), ElementsAre(0, 3, 1));
  // Of the two character sets the later one wins, and its 300 letters are cut to kMaxFilterCodes.
  // The fourth entry has an unknown kind, which makes the whole creation fail; the valid filter
  // further down is built from the first three.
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

  // An id that belongs to no filter shows up as an error when the languages are read.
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

  // Entries are grouped by kind, and within a kind they keep the order in which they were given:
  // 11 before 12, 21 before 22.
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
  // Two general entries do not fit into room for one, and that is an error here, not a shortened
  // list.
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
  // The 'x' shows that the call itself empties the list, even when it returns an error.
  FilterCodes codes = {'x'};
  EXPECT_EQ(D_GetRegionCharacters(id, codes), kErrShapesNotLoaded);
  EXPECT_EQ(codes[0], 0);
  codes[0] = 'x';
  EXPECT_EQ(D_GetBaseCharacters(codes), Prop_GetStatus(StatusField::kCodePage));
  EXPECT_EQ(codes[0], 0);
}

}  // namespace
}  // namespace lumorix::test
