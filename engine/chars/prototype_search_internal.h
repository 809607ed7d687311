// The search that ignores the prototypes' thresholds, shared by the two sources of the prototype classifier.
#pragma once

#include <array>
#include <cstddef>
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

// All tiles but the last, in whatever order of bits loads fastest.
using CellWords = std::array<uint64_t, 2>;

enum class VectorUnit { kScalar, kBest };

// The first test of a search: keeps, in order, the numbers of the prototypes whose cells, the last tile's apart,
// differ from `query` in fewer than their threshold plus `slack`, a pair of differing cells side by side in a tile's
// row counting one more. `kept`, which must not overlap `numbers`, has room for eight more than them. Returns how
// many are kept. Every unit keeps the same.
size_t Cls_SieveByRowWeights(std::span<const Prototype> prototypes, std::span<const uint16_t> numbers,
                             const CellWords& query, int slack, std::span<uint16_t> kept,
                             VectorUnit unit = VectorUnit::kBest);

// The cells of a query or a prototype as the blocks of a whole-set scan hold them (SweepBlock): one row a byte.
constexpr int kSweptRows = 32;
using SweptQuery = std::array<uint64_t, kSweptRows / 8>;
SweptQuery Cls_SweptQuery(const CellWords& cells);
// Lays the prototypes out in blocks of eight, of which there must be enough; the last one's spare lanes are left as
// they are.
void Cls_FillSweepBlocks(std::span<const Prototype> prototypes, std::span<SweepBlock> blocks);
// The sieve over the prototypes `first` (a multiple of eight) to `first + count`, read from their blocks. `kept` has
// room for eight more than them. Keeps what Cls_SieveByRowWeights of their numbers in order keeps.
size_t Cls_SweepByRowWeights(std::span<const SweepBlock> blocks, size_t first, size_t count, const SweptQuery& query,
                             int slack, std::span<uint16_t> kept, VectorUnit unit = VectorUnit::kBest);

// Marks a distance of Cls_KeepNearPrototypes whose prototype's aspect class is too far from the query's, whatever
// the hyphen rule.
constexpr uint16_t kOutsideAspectGate = 0x8000;

// The second test: keeps, in order, the numbers of the prototypes within their threshold plus `slack` of `query`
// (Cls_GlyphBitsDistance), and their distances, marked with kOutsideAspectGate. The grid is the standard one; no more
// than 1,024 numbers at once, and room for all of them in `kept` and in `distances`.
size_t Cls_KeepNearPrototypes(std::span<const Prototype> prototypes, std::span<const uint16_t> numbers,
                              const QueryGlyph& query, int slack, std::span<uint16_t> kept,
                              std::span<uint16_t> distances, VectorUnit unit = VectorUnit::kBest);

// The query's black cells as bytes of all ones, so that a tree walk sums a node's weights eight cells at a time.
class QueryCellMask {
 public:
  explicit QueryCellMask(const QueryGlyph& query, VectorUnit unit = VectorUnit::kBest);
  // Cls_NodeScore of the query. `weights` has one byte a cell of the grid.
  int NodeScore(std::span<const uint8_t> weights) const {
    const int sum = weights.size() == kMaxGridCells ? sumStandardGrid_(weights.data(), mask_.data())
                                                    : SumMaskedWeightsOfAnyGrid(weights);
    return blackCount_ * kNeutralCellWeight - sum;
  }

  // The weights of the black cells of a standard grid, summed on the best vector unit.
  using StandardGridSum = int (*)(const uint8_t* weights, const uint8_t* mask);

 private:
  int SumMaskedWeightsOfAnyGrid(std::span<const uint8_t> weights) const;

  StandardGridSum sumStandardGrid_;
  std::array<uint8_t, kMaxGridCells> mask_ = {};
  int blackCount_ = 0;
};

}  // namespace lumorix
