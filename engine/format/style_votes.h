// Decides from a word's glyphs whether it is italic and whether it has serifs, and casts the word's votes. Characters
// whose style the classifier already knows vote by that instead.
#pragma once

#include "engine/format/font_table.h"
#include "engine/format/glyph_strokes.h"

namespace lumorix {

// Italic, or serif.
enum class StyleDecision {
  kInBetween = -2,  // All that was measured lies between the two styles.
  kUndecided = -1,
  kNo = 0,
  kYes = 1,
};

// What a chunk's best guess must be for the chunk to be measured. All are false for a chunk without a guess.
bool Font_IsReadWell(const Chunk& chunk);
bool Font_IsOnTheLine(const Chunk& chunk);  // Neither raised nor lowered.
bool Font_IsLetterOrDigit(const Chunk& chunk);

// Adds stroke samples and italic and serif votes to the word's record, whose heights must have been measured.
void Font_MeasureWordStrokes(const WordChunk& word, FontStatRecord& measures, int acceptedChunks, int greatestHeight);

void Font_VoteFromAttributes(const Chunk& chunk, FontStatRecord& measures);

StyleDecision Font_SlantHistogramVote(const StyleHistogram& slants);
StyleDecision Font_MajorityOf(StyleDecision a, StyleDecision b, StyleDecision c);
StyleDecision Font_ItalicDecision(const StyleHistograms& histograms);
// The thickness of the strokes is in scaled pixels, fixed.
StyleDecision Font_SerifDecision(const StyleHistograms& histograms, int thickness, StyleDecision italic);

}  // namespace lumorix
