// The sizes that the fragment, line and character stages derive from the page's resolution and from the smallest
// and largest text size to be read. All are in pixels of the stored image; the examples are for 300 dpi.
#pragma once

#include "engine/bitmap/box.h"

namespace lumorix {

struct FragmentThresholds {
  int xDpi = 0;  // The working resolution: the stored image's full dpi.
  int yDpi = 0;

  // Compared with edge differences (bottom - top, right - left), not with pixel counts.
  int minHeight = 0;  // Minimum text height (9); also the small-glyph and minimum full character height.
  int minWidth = 0;   // Minimum character width (5); also the minimum wide-character width.

  int tallestCharacter = 0;  // 330
  int textHeightLimit = 0;   // One and a half times the tallest character.
  int componentHeightLimit = 0;
  int emptyRowRetries = 0;

  int binWidth = 0;  // Of the column bins of line segments: 2/3 inch.
  int ruleWidth = 0;
  int graphicsWidth = 0;
  int tenPointHeight = 0;
  int fourPointHeight = 0;
  float holeRatio = 0;        // Loops per row above which a fragment is texture.
  float textureRunLimit = 0;  // Mean run length below which a fragment may be texture.

  int minimumGap = 0;            // 1/44 inch.
  int closeGap = 0;              // 3/8 inch.
  int elevenPointHeight = 0;     // 45
  int largeGlyphHeight = 0;      // Three quarters of 14 points.
  int leaderDotHeightLimit = 0;  // minHeight + 1
};

const FragmentThresholds& Frag_Thresholds();

inline bool Frag_IsCharacterSize(const Box& box) {
  const FragmentThresholds& sizes = Frag_Thresholds();
  return box.bottom - box.top >= sizes.minHeight && box.right - box.left >= sizes.minWidth;
}

// Stores the resolution and derives the thresholds.
void Frag_SetResolution(int xDpi, int yDpi);
void Frag_SetupThresholds();

}  // namespace lumorix
