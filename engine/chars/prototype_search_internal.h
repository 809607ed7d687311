// The search that ignores the prototypes' thresholds, shared by the two sources of the prototype classifier.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/chars/prototype_classifier.h"
#include "engine/chars/prototypes.h"

namespace lumorix {

struct NearestCodesRequest {
  std::array<bool, kPrototypeSetCount> sets = {};  // Which to scan.
  std::span<const uint16_t> codes;                 // Empty for all.
  int wantedCount = 0;
  bool admitsHyphen = true;
};

// Fills the empty list, nearest first.
void Cls_FindNearestCodes(CandidateList& candidates, const QueryGlyph& query, const NearestCodesRequest& request);

// The query's black cells as bytes of all ones, so that a tree walk sums a node's weights eight cells at a time.
class QueryCellMask {
 public:
  explicit QueryCellMask(const QueryGlyph& query);
  // Cls_NodeScore of the query. `weights` has one byte a cell of the grid.
  int NodeScore(std::span<const uint8_t> weights) const;

 private:
  std::array<uint8_t, kMaxGridCells> mask_ = {};
  int blackCount_ = 0;
};

}  // namespace lumorix
