// The template cache is the engine's adaptive classifier: it learns the glyphs of accepted words, and later chunks are
// compared with them before anything else is tried. What a page teaches lives in page pools until the page ends, when
// it is either promoted to the document or rolled back. Each of four resolutions has a slot of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/bitmap/box.h"
#include "engine/chars/guess.h"
#include "engine/chars/word_mode.h"

namespace lumorix {

struct Chunk;

constexpr int kMpdSlotCount = 4;
constexpr int kMpdBucketCount = 100;
constexpr int kMpdBucketWidth = 4;  // An entry lies in bucket width / kMpdBucketWidth.
// The reliabilities of a label that has just been learnt, and of one that can be trusted.
constexpr int kFreshReliability = 30;
constexpr int kTrustedReliability = 60;

enum class MpdLifetime : uint32_t { kPage = 0, kDocument = 1 };

// How sure the caller is of what it teaches.
enum class LearnMode {
  kTentative = 0,
  kConfirmed = 1,  // Part of a lexicon word.
  kVerified = 2,   // Passed the word review.
};

// Black pixels per cell of one quadrant, row by row, starting at the glyph's outer corner.
struct MpdGrid {
  uint16_t rows = 0;
  uint16_t columns = 0;
  uint8_t* cells = nullptr;
};

// The cells of the four grids follow the record in the same block.
struct MpdTemplate {
  uint16_t density = 0;  // Black pixels in 512.
  uint16_t strokeWidth = 0;
  MpdLifetime lifetime = MpdLifetime::kPage;
  std::array<MpdGrid, 4> grids;  // Top left, top right, bottom left, bottom right.

  uint8_t* Cells() { return reinterpret_cast<uint8_t*>(this + 1); }
  const uint8_t* Cells() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};

// A label: one text that a shape was learnt as.
struct MpdAlter {
  MpdAlter* next = nullptr;
  uint32_t source = 0;  // Letter signature of the confirming word; all ones once two different words confirmed it.
  MpdLifetime lifetime = MpdLifetime::kPage;
  uint16_t reliability = 0;  // 0..100, from the counters below.
  uint16_t confidence = 0;   // The highest it was learnt with.
  uint32_t spread = 0;       // The distance over which a match's confidence fades.
  uint32_t confirmations = 0;
  uint32_t strongConfirmations = 0;
  uint32_t bonus = 0;
  uint32_t penalties = 0;
  GlyphStyle style;
  char text[kMaxGuessLength + 1] = {};

  std::string_view Text() const { return text; }
};

// Reserved for where a shape came from; nothing reads it.
struct MpdOrigin {
  uint32_t references = 1;
  std::array<uint32_t, 2> place = {};
};

// One learnt shape.
struct MpdEntry {
  MpdEntry* next = nullptr;  // In its bucket.
  MpdAlter* labels = nullptr;
  MpdTemplate* shape = nullptr;
  MpdLifetime lifetime = MpdLifetime::kPage;
  uint32_t stamp = 0;  // Of its last use.
  uint16_t height = 0;
  uint16_t width = 0;
  uint16_t loopSum = 0;  // Holes in its fragments.
  uint16_t fragmentCount = 0;
  uint16_t useCount = 0;
  // The look-ups' index of the bucket: the next entry of the same height class, and the place in the bucket.
  MpdEntry* nextOfHeight = nullptr;
  uint32_t order = 0;
};

struct MpdSlot {
  uint32_t labelsCreated = 0;
  uint32_t restoredEntries = 0;  // From adaptive data.
  uint16_t greatestHeight = 0;
  uint16_t leastHeight = 32767;
  uint16_t greatestWidth = 0;
  uint16_t leastWidth = 32767;
  uint16_t labelCount = 0;  // 0 means that the slot is free for another resolution.
  uint16_t inUse = 0;       // 1 once it has been selected; a reset leaves it.
  uint16_t profile = 0;     // The resolution mode when it was selected.
  uint16_t xResolution = 0;
  uint16_t yResolution = 0;
  std::array<MpdEntry*, kMpdBucketCount> buckets = {};
};

// What the resolution set-up selects and the adaptive data saves and restores.
struct MpdCache {
  std::array<MpdSlot, kMpdSlotCount> slots;
  MpdSlot* current = nullptr;
  uint32_t entryCount = 0;  // In all slots.
  uint32_t restoredTotal = 0;
  uint32_t learnStamp = 0;  // Counts the chunks learnt.
  uint32_t codePage = 0;    // As of the slot's selection.
};

MpdCache& Mpd_Cache();
uint32_t Mpd_LearnStamp();

int Mpd_CreatePools();
void Mpd_ResetSlots();
void Mpd_SetupGridCells();
void Mpd_SetupMatchSizes();
void Mpd_ResetPage();
// One of these two must end every page, before the page pools are released.
void Mpd_EndPage();
void Mpd_DropPageEntries();
void Mpd_ClearCache();

// Cleared records, or null. A new entry is counted at once.
MpdEntry* Mpd_NewEntry(MpdLifetime lifetime);
MpdAlter* Mpd_NewAlter(MpdLifetime lifetime);
MpdTemplate* Mpd_NewTemplate(MpdLifetime lifetime, size_t cellBytes);
MpdOrigin* Mpd_NewOrigin();
void Mpd_FreeTemplate(MpdTemplate* shape);
// Frees the label at `link`, which the current slot no longer counts. Returns 2.
int Mpd_DropFirstAlter(MpdAlter*& link);

// An entry of the current slot, in the buckets of these widths, that has the text: the first, or the most reliable.
MpdEntry* Mpd_FindEntryByText(std::string_view text, bool mostReliable, int leastWidth, int greatestWidth);

// Adds the labels of the nearest shapes as guesses of at least `baseConfidence`. Returns the highest, 0 for none.
int Mpd_MatchChunk(Chunk& chunk, const Box& wordBox, int baseConfidence, WordMode mode);
int Mpd_MatchConfidence(int distance, const MpdAlter& label, int baseConfidence);
// The most that a match with the label can get.
int Mpd_AlterLimit(const MpdAlter& label);
// Whether the guess's entry has a label of the guess's own text and style.
bool Mpd_GuessHasAlter(const Guess& guess);
// `source` tells one word from another.
void Mpd_LearnChunk(Chunk& chunk, Guess& guess, LearnMode mode, uint32_t source);
// Learns the chunks that were cut from one shape, from `first` on, as one glyph.
void Mpd_LearnChunkRun(Chunk& first, LearnMode mode, uint32_t source);

}  // namespace lumorix
