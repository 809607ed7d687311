// Gives every recognised word a font: measures the word, votes among the fonts of the statistics table or opens a new
// one, and writes the font's style back into the word and its characters.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "engine/chars/guess.h"
#include "engine/words/char_info.h"

namespace lumorix {

struct Chunk;
struct FontStatRecord;
struct WordChunk;

// Assigns a font when the word has none, or when its size no longer agrees with the one it has.
void Font_CollectWordStyle(WordChunk& word);
bool Font_WordNeedsFont(WordChunk& word);
// Sets the word's font index and marks it as assigned.
void Font_AssignWordFont(WordChunk& word);
// Font_AssignWordFont in the form of a word pass.
void Font_VoteWordStyle(WordChunk*& cursor, int mode);
void Font_SetWordFont(WordChunk& word, int index);

// Adds the heights, widths and pitch votes of the word's letters and digits to a record of its own. With the fallback,
// a word that gives no height is measured again by looser rules.
void Font_MeasureWord(const WordChunk& word, FontStatRecord& measures, bool withFallback);

// The font of the nearest word of the line that has one, and the first font of the line above. Both are 0 for none,
// and for a large initial.
int Font_NeighbourWordFont(const WordChunk& word);
int Font_PreviousLineFont(const WordChunk& word);

// Writes what the font has clearly established into the word and the best guesses of its chunks.
void Font_ApplyWordStyle(WordChunk& word, int index);

// Where the bottoms and where the tops of a text's characters lie, taken together. An empty text gives kAboveBaseline
// and kTopLow.
PositionFlags Font_TextExtentClass(std::string_view text);
PositionFlags Font_TextPlacementClass(std::string_view text);

inline void Font_CopyAttrPair(GlyphStyle& destination, const GlyphStyle& source) { destination = source; }

// The chunk's flags as inputs of the re-scoring network, one bit each. Returns the number of bits.
int Font_StyleBitsFromChunk(uint32_t& bits, const Chunk& chunk);
int Font_StyleBitsFromWord(uint32_t& bits, const WordChunk& word);
int Font_StyleBitsFromGuess(uint32_t& bits, const Guess& guess);
// The same for any flags, the first in the lowest bit.
int Font_PackStyleBits(uint32_t& bits, std::initializer_list<bool> flags);
void Font_SetStyleBit(uint32_t& bits, int position, bool on);
// One network input for each of the lowest bits.
void Font_ExpandStyleBits(uint32_t bits, std::span<int16_t> inputs);

}  // namespace lumorix
