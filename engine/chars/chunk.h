// A chunk is one candidate character of a word: the fragments it is made of, perhaps a glyph image, and its guesses.
// Chunks come from a page pool and hang off their word from left to right. A chunk owns its combs, glyph, guesses and
// template, but never the fragments, which belong to the word.
#pragma once

#include <cstdint>

#include "engine/bitmap/box.h"
#include "engine/chars/guess.h"
#include "engine/core/flag_set.h"

namespace lumorix {

struct ByteBitmap;
struct MpdTemplate;
struct SpanFragment;

enum class ChunkFlag : uint32_t {
  // The classifier has seen the chunk in that word mode.
  kClassifiedFirst = 0x1,
  kClassifiedRetry = 0x2,
  kClassifiedLast = 0x4,
  // That edge is a cut through ink: the chunk and its neighbour were one shape.
  kCutOnLeft = 0x8,
  kCutOnRight = 0x10,
  // Made by the cut graph in that word mode.
  kCarvedInRetry = 0x20,
  kCarvedInLast = 0x40,
  kSkipRetry = 0x80,  // A flush takes its word straight to the last attempt; no rule sets it.
  // The chunk looks like half a character.
  kJoinNext = 0x200,
  kJoinPrevious = 0x400,
  kHasSplitOffFragment = 0x800,
  kClassifyIfNotCached = 0x1000,
  kUnsure = 0x2000,            // Not accepted yet; the refinement recognises it again.
  kStacked = 0x4000,           // Composed of a body and a mark above or below it.
  kLostAllGuesses = 0x8000,    // To the line bands; classified again unless that was done before.
  kOnChosenPath = 0x10000,     // During segmentation: linked into the word, so it outlives the cut graph.
  kMisplaced = 0x10000,        // Afterwards: one of its guesses is raised or lowered.
  kGeometryTested = 0x20000,   // Against the line bands.
  kPositionTested = 0x40000,   // For punctuation in an impossible place.
  kSkipCache = 0x80000,        // Classify without asking the template cache.
  kRecognizeAgain = 0x100000,  // Holds a character of its word's minority class.
  kShapeJoin = 0x200000,       // A shape rule asks for the join, across twice the usual distance.
  kLostCapital = 0x400000,     // An upper-case guess was dropped by the line bands; classify again.
};
using ChunkFlags = FlagSet<ChunkFlag>;
constexpr ChunkFlags kJoinRequests{ChunkFlag::kJoinNext, ChunkFlag::kJoinPrevious};
constexpr ChunkFlags kCutThroughInk{ChunkFlag::kCutOnLeft, ChunkFlag::kCutOnRight};

// Names one fragment of a chunk.
struct Comb {
  Comb* next = nullptr;
  SpanFragment* fragment = nullptr;
};

struct Chunk {
  Chunk* next = nullptr;
  MpdTemplate* cacheTemplate = nullptr;  // Built by the first look-up in the template cache.
  Box box;
  ChunkFlags flags;
  ByteBitmap* glyph = nullptr;
  int16_t fragmentCount = 0;  // Pieces of ink; a reading's cell count is expected to equal it.
  uint32_t inkCount = 0;      // Black pixels, as of the last rendering or centroid.
  Comb* combs = nullptr;      // May be null for a chunk that has a glyph, and is once the word is placed.
  Guess* guesses = nullptr;   // Best first.
  int16_t widestGap = 0;      // Columns between the fragments joined; 0 when they all overlap.
  uint16_t strokeWidth = 0;
};

// Sizes in pixels that follow the page's resolution.
struct ChunkThresholds {
  int tallLineHeight = 0;
  int touchDistance = 0;
  int smallMarkHeight = 0;
};

int Chunk_CreatePools();
int Chunk_SetupResolution();
const ChunkThresholds& Chunk_Thresholds();

// A cleared record, or null.
Chunk* Chunk_Alloc();
Chunk& Chunk_Init(Chunk& chunk);
// For a chunk on the stack: it owns nothing that must be given back.
inline void Chunk_Deinit(Chunk&) {}
// Keeps the fragment count, and leaves the box ready to grow by union.
Chunk& Chunk_InitForUnion(Chunk& chunk);
Chunk* Chunk_NewFromFragment(SpanFragment* fragment);
// Frees the record but nothing that it points to.
void Chunk_FreeRecord(Chunk* chunk);
// Both ignore null.
void Chunk_Free(Chunk* chunk);
void Chunk_FreeChain(Chunk* first);

Comb* Chunk_NewComb();
Comb* Chunk_NewCombFor(SpanFragment* fragment);
void Chunk_FreeComb(Comb* comb);
void Chunk_FreeCombs(Chunk& chunk);
// Widens the box but leaves the fragment count. False without memory.
bool Chunk_AppendFragment(Chunk& chunk, SpanFragment& fragment);
bool Chunk_RemoveFragment(Chunk& chunk, const SpanFragment* fragment);
void Chunk_DropOutsideFragments(Chunk& chunk);
int Chunk_CountFragments(const Chunk& chunk);
// Whether the chunk has fragments and they are neighbours in the word's chain; only then are the outputs set.
bool Chunk_CombsFollowChain(const Chunk& chunk, int& count, SpanFragment*& last);

// Replaces the glyph by a white one. False without memory.
bool Chunk_NewGlyph(Chunk& chunk, int width, int height);
void Chunk_FreeGlyph(Chunk& chunk);
ByteBitmap* Chunk_SetGlyphTag(Chunk& chunk, uint16_t tag);
void Chunk_FreeTemplate(Chunk& chunk);

inline void Chunk_SetFlags(Chunk& chunk, ChunkFlags flags) { chunk.flags = flags; }
inline void Chunk_AddFlags(Chunk& chunk, ChunkFlags flags) { chunk.flags.Set(flags); }
inline void Chunk_ClearFlags(Chunk& chunk, ChunkFlags flags) { chunk.flags.Clear(flags); }
inline bool Chunk_TestFlags(const Chunk& chunk, ChunkFlags flags) { return chunk.flags.HasAny(flags); }
inline ChunkFlags Chunk_GetFlags(const Chunk& chunk) { return chunk.flags; }

// 0 for no chunk or no guess.
inline int Chunk_BestConfidence(const Chunk* chunk) { return chunk && chunk->guesses ? chunk->guesses->confidence : 0; }
// The first character of the best guess; 0 for no chunk or no guess.
inline uint8_t Chunk_BestCode(const Chunk* chunk) { return chunk && chunk->guesses ? chunk->guesses->Code() : 0; }

// Nothing is freed or sorted.
inline void Chunk_SetGuesses(Chunk& chunk, Guess* first) { chunk.guesses = first; }
// A null cursor stands before the first guess.
inline Guess* Chunk_NextGuess(const Chunk& chunk, Guess*& cursor) {
  return cursor = cursor ? cursor->next : chunk.guesses;
}
inline void Chunk_StepGuess(const Chunk& chunk, Guess*& cursor) { Chunk_NextGuess(chunk, cursor); }
// Moves the guess to the head with full confidence.
void Chunk_PromoteGuess(Chunk& chunk, Guess& guess, GuessFlags flags);
void Chunk_SortGuesses(Chunk& chunk);
// Returns the predecessor, null for the head.
Guess* Chunk_UnlinkGuess(Chunk& chunk, Guess& guess);
// Both leave the cursor on the predecessor, so that Chunk_NextGuess goes on with the successor.
void Chunk_UnlinkGuessAt(Chunk& chunk, Guess*& cursor);
void Chunk_DeleteGuessAt(Chunk& chunk, Guess*& cursor);
void Chunk_FreeGuesses(Chunk& chunk);
// Drops the guesses more than `margin` behind the best; 'c' and 'e' keep each other.
void Chunk_DropWeakGuesses(Chunk& chunk, int margin);
// Lets `wanted`, or a new guess of `code` when it is null, overtake `other`. Returns the best confidence.
int Chunk_PreferGuess(Chunk& chunk, Guess* wanted, Guess* other, int code);

void Chunk_MeasureStrokeWidth(Chunk& chunk);
// Ten times the mean ink column from the left edge, negated for a chunk of several fragments. Sets `inkCount`.
int Chunk_CentroidX10(Chunk& chunk);

}  // namespace lumorix
