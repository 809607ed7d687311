// Measures one glyph for the italic and serif decisions of its word (style_votes.h): how its stems, outlines and centre
// line lean, and how wide the ends of its strokes are. Nothing is decided here; the results go into histograms.
//
// Large glyphs are reduced first, so lengths are scaled pixels. "Fixed" values carry ten binary places.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/pool_allocator.h"
#include "engine/words/char_info.h"

namespace lumorix {

struct Chunk;

constexpr int kGlyphFixedOne = 1024;
constexpr int RoundGlyphFixed(int value) { return (value + kGlyphFixedOne / 2) >> 10; }

// A slant is entered at 64 + 64 times its slope, so that a lean to the right lies below 64; an end at its width.
constexpr int kStyleBins = 200;
constexpr int kFirstSlantBin = 32;
constexpr int kLastSlantBin = 73;
using StyleHistogram = std::array<int32_t, kStyleBins>;

struct StyleHistograms {
  StyleHistogram strokeSlant{};
  StyleHistogram profileSlant{};
  StyleHistogram topEnds{};
  StyleHistogram bottomEnds{};
  StyleHistogram topJoins{};  // The ends, taken together with a stroke that meets them.
  StyleHistogram bottomJoins{};
  StyleHistogram centreSlant{};
  StyleHistogram stemFeet{};  // The bottom ends of the characters with StrokeFlag::kStemFeet.
};

struct GlyphRun {
  int16_t left = 0;
  int16_t end = 0;  // Exclusive.
  int16_t row = 0;
  int16_t stroke = 0;
  int nextInStroke = 0;

  int Width() const { return end - left; }
};

// Relative to the chunk's top left corner, in reading order.
struct GlyphRuns {
  PoolVector<GlyphRun> runs;
  int width = 0;
  int height = 0;
};

// The strokes that touch one end of a stroke; only the first two are recorded.
struct StrokeLinks {
  int16_t count = 0;
  int16_t strokes[2] = {};
};

// A chain of runs, one a row, whose edges move by less than three pixels from row to row.
struct StrokeNode {
  int16_t left = 0;
  int16_t right = 0;  // Exclusive.
  int16_t topRow = 0;
  int16_t endRow = 0;  // Exclusive.
  StrokeLinks above;
  StrokeLinks below;
  int firstRun = 0;
  bool used = false;  // It has given some stroke its end.

  int Width() const { return right - left; }
  int RunCount() const { return endRow - topRow; }
};
constexpr int kMaxStrokes = 100;

// All fixed.
struct LineFit {
  int slope = 0;  // Columns a row.
  int mean = 0;
  int deviation = 0;  // The mean distance from the line.
};

// What is to be measured of a glyph: what its character's class allows, or for several characters what `mode` asks.
struct GlyphMeasures {
  StrokeFlags mode;
  StrokeFlags strokeClass;

  bool Wants(StrokeFlags anyOf) const { return (mode | strokeClass).HasAny(anyOf); }
};

// The scaled heights of the word's tall and small letters.
struct LetterHeights {
  int tall = 0;
  int small = 0;
};

// The runs of the chunk's tallest fragment, from every 2^shift-th row; none when nothing lies inside the chunk's box.
void Glyph_ExtractRuns(const Chunk& chunk, GlyphRuns& glyph, int shift);

void Glyph_MeasureStyle(GlyphRuns& glyph, LetterHeights heights, StyleHistograms& histograms, GlyphMeasures measures);

// The number of strokes, which stops at kMaxStrokes; -1 for a glyph with that many runs in a row.
int Glyph_BuildStrokes(std::span<GlyphRun> runs, std::span<StrokeNode, kMaxStrokes> strokes);

// Least squares through values one row apart. Of an even number the last is left out.
LineFit Glyph_FitLine(std::span<const int16_t> values);

}  // namespace lumorix
