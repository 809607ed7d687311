// The top of the pull chain: lines are released to the output loop, in reading order, as soon as they are complete.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

#include "engine/chars/chunk.h"
#include "engine/chars/context_rescoring.h"
#include "engine/chars/text_line.h"
#include "engine/chars/word_chunk.h"
#include "engine/chars/word_driver.h"
#include "engine/chars/word_review.h"
#include "engine/chars/word_source.h"
#include "engine/core/char_filter.h"
#include "engine/core/interaction.h"
#include "engine/core/pool.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/pull_codes.h"
#include "engine/core/region.h"
#include "engine/core/status.h"
#include "engine/words/symbol_rules.h"

namespace lumorix {
namespace {

constexpr int kNoRegion = 0;

// Where the last search for the first open region of the reading order stopped.
struct OpenRegionMark {
  uint64_t tableChanges = 0;
  int position = 0;  // In the reading order.
  int region = kNoRegion;
};

struct Delivery {
  OpenRegionMark firstOpen;
  TextLine* currentLine = nullptr;
  WordChunk* pendingWords = nullptr;  // Of the current line.
  bool isLineEndReported = false;
  int sourceCode = kPullItem;  // The word driver's end code, kept while lines are left.
};
Delivery state;
int64_t queueWalks = 0;  // For the tests; kept from page to page.

bool IsAbove(const WordChunk* word, int region, int y) { return word && word->region == region && word->box.top < y; }

// A speck in the very last row of its line is not above the line's bottom, yet the line must wait for it.
bool HasUnfinishedWord(const TextLine& line) {
  for (const WordChunk* word = line.firstWord; word; word = word->next) {
    if (word->flags.Has(WordFlag::kRaw) || Chunk_IsQueued(*word) || Review_IsHeldWord(word)) return true;
  }
  return false;
}

bool IsQueuedWordAbove(int region, int y) {
  // The region's words are not indexed by their tops, for the passes change a queued word's box as they please: a
  // region without queued words is the one answer known without the walk.
  if (!Chunk_MayHaveQueuedWordIn(region)) return false;
  ++queueWalks;
  for (const WordChunk* word = Chunk_QueueHead(); word; word = word->queueNext) {
    if (IsAbove(word, region, y)) return true;
  }
  return false;
}

bool IsOtherWordAbove(int region, int y) {
  return Chunk_HasPendingAbove(region, y) || IsAbove(Review_HeldWord(), region, y);
}

// The lowest top of each region's queued words, gathered for a walk over all regions, during which the queue stays
// as it is: on a page of many zones, walking the queue for each of them would cost their product.
class QueuedTops {
 public:
  bool HasAbove(int region, int y) {
    if (!gathered_) Gather();
    const auto found = std::lower_bound(tops_.begin(), tops_.end(), std::pair{region, INT_MIN});
    return found != tops_.end() && found->first == region && found->second < y;
  }

 private:
  void Gather() {
    for (const WordChunk* word = Chunk_QueueHead(); word; word = word->queueNext) {
      tops_.emplace_back(word->region, word->box.top);
    }
    // By region, each region's lowest top first.
    std::sort(tops_.begin(), tops_.end());
    const auto repeats =
        std::unique(tops_.begin(), tops_.end(), [](const auto& a, const auto& b) { return a.first == b.first; });
    tops_.erase(repeats, tops_.end());
    gathered_ = true;
  }

  bool gathered_ = false;
  PoolVector<std::pair<int, int>> tops_;
};

// The regions of the reading order whose line lists are not empty, in that order: the text zones, by reading order and
// then by id, as the region table sorts them. Sorting the few that hold lines spares a walk over all zones for each
// line.
PoolVector<int> ReadingOrderWithLines() {
  PoolVector<int> regions;
  // The caller sees no more than kLastZoneId of the order, which would leave out some of the zones.
  if (Rgn_CountInList(kTextZones) > kLastZoneId) {
    for (const int region : Rgn_Collect(kReadingOrder)) {
      Line_CountRegionVisit();
      if (Line_FirstOfRegion(region)) regions.push_back(region);
    }
    return regions;
  }
  for (const int region : Line_RegionsWithLines()) {
    if (Rgn_Find(region)->list == kTextZones) regions.push_back(region);
  }
  const auto place = [](int region) { return std::pair(Rgn_Find(region)->readingOrder, region); };
  std::sort(regions.begin(), regions.end(), [&](int a, int b) { return place(a) < place(b); });
  return regions;
}

// The first region of the table's slots whose line list is not empty, as a walk over the table would find it.
int FirstRegionWithLines() {
  for (const int region : Line_RegionsWithLines()) {
    if (Rgn_Next(region) == region) return region;
  }
  return kNoRegion;
}

// The first region of the reading order that Line_RegionHasReadyLine accepts. The first region to ask walks the
// queue; from the second on, the queue is summed up by regions once.
int FirstRegionWithReadyLine() {
  QueuedTops tops;
  int asked = 0;
  const auto isReady = [&](int region) {
    const TextLine* first = Line_FirstOfRegion(region);
    if (!first) return false;
    const int y = first->box.bottom;
    const bool queuedAbove = ++asked == 1 ? IsQueuedWordAbove(region, y) : tops.HasAbove(region, y);
    return !queuedAbove && !IsOtherWordAbove(region, y) && !HasUnfinishedWord(*first);
  };
  for (const int region : ReadingOrderWithLines()) {
    if (isReady(region)) return region;
  }
  return kNoRegion;
}

// Returns the region in which a line became ready, if one did before the word driver ended.
int PullUntilLineIsReady() {
  while (state.sourceCode == kPullItem) {
    WordChunk* word = nullptr;
    const int code = Chunk_NextWord(word);
    if (word) {
      const int region = word->region;
      Line_PlaceWord(word);
      if (Line_RegionHasReadyLine(region)) return region;
    } else if (code != kPullItem && code != kPullMemoryLow) {
      state.sourceCode = code;
    } else {
      if (Pool_IsMemoryLow()) Eng_Interact(InteractCode::kMemoryLow);
      Chunk_GiveUpWithoutSpans();
    }
  }
  return kNoRegion;
}

int RegionWithNextLine() {
  int region = FirstRegionWithReadyLine();
  if (region == kNoRegion) region = PullUntilLineIsReady();
  // At the end of the page nothing can arrive any more, so whatever is left is ready.
  if (state.sourceCode != kPullEndOfPage || Eng_IsCancelRequested()) return region;
  if (region == kNoRegion) {
    const PoolVector<int> withLines = ReadingOrderWithLines();
    if (!withLines.empty()) region = withLines.front();
  }
  return region == kNoRegion ? FirstRegionWithLines() : region;
}

// The chunks up to `last` become a word in front of `rest`. Null without memory.
WordChunk* SplitOffFront(WordChunk& rest, Chunk& last) {
  WordChunk* front = Chunk_NewWordChunk();
  if (!front) return nullptr;
  *front = rest;
  front->queueNext = front->queuePrev = front->runNext = front->runPrev = nullptr;
  front->sleepList = SleepList::kNone;
  front->fragments = nullptr;
  rest.chunks = std::exchange(last.next, nullptr);
  Line_InsertWordBefore(rest, *front);
  Chunk_WordBoxFromChunks(*front);
  Chunk_WordBoxFromChunks(rest);
  return front;
}

// Moves the reading order's cursor to `position`, as a walk that has passed that many regions leaves it, and steps.
int ReadingOrderAt(int position) {
  RegionCursors cursors;
  Rgn_SaveCursors(cursors);
  cursors[kReadingOrder - kAllRegions] = position;
  Rgn_RestoreCursors(cursors);
  return Rgn_Next(kReadingOrder);
}

// The first region of the reading order that line assembly has not finished with. Each search goes on where the last
// one stopped, since the regions before that are finished: a walk from the start for each line would pass every
// finished zone again. Within a page a region stays finished, for the flag goes only with a new region or a new list,
// which the table counts; the order is rebuilt on a removal or a new rank, which it does not count, so the region
// last found must still stand where it was found.
int FirstOpenRegion() {
  const RegionCursorScope savedCursors;
  const OpenRegionMark& mark = state.firstOpen;
  const bool resumes = mark.region != kNoRegion && mark.tableChanges == Rgn_ChangeCount() &&
                       ReadingOrderAt(mark.position) == mark.region;
  int position = resumes ? mark.position : 0;
  for (int id = ReadingOrderAt(position); id >= 1; id = Rgn_Next(kReadingOrder), ++position) {
    Line_CountRegionVisit();
    if (!Rgn_TestFlags(id, RegionFlag::kLinesTakenUp)) {
      state.firstOpen = {.tableChanges = Rgn_ChangeCount(), .position = position, .region = id};
      return id;
    }
  }
  state.firstOpen = {};
  return kNoRegion;
}

int EndPage(int region) {
  Line_FreePage();
  if (region != kNoRegion) Rgn_SetFlags(region, RegionFlag::kLinesTakenUp);
  return kPullEndOfPage;
}

}  // namespace

void Line_ResetPage() { state = {}; }

int Line_NextWordChunk(WordChunk*& word, int& region) {
  word = nullptr;
  if (!state.pendingWords) {
    if (state.currentLine && !std::exchange(state.isLineEndReported, true)) return kPullEndOfLine;
    Line_Free(std::exchange(state.currentLine, nullptr));
    if (Line_NextFinishedRegion(region)) return kPullEndOfRegion;

    const int code = Line_PullWords(state.pendingWords, region);
    if (code != kPullItem) return code == kPullEndOfPage ? EndPage(region) : code;
    state.currentLine = state.pendingWords->line;
    state.isLineEndReported = false;
    Cls_RescoreChunkGuesses(*state.currentLine);
  }
  word = Line_TakeNextWord(state.pendingWords);
  return kPullItem;
}

int Line_PullWords(WordChunk*& words, int& region) {
  for (words = nullptr; !words;) {
    const int readyRegion = RegionWithNextLine();
    if (readyRegion == kNoRegion) return std::exchange(state.sourceCode, kPullItem);
    region = readyRegion;
    TextLine* line = Line_FirstOfRegion(region);
    // Recognition may be in another zone by now, with another character set.
    if (line->firstWord) Rgn_SelectForWord(*line->firstWord);
    Word_ApplySymbolRules(*line);
    Line_CollectStyles(*line);
    Line_UnlinkFromRegion(*line, region);
    words = line->firstWord;
    if (!words) Line_Free(line);
  }
  return kPullItem;
}

Chunk* Line_FindBreakChunk(const WordChunk& word) {
  for (Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    if (!chunk->guesses || !chunk->guesses->marks.Has(GuessMark::kWordBreak)) continue;
    if (!chunk->guesses->flags.Has(GuessFlag::kReviewed)) Util_Abort(FatalCode::kInconsistentWord);
    return chunk;
  }
  return nullptr;
}

WordChunk* Line_TakeNextWord(WordChunk*& pending) {
  Chunk* last = Line_FindBreakChunk(*pending);
  WordChunk* front = last && last->next ? SplitOffFront(*pending, *last) : nullptr;
  // The word handed out keeps its links in the line: cleared, the next word's link back would dangle once this one is
  // freed.
  return front ? front : std::exchange(pending, pending->next);
}

int64_t Line_QueueWalks() { return queueWalks; }

bool Line_HasPendingAbove(int region, int y) { return IsQueuedWordAbove(region, y) || IsOtherWordAbove(region, y); }

bool Line_RegionHasReadyLine(int region) {
  const TextLine* first = Line_FirstOfRegion(region);
  return first && !Line_HasPendingAbove(region, first->box.bottom) && !HasUnfinishedWord(*first);
}

bool Line_NextFinishedRegion(int& region) {
  const int open = FirstOpenRegion();
  Region* record = open == kNoRegion ? nullptr : Rgn_Find(open);
  if (!record || record->textLines || !record->flags.Has(RegionFlag::kWordHandedOut)) return false;
  // The scan row is the lowest of the whole page: in a second column it says nothing about what is still to come.
  if (Chunk_IsRegionBeingRead(open) || Line_HasPendingAbove(open, record->shape.box.bottom)) return false;
  record->flags.Set(RegionFlag::kLinesTakenUp);
  region = open;
  return true;
}

}  // namespace lumorix
