// Two decisions that the classifiers make badly and that are taken from the glyph's outline instead: which of the
// upright bars I, l and 1 its serifs allow, and whether a dot is tall enough to be a comma.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace lumorix {

struct Chunk;

// Both are called with every change of resolution.
int Chunk_SetupHelpers();
void Chunk_InitConfusableTable();

// The characters that the bar's serifs speak against; nothing when its edges are not straight.
std::optional<std::string_view> Chunk_ClassifyBarProfile(const Chunk& chunk);
// Returns the best confidence, or 0 when the character set lacks one of the three bars. Without lexicons to correct
// it, a plain bar is better read as 'l': that is `disfavourCapitalI`.
int Chunk_ResolveBarShape(Chunk& chunk, bool disfavourCapitalI);

// Returns the best confidence as it was before.
int Chunk_ResolvePeriodComma(Chunk& chunk);
// Height over median run length, in 64ths, of a chunk of one fragment.
int Chunk_DotAspect(const Chunk& chunk);
// Reorders the values, of which there must be at least one.
int Chunk_SelectMedian(std::span<int> values);

}  // namespace lumorix
