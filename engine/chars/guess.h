// A guess is one possible reading of a chunk: a short text with a confidence. The classifiers, the template cache and
// the word rules all add, merge and reorder guesses through this module, which keeps every chunk's list best first.
// Guesses come from a page pool and belong to their chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/flag_set.h"

namespace lumorix {

struct Chunk;
struct MpdEntry;

constexpr int kMaxConfidence = 1000;
constexpr int kMaxGuessLength = 5;
// The text of a glyph that nothing could name, or that is to leave no character.
constexpr uint8_t kRejectCode = 1;

// Who produced or vouched for a guess.
enum class GuessFlag : uint16_t {
  kClassified = 0x1,         // By the prototype classifier.
  kNotLearnable = 0x2,       // Made up from position alone; the template cache must not learn it.
  kNetworkChecked = 0x4,     // By a class, digit or Cyrillic network.
  kFromCutGlyph = 0x8,       // Classified on a glyph that the cut graph carved out of the word.
  kFromCache = 0x10,         // Matched with, or learnt into, the entry in `mpd`.
  kReviewed = 0x20,          // Fixed by the word review; only such a guess may carry GuessMark::kWordBreak.
  kAccentChecked = 0x80,     // Its confidence was set by the accent network.
  kAddedByRule = 0x100,      // By a repair or underline rule.
  kCoversNextChunk = 0x200,  // A digraph that stands for the next chunk too; the script checks skip it.
  kRaisedByStyle = 0x400,    // A slash preferred to an italic bar in an upright font.
  kCacheTrusted = 0x800,     // Its cache label has a reliability of 60 or more.
  kCacheConfirmed = 0x1000,  // Its cache label has been seen again in a confirmed word.
  kKeptAsSymbol = 0x8000,    // Promoted by the test that tells symbols from graphics.
};
using GuessFlags = FlagSet<GuessFlag>;

// The second flag word: what the later stages found out about a guess.
enum class GuessMark : uint16_t {
  kSearchCandidate = 0x1,   // Takes part in the running lexicon search.
  kRaised = 0x2,            // Sits too high for its character: a superscript.
  kLowered = 0x4,           // Sits too low: a subscript.
  kLearnt = 0x8,            // Given to the template cache, or never to be given.
  kPenalised = 0x10,        // By the line bands.
  kPenaltySettled = 0x20,   // Cleared together with kPenalised; no rule sets it.
  kInEstimate = 0x40,       // Measured into the line estimate.
  kWordBreak = 0x80,        // The word is delivered in two pieces, the first ending here.
  kToBeRemoved = 0x100,     // A look-alike that must not lead an accepted word.
  kShapeRuledOut = 0x200,   // A bar whose serifs speak against this reading.
  kCompoundJoint = 0x400,   // The soft hyphen that the lexicon search tries inside a compound.
  kAddedOnRequest = 0x800,  // By Cls_RescoreChunk with a list of allowed codes.
};
using GuessMarks = FlagSet<GuessMark>;
constexpr GuessMarks kMisplacedMarks{GuessMark::kRaised, GuessMark::kLowered};

enum class StyleVote : uint8_t { kUnknown = 0, kYes = 1, kNo = 255 };

// The two attribute bytes of a guess, a cache label or a word.
struct GlyphStyle {
  StyleVote serif = StyleVote::kUnknown;
  StyleVote italic = StyleVote::kUnknown;

  friend constexpr bool operator==(const GlyphStyle&, const GlyphStyle&) = default;
};

struct Guess {
  Guess* next = nullptr;  // Of lower or equal confidence.
  MpdEntry* mpd = nullptr;
  uint16_t distance = 0;  // From `mpd`.
  uint16_t confidence = 0;
  GuessFlags flags;
  GuessMarks marks;
  GlyphStyle style;
  char text[kMaxGuessLength + 1] = {};  // Codes of the active code page, NUL-terminated.

  // Counted here rather than by a call: the text is short and read for nearly every guess of every check.
  std::string_view Text() const {
    size_t length = 0;
    while (length < kMaxGuessLength && text[length] != '\0') ++length;
    return {text, length};
  }
  // The first character; 0 for an empty text.
  uint8_t Code() const { return static_cast<uint8_t>(text[0]); }
  // Whether the text is exactly this one character.
  bool Is(int code) const { return Code() == code && text[1] == '\0'; }
};

int Guess_CreatePool();
// A cleared record, or null.
Guess* Guess_Alloc();
Guess& Guess_Init(Guess& guess);
void Guess_Clear(Guess& guess);
// Null is ignored.
void Guess_Free(Guess* guess);
inline void Guess_FreeChecked(Guess* guess) { Guess_Free(guess); }
// Called just before a chunk frees one of its guesses. A guess holds nothing of its own, so there is nothing to do.
inline void Guess_Release(Guess&) {}

// Adds `flags`. The list is not re-sorted.
void Guess_SetConfidence(Guess& guess, int confidence, GuessFlags flags = {});
// Keeps the first kMaxGuessLength characters.
void Guess_SetText(Guess& guess, std::string_view text);
void Guess_SetChar(Guess& guess, int code);
inline bool Guess_IsSingleChar(const Guess& guess) { return guess.text[0] == '\0' || guess.text[1] == '\0'; }
// Evidence from a new producer adds up as independent odds do; from a known one, the higher confidence stands.
void Guess_MergeConfidence(Guess& guess, GuessFlags flags, int confidence);

Guess* Guess_FindText(const Chunk& chunk, std::string_view text);
Guess* Guess_FindChar(const Chunk& chunk, int code);
void Guess_RemoveFlagged(Chunk& chunk, GuessMarks marks);
// Stable.
void Guess_SortList(Chunk& chunk);
// Each guess of the chain goes behind those of equal confidence.
void Guess_InsertSorted(Chunk& chunk, Guess* chain);
// Unlinks the guesses that the described one would repeat, merges it into each, and returns them as a chain.
Guess* Guess_TakeMatching(Chunk& chunk, std::string_view text, GlyphStyle style, int confidence, GuessFlags flags,
                          GuessMarks placement);

// Adds a reading or merges it into an equal one. Null for a character that is not enabled, or without memory.
Guess* Guess_Add(Chunk& chunk, std::string_view text, GlyphStyle style, int confidence, GuessFlags flags = {});
Guess* Guess_AddChar(Chunk& chunk, int code, GlyphStyle style, int confidence, GuessFlags flags = {});
// Takes over `record`, which is freed when it merges into an equal guess. Returns the guess now in the list.
Guess* Guess_AddRecord(Chunk& chunk, Guess* record);

}  // namespace lumorix
