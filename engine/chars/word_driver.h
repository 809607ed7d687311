// The word driver turns raw words into recognised ones. It runs each through the table of passes, and holds back those
// that are not yet good enough until the template cache has learnt more or their line is complete. Words therefore
// leave it in the order in which they become acceptable. Its queue owns nothing: words belong to their lines.
#pragma once

#include "engine/chars/word_chunk.h"
#include "engine/chars/word_mode.h"

namespace lumorix {

int Chunk_InitWordQueue();
void Chunk_ResetWordQueue();
void Chunk_SetupWordPassLimit();

// kPullItem with a word, or without one after a flush for memory; kPullMemoryLow; or the word source's end code.
int Chunk_NextWord(WordChunk*& word);

// Null when no word waits.
WordChunk* Chunk_QueueHead();
bool Chunk_IsQueued(const WordChunk& word);
// False only when no queued word belongs to the region.
bool Chunk_MayHaveQueuedWordIn(int region);
// At the head when `after` is null; otherwise that word must be queued.
void Chunk_QueueWordChunk(WordChunk* after, WordChunk& word);
// A word that is not queued is left alone.
void Chunk_UnqueueWordChunk(WordChunk& word);
// Tells the display that the word is going away, if it is the one being shown.
void Chunk_ForgetShownWord(const WordChunk& word);
void Chunk_ResetShownWord();
// The word is to start over from its first pass.
void Chunk_SetRestartWord(WordChunk& word);

enum class PassResult {
  kEmit,
  kHeld,    // The word's hold state says for how long.
  kFailed,  // The word is gone, or this was its last attempt.
};

// One cycle of passes. A pass may replace `word` or set it to null.
PassResult Chunk_RunWordPasses(WordChunk*& word, WordMode mode);
// Forces the head of the queue through; null when it vanished on the way.
WordChunk* Chunk_FlushQueueHead();
// Settles the word's script, keeps one guess a chunk, takes it out of the queue and counts it.
void Chunk_EmitWord(WordChunk& word);
// kRunnable once the word's wait is over.
HoldState Chunk_WordHoldState(const WordChunk& word);
bool Chunk_IsWordReady(const WordChunk& word);
// Returns whether the word holds nothing but rejects.
bool Chunk_ReduceToBestGuess(WordChunk& word);
void Chunk_UpdateProgress();
// Tells the hook, and cancels the page when the spans have run out too.
void Chunk_ReportMemoryLow();
// Cancels the page, telling the hook, when the spans have run out.
void Chunk_GiveUpWithoutSpans();

}  // namespace lumorix
