/*
 * Creates, measures, joins and frees word records that all come from one pool. Freeing a word
 * detaches it from the review, the display, the queue, the word source and its line before the
 * record goes back. A join takes two steps: Chunk_MergeWordChunks splices the chunk lists and sets
 * part of the links, then Chunk_FreeAbsorbed moves the fragments and frees the other record, whose
 * unlinking completes the links. Between the two steps both records point into one chunk list.
 */
#include "engine/chars/word_chunk.h"

#include <utility>

#include "engine/chars/chunk.h"
#include "engine/chars/text_line.h"
#include "engine/chars/word_driver.h"
#include "engine/chars/word_review.h"
#include "engine/chars/word_source.h"
#include "engine/core/error_codes.h"
#include "engine/core/pool.h"
#include "engine/core/status.h"
#include "engine/fragments/span.h"
#include "engine/words/band_filter.h"

namespace lumorix {
namespace {

RecordPool<WordChunk> wordPool;

void TakeFragments(WordChunk& destination, WordChunk& source) {
  // The exchange leaves the source without a chain, so freeing it later cannot free fragments that
  // the destination now owns.
  destination.fragments = Frag_MergeByLeft(destination.fragments, std::exchange(source.fragments, nullptr));
  destination.marks.Set(source.marks);
}

void ForgetStyle(WordChunk& word) {
  // With kStyleCollected gone, the style pass in the word driver's table may run for this word
  // again.
  word.flags.Clear(WordFlag::kStyleCollected);
  word.styleId = 0;
  word.style = {};
}

void JoinForGood(WordChunk& word, WordChunk*& other) {
  WordChunk* absorbed = std::exchange(other, nullptr);
  Chunk_MergeWordChunks(word, *absorbed);
  // Must come before the free: Chunk_FreeWordChunk would otherwise move the word source on to the
  // absorbed word's successor instead of the joined word.
  Chunk_ReplaceCurrentWord(absorbed, &word);
  Chunk_FreeAbsorbed(word, {&absorbed, 1});
}

}  // namespace

int Chunk_CreateWordChunkPool() {
  wordPool.Create("wordchunk", kPagePoolFlags, 80);
  Chunk_ResetWordPage();
  return kOk;
}

WordChunk* Chunk_NewWordChunk() { return wordPool.New(); }

WordChunk* Chunk_NewWordFromFragments(SpanFragment* chain) {
  WordChunk* word = Chunk_NewWordChunk();
  // On failure the chain has not been taken over and still belongs to the caller.
  if (!word) return nullptr;
  word->fragments = chain;
  word->flags = WordFlag::kRaw;
  if (chain) word->region = static_cast<int16_t>(chain->region);
  return word;
}

void Chunk_FreeWordChunk(WordChunk* word) {
  if (!word) return;
  if (Review_IsHeldWord(word)) Review_DropHeldWord(/*freeWord=*/false);
  Chunk_ForgetShownWord(*word);
  Chunk_UnqueueWordChunk(*word);
  // Reads word->next, so it has to precede the unlinking, which resets the links.
  Chunk_ReplaceCurrentWord(word, word->next);
  Chunk_UnlinkWordChunk(*word);
  Frag_FreeSpanFragmentChain(word->fragments);
  Chunk_FreeWordChunks(*word);
  wordPool.Free(word);
}

void Chunk_ForgetWordChunk(const WordChunk* word) { Chunk_ReplaceCurrentWord(word, nullptr); }

void Chunk_FreeWordChunks(WordChunk& word) { Chunk_FreeChain(std::exchange(word.chunks, nullptr)); }

void Chunk_UnlinkWordChunk(WordChunk& word) {
  if (word.prev) word.prev->next = word.next;
  if (word.next) word.next->prev = word.prev;
  // If the word is alone in its line, both ends become null.
  if (word.line && word.line->firstWord == &word) word.line->firstWord = word.next;
  if (word.line && word.line->lastWord == &word) word.line->lastWord = word.prev;
  Line_SetWordLinks(nullptr, word, nullptr, nullptr);
}

Chunk* Chunk_WordLastChunk(const WordChunk& word) {
  Chunk* last = word.chunks;
  while (last && last->next) last = last->next;
  return last;
}

int Chunk_CountChunks(const WordChunk& word) {
  int count = 0;
  for (const Chunk* chunk = word.chunks; chunk && count < kChunkCountCap; chunk = chunk->next) ++count;
  return count;
}

int Chunk_CountWordFragments(const WordChunk& word) {
  int count = 0;
  for (const SpanFragment* fragment = word.fragments; fragment; fragment = fragment->next) ++count;
  return count;
}

void Chunk_WordBoxFromChunks(WordChunk& word) {
  Word_InitEmptyBox(word.box);
  for (const Chunk* chunk = word.chunks; chunk; chunk = chunk->next) Word_UnionBox(word.box, chunk->box);
}

void Chunk_WordBoxFromFragments(WordChunk& word) {
  Word_InitEmptyBox(word.box);
  for (const SpanFragment* fragment = word.fragments; fragment; fragment = fragment->next) {
    Word_UnionBox(word.box, fragment->box);
  }
}

void Chunk_AbsorbWordChunk(WordChunk& destination, WordChunk& source) {
  if (&destination == &source) Util_Abort(FatalCode::kWordAbsorbedItself);
  Word_UnionBox(destination.box, source.box);
  TakeFragments(destination, source);
  // Cleared first, so that the OR below cannot mark the destination's style as collected on the
  // strength of the source's.
  source.flags.Clear(WordFlag::kStyleCollected);
  destination.flags.Set(source.flags);
  Chunk_FreeWordChunks(destination);
  Chunk_FreeWordChunk(&source);
}

void Chunk_FreeAbsorbed(WordChunk& destination, std::span<WordChunk*> words) {
  for (WordChunk*& word : words) {
    if (!word || word == &destination) continue;
    TakeFragments(destination, *word);
    // These chunks already hang in the destination's list; left here, they would be freed with the
    // word.
    word->chunks = nullptr;
    Chunk_FreeWordChunk(std::exchange(word, nullptr));
  }
}

Chunk* Chunk_JoinChunkLists(WordChunk& first, WordChunk& second) {
  if (!first.chunks || !second.chunks) {
    Chunk_FreeWordChunks(first);
    Chunk_FreeWordChunks(second);
    return nullptr;
  }
  Chunk* tail = Chunk_WordLastChunk(first);
  tail->next = second.chunks;
  return tail;
}

Chunk* Chunk_MergeWordChunks(WordChunk& word, WordChunk& other) {
  // Line neighbours go by their links; for other words the left edge decides, and a tie puts
  // `other` first.
  const bool otherComesFirst = &other != word.next && (&other == word.prev || word.box.left >= other.box.left);
  Word_UnionBox(word.box, other.box);
  word.marks.Set(other.marks);
  if (!otherComesFirst) {
    word.next = other.next;
    return Chunk_JoinChunkLists(word, other);
  }
  word.prev = other.prev;
  Chunk* tail = Chunk_JoinChunkLists(other, word);
  word.chunks = other.chunks;
  return tail;
}

void Chunk_AbsorbWordChunks(WordChunk& word, std::span<WordChunk*> words) {
  ForgetStyle(word);
  Chunk_FreeAbsorbed(word, words);
}

void Chunk_JoinWordChunks(WordChunk& word, WordChunk*& other) {
  ForgetStyle(word);
  JoinForGood(word, other);
}

void Chunk_JoinWordChunksByMajority(WordChunk& word, WordChunk*& other) {
  // Counted before the join, which puts both lists into one. With 3 chunks against 4 the other's
  // style wins; with 4 against 4 it does so only if this word has none.
  const bool otherIsLonger = Chunk_CountChunks(word) < Chunk_CountChunks(*other);
  if (other->styleId != 0 && (otherIsLonger || word.styleId == 0)) word.styleId = other->styleId;
  JoinForGood(word, other);
}

}  // namespace lumorix
