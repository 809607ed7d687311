// A word chunk is one candidate word: a run of a line's fragments that is recognised as a unit. It is cut from a line
// by word_source.h, recognised by word_driver.h, put in reading order by text_line.h and freed by the output loop.
// Words come from a page pool and own their fragments and chunks.
#pragma once

#include <cstdint>
#include <span>

#include "engine/bitmap/box.h"
#include "engine/chars/guess.h"
#include "engine/chars/word_mode.h"
#include "engine/core/flag_set.h"
#include "engine/words/lexicon_category.h"

namespace lumorix {

struct Chunk;
struct RuleSegment;
struct SpanFragment;
struct TextLine;

// Which passes a word has had, and what they decided.
enum class WordFlag : uint32_t {
  kSegmented = 0x1,
  kLexiconChecked = 0x2,
  kContextChecked = 0x4,
  kStyleCollected = 0x8,
  kWordPassDone = 0x10,
  kCutInRetry = 0x20,  // By the cut graph.
  kUpsideDownTested = 0x40,
  kConfirmed = 0x80,  // By a lexicon, by its context, or as a leader.
  kRaw = 0x100,       // The word driver has not taken it yet.
  kNumeric = 0x200,   // Accepted as a number or a Roman numeral.
  kLettersOrDigitsOpen = 0x400,
  kSegmentedDirectly = 0x800,
  kFinal = 0x1000,         // No further passes: leaders, symbols, graphics.
  kDoubtful = 0x2000,      // Found in a lexicon, but with doubts.
  kDropCap = 0x4000,       // A large initial: the first word of a pair that is looked up as one.
  kAfterDropCap = 0x8000,  // The second word of that pair.
  kNotLearnable = 0x10000,
  kAwaitsNextWord = 0x20000,   // The comma rule found the next word unaccepted.
  kNoFragments = 0x40000,      // Nothing is left to segment, after a merge.
  kSmallCapitals = 0x80000,    // Its capitals stand at the x line.
  kNativeReading = 0x100000,   // Every chunk has a guess without foreign letters.
  kForeignReading = 0x200000,  // Every chunk has a guess without native letters and digits.
};
using WordFlags = FlagSet<WordFlag>;
constexpr WordFlags kDropCapPair{WordFlag::kDropCap, WordFlag::kAfterDropCap};

// The 16-bit flag word. Up to kLeader these are the flags of the word's fragments, ORed together.
enum class WordMark : uint16_t {
  kClosedEarly = 0x1,  // Holds a piece of a component that the scanner cut.
  kDropCap = 0x4,
  kLarge = 0x40,  // Holds a fragment of character size, or the graphic test decided that it stays text.
  kSplitOff = 0x80,
  kLeader = 0x100,  // A row of dots, found by their spacing.
  kNearLargeWord = 0x200,
  kJoinedAcrossOffset = 0x400,  // With a raised or lowered neighbour.
  kReadAsLeader = 0x800,        // A row of leader characters, found by their readings.
  kUnderlined = 0x1000,
  kSplitProduct = 0x2000,
  kOutsideBand = 0x4000,  // Its region lies outside the rows of Word_IsOutsideBand.
  kSegmentAgain = 0x8000,
};
using WordMarks = FlagSet<WordMark>;

// Why a word waits in the word driver's queue.
enum class HoldState : uint8_t {
  kRunnable = 0,
  kRetryLater = 1,   // Until the template cache has learnt more, or more lines were read.
  kWaitForLine = 2,  // Until its line is complete.
  kGivenUp = 3,      // Until the queue is flushed.
  kLastCycle = 4,    // Emitted after its next cycle whatever the result.
};

// Where the word driver keeps a queued word that waits for a later retry, off its run list; see word_driver.cpp.
enum class SleepList : uint8_t {
  kNone = 0,
  kLines,   // Until more lines were read, or the template cache has learnt more.
  kGlyphs,  // Until the template cache has learnt more.
  kWaking,  // Its wait is over, and it goes back on the run list.
};

struct WordChunk {
  Box box;
  WordChunk* next = nullptr;  // In its line, left to right.
  WordChunk* prev = nullptr;
  WordChunk* queueNext = nullptr;  // In the word driver's queue.
  WordChunk* queuePrev = nullptr;
  WordChunk* runNext = nullptr;  // Among the queued words that may run again, or in `sleepList`.
  WordChunk* runPrev = nullptr;
  TextLine* line = nullptr;
  SpanFragment* fragments = nullptr;  // Ordered by left edge; released once the word is placed.
  uint32_t styleId = 0;               // Index into the font table; 0 for none.
  uint32_t retryStamp = 0;            // The template cache's learning stamp that lets the word run again.
  WordFlags flags;
  uint32_t retryLine = 0;  // The count of lines handed out that lets it run again.
  uint16_t serial = 0;     // Words pulled before it.
  WordMarks marks;
  int16_t region = 0;
  uint16_t confidence = 0;                     // That of its weakest character, once the line is re-scored.
  HoldState holdState = HoldState::kRunnable;  // Changed through Chunk_SetHoldState once the word is queued.
  uint8_t passCount = 0;
  uint16_t baselineRow = 0;  // 0 until known.
  SleepList sleepList = SleepList::kNone;
  Chunk* chunks = nullptr;
  GlyphStyle style;             // What its font has established; cleared with styleId (styleAux).
  int32_t lexiconCategory = 0;  // Category bits of the accepting entry, negated for a word added at run time.
  CheckFlags checkFlags;
  uint32_t letterSignature = 0;  // Of the accepted reading; tells the template cache one word from another.
  RuleSegment* underline = nullptr;
};

// Chunk_CountChunks stops here.
constexpr int kChunkCountCap = 101;

int Chunk_CreateWordChunkPool();
// A cleared record, or null.
WordChunk* Chunk_NewWordChunk();
// A raw word that takes over the chain; its box is left to the caller.
WordChunk* Chunk_NewWordFromFragments(SpanFragment* chain);
// Takes the word out of its line, the queue and the review, and frees it with all it owns. Null is ignored.
void Chunk_FreeWordChunk(WordChunk* word);
// The word source no longer counts the word as its next one.
void Chunk_ForgetWordChunk(const WordChunk* word);
// Frees the word's chunks.
void Chunk_FreeWordChunks(WordChunk& word);
// From its line.
void Chunk_UnlinkWordChunk(WordChunk& word);

inline Chunk* Chunk_WordFirstChunk(const WordChunk* word) { return word ? word->chunks : nullptr; }
Chunk* Chunk_WordLastChunk(const WordChunk& word);
int Chunk_CountChunks(const WordChunk& word);
int Chunk_CountWordFragments(const WordChunk& word);
void Chunk_WordBoxFromChunks(WordChunk& word);
void Chunk_WordBoxFromFragments(WordChunk& word);
inline WordChunk* Chunk_QueueNext(const WordChunk& word) { return word.queueNext; }
inline void Chunk_SetQueueNext(WordChunk& word, WordChunk* next) { word.queueNext = next; }
// A queued word that is no longer given up goes back among those that a retry round visits.
void Chunk_SetHoldState(WordChunk& word, HoldState holdState);
inline void Chunk_ClearHoldState(WordChunk& word) { Chunk_SetHoldState(word, HoldState::kRunnable); }

// Gives `destination` the fragments of `source`, which is freed. The chunks of both are freed.
void Chunk_AbsorbWordChunk(WordChunk& destination, WordChunk& source);
// Frees the listed words whose chunks have been moved to `destination`, which gets their fragments and marks.
void Chunk_FreeAbsorbed(WordChunk& destination, std::span<WordChunk*> words);
// Appends the second word's chunks to the first's and returns the first's former last chunk. When either word has
// none, the other's are freed and the result is null.
Chunk* Chunk_JoinChunkLists(WordChunk& first, WordChunk& second);
// Lets `word` span its neighbour `other` too, with the chunks of both in reading order. `other` itself is left as it
// is, so the join can be undone by restoring `word` and cutting the list after the returned chunk.
Chunk* Chunk_MergeWordChunks(WordChunk& word, WordChunk& other);
// Makes such merges final: Chunk_FreeAbsorbed, and the word's style is forgotten.
void Chunk_AbsorbWordChunks(WordChunk& word, std::span<WordChunk*> words);
// Merges for good; `other` is freed and set to null.
void Chunk_JoinWordChunks(WordChunk& word, WordChunk*& other);
// The same, but the font of the longer word stands.
void Chunk_JoinWordChunksByMajority(WordChunk& word, WordChunk*& other);

}  // namespace lumorix
