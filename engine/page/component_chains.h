// Links connected components into left-to-right chains of mutual nearest neighbours: on a text line, its letters.
#pragma once

#include <optional>
#include <span>

#include "engine/core/pool_allocator.h"

namespace lumorix {

struct CcrRecord;

using CcrRecords = std::span<CcrRecord* const>;

// All numbers are positions in the array of records that was linked.
struct ChainSet {
  static constexpr int kNoChain = -1;

  struct Entry {
    PoolVector<int> contained;    // The records whose box lies inside this one's.
    PoolVector<int> overlapping;  // Those whose box overlaps it otherwise.
    int chain = kNoChain;         // Index into `chains`.
  };

  PoolVector<Entry> entries;
  PoolVector<PoolVector<int>> chains;  // Each of two or more members, from the left.
};

struct ChainLinking {
  int gapWeight = 1;  // Of the horizontal gap and of the misalignment of tops and bottoms in a distance.
  int verticalWeight = 1;
  int maxDistance = 0;
  bool useGrid = false;  // Look for neighbours only in the nearby cells of a grid.
  int cellWidth = 0;
  int cellHeight = 0;
};

// Distances that are the same on paper weigh the same; neighbours lie within an inch.
ChainLinking Ccr_LinkingForResolution(int xDpi, int yDpi, bool useGrid);

// Nothing for 32767 records or more. A cancel checkpoint.
std::optional<ChainSet> Ccr_LinkChains(CcrRecords records, const ChainLinking& linking);

}  // namespace lumorix
