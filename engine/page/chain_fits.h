// Sorts connected components into text and the rest by their chains: letters stand on a straight, nearly level
// baseline and are of even height.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/core/pool_allocator.h"
#include "engine/page/component_chains.h"

namespace lumorix {

struct ComponentSplit {
  PoolVector<CcrRecord*> text;
  PoolVector<CcrRecord*> other;
};

struct PixelSums {
  int64_t text = 0;
  int64_t other = 0;
};

PixelSums Ccr_SumPixels(const ComponentSplit& split);

// A chain is text or not as a whole, but for members as ragged as a halftone.
ComponentSplit Seg_SplitChainsByLineFit(CcrRecords records, const ChainSet& chains, int xDpi, int yDpi);
PixelSums Seg_TextPixelSums(CcrRecords records, const ChainSet& chains, int xDpi, int yDpi);
// Links and splits. Nothing for no records or more than 1000.
std::optional<ComponentSplit> Seg_SplitTextComponents(int xDpi, int yDpi, CcrRecords records);

// A chain, or a part of one, that stands on a line.
struct FittedChain {
  CcrRecords records;
  const ChainSet* chains = nullptr;
  std::span<const int> members;
  float residual = 0;  // The mean square distance of the bottoms from the line.
  int medianHeight = 0;
  int medianBottom = 0;  // Relative to the first member's.
  float slope = 0;
  float intercept = 0;  // The line's row under the first member's left edge.
};

// Appends each member of the chain to one of the lists, or to neither.
using FittedChainSorter = void (*)(const FittedChain& chain, ComponentSplit& split, void* context);

// Links and splits robustly: a chain that fails is cut at its worst member and its parts are tried again. Without a
// sorter every fitted chain is text. Both lists are empty when there are too many records to link.
ComponentSplit Ccr_ClassifyChains(int xDpi, int yDpi, CcrRecords records, FittedChainSorter sorter, void* context);

}  // namespace lumorix
