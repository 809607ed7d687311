// Looks along a chunk for necks: columns where the ink narrows from above and below, as it does where two characters
// touch. The search for cuts prefers those columns, and avoids the ones where the ink bulges.
#pragma once

#include <span>

#include "engine/chars/byte_bitmap.h"
#include "engine/chars/cut_graph.h"

namespace lumorix {

// Fills the graph's profiles and marks for the chunk, which covers these word columns. Returns the necks found.
int Cut_MarkCutColumns(CutGraph& graph, int first, int last, const Chunk& chunk);

void Cut_ColumnProfiles(CutGraph& graph, int first, int last);
// The profiles and their curvatures.
void Cut_ProfileCurvatures(CutGraph& graph, int window, int first, int last);
// Negative values stay, and only positive ones enter a mean. False when the profile is shorter than the window.
bool Cut_SmoothProfile(std::span<int> profile, int window);
// Second differences across the window; 0 near the ends and near negative values.
void Cut_Curvature(std::span<const int> profile, std::span<int> curvature, int window, bool extremaOnly);

// At the end of a word's segmentation. Freeing the curvatures also frees the marks; the profiles stay.
void Cut_FreeProfiles(CutGraph& graph);
void Cut_FreeCurvatures(CutGraph& graph);
// For inspection: the word image, a strip with the marks (1 preferred, 2 avoided), and a panel for each profile.
ScratchGlyph Cut_RenderProfiles(const CutGraph& graph);

}  // namespace lumorix
