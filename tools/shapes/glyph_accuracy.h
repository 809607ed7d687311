// How well the engine's classifier, with the shape file that it has loaded, reads single glyphs.
#pragma once

#include "tools/language/character_set.h"
#include "tools/shapes/font_list.h"
#include "tools/shapes/trial_engine.h"

namespace lumorix::tools {

// All in percent. A glyph is right when its character, or one of the same shape, comes first.
struct GlyphAccuracy {
  double right = 0;            // After the class and accent networks.
  double rightByTree = 0;      // By the prototypes alone.
  double rightByScan = 0;      // Likewise, without the trees.
  double pairsTakenAsOne = 0;  // Touching pairs that score so high that they would never be cut.
  std::string commonestErrors;
};

// The engine has the shapes of `set`.
GlyphAccuracy MeasureGlyphAccuracy(TrialEngine& engine, const CharacterSet& set, const std::vector<FontEntry>& fonts,
                                   int glyphsPerLetter);

}  // namespace lumorix::tools
