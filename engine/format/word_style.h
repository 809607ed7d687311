// Gives every recognised word a font: measures the word, votes among the fonts of the statistics table or opens a new
// one, and writes the font's style back into the word and its characters.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/chars/guess.h"
#include "engine/words/char_info.h"

namespace lumorix {

struct Chunk;
struct WordChunk;

// Assigns a font when the word has none, or when its size no longer agrees with the one it has.
void Font_CollectWordStyle(WordChunk& word);
bool Font_WordNeedsFont(WordChunk& word);
// Sets the word's font index and marks it as assigned.
void Font_AssignWordFont(WordChunk& word);
// Font_AssignWordFont in the form of a word pass.
void Font_VoteWordStyle(WordChunk*& cursor, int mode);

// Where the bottoms and where the tops of a text's characters lie, taken together. An empty text gives kAboveBaseline and
// kTopLow.
PositionFlags Font_TextExtentClass(std::string_view text);
PositionFlags Font_TextPlacementClass(std::string_view text);

inline void Font_CopyAttrPair(GlyphStyle& destination, const GlyphStyle& source) { destination = source; }

// The chunk's flags as inputs of the re-scoring network, one bit each. Returns the number of bits.
int Font_StyleBitsFromChunk(uint32_t& bits, const Chunk& chunk);

}  // namespace lumorix
