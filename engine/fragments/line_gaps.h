// Measures the blobs of a recognition line and the gaps between them, to tell the gaps inside words from those
// between words. A gap is the next blob's left column minus this blob's right column.
#pragma once

#include <cstdint>

namespace lumorix {

struct WordChunk;

enum class PitchClass : int16_t {
  kProportional = 0,  // The gaps peak more sharply than the distances between blob centres.
  kFixed = 1,         // The centre distances peak more sharply.
  kUndecided = 2,
};

// In pixels.
struct LineGapStats {
  int16_t letterGap = 0;      // The commonest gap inside words; the line gap.
  int16_t wordThreshold = 0;  // A larger gap separates two words.
  int16_t highWordThreshold = 0;
  int16_t lowWordThreshold = 0;
  int16_t typicalWidth = 0;   // Of a blob, right - left; the character width.
  int16_t typicalHeight = 0;  // Bottom - top; the line size. 0 when nothing was measured.
  PitchClass pitchClass = PitchClass::kProportional;
  // Cleared here and filled by the line stage.
  uint16_t inkDensity = 0;  // In 1/10000.
  bool lightPrint = false;
};

// Measures the fragments of the word chunks from `first` to `last`. Nothing changes when none of them is usable.
void Line_MeasureGaps(const WordChunk* first, const WordChunk* last, LineGapStats& stats);

// The word-space threshold that the last measurement left for cutting the line into words.
int Gap_LastWordThreshold();

}  // namespace lumorix
