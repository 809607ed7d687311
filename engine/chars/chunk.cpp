/*
 * Manages chunks from allocation to release and measures their ink. Records come from two pools in
 * one module state, which Chunk_CreatePools must set up before anything is allocated. A chunk
 * names its fragments through a linked list of combs and keeps its guesses in a second list whose
 * head is read as the best. Functions that remove a node move the link on before freeing it, so a
 * walk can continue. The measuring functions at the end read the fragments' spans, not the glyph,
 * and store their results in the chunk.
 */
#include "engine/chars/chunk.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "engine/chars/byte_bitmap.h"
#include "engine/chars/template_cache.h"
#include "engine/core/error_codes.h"
#include "engine/core/page_image.h"
#include "engine/core/pool.h"
#include "engine/core/pool_allocator.h"
#include "engine/fragments/span.h"
#include "engine/words/band_filter.h"

namespace lumorix {
namespace {

struct ChunkModule {
  RecordPool<Chunk> chunks;
  RecordPool<Comb> combs;
  ChunkThresholds thresholds;
};
ChunkModule state;

template <typename Predicate>
int RemoveCombsIf(Chunk& chunk, Predicate shouldGo) {
  int removed = 0;
  // `link` is the pointer that leads to the current comb, so removing the head needs no case of
  // its own. After a removal it stays put, since it already leads to the successor.
  for (Comb** link = &chunk.combs; *link;) {
    if (shouldGo(*(*link)->fragment)) {
      Chunk_FreeComb(std::exchange(*link, (*link)->next));
      ++removed;
    } else {
      link = &(*link)->next;
    }
  }
  return removed;
}

bool IsCOrE(const Guess& guess) { return guess.Code() == 'c' || guess.Code() == 'e'; }

// Counts of run lengths from 0 to the chunk's width, kept on the stack unless the chunk is unusually wide.
class RunCounts {
 public:
  explicit RunCounts(int width) {
    // Lengths run from 0 to the width inclusive, so a width of 255 still fits the local array and
    // 256 does not.
    const size_t size = static_cast<size_t>(width) + 1;
    if (size > local_.size()) wide_.resize(size);
    counts_ = wide_.empty() ? std::span(local_).first(size) : std::span(wide_);
    // The local array starts with undefined contents.
    std::ranges::fill(counts_, 0);
  }
  // A copy's span would go on pointing into the object it was copied from.
  RunCounts(const RunCounts&) = delete;
  RunCounts& operator=(const RunCounts&) = delete;

  std::span<int> All() const { return counts_; }

 private:
  std::array<int, 256> local_;
  PoolVector<int> wide_;
  std::span<int> counts_;
};

// The number of runs of each length in the middle rows of the chunk, where serifs do not count. Returns how many
// were counted.
int CountMiddleRuns(const Chunk& chunk, std::span<int> counts) {
  // With a height of 40, five rows are left out at the top and five at the bottom.
  const int margin = chunk.box.Height() / 8;
  const int firstRow = chunk.box.top + margin;
  const int lastRow = chunk.box.bottom - margin;
  const int width = chunk.box.Width();
  int counted = 0;
  for (const Comb* comb = chunk.combs; comb; comb = comb->next) {
    for (const Span& span : comb->fragment->Spans()) {
      // Relies on the fragment's spans being ordered by row.
      if (span.row > lastRow) break;
      const int length = span.Length();
      // A run wider than the box would index past the end of `counts`.
      if (span.row < firstRow || length > width) continue;
      ++counts[length];
      ++counted;
    }
  }
  return counted;
}

int Total(std::span<const int> counts) {
  int total = 0;
  for (int count : counts) total += count;
  return total;
}

// Leans to the shorter length when the median falls between two; `width` when it is longer than every counted length.
int MedianRunLength(std::span<const int> counts, int total, int width) {
  // The target has to stay below the total to be passed at all: a single run gives 1, which
  // becomes 0. With no runs it is -1, and the result is 0.
  const int target = (total + 1) / 2 == total ? total - 1 : (total + 1) / 2;
  const int end = std::min(width, static_cast<int>(counts.size()));
  int before = 0;
  for (int length = 0; length < end; ++length) {
    const int upTo = before + counts[length];
    if (upTo > target) {
      // Four runs of 3 and four of 4 give a target of 4. Length 3 only reaches it, length 4 passes
      // it with 4 to spare and 4 already before, so 3 is returned.
      const bool nearerToShorter = upTo - target > target - before && before > target - target / 4;
      return nearerToShorter ? std::max(length - 1, 0) : length;
    }
    before = upTo;
  }
  return width;
}

}  // namespace

int Chunk_CreatePools() {
  state.chunks.Create("schunk", kPagePoolFlags, 40);
  state.combs.Create("comb", kPagePoolFlags, 40);
  return kOk;
}

int Chunk_SetupResolution() {
  const PageGeometry& page = Eng_PageGeometry();
  // At 300 dpi these are 33, 2 and 3 pixels. The divisions round down, so `touchDistance` is 0
  // below 150 dpi.
  state.thresholds = {
      .tallLineHeight = page.yDpi / 9, .touchDistance = page.xDpi / 150, .smallMarkHeight = page.yDpi / 100};
  return kOk;
}

const ChunkThresholds& Chunk_Thresholds() { return state.thresholds; }

Chunk* Chunk_Alloc() { return state.chunks.New(); }

// Overwrites the pointers without freeing what they lead to, so the chunk must own nothing by now.
Chunk& Chunk_Init(Chunk& chunk) { return chunk = Chunk{}; }

Chunk& Chunk_InitForUnion(Chunk& chunk) {
  const int16_t fragmentCount = chunk.fragmentCount;
  Chunk_Init(chunk);
  chunk.box = kUnionStartBox;
  chunk.fragmentCount = fragmentCount;
  return chunk;
}

Chunk* Chunk_NewFromFragment(SpanFragment* fragment) {
  Chunk* chunk = fragment ? Chunk_Alloc() : nullptr;
  if (!chunk) return nullptr;
  chunk->box = fragment->box;
  if (Chunk_AppendFragment(*chunk, *fragment)) return chunk;
  // Nothing has been attached yet, so the record is all there is to give back; the fragment stays
  // with the caller.
  Chunk_FreeRecord(chunk);
  return nullptr;
}

void Chunk_FreeRecord(Chunk* chunk) { state.chunks.Free(chunk); }

void Chunk_Free(Chunk* chunk) {
  if (!chunk) return;
  Chunk_FreeCombs(*chunk);
  Chunk_FreeGlyph(*chunk);
  Chunk_FreeGuesses(*chunk);
  Chunk_FreeTemplate(*chunk);
  Chunk_FreeRecord(chunk);
}

// The successor is read before the chunk is freed, as its record holds the link.
void Chunk_FreeChain(Chunk* first) {
  while (first) Chunk_Free(std::exchange(first, first->next));
}

Comb* Chunk_NewComb() { return state.combs.New(); }

Comb* Chunk_NewCombFor(SpanFragment* fragment) {
  Comb* comb = Chunk_NewComb();
  if (comb) comb->fragment = fragment;
  return comb;
}

void Chunk_FreeComb(Comb* comb) { state.combs.Free(comb); }

void Chunk_FreeCombs(Chunk& chunk) {
  while (chunk.combs) Chunk_FreeComb(std::exchange(chunk.combs, chunk.combs->next));
}

bool Chunk_AppendFragment(Chunk& chunk, SpanFragment& fragment) {
  // Appending at the tail keeps the combs in the order of the calls, which Chunk_CombsFollowChain
  // compares with the word's chain.
  Comb** end = &chunk.combs;
  while (*end) end = &(*end)->next;
  *end = Chunk_NewCombFor(&fragment);
  // The list still ends in null here and the box is untouched, so a failed call leaves the chunk
  // as it was.
  if (!*end) return false;
  Word_UnionBox(chunk.box, fragment.box);
  if (fragment.flags.Has(SpanFragmentFlag::kSplitOff)) chunk.flags.Set(ChunkFlag::kHasSplitOffFragment);
  return true;
}

// Compares addresses, not contents. Box, fragment count and flags are left for the caller to bring
// up to date.
bool Chunk_RemoveFragment(Chunk& chunk, const SpanFragment* fragment) {
  return RemoveCombsIf(chunk, [&](const SpanFragment& named) { return &named == fragment; }) > 0;
}

void Chunk_DropOutsideFragments(Chunk& chunk) {
  const Box& box = chunk.box;
  // Box edges are inclusive: a fragment that shares just one column and one row with the box
  // stays. The box itself does not shrink.
  RemoveCombsIf(chunk, [&](const SpanFragment& fragment) {
    return fragment.box.left > box.right || fragment.box.right < box.left || fragment.box.top > box.bottom ||
           fragment.box.bottom < box.top;
  });
}

int Chunk_CountFragments(const Chunk& chunk) {
  int count = 0;
  for (const Comb* comb = chunk.combs; comb; comb = comb->next) ++count;
  return count;
}

bool Chunk_CombsFollowChain(const Chunk& chunk, int& count, SpanFragment*& last) {
  const Comb* comb = chunk.combs;
  if (!comb) return false;
  // A single comb passes without a comparison. The order counts too: neighbours listed from right
  // to left fail.
  for (; comb->next; comb = comb->next) {
    if (comb->next->fragment != comb->fragment->next) return false;
  }
  count = Chunk_CountFragments(chunk);
  last = comb->fragment;
  return true;
}

bool Chunk_NewGlyph(Chunk& chunk, int width, int height) {
  // The old glyph is gone even when there is no memory for the new one.
  Chunk_FreeGlyph(chunk);
  return Cls_NewByteBitmap(chunk.glyph, width, height);
}

void Chunk_FreeGlyph(Chunk& chunk) { Cls_FreeByteBitmap(chunk.glyph); }

ByteBitmap* Chunk_SetGlyphTag(Chunk& chunk, uint16_t tag) {
  if (chunk.glyph) chunk.glyph->tag = tag;
  return chunk.glyph;
}

void Chunk_FreeTemplate(Chunk& chunk) {
  if (chunk.cacheTemplate) Mpd_FreeTemplate(std::exchange(chunk.cacheTemplate, nullptr));
}

void Chunk_PromoteGuess(Chunk& chunk, Guess& guess, GuessFlags flags) {
  Guess_SetConfidence(guess, kMaxConfidence, flags);
  // Unlinked before it is put at the head, or the list would run in a circle through the guess.
  Chunk_UnlinkGuess(chunk, guess);
  guess.next = std::exchange(chunk.guesses, &guess);
}

void Chunk_SortGuesses(Chunk& chunk) { Guess_SortList(chunk); }

// When the guess is not in the list, nothing changes and the last guess is returned.
Guess* Chunk_UnlinkGuess(Chunk& chunk, Guess& guess) {
  Guess* predecessor = nullptr;
  Guess** link = &chunk.guesses;
  for (; *link && *link != &guess; link = &(*link)->next) predecessor = *link;
  if (*link) *link = std::exchange(guess.next, nullptr);
  return predecessor;
}

void Chunk_UnlinkGuessAt(Chunk& chunk, Guess*& cursor) {
  if (cursor) cursor = Chunk_UnlinkGuess(chunk, *cursor);
}

void Chunk_DeleteGuessAt(Chunk& chunk, Guess*& cursor) {
  Guess* deleted = cursor;
  Chunk_UnlinkGuessAt(chunk, cursor);
  if (deleted) Guess_Release(*deleted);
  Guess_Free(deleted);
}

void Chunk_FreeGuesses(Chunk& chunk) {
  while (chunk.guesses) {
    Guess* freed = std::exchange(chunk.guesses, chunk.guesses->next);
    Guess_Release(*freed);
    Guess_Free(freed);
  }
}

void Chunk_DropWeakGuesses(Chunk& chunk, int margin) {
  const Guess* best = chunk.guesses;
  if (!best) return;
  for (Guess* cursor = chunk.guesses; Chunk_NextGuess(chunk, cursor);) {
    // With a margin of 500 and a best of 900, a guess of 400 stays and one of 399 goes. The best
    // never falls behind itself while the margin is not negative, so `best` stays valid during the
    // walk.
    const bool isWeak = cursor->confidence < best->confidence - margin;
    if (isWeak && !(IsCOrE(*best) && IsCOrE(*cursor))) Chunk_DeleteGuessAt(chunk, cursor);
  }
}

int Chunk_PreferGuess(Chunk& chunk, Guess* wanted, Guess* other, int code) {
  // Nothing to overtake, or `wanted` is level already: the list stays as it is.
  if (!other || (wanted && wanted->confidence >= other->confidence)) return Chunk_BestConfidence(&chunk);
  if (wanted) {
    wanted->confidence = other->confidence;
  } else {
    // A character that the zone does not allow is not added, yet the evidence against `other` stands.
    Guess_AddChar(chunk, code, {}, other->confidence);
  }
  // Lowered only after its old value was passed on: 500 against 700 becomes 700 against 560.
  Guess_SetConfidence(*other, other->confidence * 4 / 5);
  // Sorted again, so that the list's head is its best guess for every reader after this.
  Guess_SortList(chunk);
  return Chunk_BestConfidence(&chunk);
}

void Chunk_MeasureStrokeWidth(Chunk& chunk) {
  const int width = chunk.box.Width();
  const int shorterSide = std::min(width, chunk.box.Height());
  chunk.strokeWidth = 0;
  if (shorterSide < 1) return;

  // Long runs cross bars, not strokes; they count only when there is hardly anything else.
  const RunCounts counts(width);
  const int allRuns = CountMiddleRuns(chunk, counts.All());
  // Lengths up to about nine sixteenths of the shorter side: with a side of 32, the counts for 0
  // to 18.
  const auto shortRuns = counts.All().first(shorterSide / 2 + shorterSide / 16 + 1);
  const int shortTotal = Total(shortRuns);
  // Of 64 runs, at least 5 must be short to be taken for strokes.
  const bool hasStrokes = shortTotal > std::max(1, allRuns / 16);
  const int median =
      hasStrokes ? MedianRunLength(shortRuns, shortTotal, width) : MedianRunLength(counts.All(), allRuns, width);
  chunk.strokeWidth = static_cast<uint16_t>(std::min(median, shorterSide));
}

int Chunk_CentroidX10(Chunk& chunk) {
  const Box& box = chunk.box;
  int64_t pixels = 0;
  int64_t doubledColumns = 0;
  for (const Comb* comb = chunk.combs; comb; comb = comb->next) {
    for (const Span& span : comb->fragment->Spans()) {
      // Columns are counted from the box's left edge, and runs are clipped to the box, so ink
      // outside it has no weight.
      const int64_t first = std::max(span.first, box.left) - box.left;
      const int64_t last = std::min(span.last, box.right) - box.left;
      if (span.row < box.top || span.row > box.bottom || first > last) continue;
      pixels += last - first + 1;
      doubledColumns += (first + last) * (last - first + 1);
    }
  }
  chunk.inkCount = static_cast<uint32_t>(pixels);
  if (pixels == 0) return 0;
  // `doubledColumns` is twice the sum of the ink's columns, and adding `pixels` moves each column
  // to its centre. One run over columns 0 to 3 gives 5 * (4 + 12) / 4 = 20, that is 2.0 columns.
  const int centroid = static_cast<int>(5 * (pixels + doubledColumns) / pixels);
  // Ink was found, so there is at least one comb here.
  return chunk.combs->next ? -centroid : centroid;
}

}  // namespace lumorix
