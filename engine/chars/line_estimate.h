// Where the reference lines of a text line run. An estimate is built from the characters read so far, piece by piece
// along the line, and asked wherever a rule needs the baseline or the x-height at some column. Estimates come from a
// page pool; each text line owns one.
#pragma once

#include <array>
#include <cstdint>

#include "engine/bitmap/box.h"

namespace lumorix {

struct Chunk;
struct Guess;
struct TextLine;
struct WordChunk;

enum class EstimateBand {
  kBaseline = 0,
  kMeanLine = 1,  // Tops of small letters.
  kTopLine = 2,   // Tops of capitals and ascenders.
  kDescenderLine = 3,
  kWordGaps = 4,  // Its values are widths, not rows.
};
constexpr int kEstimateBandCount = 5;

enum class SlopeState : uint16_t {
  kNone = 0,
  kWeak = 2,  // Measured over less than four inches, or lent by a neighbouring line.
  kStrong = 4,
};
constexpr int kLevelSlope = 32767;

// Weights of an entry: how far its value can be trusted.
constexpr int kWeightOfBox = 1;
constexpr int kWeightWeak = 2;
constexpr int kWeightReliable = 3;
constexpr int kWeightCertain = 4;

// One stretch of a band.
struct EstimateEntry {
  EstimateEntry* next = nullptr;  // Further right.
  int32_t sum = 0;                // Of the values merged.
  int16_t value = 0;              // At column x0.
  int16_t x0 = 0;
  int16_t x1 = 0;
  uint16_t weight = 0;
  uint16_t count = 0;
};

struct LineEstimate {
  Box box;
  std::array<EstimateEntry*, kEstimateBandCount> bands = {};
  // Over the accepted characters; these tell the segmentation whether the print runs together or falls apart.
  uint16_t charCount = 0;
  uint16_t multiCount = 0;     // Characters that share a shape with another.
  uint16_t oversizeCount = 0;  // Characters in more pieces than they should be.
  uint16_t oversizeSum = 0;    // The surplus pieces.
  uint32_t confidenceSum = 0;
  int32_t sumDx = 0;
  int32_t sumDy = 0;
  int32_t slope = kLevelSlope;  // Columns per row of descent.
  SlopeState slopeState = SlopeState::kNone;
  uint16_t samples = 0;  // Of the slope.

  EstimateEntry*& Head(EstimateBand band) { return bands[static_cast<int>(band)]; }
  const EstimateEntry* Head(EstimateBand band) const { return bands[static_cast<int>(band)]; }
};

int Est_CreatePools();
void Est_SetupResolution();

// All that make an estimate or an entry return null without memory.
LineEstimate* Est_New();
EstimateEntry* Est_NewEntry();
// Null is ignored.
void Est_Free(LineEstimate* estimate);
// Frees the entries of one band.
void Est_ClearBand(LineEstimate& estimate, EstimateBand band);

// An empty band gives 0 with weight 0.
int Est_ValueAt(EstimateBand band, const LineEstimate& estimate, int x, int& weight);
const EstimateEntry* Est_EntryAt(const EstimateEntry* head, int x);
// The row, `dx` columns further right, of a line through `value`.
int Est_ApplySlope(const LineEstimate& estimate, int dx, int value);
constexpr bool Est_IsLineBand(EstimateBand band) { return band != EstimateBand::kWordGaps; }
// From the baseline to the top line, or the best substitute.
int Est_LineHeight(const LineEstimate& estimate);
int Est_BandDistance(const LineEstimate& estimate, const EstimateEntry* lower, const EstimateEntry* upper);

// Null too when the chunk's guesses do not agree on any line.
LineEstimate* Est_NewFromChunk(const Chunk& chunk);
LineEstimate* Est_NewFromWordBox(const WordChunk& word);
// The word's own measurements, completed by its line's at column `x`. The caller frees the result.
LineEstimate* Est_BuildForWord(const WordChunk& word, int x);
// A copy with one entry a band, placed at column `x`. Null for null.
LineEstimate* Est_CloneAt(const LineEstimate* estimate, int x);

void Est_AddChunk(const WordChunk& word, const Chunk& chunk, LineEstimate& estimate);
// For leaders, whose dots give no other measurement.
void Est_AddWordSlopeSample(const WordChunk& word, LineEstimate& estimate);
void Est_AddWordGaps(const WordChunk& word, LineEstimate& estimate);
void Est_AddGuessStats(const Chunk& chunk, const Guess& guess, LineEstimate* estimate);

// Drops first entries that contradict each other.
void Est_PruneBands(LineEstimate& estimate);
void Est_AddSlopeSample(LineEstimate& estimate, const EstimateEntry& a, const EstimateEntry& b);
// Lends a strong slope to the lines of the word's region that have none.
void Est_PropagateSlope(LineEstimate& estimate, const WordChunk& word);
void Line_BorrowSlope(TextLine& line, const LineEstimate& lender);

}  // namespace lumorix
