/*
 * Recognises two kinds of word that hold little text and rewrites their chunks and fragments. For
 * a leader, the commonest leader character is found and the word is cut down to one chunk with one
 * fragment. For an underline, a wide fragment is taken out of the chain and tested, and the word
 * is rebuilt from what is left and the pieces that the test returns.
 */
#include "engine/chars/rule_words.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/chars/chunk.h"
#include "engine/chars/text_line.h"
#include "engine/chars/word_chunk.h"
#include "engine/fragments/rule_segments.h"
#include "engine/fragments/span.h"
#include "engine/words/charset.h"

namespace lumorix {
namespace {

struct LeaderTally {
  int code = 0;
  int count = 0;
  Chunk* last = nullptr;
};

// Gives the link that points to the fragment, so that the caller can cut it out or put it back.
// The fragment must be in the chain: the search has no other end.
SpanFragment*& LinkTo(WordChunk& word, const SpanFragment* fragment) {
  SpanFragment** link = &word.fragments;
  while (*link != fragment) link = &(*link)->next;
  return *link;
}

void ReduceToChunk(WordChunk& word, Chunk& kept) {
  for (Chunk* next = std::exchange(word.chunks, &kept); next;) {
    Chunk* chunk = std::exchange(next, next->next);
    if (chunk != &kept) Chunk_Free(chunk);
  }
  kept.next = nullptr;

  SpanFragment* dot = kept.combs->fragment;
  while (kept.combs->next) Chunk_RemoveFragment(kept, kept.combs->next->fragment);
  // Cut out of the chain first, so that freeing the rest leaves the chunk's fragment alive.
  LinkTo(word, dot) = std::exchange(dot->next, nullptr);
  Frag_FreeSpanFragmentChain(std::exchange(word.fragments, dot));
}

bool IsInUnreadChunk(const WordChunk& word, const SpanFragment* fragment) {
  for (const Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    for (const Comb* comb = chunk->combs; comb; comb = comb->next) {
      if (comb->fragment == fragment && !chunk->guesses) return true;
    }
  }
  return false;
}

}  // namespace

Chunk* Chunk_FindDominantRule(const WordChunk& word) {
  std::array<LeaderTally, 4> tallies;
  int chunks = 0;
  int unread = 0;
  int leaderChunks = 0;
  for (Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    ++chunks;
    unread += chunk->guesses == nullptr;
    const int code = Chunk_BestCode(chunk);
    if (!chunk->guesses || !Cset_HasClass(code, CharClass::kLeader)) continue;
    ++leaderChunks;
    // Tallies fill from the front, so a code cannot get two; a fifth code finds none but still
    // counts in leaderChunks.
    const auto tally = std::find_if(tallies.begin(), tallies.end(),
                                    [&](const LeaderTally& other) { return other.count == 0 || other.code == code; });
    if (tally != tallies.end()) *tally = {code, tally->count + 1, chunk};
  }
  const LeaderTally& dominant =
      *std::max_element(tallies.begin(), tallies.end(), [](const auto& a, const auto& b) { return a.count < b.count; });
  // Unread chunks count for about three eighths: of 20 chunks, 8 unread and 8 leaders give 2 + 1 +
  // 8 = 11, more than 10.
  const bool isMostlyLeader = chunks >= 4 && unread / 4 + unread / 8 + leaderChunks > chunks / 2;
  return dominant.count > 2 && (isMostlyLeader || dominant.count >= 20) ? dominant.last : nullptr;
}

void Chunk_CollapseRuleWord(WordChunk& word) {
  Chunk* dominant = Chunk_FindDominantRule(word);
  // A chunk without combs has no fragment to keep, so such a word is treated as no leader.
  if (dominant && dominant->combs) return ReduceToChunk(word, *dominant);
  word.marks.Clear(WordMark::kLeader);
  for (Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    if (chunk->combs) chunk->combs->fragment->flags.Clear(SpanFragmentFlag::kLeaderDot);
  }
}

SpanFragment* Chunk_FindRuleSegment(const WordChunk& word) {
  const int width = word.box.right - word.box.left;
  if (width < 2 * (word.box.bottom - word.box.top)) return nullptr;
  // In a word 80 wide, the first fragment at least 70 wide is the one looked at.
  SpanFragment* fragment = word.fragments;
  while (fragment && fragment->box.right - fragment->box.left < width - width / 8) fragment = fragment->next;
  return fragment && IsInUnreadChunk(word, fragment) ? fragment : nullptr;
}

bool Chunk_RemoveRuleSegment(WordChunk*& word) {
  SpanFragment* rule = Chunk_FindRuleSegment(*word);
  if (!rule) return false;

  // The test frees a fragment that is a rule, so it must be out of the chain by then.
  SpanFragment*& link = LinkTo(*word, rule);
  // The link now holds the rule's successor, so a failed test can put the rule back in the same
  // place.
  link = std::exchange(rule->next, nullptr);
  SpanFragment* pieces = nullptr;
  if (!Rule_TestSegment(rule, /*vertical=*/false, pieces)) {
    rule->next = std::exchange(link, rule);
    return false;
  }

  Chunk_FreeWordChunks(*word);
  while (SpanFragment* piece = pieces) {
    pieces = std::exchange(piece->next, nullptr);
    word->fragments = Frag_MergeByLeft(word->fragments, piece);
  }
  if (word->fragments) {
    Chunk_WordBoxFromFragments(*word);
  } else {
    Line_RemoveWord(std::exchange(word, nullptr));
  }
  return true;
}

}  // namespace lumorix
