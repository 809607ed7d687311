// Segmentation of the words that direct chunking cannot read. Possible cuts between characters are the nodes of a
// graph, candidate characters its edges, and the best path from end to end becomes the word's chunks. A graph lives
// for one call of Cut_SegmentWordChunks.
#pragma once

#include <cstdint>
#include <span>

#include "engine/chars/word_mode.h"
#include "engine/core/flag_set.h"
#include "engine/words/word_bands.h"

namespace lumorix {

struct Chunk;
struct Guess;
struct WordChunk;

enum class CutGraphFlag : uint16_t {
  kItalic = 0x1,
  kSmallCapitals = 0x2,  // The word's capitals stand at the x line.
  kLightPrint = 0x4,
  kVeryLightPrint = 0x8,
};

struct CutGraph {
  WordChunk* word = nullptr;
  FlagSet<CutGraphFlag> flags;
  WordBands bands;
};

void Cut_SegmentWordChunks(WordChunk& word, WordMode mode);
void Cut_ResetState();
// With every change of resolution.
void Cut_ResetSplitParams();
// Whether the chunk being recognised is a candidate of the cut graph.
bool Cut_IsRecognising();

// Whether the guess is a single upright bar, such as l, I or 1.
bool Cut_IsClass512Char(const Guess& guess);

}  // namespace lumorix
