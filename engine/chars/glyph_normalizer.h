// Resamples a glyph to any grid by area coverage, with a threshold that follows the glyph's density so that hairlines
// survive and heavy print does not fill in. Once set up, scaling changes no shared state and may run on any thread.
#pragma once

#include <array>
#include <cstdint>

namespace lumorix {

struct ByteBitmap;

// The share of a cell, in per mille, that must be covered to turn it black; indexed by the glyph's ink percentage.
struct DensityThresholds {
  std::array<uint16_t, 100> small = {};  // Glyphs under 50 rows.
  std::array<uint16_t, 100> large = {};
};

DensityThresholds Cls_BuildDensityThresholds();
// A gentler rule set; the engine's shapes are not trained with it.
DensityThresholds Cls_BuildDensityThresholdsAlt();

// With every shape file, after its sections: replaces the normaliser by a new one with fresh tables. Needs no pools.
int Cls_InitGlyphNormalizer();
// When the languages are unloaded: the tables first, then the normaliser.
void Cls_FreeGlyphNormalizerTables();
void Cls_FreeGlyphNormalizer();
// At start-up.
void Cls_ResetGlyphNormalizer();

// Fills `target`, whose size gives the grid, with 0 and 1. False, with `target` untouched, for a blank source.
bool Cls_ScaleGlyph(const ByteBitmap& source, ByteBitmap& target);
// For tests: scaling uses 256-bit vectors only when allowed and the processor has them. Returns whether it does now.
bool Cls_AllowWideScaling(bool allow);
// Clears the bands of a scaled glyph that stand for blank borders of its source, and trims it.
bool Cls_ClearBlankMargins(ByteBitmap& target, const ByteBitmap& source);

struct IntegerLine {
  int slope = 0;
  int intercept = 0;
};
IntegerLine Cls_LineThroughPoints(int x1, int y1, int x2, int y2);

}  // namespace lumorix
