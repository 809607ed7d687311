/*
 * Gathers the tab blocks of a zone into relations, sets of tables that share one merged list of
 * columns. Each block with a temporary descriptor starts as a relation of its own; the
 * best-scoring pair is then merged again and again until no pair scores above the threshold. Later
 * calls attach, detach or exchange blocks and descriptors, and look for committed descriptors to
 * reuse. Committing empties the zone's chain: a relation joins a permanent one if a match has
 * marked it for that, and otherwise becomes permanent itself. Column lists are expected from left
 * to right throughout.
 */
#include "engine/format/relation.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/core/pool_allocator.h"
#include "engine/format/format_memory.h"
#include "engine/format/line_measures.h"
#include "engine/format/tab_block.h"

namespace lumorix {
namespace {

// Has to be exceeded, not just reached, since the searches take it as their first best score.
constexpr int kMergeThreshold = 350;  // Of FA_RelationScore.

// Columns

struct Extent {
  int16_t left;
  int16_t right;

  int Width() const { return right - left; }
};
using Extents = PoolVector<Extent>;

Extents ColumnsOf(const Relation& relation) {
  Extents columns;
  for (int i = 0; i < relation.columnCount; ++i) columns.push_back({relation.leftEdges[i], relation.rightEdges[i]});
  return columns;
}

// Null stops are left out, so a column's index here need not be its stop's index in the
// descriptor.
Extents ColumnsOf(const Tpd& tpd) {
  Extents columns;
  for (const TabStop* stop : tpd.Stops()) {
    if (stop) columns.push_back({stop->left, stop->right});
  }
  return columns;
}

void AppendColumn(Relation& relation, Extent column) {
  // A full relation drops further columns without notice, and as they arrive from left to right,
  // the rightmost are lost.
  if (relation.columnCount == kMaxRelationColumns) return;
  relation.leftEdges[relation.columnCount] = column.left;
  relation.rightEdges[relation.columnCount++] = column.right;
}

void SetColumns(Relation& relation, const Extents& columns) {
  relation.columnCount = 0;
  for (Extent column : columns) AppendColumn(relation, column);
}

// The columns of one side that a merge has not used up.
struct MergeSide {
  // Only a view; the columns behind it must stay unchanged until the merge has finished.
  std::span<const Extent> rest;
  bool beingSplit = false;  // Its present column spans several of the other side.

  bool NextStartsBefore(int x) const { return rest.size() > 1 && rest[1].left < x; }
  // Replacing the whole side also resets beingSplit, which belongs to the column just left behind.
  void Advance() { *this = {rest.subspan(1)}; }
};

// The next merged column. `first` is the side whose column starts further left.
Extent FA_MergeColumnStep(MergeSide& first, MergeSide& second) {
  // Both sides must have a column left. With 0-110 against 0-40 and 60-100, the first step gives
  // 0-40 and keeps the wide column, marked as being split; the second gives 60-110 and uses up
  // both sides.
  const Extent early = first.rest[0];
  const Extent late = second.rest[0];
  // A column that ends before the other begins passes through unchanged. Edges that merely touch
  // count as meeting and go on to be merged.
  if (early.right < late.left) {
    first.Advance();
    return early;
  }
  // The left part of a column being split has already been given out, so the next piece starts
  // where the other side's column does.
  const int16_t left = first.beingSplit ? late.left : early.left;
  MergeSide& longer = early.right >= late.right ? first : second;
  MergeSide& shorter = early.right >= late.right ? second : first;
  // The split is remembered on whichever side reaches past the other's next column, the second side too, so that a
  // wide column over two of the other keeps the narrower split.
  longer.beingSplit = shorter.NextStartsBefore(longer.rest[0].right);
  // A split ends the piece at the shorter column's right edge; without one, the piece extends to
  // the further of the two.
  const int16_t right = (longer.beingSplit ? shorter : longer).rest[0].right;
  // The split column stays to meet the next one opposite. The shorter is used up in either case,
  // so each step consumes at least one column and the merge ends with no more columns than both
  // sides had together.
  if (!longer.beingSplit) longer.Advance();
  shorter.Advance();
  return {left, right};
}

// Returns whether a wide column had to be split.
bool MergeColumns(Extents& columns, const Extents& others) {
  MergeSide own{columns};
  MergeSide other{others};
  Extents merged;
  bool split = false;
  while (!own.rest.empty() && !other.rest.empty()) {
    const bool ownFirst = own.rest[0].left <= other.rest[0].left;
    merged.push_back(ownFirst ? FA_MergeColumnStep(own, other) : FA_MergeColumnStep(other, own));
    // Must be read after each step, because the flags are cleared as soon as their column is used
    // up.
    split = split || own.beingSplit || other.beingSplit;
  }
  // At least one side is used up by now, so what is appended comes from a single side and the
  // order holds.
  for (const MergeSide& side : {own, other}) merged.insert(merged.end(), side.rest.begin(), side.rest.end());
  // The own side still views the old columns, so they are replaced only after the last of them has
  // been copied.
  columns = std::move(merged);
  return split;
}

void MergeColumnsOfAll(Extents& columns, std::span<Tpd* const> tpds) {
  for (const Tpd* tpd : tpds) MergeColumns(columns, ColumnsOf(*tpd));
}

// Scoring

template <typename Score>
int MeanOverOverlaps(const Relation& a, const Relation& b, Score score) {
  const Extents others = ColumnsOf(b);
  int sum = 0;
  int pairs = 0;
  for (Extent column : ColumnsOf(a)) {
    // Starts at the first column that ends right of this one's left edge and stops at the first
    // without overlap. For 0-100 against 10-40, 50-90 and 120-150, two pairs count.
    auto other = std::ranges::find_if(others, [=](Extent candidate) { return candidate.right > column.left; });
    for (; other != others.end() && column.right > other->left && other->right > column.left; ++other) {
      sum += score(column, *other);
      ++pairs;
    }
  }
  // Relations without any overlapping columns score 0 rather than dividing by zero.
  return pairs > 0 ? sum / pairs : 0;
}

int FA_RuleColumnsAlign(const Relation& a, const Relation& b) {
  const auto bothEdges = [](Extent one, Extent other) {
    const int closeness = Ramp(std::abs(one.left - other.left), 50, 0) + Ramp(std::abs(one.right - other.right), 50, 0);
    // The bonus lets a well-aligned pair make up for a poor one: closeness 180 and 100 count as
    // 230 and 100, a mean of 165 and a result of 82 instead of 70. A lone pair of 160 becomes 210,
    // halves to 105 and is cut to 100.
    return closeness > 150 ? closeness + 50 : closeness;
  };
  return std::min(MeanOverOverlaps(a, b, bothEdges) / 2, 100);
}

int FA_RuleColumnsOverlap(const Relation& a, const Relation& b) {
  return MeanOverOverlaps(a, b, [](Extent one, Extent other) {
    const int overlap = std::min(one.right, other.right) - std::max(one.left, other.left);
    // Measured against the narrower column, so a narrow column wholly inside a wide one scores as
    // well as two equal ones.
    return Ramp(overlap, 0, std::min(one.Width(), other.Width()));
  });
}

// 1 for each column that reaches into a second one of the others, 2 when it covers most of that.
int SpanningCost(const Relation& relation, const Relation& otherRelation) {
  const Extents others = ColumnsOf(otherRelation);
  int cost = 0;
  for (Extent column : ColumnsOf(relation)) {
    const auto met = std::ranges::find_if(others, [=](Extent other) { return other.right >= column.left; });
    if (others.end() - met <= 2) break;
    const int reach = column.right - met[1].left;
    // For a second column 40 wide, a reach of 20 costs 1 and a reach of 21 costs 2.
    if (reach > 0) cost += 2 * reach > met[1].Width() ? 2 : 1;
  }
  return cost;
}

int FA_RuleColumnsDontSpan(const Relation& a, const Relation& b) {
  const int total = a.columnCount + b.columnCount;
  // Spanning is charged in both directions against the joint column count: 3 and 4 columns with a
  // total cost of 2 leave 5 out of 7.
  return Ramp(total - SpanningCost(a, b) - SpanningCost(b, a), 0, total);
}

// A permanent relation has no blocks, and so is adjacent to nothing.
int FA_RuleTablesAdjacent(const Relation& a, const Relation& b) {
  constexpr int kFarApart = 10;
  int distance = kFarApart;
  for (const TabBlock* one : a.Blocks()) {
    for (const TabBlock* other : b.Blocks()) {
      distance = std::min({distance, std::abs(one->lastLine->number - other->firstLine->number),
                           std::abs(one->firstLine->number - other->lastLine->number)});
    }
  }
  return Ramp(distance, kFarApart, 1);
}

struct ColumnRule {
  int (*test)(const Relation&, const Relation&);
  int weight;
  std::string_view name;
};

constexpr ColumnRule kColumnRules[] = {
    {FA_RuleColumnsAlign, 2, "columns_align"},
    {FA_RuleColumnsOverlap, 1, "columns_overlap"},
    {FA_RuleColumnsDontSpan, 1, "columns_dont_span"},
    {FA_RuleTablesAdjacent, 2, "tables_adjacent"},
};

// Membership

template <typename Member, size_t kCapacity>
void AddMissing(Member* (&members)[kCapacity], uint16_t& count, std::span<Member* const> newcomers) {
  for (Member* newcomer : newcomers) {
    // Keeps the order of arrival, and drops a newcomer silently once the array is full.
    if (count < kCapacity && std::count(members, members + count, newcomer) == 0) members[count++] = newcomer;
  }
}

template <typename Member>
void RemoveMember(Member** members, uint16_t& count, const Member* member) {
  // Removes every entry of the member and closes the gap; entries beyond the new count are stale
  // and must not be read.
  count = static_cast<uint16_t>(std::remove(members, members + count, member) - members);
}

Relation* RelationOfBlock(const ZoneTabBlocks& zone, const TabBlock& block) {
  Relation* relation = zone.relations;
  while (relation && std::ranges::count(relation->Blocks(), &block) == 0) relation = relation->next;
  return relation;
}

Relation* PermanentRelationOf(const Tpd* tpd) { return FA_FindRelationWithTpd(FA_PermanentRelations().first, tpd); }

// The permanent relation of the first of its descriptors that has one.
Relation* PermanentRelationOf(const Relation& relation) {
  for (const Tpd* tpd : relation.Tpds()) {
    if (Relation* permanent = PermanentRelationOf(tpd)) return permanent;
  }
  return nullptr;
}

const Tpd* LastCommittedTpd(const Relation& relation) {
  const auto tpds = relation.Tpds();
  const auto found = std::find_if(tpds.rbegin(), tpds.rend(), [](const Tpd* tpd) { return !tpd->IsTemporary(); });
  return found == tpds.rend() ? nullptr : *found;
}

// The first relation of a chain is unhooked through its owner, which must therefore be set. The
// relation's own links stay as they were.
void Unlink(Relation& relation) {
  (relation.previous ? relation.previous->next : relation.owner->relations) = relation.next;
  if (relation.next) relation.next->previous = relation.previous;
}

void UnlinkAndFree(Relation* relation) {
  Unlink(*relation);
  FA_ReleaseRelation(relation);
}

// The relations of a zone with the score of every pair. One that has been merged away leaves a null.
class PairScores {
 public:
  explicit PairScores(const ZoneTabBlocks& zone) {
    for (Relation& relation : Chain<Relation>{zone.relations}) relations_.push_back(&relation);
    // One slot for each pair with earlier <= later, row by row: three relations need 6 slots, and
    // the pair (1, 2) is in slot 4.
    scores_.assign(Index(0, relations_.size()), kNotScored);
  }

  // False when no pair agrees well enough.
  bool MergeBestPair() {
    int bestScore = kMergeThreshold;
    size_t into = 0;
    size_t from = 0;
    for (size_t i = 0; i < relations_.size(); ++i) {
      for (size_t j = i + 1; j < relations_.size(); ++j) {
        // Among equal scores the first pair found wins.
        if (ScoreOf(i, j) <= bestScore) continue;
        bestScore = ScoreOf(i, j);
        into = i;
        from = j;
      }
    }
    // A chosen pair has from > into, so equal indices mean that nothing was chosen.
    if (into == from) return false;
    FA_MergeRelations(*relations_[into], *relations_[from], true);
    // The null keeps the positions of the others, on which the score slots depend.
    UnlinkAndFree(std::exchange(relations_[from], nullptr));
    // Only scores that involve the grown relation are out of date. Those of the freed one may
    // stay, since ScoreOf checks for null before it looks at a slot.
    for (size_t i = 0; i < relations_.size(); ++i) scores_[Index(std::min(i, into), std::max(i, into))] = kNotScored;
    return true;
  }

 private:
  static constexpr int kNotScored = -1;
  static size_t Index(size_t earlier, size_t later) { return later * (later + 1) / 2 + earlier; }

  int ScoreOf(size_t earlier, size_t later) {
    const Relation* a = relations_[earlier];
    const Relation* b = relations_[later];
    if (!a || !b) return 0;
    int& score = scores_[Index(earlier, later)];
    // An incompatible pair is stored as 0, so it is neither tested again nor able to pass the
    // threshold.
    if (score == kNotScored) score = FA_RelationsCompatible(*a, *b) ? FA_RelationScore(*a, *b) : 0;
    return score;
  }

  PoolVector<Relation*> relations_;
  PoolVector<int> scores_;
};

// A match among the tables of earlier zones; the relation is then to be merged into theirs.
Tpd* MatchFromOtherZones(const ZoneTabBlocks& zone, Relation& relation, const Tpd& tpd) {
  constexpr int kLeastAgreement = 151;
  Tpd* match = FA_FindMatchingTpd(tpd);
  const Relation* permanent = match ? PermanentRelationOf(match) : nullptr;
  if (!permanent) return nullptr;
  for (const Tpd* member : permanent->Tpds()) {
    const Relation* user = FA_RelationOfTpd(zone, member);
    // If another relation of this zone already uses a member, joining here would bring two
    // separate relations of the zone into one permanent relation.
    if (user && user != &relation) return nullptr;
  }
  // A permanent relation has no blocks to be adjacent to, so this score rests on the columns alone
  // and has its own, lower bar.
  if (FA_RelationScore(*permanent, relation) < kLeastAgreement) return nullptr;
  // The flag does not name the permanent relation. FA_CommitZoneRelations finds that through a
  // shared descriptor, so the match must have been put into this relation by then.
  relation.mergePending = true;
  return match;
}

}  // namespace

void FA_MakeZoneRelations(ZoneTabBlocks& zone) {
  // Walking backwards and prepending leaves the chain in the order of the blocks.
  for (int index = zone.count - 1; index >= 0; --index) {
    TabBlock* block = zone.blocks[index];
    // A block whose descriptor is already committed gets no relation, nor does one for which
    // allocation fails.
    Relation* relation = block->tpd->IsTemporary() ? FA_AllocRelation() : nullptr;
    if (!relation) continue;
    relation->owner = &zone;
    relation->tpds[relation->tpdCount++] = block->tpd;
    relation->blocks[relation->blockCount++] = block;
    SetColumns(*relation, ColumnsOf(*block->tpd));
    relation->next = std::exchange(zone.relations, relation);
    if (relation->next) relation->next->previous = relation;
  }
}

void FA_MergeZoneRelations(ZoneTabBlocks& zone) {
  FA_MakeZoneRelations(zone);
  PairScores pairs(zone);
  while (pairs.MergeBestPair()) continue;
}

int FA_RelationScore(const Relation& a, const Relation& b) {
  // A merge never yields more entries than both sides have together, so refusing pairs near the
  // limits keeps a merge from dropping any. The 0 is below every threshold.
  if (a.columnCount + b.columnCount >= kMaxRelationColumns || a.tpdCount + b.tpdCount >= kMaxRelationTpds ||
      a.blockCount + b.blockCount >= kMaxRelationBlocks) {
    return 0;
  }
  int score = 0;
  for (const ColumnRule& rule : kColumnRules) score += rule.weight * rule.test(a, b);
  return score;
}

bool FA_RelationsCompatible(const Relation& a, const Relation& b) {
  const auto hasTemporary = [](const Relation& relation) {
    return std::ranges::any_of(relation.Tpds(), &Tpd::IsTemporary);
  };
  // A pending relation is already promised to a permanent one, and two relations without temporary
  // descriptors have nothing left to settle.
  if (a.mergePending || b.mergePending || (!hasTemporary(a) && !hasTemporary(b))) return false;
  const Tpd* ofA = LastCommittedTpd(a);
  const Tpd* ofB = LastCommittedTpd(b);
  // Two committed descriptors must lead to the same permanent relation; leading to none on both
  // sides also counts as agreement.
  return !ofA || !ofB || PermanentRelationOf(ofA) == PermanentRelationOf(ofB);
}

void FA_MergeRelations(Relation& into, const Relation& from, bool rebuild) {
  Extents columns = ColumnsOf(into);
  const bool split = MergeColumns(columns, ColumnsOf(from));
  SetColumns(into, columns);
  // The source is only read, and freeing it is left to the caller. Its descriptors must be added
  // before the rebuild, which goes through all of them.
  AddMissing(into.tpds, into.tpdCount, from.Tpds());
  AddMissing(into.blocks, into.blockCount, from.Blocks());
  into.mergePending = into.mergePending || from.mergePending;
  if (split && rebuild) FA_RebuildRelation(into, true);
}

void FA_RebuildRelation(Relation& relation, bool keepWhole) {
  const std::span<Tpd* const> tpds = relation.Tpds();
  // Starting from the present columns keeps their splits; starting empty derives the columns from
  // the descriptors alone.
  Extents columns = keepWhole ? ColumnsOf(relation) : Extents();
  for (size_t i = 0; i < tpds.size(); ++i) {
    const bool split = MergeColumns(columns, ColumnsOf(*tpds[i]));
    // The earlier descriptors were merged before this split existed, so they are merged once more
    // into the narrower columns.
    if (split && !keepWhole) MergeColumnsOfAll(columns, tpds.first(i + 1));
  }
  SetColumns(relation, columns);
}

Relation* FA_RelationOfTpd(const ZoneTabBlocks& zone, const Tpd* tpd) {
  return FA_FindRelationWithTpd(zone.relations, tpd);
}

Relation* FA_BestRelationForBlock(TabBlock& block) {
  const ZoneTabBlocks* zone = block.firstLine->zone->tabBlocks;
  if (!zone || !zone->relations) return nullptr;
  // A block that already has a relation is not offered another: it gets its own if that holds
  // further blocks, else null.
  if (Relation* own = RelationOfBlock(*zone, block)) return own->blockCount > 1 ? own : nullptr;

  // A stand-alone relation outside any chain, used only for scoring. It has no descriptors, and
  // its columns come from the block itself.
  Relation alone;
  alone.blocks[alone.blockCount++] = &block;
  for (const TabColumn& column : block.Columns()) AppendColumn(alone, {column.left, column.right});
  Relation* best = nullptr;
  int bestScore = kMergeThreshold;
  for (Relation& relation : Chain<Relation>{zone->relations}) {
    const int score = FA_RelationScore(relation, alone);
    if (score > bestScore) best = &relation;
    bestScore = std::max(bestScore, score);
  }
  return best;
}

Relation* FA_DetachBlockFromRelation(TabBlock& block) {
  ZoneTabBlocks* zone = block.firstLine->zone->tabBlocks;
  Relation* relation = zone ? RelationOfBlock(*zone, block) : nullptr;
  if (!relation) return nullptr;
  // Must come before the block is removed: the release counts the blocks that use the descriptor,
  // this one included, and keeps the descriptor if there is another.
  FA_ReleaseTpdFromRelation(*zone, block.tpd, false);
  RemoveMember(relation->blocks, relation->blockCount, &block);
  if (relation->blockCount > 0) return relation;
  // A relation without blocks does not stay in the zone, so pointers to it are invalid after a
  // null result.
  UnlinkAndFree(relation);
  return nullptr;
}

void FA_ReleaseTpdFromRelation(ZoneTabBlocks& zone, const Tpd* tpd, bool evenIfShared) {
  Relation* relation = FA_RelationOfTpd(zone, tpd);
  if (!relation || (!evenIfShared && std::ranges::count(relation->Blocks(), tpd, &TabBlock::tpd) > 1)) return;
  // One entry leaves; a second one of the same descriptor is for FA_RemoveDuplicateTpds.
  Tpd** const entries = relation->tpds;
  Tpd** const entry = std::find(entries, entries + relation->tpdCount, tpd);
  std::copy(entry + 1, entries + relation->tpdCount, entry);
  entries[--relation->tpdCount] = nullptr;
  // With no descriptor leading to a permanent relation, there is nothing left to join, and the
  // flag would only keep this relation from merging with others.
  if (!PermanentRelationOf(*relation)) relation->mergePending = false;
}

void FA_ReplaceTpdInRelation(Relation& relation, const Tpd* old, Tpd* replacement) {
  // Can leave the replacement in the list twice if it was already a member; FA_RemoveDuplicateTpds
  // clears that up.
  std::ranges::replace(std::span(relation.tpds, relation.tpdCount), old, replacement);
}

void FA_RemoveDuplicateTpds(Relation& relation) {
  const std::span<Tpd* const> all = relation.Tpds();
  // The span keeps the old length while the list is refilled in place. Writing never overtakes
  // reading, so A, B, A becomes A, B.
  relation.tpdCount = 0;
  AddMissing(relation.tpds, relation.tpdCount, all);
}

Tpd* FA_FindPermanentTpdMatch(ZoneTabBlocks& zone, const Tpd& tpd) {
  Relation* relation = FA_RelationOfTpd(zone, &tpd);
  if (!relation) return nullptr;
  bool matchedElsewhere = false;
  for (const TabBlock* block : zone.Blocks()) {
    if (block->tpd->IsTemporary() || !FA_TpdsMatch(tpd, *block->tpd)) continue;
    // A match within the same relation wins at once, ahead of any permanent relation.
    if (FA_RelationOfTpd(zone, block->tpd) == relation) return block->tpd;
    // A match used elsewhere in this zone is not returned, but it rules out the search among other
    // zones below.
    matchedElsewhere = true;
  }
  if (const Relation* permanent = PermanentRelationOf(*relation)) {
    const auto members = permanent->Tpds();
    const auto match = std::ranges::find_if(members, [&](const Tpd* member) { return FA_TpdsMatch(tpd, *member); });
    return match == members.end() ? nullptr : *match;
  }
  return matchedElsewhere ? nullptr : MatchFromOtherZones(zone, *relation, tpd);
}

void FA_CommitZoneRelations(DocZone& zone) {
  while (Relation* relation = zone.tabBlocks ? zone.tabBlocks->relations : nullptr) {
    Unlink(*relation);
    // Permanent relations hold no blocks, so these go before either the merge or the move can
    // carry them over.
    relation->blockCount = 0;
    // The flag is cleared in both cases. A pending relation that no longer leads to a permanent
    // one becomes permanent by itself.
    Relation* permanent = std::exchange(relation->mergePending, false) ? PermanentRelationOf(*relation) : nullptr;
    if (permanent) {
      FA_MergeRelations(*permanent, *relation, true);
      FA_ReleaseRelation(relation);
    } else {
      FA_PermanentRelations().Prepend(relation);
    }
  }
}

}  // namespace lumorix
