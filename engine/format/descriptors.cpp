/*
 * Paragraph and table descriptors (Ppd, Tpd) are built here as temporaries, compared, and then
 * either committed to two shared lists or folded into a descriptor already there. Both kinds point
 * to counted feature records, and a record is deleted once neither its temporary nor its permanent
 * count is left. The sign of a descriptor's id tells which count its references belong to, so
 * committing moves the references and replaces the id in the same call. Committing and folding put
 * the descriptor at the front of its list, and searches that take the first match therefore prefer
 * the one used last.
 */
#include "engine/format/descriptors.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/core/pool_allocator.h"
#include "engine/format/format_internal.h"
#include "engine/format/format_memory.h"
#include "engine/format/paragraphs.h"
#include "engine/format/relation.h"
#include "engine/result/accessors.h"
#include "engine/result/units.h"

namespace lumorix {
namespace {

struct {
  DocList<Ppd> ppds;
  DocList<Tpd> tpds;
  int16_t lastId = 0;
} committed;

// Temporary ids run downwards from -1 and are counted per page. The test comes before the
// decrement: at -32768 the counter goes back to 0 and the next id is -1 again, where a further
// decrement would leave the range.
int16_t NextTemporaryId() {
  int16_t& id = Doc_CurrentPage().temporaryId;
  if (id == INT16_MIN) id = 0;
  return --id;
}

// References to feature records. Those of temporary descriptors and those of committed ones are counted apart.

void AddCommittedReference(FzRecord& record) {
  if (record.refPerm < INT16_MAX) ++record.refPerm;
}

// The slot is emptied before the record can be deleted, so the holder never keeps a dangling
// pointer. The caller says which count to lower, and a count already at zero stays there.
void DropReference(FzRecord*& slot, bool holderIsTemporary) {
  FzRecord* record = std::exchange(slot, nullptr);
  if (!record) return;
  if (holderIsTemporary && record->refTemp > 0) --record->refTemp;
  if (!holderIsTemporary && record->refPerm > 0) --record->refPerm;
  if (record->refTemp == 0 && record->refPerm < 1) FA_DeleteFz(record);
}

void CommitReference(FzRecord*& slot) {
  if (!slot) return;
  // FA_PermanentFz may hand back another record than the one passed in, so the slot is replaced
  // first and both counts are then changed on the record it now points to.
  slot = FA_PermanentFz(slot);
  // The count is unsigned: a record that no temporary holder counts must not wrap round.
  if (slot->refTemp > 0) --slot->refTemp;
  AddCommittedReference(*slot);
}

// Moves the samples of `from` to the slot of a committed descriptor. A permanent record keeps its own.
void FoldReference(FzRecord*& from, bool holderIsTemporary, FzRecord*& into) {
  if (!from) return;
  if (!into) {
    // Both pointers now name the permanent record, and the new holder is counted before the old
    // reference is dropped below. In the other order a record held only by `from` would reach zero
    // and be deleted while `into` points to it.
    into = from = FA_PermanentFz(from);
    AddCommittedReference(*into);
  } else if (from->IsTemporary()) {
    FA_MergeFz(std::exchange(from, into), *into);
  }
  // What is dropped is the reference that `from` holds, to whichever record that now is; taking it off `into` when
  // `from` holds another permanent record would wrap `into`'s count.
  DropReference(from, holderIsTemporary);
}

// What paragraph and table descriptors have in common

template <typename Descriptor>
FzRecord* NewRecordOf(const Descriptor& holder, FzType type) {
  // The record comes back with one reference already counted for the holder, so callers store it
  // without counting again. Null means that none could be allocated.
  FzRecord* record = FA_NewFz(type, holder.primaryFont);
  if (!record) return nullptr;
  if (holder.IsTemporary()) {
    record->refTemp = 1;
  } else {
    FA_MakeFzPermanent(*record);
    AddCommittedReference(*record);
  }
  return record;
}

// A value outside the range of the present record does not stretch it: the holder lets go of that
// record and continues with another. A committed holder first looks for an existing record that
// suits the value, while a temporary one gets a new record at once. If allocation fails, the slot
// stays empty and the sample is lost.
template <typename Descriptor>
void AddSample(int value, const Descriptor& holder, FzRecord*& slot, FzType type, FzType toleranceOf) {
  if (slot && !FA_FzRangeHolds(value, *slot, toleranceOf)) DropReference(slot, holder.IsTemporary());
  if (!slot && !holder.IsTemporary()) {
    slot = FA_FindFzForValue(value, type, holder.primaryFont);
    if (slot) AddCommittedReference(*slot);
  }
  if (!slot) slot = NewRecordOf(holder, type);
  if (slot) FA_FzAddSample(value, *slot);
}

void TakeIfUnset(int16_t& field, int16_t value) {
  if (field == kUnset) field = value;
}

void LowerOrSet(int16_t& field, int16_t value) {
  if (field == kUnset || value < field) field = value;
}

template <typename Descriptor>
void TakeUnsetMarkers(Descriptor& into, const Descriptor& from) {
  TakeIfUnset(into.underlined, from.underlined);
  TakeIfUnset(into.superscriptMarker, from.superscriptMarker);
  TakeIfUnset(into.bullet, from.bullet);
}

template <typename Descriptor>
void TakeUnsetFields(Descriptor& into, const Descriptor& from) {
  TakeIfUnset(into.primaryFont, from.primaryFont);
  TakeIfUnset(into.minSpaceBelow, from.minSpaceBelow);
  TakeUnsetMarkers(into, from);
}

// `into` must already be on `list`, since it is unlinked and put at the front. The smaller space
// below wins, as it is a lower bound over all paragraphs of the style; the primary font of `into`
// is left alone even if unset.
template <typename Descriptor>
void FoldAttributes(const Descriptor& from, Descriptor& into, DocList<Descriptor>& list) {
  if (from.minSpaceBelow != kUnset) LowerOrSet(into.minSpaceBelow, from.minSpaceBelow);
  TakeUnsetMarkers(into, from);
  into.instances += from.instances;
  list.Unlink(&into);
  list.Prepend(&into);
}

template <typename Descriptor, typename Test>
Descriptor* FindIn(const DocList<Descriptor>& list, Test test) {
  for (Descriptor& descriptor : list) {
    if (test(descriptor)) return &descriptor;
  }
  return nullptr;
}

template <typename Descriptor>
void PreferIfUsedAsOften(Descriptor*& best, Descriptor& rival, const Descriptor& original) {
  if (rival.instances >= (best ? best : &original)->instances) best = &rival;
}

// An alias must not have an alias itself. Along the chain of best stand-ins the last descriptor has none, so the one
// before it has one, the one before that has none, and so on.
template <typename Descriptor>
Descriptor* FindAlias(const Descriptor& original, Descriptor* (*bestStandIn)(const Descriptor&)) {
  PoolVector<Descriptor*> chain;
  Descriptor* next = bestStandIn(original);
  // Stand-ins can lead round in a circle, so the chain ends at a descriptor already met.
  while (next && next != &original && std::ranges::find(chain, next) == chain.end()) {
    chain.push_back(next);
    next = bestStandIn(*next);
  }
  // If A leads to B and B to nothing, the chain holds 1 entry and A gets B. If B leads on to C, it
  // holds 2: B takes C as its alias, so A gets none. With a further D it holds 3, C takes D, B
  // stays without, and A may use B again.
  return chain.size() % 2 == 1 ? chain.front() : nullptr;
}

// Paragraph descriptors

void TakeJustRuleIfUndecided(Ppd& into, const Ppd& from) {
  if (into.justRule == JustRule::kUndecided && from.justRule != JustRule::kUndecided) {
    FA_SetJustRule(into, from.justRule);
  }
}

// A negative value stands for "not known" and contradicts nothing: 0 against 1 is a contradiction,
// -1 against 1 is not.
bool Contradict(int value, int otherValue) { return value >= 0 && otherValue >= 0 && value != otherValue; }

// Whether that edge lies to the left of the margin, on it or to its right in both. A missing edge lies anywhere.
bool IndentsAgree(const Ppd& a, const Ppd& b, FzType edge) {
  // In quarter units. An indent of 8 in `a` asks only for one above 0 in `b`, and exactly 6 either
  // way accepts anything. Below that, `b` must lie within 6 of the margin. The test is therefore
  // not symmetric: 8 against 2 agrees, 2 against 8 does not.
  constexpr int kClearIndent = 6;
  const auto indentOf = [edge](const Ppd& ppd) {
    return FA_FzAverageQuarter(*ppd.Slot(edge)) - FA_FzAverageQuarter(*ppd.Slot(FzType::kLeftMargin));
  };
  if (!a.Slot(edge) || !b.Slot(edge) || !a.Slot(FzType::kLeftMargin) || !b.Slot(FzType::kLeftMargin)) return true;
  const int indentA = indentOf(a);
  const int indentB = indentOf(b);
  if (indentA < -kClearIndent) return indentB < 0;
  if (indentA > kClearIndent) return indentB > 0;
  return std::abs(indentA) == kClearIndent || std::abs(indentB) <= kClearIndent;
}

// The line after a paragraph cannot stand closer to it than the lines of that style do to each other.
bool SpaceBelowAllowsSpacingOf(const Ppd& ppd, const Ppd& other) {
  const FzRecord* spacing = other.Slot(FzType::kLineSpacing);
  if (!spacing || ppd.minSpaceBelow == kUnset) return true;
  // One quarter unit is allowed for rounding: with an average spacing of 48, a space below of 47
  // still passes and 46 does not.
  return Out_ToQuarterUnitsForMeasure(ppd.minSpaceBelow, *spacing) + 1 >= FA_FzAverageQuarter(*spacing);
}

Ppd* BestPpdStandIn(const Ppd& ppd) {
  Ppd* best = nullptr;
  for (Ppd& other : committed.ppds) {
    if (FA_SameFont(other.primaryFont, ppd.primaryFont) && FA_PpdCoveredBy(ppd, other)) {
      PreferIfUsedAsOften(best, other, ppd);
    }
  }
  return best;
}

// Table descriptors

bool StopsMatch(const TabStop* a, const TabStop* b) {
  // Two missing stops match, but a missing one never matches an existing one. An unknown kind goes
  // with any other, though leader and position must still agree.
  if (!a || !b) return a == b;
  const bool kindsAgree = a->kind == b->kind || a->kind == TabKind::kUnknown || b->kind == TabKind::kUnknown;
  return kindsAgree && std::ranges::equal(a->leader, b->leader) && FA_FzMatch(a->position, b->position);
}

// A stop that already has a position keeps its kind, leader and right bound, and only its left
// bound can move outwards. One without a position is reset and filled from `from`, and
// FoldReference then finds the position empty and takes over the record. If no stop can be
// allocated, `from` keeps its reference.
void FoldTabStop(TabStop& from, bool holderIsTemporary, TabStop*& into) {
  if (into && into->position) {
    into->left = std::min(into->left, from.left);
  } else {
    if (!into) into = FA_AllocTabStop();
    if (!into) return;
    FA_InitTabStop(*into);
    into->kind = from.kind;
    into->left = from.left;
    into->right = from.right;
    std::ranges::copy(from.leader, into->leader);
  }
  FoldReference(from.position, holderIsTemporary, into->position);
}

// Folding may have moved a left bound into the column before. If a stop now begins at 300 and the
// one before it ends at 320, the earlier one is cut back to 300. An empty slot between two stops
// leaves them uncompared.
void KeepColumnsApart(Tpd& tpd) {
  for (int i = 1; i < tpd.stopCount; ++i) {
    TabStop* before = tpd.stops[i - 1];
    if (before && tpd.stops[i]) before->right = std::min(before->right, tpd.stops[i]->left);
  }
}

// Unlike paragraphs, tables are compared only with those of the first permanent relation found to
// contain this one, not with the whole committed list.
Tpd* BestTpdStandIn(const Tpd& tpd) {
  const Relation* relation = FA_FindRelationWithTpd(FA_PermanentRelations().first, &tpd);
  if (!relation) return nullptr;
  Tpd* best = nullptr;
  for (Tpd* other : relation->Tpds()) {
    if (other && FA_TpdsMatch(tpd, *other)) PreferIfUsedAsOften(best, *other, tpd);
  }
  return best;
}

}  // namespace

DocList<Ppd>& FA_CommittedPpds() { return committed.ppds; }

DocList<Tpd>& FA_CommittedTpds() { return committed.tpds; }

// Ids only move up: after reserving 12 with the last id at 5, the next is 13, while reserving 3
// changes nothing.
void FA_ReserveDescriptorId(int id) { committed.lastId = std::max(committed.lastId, ToDocValue(id)); }

// Stops at the largest id instead of wrapping: a negative id would mark a committed descriptor as temporary.
int16_t FA_NextDescriptorId() { return committed.lastId < INT16_MAX ? ++committed.lastId : committed.lastId; }

// Ids start again long before they could run out, once the model that held them is freed.
void FA_LimitDescriptorIds() {
  // The limit is 16383: that id is still kept, and from 16384 on the next id is 1. Descriptors
  // still committed at this point could then share an id with new ones.
  if (committed.lastId > INT16_MAX / 2) committed.lastId = 0;
}

void FA_ForgetDescriptors() { committed = {}; }

// Everything but the id is overwritten, the slots included, without dropping references. A
// descriptor that holds records has to go through FA_PpdDropAll first, or their counts stay too
// high.
void FA_ClearPpd(Ppd& ppd, ParagraphType type) { ppd = {.id = ppd.id, .type = type, .flags = {}}; }

void FA_InitPpd(Ppd& ppd, ParagraphType type) {
  FA_ClearPpd(ppd, type);
  ppd.id = NextTemporaryId();
}

// The font is set before the first sample because new records copy it from the descriptor. For a
// centred line the first-line slot holds the middle instead of the left edge: a line from 100 to
// 500 gives 300. Such slots must not be compared with those of other paragraph types.
Ppd* FA_NewLinePpd(const DocLine& line, ParagraphType type) {
  Ppd* ppd = FA_AllocPpd();
  if (!ppd) return nullptr;
  FA_InitPpd(*ppd, type);
  ppd->instances = 1;
  ppd->primaryFont = line.font;
  if (type == ParagraphType::kCentred) {
    FA_PpdAddSample((line.left + line.right) >> 1, *ppd, FzType::kFirstLineLeft);
  } else {
    FA_PpdAddSample(line.left, *ppd, FzType::kFirstLineLeft);
    if (line.hangingIndent) FA_PpdAddSample(line.hangingIndent->gapEnd, *ppd, FzType::kHangingIndent);
  }
  if (const DocLine* next = Res_NextLine(&line)) ppd->minSpaceBelow = ToDocValue(next->baseline - line.baseline);
  return ppd;
}

void FA_PpdAddSample(int value, Ppd& ppd, FzType slot) { AddSample(value, ppd, ppd.Slot(slot), slot, slot); }

// Ragged edges vary by nature, so no range test is made and all of them go into one record. Its
// `extra` keeps the smallest right edge that a line would have had with the next word added: 480
// followed by 450 leaves 450.
void FA_PpdAddRaggedSample(int right, int rightWithNextWord, Ppd& ppd) {
  FzRecord*& edge = ppd.Slot(FzType::kRaggedRight);
  if (!edge) edge = NewRecordOf(ppd, FzType::kRaggedRight);
  if (!edge) return;
  LowerOrSet(edge->extra, ToDocValue(rightWithNextWord));
  FA_FzAddSample(right, *edge);
}

// The count to lower follows from the present id, so references must be dropped before the id
// changes from temporary to committed or back.
void FA_PpdDropSlot(Ppd& ppd, FzType slot) { DropReference(ppd.Slot(slot), ppd.IsTemporary()); }

void FA_PpdDropAll(Ppd& ppd) {
  for (FzRecord*& slot : ppd.slots) DropReference(slot, ppd.IsTemporary());
}

// Only one kind of right edge is kept: the flush rule drops the ragged record, and any other rule,
// the undecided one too, drops the flush record.
void FA_SetJustRule(Ppd& ppd, JustRule rule) {
  FA_PpdDropSlot(ppd, rule == JustRule::kFlush ? FzType::kRaggedRight : FzType::kFlushRight);
  ppd.justRule = rule;
}

// The font is written into the records themselves, so other descriptors that share them see the
// change as well.
void FA_SetPrimaryFont(Ppd& ppd, int font) {
  ppd.primaryFont = ToDocValue(font);
  for (FzRecord* record : ppd.slots) {
    if (record) record->font = ppd.primaryFont;
  }
}

void FA_ShareUnsetFields(Ppd& a, Ppd& b) {
  // An undecided rule is taken like a decided one: it gives up the flush right edge as any rule but flush does.
  if (a.justRule == JustRule::kUndecided) {
    FA_SetJustRule(a, b.justRule);
  } else if (b.justRule == JustRule::kUndecided) {
    FA_SetJustRule(b, a.justRule);
  }
  TakeUnsetFields(a, b);
  TakeUnsetFields(b, a);
}

// Fonts are left out here; FA_PpdsEquivalent adds them. Centred paragraphs are compared by their
// middle alone, and types other than normal and centred are never compatible, even with their own
// kind.
bool FA_PpdsCompatible(const Ppd& a, const Ppd& b) {
  if (a.type != b.type) return false;
  if (a.type == ParagraphType::kCentred) {
    return FA_FzMatch(a.Slot(FzType::kFirstLineLeft), b.Slot(FzType::kFirstLineLeft));
  }
  if (a.type != ParagraphType::kNormal) return false;
  if (Contradict(static_cast<int>(a.justRule), static_cast<int>(b.justRule))) return false;
  // Negating both pointers compares mere presence: either both have a hanging indent or neither
  // has, whatever the slot comparison below makes of a missing record.
  if (!a.Slot(FzType::kHangingIndent) != !b.Slot(FzType::kHangingIndent)) return false;
  if (!std::ranges::equal(a.slots, b.slots, FA_FzMatch)) return false;
  if (!IndentsAgree(a, b, FzType::kFirstLineLeft) || !IndentsAgree(a, b, FzType::kHangingIndent)) return false;
  if (!SpaceBelowAllowsSpacingOf(a, b) || !SpaceBelowAllowsSpacingOf(b, a)) return false;
  return !Contradict(a.underlined, b.underlined) && !Contradict(a.superscriptMarker, b.superscriptMarker) &&
         !Contradict(a.bullet, b.bullet);
}

bool FA_PpdsEquivalent(const Ppd& a, const Ppd& b) {
  return FA_SameFont(a.primaryFont, b.primaryFont) && FA_PpdsCompatible(a, b);
}

bool FA_PpdCoveredBy(const Ppd& a, const Ppd& b) {
  const auto covered = [](const FzRecord* own, const FzRecord* other) { return !own || other; };
  return std::ranges::equal(a.slots, b.slots, covered) && FA_PpdsCompatible(a, b);
}

Ppd* FA_FindPermanentPpd(const Ppd& ppd) {
  return FindIn(committed.ppds, [&](const Ppd& other) { return FA_PpdsEquivalent(ppd, other); });
}

Ppd* FA_FindPpdAlias(const Ppd& ppd) { return FindAlias(ppd, BestPpdStandIn); }

// Candidates of the zone come before committed descriptors, so the result may be a temporary
// record. No reference is counted for the caller, who must do so before keeping it. Centred nodes
// are passed over because their first-line slot holds a middle.
FzRecord* FA_FindMatchingFeature(const FzRecord* record, FzType slot, const DocZone& zone) {
  if (!record) return nullptr;
  const auto matches = [&](const Ppd& ppd) { return ppd.Slot(slot) && FA_FzMatch(record, ppd.Slot(slot)); };
  for (ParaNode* node = zone.paragraphs; node; node = node->next) {
    if (FA_IsCentredNode(*node) || node->firstLine->mark != 0) continue;
    for (const ParaCandidate* candidate = node->candidates; candidate; candidate = candidate->next) {
      if (candidate->ppd && matches(*candidate->ppd)) return candidate->ppd->Slot(slot);
    }
  }
  Ppd* ppd =
      FindIn(committed.ppds, [&](const Ppd& other) { return other.type == ParagraphType::kNormal && matches(other); });
  return ppd ? ppd->Slot(slot) : nullptr;
}

// The path ends with a null pointer, and only what stands before the candidate is looked at. Both
// the candidate and those before it must have a descriptor, since these are dereferenced untested.
Ppd* FA_FindSimilarPathPpd(const ParaCandidate& candidate, const ParaCandidate* const* path) {
  for (; *path && *path != &candidate; ++path) {
    Ppd* earlier = (*path)->ppd;
    if (earlier != candidate.ppd && FA_PpdsCompatible(*candidate.ppd, *earlier)) return earlier;
  }
  return nullptr;
}

// A second call does nothing, so references are not moved twice. Slots and id have to change
// together, because later drops choose the count by the id.
void FA_CommitPpd(Ppd& ppd) {
  if (!ppd.IsTemporary()) return;
  for (FzRecord*& slot : ppd.slots) CommitReference(slot);
  committed.ppds.Prepend(&ppd);
  ppd.id = FA_NextDescriptorId();
}

// `into` has to be a committed descriptor, as the references it gains are counted as permanent.
// `from` ends up with empty slots but is not freed.
void FA_FoldPpd(Ppd& from, Ppd& into) {
  TakeJustRuleIfUndecided(into, from);
  for (int i = 0; i < kPpdSlotCount; ++i) FoldReference(from.slots[i], from.IsTemporary(), into.slots[i]);
  FoldAttributes(from, into, committed.ppds);
}

void FA_UsePermanentPpd(Ppd* from, Ppd& into) {
  FA_FoldPpd(*from, into);
  FA_FreePpd(from);
}

void FA_FreePpd(Ppd* ppd) {
  if (!ppd) return;
  FA_PpdDropAll(*ppd);
  FA_ReleasePpd(ppd);
}

void FA_DiscardCommittedPpd(Ppd* ppd) {
  committed.ppds.Unlink(ppd);
  FA_FreePpd(ppd);
}

// Skips the step by which FA_FreePpd drops references, so the counts in the feature records are
// not lowered here.
void FA_FreePpdList() { committed.ppds.FreeAll(FA_ReleasePpd); }

void FA_InitTpd(Tpd& tpd) { tpd = {.id = tpd.id}; }

void FA_InitTempTpd(Tpd& tpd) { tpd = {.id = NextTemporaryId()}; }

void FA_InitTabStop(TabStop& stop) {
  stop = {};
  std::ranges::fill(stop.toNextStop, TabExtent{-1, -1});
}

// Meant for a temporary descriptor whose stop exists and has no position yet: the pointer is
// overwritten without a drop, and the reference is counted as temporary.
void FA_NewTabPositionFz(int x, Tpd& tpd, int stop, TabKind kind) {
  FzRecord* position = tpd.stops[stop]->position = FA_NewFz(FzType::kTabPosition, tpd.primaryFont);
  if (!position) return;
  position->refTemp = 1;
  position->extra = static_cast<int16_t>(kind);
  FA_FzAddSample(x, *position);
}

// The record is filed under `type`, but whether a value still fits it is judged by the tolerance
// for line spacing.
void FA_TpdAddSpacingSample(int spacing, Tpd& tpd, FzType type) {
  AddSample(spacing, tpd, tpd.lineSpacing, type, FzType::kLineSpacing);
}

void FA_TpdDropSpacing(Tpd& tpd) { DropReference(tpd.lineSpacing, tpd.IsTemporary()); }

void FA_TpdDropTabPosition(Tpd& tpd, int stop) {
  if (tpd.stops[stop]) DropReference(tpd.stops[stop]->position, tpd.IsTemporary());
}

// The position goes first because the pointer to it lives in the stop. All slots are visited, not
// just the first `stopCount`, and that number is left as it is.
void FA_TpdDropAll(Tpd& tpd) {
  FA_TpdDropSpacing(tpd);
  for (int stop = 0; stop < kMaxTabStops; ++stop) {
    FA_TpdDropTabPosition(tpd, stop);
    FA_ReleaseTabStop(std::exchange(tpd.stops[stop], nullptr));
  }
}

void FA_SetPrimaryFont(Tpd& tpd, int font) {
  tpd.primaryFont = ToDocValue(font);
  if (tpd.lineSpacing) tpd.lineSpacing->font = tpd.primaryFont;
  for (TabStop* stop : tpd.stops) {
    if (stop && stop->position) stop->position->font = tpd.primaryFont;
  }
}

void FA_ShareUnsetFields(Tpd& a, Tpd& b) {
  TakeUnsetFields(a, b);
  TakeUnsetFields(b, a);
}

// Stops are compared pairwise in order, so a differing number of them is enough to fail. The font
// is not looked at.
bool FA_TabStopsMatch(const Tpd& a, const Tpd& b) {
  return FA_FzMatch(a.lineSpacing, b.lineSpacing) && std::ranges::equal(a.Stops(), b.Stops(), StopsMatch);
}

bool FA_TpdsMatch(const Tpd& a, const Tpd& b) {
  return FA_SameFont(a.primaryFont, b.primaryFont) && FA_TabStopsMatch(a, b);
}

Tpd* FA_FindMatchingTpd(const Tpd& tpd) {
  return FindIn(committed.tpds, [&](const Tpd& other) { return FA_TpdsMatch(tpd, other); });
}

Tpd* FA_FindTpdAlias(const Tpd& tpd) { return FindAlias(tpd, BestTpdStandIn); }

Tpd* FA_FindTpdById(int id) {
  return FindIn(committed.tpds, [&](const Tpd& tpd) { return tpd.id == id; });
}

void FA_CommitTpd(Tpd& tpd) {
  if (!tpd.IsTemporary()) return;
  CommitReference(tpd.lineSpacing);
  for (TabStop* stop : tpd.stops) {
    if (stop) CommitReference(stop->position);
  }
  committed.tpds.Prepend(&tpd);
  tpd.id = FA_NextDescriptorId();
}

// Stops are paired by index, not by position, so both tables should have matching columns. The
// bounds are settled after the loop, when all left edges have their final values.
void FA_FoldTpd(Tpd& from, Tpd& into) {
  FoldReference(from.lineSpacing, from.IsTemporary(), into.lineSpacing);
  for (int i = 0; i < kMaxTabStops; ++i) {
    if (from.stops[i] && from.stops[i]->position) FoldTabStop(*from.stops[i], from.IsTemporary(), into.stops[i]);
  }
  KeepColumnsApart(into);
  FoldAttributes(from, into, committed.tpds);
}

void FA_FoldTpdAndFree(Tpd* from, Tpd& into) {
  FA_FoldTpd(*from, into);
  FA_FreeTpd(from);
}

void FA_FreeTpd(Tpd* tpd) {
  if (!tpd) return;
  FA_TpdDropAll(*tpd);
  FA_ReleaseTpd(tpd);
}

// The list has to let go of the descriptor before its memory is released. FA_FreeTpd alone is for
// descriptors that are on no list.
void FA_DiscardCommittedTpd(Tpd* tpd) {
  committed.tpds.Unlink(tpd);
  FA_FreeTpd(tpd);
}

void FA_ReleaseTpdWithStops(Tpd* tpd) {
  for (TabStop* stop : tpd->stops) FA_ReleaseTabStop(stop);
  FA_ReleaseTpd(tpd);
}

void FA_FreeTpdList() { committed.tpds.FreeAll(FA_ReleaseTpdWithStops); }

}  // namespace lumorix
