// Turns an edge of the cut graph into a chunk, recognises it, and corrects the result for what cutting produces: scraps
// that read as punctuation, and cut-off bowls that read as brackets. The chunk belongs to its edge until the path is
// chosen. A large glyph goes back to the pools once its edge has been read, and is painted again from the same
// fragments when something reads it; a word of long slanted strokes makes glyphs each as large as the word.
#pragma once

#include <array>

#include "engine/chars/cut_graph.h"

namespace lumorix {

// Pixels of a candidate by their value, which is the fragment's index in the graph + 1.
constexpr int kMaxCutLabel = 255;
using LabelCounts = std::array<int, kMaxCutLabel + 1>;

struct EdgeReading {
  int confidence = 0;             // Before the line bands had their say; 0 for an edge without pixels.
  CutEdge* longerEdge = nullptr;  // To be tried next, because the chunk looks like half a character.
};
EdgeReading Cut_EvaluateEdge(CutGraph& graph, CutEdge& edge, WordMode mode);

// Paints the edge's chunk the glyph that it gave back. False without memory: the graph has lost a candidate then.
bool Cut_RepaintReleasedGlyph(CutGraph& graph, CutEdge& edge);
// The same for any edge; true at once for one that has its glyph, or never had one.
inline bool Cut_RestoreEdgeGlyph(CutGraph& graph, CutEdge& edge) {
  return !edge.flags.Has(CutEdgeFlag::kGlyphReleased) || Cut_RepaintReleasedGlyph(graph, edge);
}
// Gives the edge a chunk, or its chunk a new glyph. Null when the edge holds no pixels.
Chunk* Cut_MakeEdgeChunk(CutGraph& graph, CutEdge& edge);
// Paints the ink between the edge's cuts into a pool image. Returns the fragments that it comes from, 0 for no ink.
// `counts` gets the pixels of each of the graph's labels and of 0; the entries above them are left as they were.
int Cut_ExtractEdgeGlyph(CutGraph& graph, const CutEdge& edge, ByteBitmap& glyph, Box& box, LabelCounts& counts);
LabelCounts Cut_CountLabels(const ByteBitmap& glyph);
// Also sets the chunk's fragment count.
void Cut_BuildFragmentTable(const CutGraph& graph, CutEdge& edge, const LabelCounts& counts);
// Crops the chunk's glyph, and its box with it. False for a blank glyph.
bool Cut_CropChunkToInk(Chunk& chunk);

// Whether the edge's chunk may read better without some speck. The edge has its fragment table then.
bool Cut_HasSmallFragments(CutGraph& graph, CutEdge& edge);
// Erases the specks beside the chunk's main fragment; returns whether there were any.
bool Cut_DropSmallFragments(CutGraph& graph, CutEdge& edge);

void Cut_AddPunctuationGuesses(const CutGraph& graph, const CutEdge& edge);
void Cut_MarkTinyQuote(const CutGraph& graph, Chunk& chunk);
void Cut_DropFacingBrackets(const CutGraph& graph, const CutEdge& edge);

}  // namespace lumorix
