/*
 * Holds text lines in a queue between the fragment stage, which delivers them, and the caller,
 * which pulls single words. Line_NewFromSegment turns a fragment chain into a line of words, and
 * Chunk_InsertGroup joins it with pending lines at its sides before filing it. Chunk_PullWordChunk
 * walks the words of one line and, when they run out, gets the next from Chunk_NextGroup, which
 * asks the source for more only while the queue is empty. All of them share the one `state` below,
 * so there is a single stream of words at a time.
 */
#include "engine/chars/word_source.h"

#include <algorithm>
#include <utility>

#include "engine/chars/cut_graph.h"
#include "engine/chars/text_line.h"
#include "engine/chars/touching_cuts.h"
#include "engine/chars/word_chunk.h"
#include "engine/chars/word_driver.h"
#include "engine/core/interaction.h"
#include "engine/core/pull_codes.h"
#include "engine/core/region.h"
#include "engine/core/status.h"
#include "engine/fragments/graphics_blobs.h"
#include "engine/fragments/line_segments.h"
#include "engine/fragments/thresholds.h"
#include "engine/fragments/zone_source.h"
#include "engine/words/band_filter.h"

namespace lumorix {
namespace {

struct WordSource {
  TextLine* pendingGroups = nullptr;  // By bottom row.
  WordChunk* currentWord = nullptr;   // The next to hand out; its line links lead to the rest.
  int sourceCode = kPullItem;         // Kept until the pending groups are used up.
  // Region of the latest line delivered; 0 again once the source returns a code other than an item
  // or low memory.
  int openRegion = 0;
  unsigned groupsHandedOut = 0;
  int largestBottom = 0;
};
WordSource state;

bool IsLowerThanText(const Box& box) { return box.bottom - box.top < Frag_Thresholds().minHeight; }

bool OverlapVertically(const Box& a, const Box& b) { return a.top <= b.bottom && b.top <= a.bottom; }

void MarkWordsNearLargeOnes(TextLine& line) {
  for (WordChunk* left = line.firstWord; left && left->next; left = left->next) {
    WordChunk& right = *left->next;
    // Overlapping boxes give a negative gap and so count as close. The marks set below are not
    // kLarge, so nearness does not spread from word to word.
    if (right.box.left - left->box.right >= Frag_Thresholds().closeGap) continue;
    if (left->marks.Has(WordMark::kLarge)) right.marks.Set(WordMark::kNearLargeWord);
    if (right.marks.Has(WordMark::kLarge)) left->marks.Set(WordMark::kNearLargeWord);
  }
}

// A dot or dash at the end of a group says little about its rows, so the word next to it counts too.
Box RowsAtEnd(const WordChunk& end, const WordChunk* inner) {
  Box rows = end.box;
  if (inner && IsLowerThanText(rows)) Word_UnionBox(rows, inner->box);
  return rows;
}

bool IsBeside(const TextLine& left, const TextLine& right) {
  const int gap = right.box.left - left.box.right;
  // Less than two inches apart: at 300 dpi a gap of 599 passes and 600 does not. Lines that touch
  // or overlap do not count as beside each other.
  return gap > 0 && gap < 2 * Frag_Thresholds().xDpi;
}

// Whether the words that would meet stand in the same rows.
bool WordsMeet(const TextLine& left, const TextLine& right) {
  return OverlapVertically(RowsAtEnd(*left.lastWord, left.lastWord->prev),
                           RowsAtEnd(*right.firstWord, right.firstWord->next));
}

bool DifferInSize(const Box& a, const Box& b) {
  const int smaller = std::min(a.bottom - a.top, b.bottom - b.top);
  const int larger = std::max(a.bottom - a.top, b.bottom - b.top);
  // With a minHeight of 10, heights of 20 and 41 differ but 20 and 40 do not. A group no higher
  // than minHeight, such as a row of dots, never differs, so it can still join taller text.
  return smaller > Frag_Thresholds().minHeight && 2 * smaller < larger;
}

struct SideGroups {
  TextLine* left = nullptr;
  TextLine* right = nullptr;
};

// The nearest pending group on each side of this one, if it continues it.
SideGroups FindSideGroups(const TextLine& group) {
  SideGroups sides;
  for (TextLine* other = state.pendingGroups; other; other = other->next) {
    if (other->flags.Has(LineFlag::kNoMerge) || other->firstWord->region != group.firstWord->region) continue;
    if (other->box.top >= group.box.bottom) break;
    if (!OverlapVertically(other->box, group.box) || DifferInSize(other->box, group.box)) continue;
    if (IsBeside(*other, group) && (!sides.left || other->box.right > sides.left->box.right)) sides.left = other;
    if (IsBeside(group, *other) && (!sides.right || other->box.left < sides.right->box.left)) sides.right = other;
  }
  // Only the nearest candidate is tested. If its rows do not meet, the side stays empty and no
  // group further away is tried.
  if (sides.left && !WordsMeet(*sides.left, group)) sides.left = nullptr;
  if (sides.right && !WordsMeet(group, *sides.right)) sides.right = nullptr;
  return sides;
}

// Moves the words of a pending group into this one and takes the emptied line off the queue. The
// caller still has to free `side`, but not its words.
void TakeInGroup(TextLine& group, TextLine& side) {
  const bool isOnLeft = side.box.right < group.box.left;
  TextLine& left = isOnLeft ? side : group;
  TextLine& right = isOnLeft ? group : side;
  for (WordChunk* word = side.firstWord; word; word = word->next) word->line = &group;
  // The seam is linked before the ends are reassigned: `left` or `right` is the group itself, and
  // its old first or last word would be lost otherwise.
  left.lastWord->next = right.firstWord;
  right.firstWord->prev = left.lastWord;
  group.firstWord = left.firstWord;
  group.lastWord = right.lastWord;
  Word_UnionBox(group.box, side.box);
  Chunk_UnlinkGroup(side);
}

// Only the segment builder delivers split-off fragments again.
bool SourceHasEnded() {
  const bool resumes = state.sourceCode == kPullEndOfPage && Line_UsesSegmentSource() && Frag_HasSplitOffFragments();
  // After an end code the queue's last groups still go out first. The end of the page is not final
  // while split-off fragments wait to be delivered.
  return state.sourceCode != kPullItem && !resumes;
}

bool LiesInGraphics(const Box& box) {
  for (const SpanFragment* blob = Frag_MergedList(); blob; blob = blob->next) {
    Box both = blob->box;
    Word_UnionBox(both, box);
    // A union that leaves the blob's box unchanged means the other box lies wholly inside it,
    // shared edges included.
    if (both == blob->box) return true;
  }
  return false;
}

// A group inside a blob of graphics becomes part of it.
bool Chunk_DropGroupInMerged(TextLine* group) {
  if (!LiesInGraphics(group->box)) return false;
  for (WordChunk* word = group->firstWord; word; word = word->next) {
    // Detached first: the merge takes the chain over, and the word must not free it a second time.
    Frag_FilterAndMerge(std::exchange(word->fragments, nullptr));
  }
  Line_FreeWithWords(group);
  return true;
}

bool HasWordAbove(const WordChunk* word, int region, int y) {
  while (word && !(word->region == region && word->box.top < y)) word = word->next;
  return word != nullptr;
}

void HandOut(WordChunk& word) {
  Chunk_UnqueueWordChunk(word);
  Eng_InteractShowRect(InteractKind::kWordHandedOut, word.box);
  Rgn_SetFlags(word.region, RegionFlag::kWordHandedOut);
  state.largestBottom = std::max<int>(state.largestBottom, word.box.bottom);
  state.currentWord = word.next;
  // Only the low 16 bits are kept, so the serial starts again at 0 after 65535.
  word.serial = static_cast<uint16_t>(Prop_GetStatus(StatusField::kWordsPulled));
  const Region* region = Rgn_Find(word.region);
  if (region && Word_IsOutsideBand(region->shape.box.top, region->shape.box.bottom)) {
    word.marks.Set(WordMark::kOutsideBand);
  }
}

}  // namespace

// Only forgets the pointers; lines and words still pending are not freed here.
void Chunk_ResetWordPage() { state = {}; }

void Chunk_SetupWordSplit() {
  state.groupsHandedOut = 0;
  Cut_ResetSplitParams();
}

void Line_NewFromSegment(SpanFragment* chain, bool noMerge, const LineStats* stats) {
  WordChunk* word = chain ? Chunk_NewWordFromFragments(chain) : nullptr;
  // Whichever step fails, what has been taken over is released here: the chain itself, or the word
  // that by then holds it.
  if (!word) return Frag_FreeSpanFragmentChain(chain);
  TextLine* line = Line_NewForWord(*word);
  if (!line) return Chunk_FreeWordChunk(word);

  state.openRegion = word->region;
  if (stats) Line_CopyStats(line->stats, *stats);
  line->flags.Assign(LineFlag::kNoMerge, noMerge);
  Chunk_SplitLineIntoWords(*line);
  Line_UpdateBox(*line);
  Chunk_InsertGroup(*line);
  // Comes last because the insertion may take in other groups and cut the words afresh, and the
  // marks belong on the final words.
  MarkWordsNearLargeOnes(*line);
}

void Chunk_InsertGroup(TextLine& group) {
  // Merging can move the bottom row down, so it has to precede the search for the group's place.
  if (!group.flags.Has(LineFlag::kNoMerge)) Chunk_MergeSideGroups(group);
  TextLine* above = nullptr;
  for (TextLine* other = state.pendingGroups; other && other->box.bottom < group.box.bottom; other = other->next) {
    above = other;
  }
  Line_LinkAfter(state.pendingGroups, above, group);
}

void Chunk_MergeSideGroups(TextLine& group) {
  // A group that has grown may now reach further neighbours, so the search is repeated. Each round
  // takes at least one group off the queue, which ends the loop.
  for (SideGroups sides = FindSideGroups(group); sides.left || sides.right; sides = FindSideGroups(group)) {
    for (TextLine* side : {sides.left, sides.right}) {
      if (side) TakeInGroup(group, *side);
    }
    Chunk_SplitLineIntoWords(group);
    Line_Free(sides.left);
    Line_Free(sides.right);
  }
}

void Chunk_UnlinkGroup(TextLine& group) { Line_Unlink(state.pendingGroups, group); }

void Chunk_DropSmallGroups() {
  for (TextLine* next = state.pendingGroups; next;) {
    // The successor is fetched first, since the group may be freed below.
    TextLine* group = std::exchange(next, next->next);
    if (!IsLowerThanText(group->box)) continue;
    Chunk_UnlinkGroup(*group);
    Line_FreeWithWords(group);
  }
}

int Chunk_NextGroup(TextLine*& group) {
  group = nullptr;
  while (!state.pendingGroups) {
    // The end code is reported once. Resetting it to kPullItem lets the next call ask the source
    // again.
    if (SourceHasEnded()) return std::exchange(state.sourceCode, kPullItem);
    state.sourceCode = Line_UsesSegmentSource() ? Line_NextSegment() : Frag_ZoneSourceNextLine(Frag_PageZoneSource());
    if (state.sourceCode != kPullItem && state.sourceCode != kPullMemoryLow) state.openRegion = 0;
    // Groups from one delivery have had their chance to merge by now; what is still too low goes.
    // If that empties the queue, the loop asks again.
    Chunk_DropSmallGroups();
  }
  group = state.pendingGroups;
  Chunk_UnlinkGroup(*group);
  ++state.groupsHandedOut;
  return kPullItem;
}

int Chunk_PullWordChunk(WordChunk*& word) {
  word = nullptr;
  while (!state.currentWord) {
    TextLine* group = nullptr;
    const int code = Chunk_NextGroup(group);
    if (code == kPullEndOfPage) state.largestBottom = 0;
    if (code != kPullItem) return code;
    if (!Chunk_DropGroupInMerged(group)) state.currentWord = group->firstWord;
  }
  word = state.currentWord;
  HandOut(*word);
  return kPullItem;
}

bool Chunk_HasPendingAbove(int region, int y) {
  // Words can still come from the rows not yet released, from the rest of the current line or from
  // the pending groups. A word that starts exactly at `y` does not count.
  if (Line_ReleasedRowsLimit() < y || HasWordAbove(state.currentWord, region, y)) return true;
  for (const TextLine* group = state.pendingGroups; group; group = group->next) {
    if (HasWordAbove(group->firstWord, region, y)) return true;
  }
  return false;
}

bool Chunk_IsRegionBeingRead(int region) { return region == state.openRegion; }

int Chunk_MaxWordBottom() { return state.largestBottom; }

unsigned Chunk_GroupsHandedOut() { return state.groupsHandedOut; }

void Chunk_ReplaceCurrentWord(const WordChunk* word, WordChunk* heir) {
  // Needed before a word goes away, or the next pull would follow a stale pointer. A null heir
  // makes that pull fetch a new group.
  if (state.currentWord == word) state.currentWord = heir;
}

}  // namespace lumorix
