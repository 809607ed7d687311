// The coarse picture by which the template cache compares glyphs, and the search for the nearest stored ones. Each
// quadrant of a glyph is covered by cells of about 1/65 inch that count its black pixels. The grids are anchored at the
// outer corners, so that two prints of one letter line up even when their sizes differ by a pixel or two.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/bitmap/box.h"
#include "engine/chars/template_cache.h"

namespace lumorix {

// Sizes in pixels along one axis of the page.
struct MpdAxisSizes {
  int cell = 1;
  int learnLimit = 0;  // Larger glyphs are not learnt.
  int minTolerance = 0;
  int maxTolerance = 0;
  int smallGlyph = 0;
};

struct MpdSizes {
  MpdAxisSizes x;
  MpdAxisSizes y;
  int scale = 1;  // Turns the mean squared cell difference into a distance.
};

// As of the last Mpd_SetupGridCells and Mpd_SetupMatchSizes; the cache raises the scale to match more strictly.
MpdSizes& Mpd_Sizes();
// The smaller the factor, the further apart the same two glyphs lie.
int Mpd_MatchScale(int factor, int lowResolutionFactor);

// In the order of MpdTemplate::grids. The middle row and column belong to both neighbours.
using QuadrantBoxes = std::array<Box, 4>;
QuadrantBoxes Mpd_QuadrantBoxes(const Chunk& chunk);

// Sets the rows and columns of a grid over the box, and returns the bytes that such a grid takes with its record.
int Mpd_GridSize(const Box& box, MpdGrid& grid);
// The page pixels under a quadrant's grid, which may reach past the glyph's middle.
Box Mpd_QuadrantGridBox(const Box& quadrantBox, int quadrant, const MpdGrid& grid);
void Mpd_ClearGrid(MpdGrid& grid);

// A grid while it is being filled: not mirrored yet, and laid over these page pixels.
struct MpdGridWork {
  MpdGrid& grid;
  Box pixels;
};
// Adds the black pixels of the chunk's fragment runs inside the grid's pixels to its cells, and returns them. The top
// grids walk each chain down from its first run, the bottom ones (`bottomUp`) up from its last, each no further than
// the grid's rows. Mpd_BuildTemplate does not count grid by grid where it can help it: it walks each chain once for all
// four grids, adding each run to counts by column that the two grids of a band share, and writes the grids from those
// counts. It counts with this walk only grids too large for those counts; the cells come out the same either way.
int Mpd_CountQuadrantRuns(const Chunk& chunk, const MpdGridWork& work, bool bottomUp);

// Rises by `increment` after every `step` entries.
void Mpd_FillStepTable(std::span<int> table, int step, int increment);

// Both return null without memory.
MpdTemplate* Mpd_BuildTemplate(const Chunk& chunk, const QuadrantBoxes& quadrants);
MpdTemplate* Mpd_CopyTemplate(const MpdTemplate& shape, MpdLifetime lifetime);

struct GridDistance {
  int squares = 0;  // Of the cell differences.
  int cells = 0;
};
// Cells that only one grid has count against white, except for its innermost row and column, which are mostly padding.
// Without `bothSides` those of `a` are left out.
GridDistance Mpd_GridDistance(const MpdGrid& a, const MpdGrid& b, bool bothSides);
// The same, cell by cell: what Mpd_GridDistance does where it cannot use vectors.
GridDistance Mpd_GridDistanceByCells(const MpdGrid& a, const MpdGrid& b, bool bothSides);

// Equal for entries that were learnt as the same texts.
uint32_t Mpd_LabelKey(const MpdEntry& entry);

struct MpdMatch {
  MpdEntry* entry = nullptr;
  int distance = 0;
  uint32_t labelKey = 0;
};

// Fills the head of `room` with the nearest entries of the current slot within `limit`, one for each label key, and
// returns that part. The chunk keeps the template that this builds.
std::span<MpdMatch> Mpd_FindNearestEntries(Chunk& chunk, int limit, int scale, std::span<MpdMatch> room);

}  // namespace lumorix
