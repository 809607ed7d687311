// Fits a corrected text onto the cut graph of its word: where the correction keeps a reading its chunk stays, and where
// it asks for other characters, edges are sought that can be read as those. The engine itself makes no use of it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/chars/cut_graph.h"

namespace lumorix {

constexpr int8_t kNoReading = -127;

struct TextAlignment {
  // One entry for each character of the text as it was read.
  std::string_view text;
  std::span<CutEdge* const> edges;
  std::span<const int8_t> positions;  // Where its replacement ends in `readings`, or kNoReading.

  std::string_view readings;  // The replacements, each followed by one separator.
};

// The length of the replacement of one character.
int Cut_AlignSpanLength(std::span<const int8_t> positions, size_t index);

// On success, `chunks` is the head of the aligned chunks, which are marked as chosen.
bool Cut_AlignText(CutGraph& graph, const TextAlignment& request, Chunk*& chunks);
// The edge's chunk when it can be read as that character, else null.
Chunk* Cut_CheckExpectedChar(CutGraph& graph, CutEdge& edge, uint8_t code);

}  // namespace lumorix
