#include "engine/chars/word_driver.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "engine/chars/chunk.h"
#include "engine/chars/template_cache.h"
#include "engine/chars/text_line.h"
#include "engine/chars/word_review.h"
#include "engine/chars/word_source.h"
#include "engine/core/char_filter.h"
#include "engine/core/error_codes.h"
#include "engine/core/interaction.h"
#include "engine/core/parameters.h"
#include "engine/core/pool.h"
#include "engine/core/pull_codes.h"
#include "engine/core/region.h"
#include "engine/core/status.h"
#include "engine/fragments/line_segments.h"
#include "engine/fragments/span_pool.h"
#include "engine/words/word_finishing.h"

namespace lumorix {
namespace {

// A source state beside the pull codes: the queue is being emptied for the word review.
constexpr int kFlushing = 1;
constexpr int kMostWordsAwaitingReview = 20;

// A list through the words' run links.
struct RunChain {
  WordChunk* head = nullptr;
  WordChunk* tail = nullptr;
};

// What a word that is to be retried later waits for; read once for the words that a round passes by.
struct WaitCounters {
  uint32_t glyphsLearnt = 0;
  unsigned linesHandedOut = 0;

  static WaitCounters Now() { return {Mpd_LearnStamp(), Chunk_GroupsHandedOut()}; }
  // The test of Chunk_WordHoldState for such a word, without the call.
  bool KeepWaiting(const WordChunk& word) const {
    return word.holdState == HoldState::kRetryLater && glyphsLearnt < word.retryStamp &&
           linesHandedOut < word.retryLine;
  }
  bool operator==(const WaitCounters&) const = default;
};

struct Driver {
  WordChunk* head = nullptr;
  WordChunk* tail = nullptr;
  // The queued words in queue order, but for those given up that a retry round has passed, and those that a round
  // found waiting for a later retry: on a page of specks thousands wait given up for the flush, or for glyphs that are
  // never learnt, and a round that walked them all for every word would grow with the square of the page. A queued
  // word off this list is a given-up one or a sleeping one.
  RunChain running;
  // The sleeping words, which go back on the run list as soon as the counters that they wait for say so. Those that
  // wait for glyphs only are in order of their stamps; the others are few, as a handful of lines ends their wait.
  RunChain sleepingForLines;
  RunChain sleepingForGlyphs;
  WaitCounters countersAtWake;  // When the sleeping words were last looked at.
  int source = kPullItem;       // The word source's last code, kFlushing, or kPullMemoryLow.
  bool budgetLow = false;       // With kPullMemoryLow: the budget ran low, not only the span pool.
  int pulledAtLastShortage = 0;
};
Driver state;

// How many queued words each region has, by id. A word's region is set when it is made and stays while it is
// queued, whereas its box may change in any pass; a region with no queued word can say so without a walk. Kept
// apart from the driver's state, whose reset comes as often as once a zone when layout counts zones: unqueueing
// every word, as the reset does, empties it.
std::array<uint32_t, kLastRegionId + 1> queuedInRegion = {};

bool IsCountedRegion(int region) { return region >= 0 && region <= kLastRegionId; }

bool AreSpansLow() { return Span_FreeCount() < Span_LowWaterMark(); }

bool TickAndCheckCancel() {
  Eng_Tick();
  return Eng_IsCancelRequested();
}

WordChunk* TakeReviewedWord() {
  WordChunk* word = Review_FlushHeldWord();
  if (!word) return nullptr;
  Rgn_SelectForWord(*word);
  Word_AdaptFromWord(*word, AdaptMode::kVerified);
  return word;
}

bool IsAsleep(const WordChunk& word) {
  return word.sleepList == SleepList::kLines || word.sleepList == SleepList::kGlyphs;
}

bool IsOnRunList(const WordChunk& word) {
  return word.sleepList == SleepList::kNone && (word.runPrev || state.running.head == &word);
}

void LinkAfter(RunChain& chain, WordChunk* after, WordChunk& word) {
  word.runPrev = after;
  word.runNext = std::exchange(after ? after->runNext : chain.head, &word);
  (word.runNext ? word.runNext->runPrev : chain.tail) = &word;
}

void Unlink(RunChain& chain, WordChunk& word) {
  (word.runPrev ? word.runPrev->runNext : chain.head) = word.runNext;
  (word.runNext ? word.runNext->runPrev : chain.tail) = word.runPrev;
  word.runPrev = word.runNext = nullptr;
}

void LinkOnRunList(WordChunk* after, WordChunk& word) { LinkAfter(state.running, after, word); }

void UnlinkFromRunList(WordChunk& word) {
  if (IsOnRunList(word)) Unlink(state.running, word);
}

RunChain& ChainOf(SleepList list) {
  return list == SleepList::kGlyphs ? state.sleepingForGlyphs : state.sleepingForLines;
}

void Wake(WordChunk& word) {
  Unlink(ChainOf(word.sleepList), word);
  word.sleepList = SleepList::kNone;
}

// A word whose count of lines is spent waits for glyphs alone, in a list kept in order of stamps so that the words
// whose wait is over are at its head.
void PutToSleep(WordChunk& word) {
  UnlinkFromRunList(word);
  word.sleepList = word.retryLine == UINT32_MAX ? SleepList::kGlyphs : SleepList::kLines;
  RunChain& chain = ChainOf(word.sleepList);
  WordChunk* after = chain.tail;
  if (word.sleepList == SleepList::kGlyphs) {
    while (after && after->retryStamp > word.retryStamp) after = after->runPrev;
  }
  LinkAfter(chain, after, word);
}

// The word is queued and off the list, or asleep: it goes behind the nearest listed word before it in the queue.
void PutOnRunList(WordChunk& word) {
  if (IsAsleep(word)) Wake(word);
  WordChunk* before = word.queuePrev;
  if (&word == state.tail) {
    before = state.running.tail;
  } else {
    while (before && !IsOnRunList(*before)) before = before->queuePrev;
  }
  LinkOnRunList(before, word);
}

// The words marked kWaking go back on the run list, each in front of the nearest listed word after it in the queue.
// The walk starts at the queue's end, where words that waited for lines have their place.
void ListWakingWords(int waking) {
  WordChunk* after = nullptr;
  for (WordChunk* word = state.tail; word && waking > 0; word = word->queuePrev) {
    if (word->sleepList == SleepList::kWaking) {
      word->sleepList = SleepList::kNone;
      LinkOnRunList(after ? after->runPrev : state.running.tail, *word);
      --waking;
    } else if (!IsOnRunList(*word)) {
      continue;
    }
    after = word;
  }
}

// Lets every sleeping word whose wait the counters end back on the run list, before a round reaches its place.
void WakeDueWords(const WaitCounters& counters) {
  if (counters == std::exchange(state.countersAtWake, counters)) return;
  int waking = 0;
  const auto markWaking = [&](WordChunk& word) {
    Wake(word);
    word.sleepList = SleepList::kWaking;
    ++waking;
  };
  for (WordChunk* word = state.sleepingForLines.head; word;) {
    WordChunk& sleeper = *std::exchange(word, word->runNext);
    if (!counters.KeepWaiting(sleeper)) markWaking(sleeper);
  }
  while (state.sleepingForGlyphs.head && !counters.KeepWaiting(*state.sleepingForGlyphs.head)) {
    markWaking(*state.sleepingForGlyphs.head);
  }
  if (waking > 0) ListWakingWords(waking);
}

// The first word after `word` in the queue that a retry round visits. A word that has left the queue has no next.
WordChunk* NextToRetry(const WordChunk& word) {
  if (IsOnRunList(word)) return word.runNext;
  WordChunk* next = word.queueNext;
  while (next && !IsOnRunList(*next)) next = next->queueNext;
  return next;
}

// The round as it stands, every queued word in turn: it counts those that wait, which the review wants, and obeys a
// forced flush by serial number.
WordChunk* RetryEveryQueuedWord(int& waiting, int forcedSerial) {
  for (WordChunk* word = state.head; word; word = word ? word->queueNext : nullptr) {
    if (word->serial <= forcedSerial) return Chunk_FlushQueueHead();
    if (Chunk_WordHoldState(*word) != HoldState::kRunnable) {
      waiting += word->holdState != HoldState::kWaitForLine;
    } else if (Chunk_RunWordPasses(word, WordMode::kRetry) == PassResult::kEmit) {
      return word;
    }
  }
  return nullptr;
}

// Gives another cycle to each queued word whose wait is over, until one is good enough. Without the review and a
// forced serial, the count of waiting words is not wanted, and a given-up word, which cannot run, is passed once.
WordChunk* RetryQueuedWords(int& waiting) {
  const int forcedSerial = Prop_GetEngineParam(EngineParam::kForcedFlushSerial);
  if (forcedSerial >= 0 || Prop_IsOn(EngineParam::kWordReview)) return RetryEveryQueuedWord(waiting, forcedSerial);
  if (!state.running.head && !state.sleepingForLines.head && !state.sleepingForGlyphs.head) return nullptr;
  // Only a word's cycle teaches the cache, and only the source hands out lines.
  WaitCounters counters = WaitCounters::Now();
  WakeDueWords(counters);
  for (WordChunk* word = state.running.head; word;) {
    if (word->holdState == HoldState::kGivenUp) {
      UnlinkFromRunList(*std::exchange(word, word->runNext));
    } else if (counters.KeepWaiting(*word)) {
      PutToSleep(*std::exchange(word, word->runNext));
    } else if (Chunk_WordHoldState(*word) != HoldState::kRunnable) {
      word = word->runNext;  // Nothing has run since the word was reached on the list.
    } else if (Chunk_RunWordPasses(word, WordMode::kRetry) == PassResult::kEmit) {
      return word;
    } else {
      counters = WaitCounters::Now();
      WakeDueWords(counters);
      word = word ? NextToRetry(*word) : nullptr;
    }
  }
  return nullptr;
}

// Otherwise more words are pulled.
bool DecideToFlush(int waiting) {
  switch (state.source) {
    case kPullMemoryLow:
      if (!Pool_IsMemoryLow() && !AreSpansLow()) state.source = kPullItem;
      return true;
    case kPullItem:
      if (waiting > kMostWordsAwaitingReview && Prop_IsOn(EngineParam::kWordReview)) state.source = kFlushing;
      return state.source == kFlushing;
    case kFlushing: return state.head && state.head->holdState != HoldState::kWaitForLine;
    case kPullNextZone: return false;
    default: return true;
  }
}

WordChunk* FlushOneWord(bool forcedForMemory) {
  WordChunk* word = nullptr;
  while (!word && state.head) word = Chunk_FlushQueueHead();
  // The flush keeps the page within its budget, but a word may then read otherwise; the caller is told. The span
  // pool's own shortage flushes too, at any budget, and is not counted.
  if (word && forcedForMemory) Prop_SetStatus(StatusField::kWordsForcedForMemory, 1);
  return word;
}

// The queue is empty: the last word of the review comes out, and then the source's code.
int PassOnSourceCode(WordChunk*& word) {
  if (state.source == kPullEndOfPage || state.source == kPullNextZone) word = TakeReviewedWord();
  if (word) return kPullItem;
  Eng_Tick();
  return std::exchange(state.source, kPullItem);
}

bool HasTaughtCache(const WordChunk& word) {
  return word.chunks && word.chunks->guesses && word.chunks->guesses->marks.Has(GuessMark::kLearnt);
}

// Reads new words until one is accepted, or until something has happened that may help the queued ones.
WordChunk* PullNewWords() {
  std::optional<const TextLine*> firstLine;
  for (;;) {
    WordChunk* word = nullptr;
    state.source = Chunk_PullWordChunk(word);
    state.budgetLow = state.source == kPullMemoryLow && Pool_IsMemoryLow();
    if (state.source != kPullItem) return nullptr;
    Prop_SetStatus(StatusField::kWordsPulled, 1);
    if (TickAndCheckCancel()) return nullptr;
    if (!firstLine) firstLine = word->line;

    // The passes that look at a word's neighbours wait for a later cycle, when those have been read.
    word->flags = {WordFlag::kWordPassDone, WordFlag::kUpsideDownTested};
    Chunk_QueueWordChunk(state.tail, *word);
    if (Chunk_RunWordPasses(word, WordMode::kFirst) == PassResult::kEmit) return word;
    if (Pool_IsMemoryLow()) {
      state.source = kPullMemoryLow;
      state.budgetLow = true;
    }
    if (state.source != kPullItem || (word && (HasTaughtCache(*word) || word->line != *firstLine))) return nullptr;
  }
}

// With nothing left to flush, the shortage is reported once no word has got through since the last time.
void WatchForStall() {
  if (state.source != kPullMemoryLow || state.head || !Pool_IsMemoryLow()) return;
  const int pulled = Prop_GetStatus(StatusField::kWordsPulled);
  if (std::exchange(state.pulledAtLastShortage, pulled) == pulled) Chunk_ReportMemoryLow();
}

// One round of the driver. Returns its answer, or nothing when another round is needed.
std::optional<int> FindFinishedWord(WordChunk*& word) {
  if (!Prop_IsOn(EngineParam::kWordReview)) word = TakeReviewedWord();
  if (word) return kPullItem;
  if (Review_WantsRetry()) Review_ProcessHeldWord();
  if (TickAndCheckCancel()) return kPullEndOfPage;

  if (!state.head && (state.source == kFlushing || state.source == kPullMemoryLow)) state.source = kPullItem;
  if (!state.head && state.source != kPullItem) return PassOnSourceCode(word);

  int waiting = 0;
  if (state.source != kPullMemoryLow) word = RetryQueuedWords(waiting);
  const bool shortOfMemory = state.source == kPullMemoryLow && state.budgetLow;
  if (!word && DecideToFlush(waiting)) {
    word = FlushOneWord(shortOfMemory);
    if (!word && state.source != kFlushing) return PassOnSourceCode(word);
  }
  if (!word) word = PullNewWords();
  if (word) return kPullItem;

  if (state.source == kPullEndOfStrip) return std::exchange(state.source, kPullItem);
  WatchForStall();
  return std::nullopt;
}

}  // namespace

int Chunk_InitWordQueue() {
  state = {};
  queuedInRegion = {};
  Chunk_ResetWordQueue();
  return kOk;
}

void Chunk_ResetWordQueue() {
  // The words outlive the queue when a page is cut short, and must not keep links to each other.
  while (state.head) Chunk_UnqueueWordChunk(*state.head);
  state = {};
  Chunk_ResetShownWord();
}

int Chunk_NextWord(WordChunk*& word) {
  word = nullptr;
  if (state.source == kPullEndOfPage && Frag_HasSplitOffFragments()) state.source = kPullItem;
  std::optional<int> code;
  while (!code) code = FindFinishedWord(word);
  if (word) Chunk_EmitWord(*word);
  return *code;
}

WordChunk* Chunk_QueueHead() { return state.head; }

bool Chunk_IsQueued(const WordChunk& word) { return word.queuePrev || state.head == &word; }

void Chunk_QueueWordChunk(WordChunk* after, WordChunk& word) {
  word.queuePrev = after;
  word.queueNext = std::exchange(after ? after->queueNext : state.head, &word);
  (word.queueNext ? word.queueNext->queuePrev : state.tail) = &word;
  if (IsCountedRegion(word.region)) ++queuedInRegion[word.region];
  // A copy of a queued word brings that word's links along.
  word.runPrev = word.runNext = nullptr;
  word.sleepList = SleepList::kNone;
  PutOnRunList(word);
}

void Chunk_UnqueueWordChunk(WordChunk& word) {
  if (!Chunk_IsQueued(word)) return;
  if (IsAsleep(word)) Wake(word);
  UnlinkFromRunList(word);
  (word.queuePrev ? word.queuePrev->queueNext : state.head) = word.queueNext;
  (word.queueNext ? word.queueNext->queuePrev : state.tail) = word.queuePrev;
  word.queuePrev = word.queueNext = nullptr;
  if (IsCountedRegion(word.region)) --queuedInRegion[word.region];
}

bool Chunk_MayHaveQueuedWordIn(int region) { return !IsCountedRegion(region) || queuedInRegion[region] > 0; }

void Chunk_SetHoldState(WordChunk& word, HoldState holdState) {
  word.holdState = holdState;
  if (!Chunk_IsQueued(word)) return;
  // A sleeping word that is given up is off the list as one that a round has passed.
  if (holdState == HoldState::kGivenUp && IsAsleep(word)) Wake(word);
  if (holdState != HoldState::kGivenUp && !IsOnRunList(word)) PutOnRunList(word);
}

void Chunk_ReportMemoryLow() {
  Eng_Interact(InteractCode::kMemoryLow);
  Chunk_GiveUpWithoutSpans();
}

void Chunk_GiveUpWithoutSpans() {
  if (Eng_IsCancelRequested() || !AreSpansLow()) return;
  Eng_Interact(InteractCode::kPageGivenUp);
  Eng_SetStatusFlags(StatusFlag::kCancelRequested);
}

}  // namespace lumorix
