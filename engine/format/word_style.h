// Gives every recognised word a font: measures the word, votes among the fonts of the statistics table or opens a new
// one, and writes the font's style back into the word and its characters.
#pragma once

#include <cstdint>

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

// The extent kind and the placement class that the characters of a text have in common, as position flags of the
// character set: 32, 64, 96 or 128, and 1, 4, 8 or 16. An empty text gives 128 and 8.
int Font_TextExtentClass(const uint8_t* text);
int Font_TextPlacementClass(const uint8_t* text);

// Copies the two style attribute bytes of a guess.
void Font_CopyAttrPair(uint8_t* destination, const uint8_t* source);

// The chunk's flags as inputs of the re-scoring network, one bit each. Returns the number of bits.
int Font_StyleBitsFromChunk(uint32_t& bits, const Chunk& chunk);

}  // namespace lumorix
