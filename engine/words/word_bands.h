// Measures a word's reference lines from the glyphs that its best Guesses claim to be: a capital must reach the cap
// line, an x-height letter must not, a descender must go below the baseline. The penalties, the punctuation checks and
// the cut graph judge Guesses against these bands. Values are image rows, so "above" means smaller.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/words/char_info.h"

namespace lumorix {

struct Chunk;
struct LineEstimate;
struct WordChunk;

struct LineBand {
  static constexpr int kFarRow = 32767;

  int centre = 0;
  int min = kFarRow;  // Of the samples.
  int max = 0;
  int lower = 0;  // An edge above this row is too high, one below `upper` too low.
  int upper = kFarRow;
  int tolerance = 1;       // Rows over which a penalty grows to the whole confidence.
  int height = 0;          // Of the tallest sampled glyph; in allBottoms, of the shortest.
  int count = 0;           // Samples.
  bool forbidden = false;  // The word shows that none of its glyphs ends on this line.

  bool IsKnown() const { return count != 0; }
};

struct WordBands {
  LineBand allTops;
  LineBand capLine;
  LineBand xLine;
  LineBand baseline;
  LineBand descenderLine;
  LineBand allBottoms = {.height = LineBand::kFarRow};
  LineBand letterTops;
};

// Measures from the word's own glyphs, and marks raised and lowered Guesses on the way. True when both the tops and the
// bottoms could be settled.
bool Word_MeasureBands(WordChunk& word, bool allowForbidden, WordBands& bands);

// Takes the bands from the word's line estimate, which `inspect` may see first. True when tops and bottoms are known.
bool Word_EstimateLineBands(WordChunk& word, WordBands& bands, void (*inspect)(WordChunk&, LineEstimate&) = nullptr);

// Takes the bands of the nearest measurable word within an inch, loosened for the distance.
bool Word_BorrowNeighbourBands(WordChunk& word, WordBands& bands);

void Word_ResetBands(WordBands& bands);
void Word_ShiftBands(WordBands& bands, int distance);

// The x line and baseline of a word, from its letters alone.
struct TopAndBase {
  enum class Quality { kUnknown, kFromBoxes, kFromSamples };

  Quality quality = Quality::kUnknown;
  int top = 0;
  int base = 0;
  int spread = -1;  // Of the baseline samples; -1 without any.

  bool IsMeasured() const { return quality != Quality::kUnknown; }
};
TopAndBase Word_MeasureTopAndBase(const WordChunk& word);

// The position class of several characters taken together.
PositionFlags Text_PositionClass(std::string_view text);

// The position class of a single character, and the top row of a reading, both without a separate dot or accent.
PositionFlags Chunk_PositionClass(std::string_view text, const Chunk& chunk);
int Chunk_BodyTop(const Chunk& chunk, std::string_view text);

}  // namespace lumorix
