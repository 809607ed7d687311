// The slice index of the growing pass: a treap a slice, in list order, with the greatest band rows of each subtree.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <iterator>
#include <tuple>
#include <utility>

#include "engine/core/pool.h"
#include "engine/fragments/line_finder_internal.h"

namespace lumorix {
namespace {

// The band rows that a node keeps, at the slice's first and last columns.
enum Value { kTopAtFirst, kBottomAtFirst, kTopAtLast, kBottomAtLast, kValueCount };
// Rows from the zone's top row, so that a node takes no more room than a list's entry.
using Values = std::array<int16_t, kValueCount>;
constexpr int16_t kNoRow = INT16_MIN;

constexpr Values kNoRows = {kNoRow, kNoRow, kNoRow, kNoRow};

int TopOf(PieceSide edge) { return edge == PieceSide::kLeft ? kTopAtFirst : kTopAtLast; }
int BottomOf(PieceSide edge) { return edge == PieceSide::kLeft ? kBottomAtFirst : kBottomAtLast; }

// The treap's heap order: a fixed scramble of the node's number, so that the trees are the same on every run.
uint32_t PriorityOf(int node) {
  uint32_t key = static_cast<uint32_t>(node) * 0x9E3779B1u;
  key ^= key >> 15;
  key *= 0x85EBCA77u;
  return key ^ (key >> 13);
}

// A dissolved piece is passed over by every reader of a slice.
bool IsDissolved(const LinePiece& piece) { return piece.absorbedInto == &piece; }

}  // namespace

struct SliceIndex::Node {
  LinePiece* piece = nullptr;
  int slice = 0;
  int parent = kNone;
  int left = kNone;
  int right = kNone;
  int previousOfPiece = kNone;  // The piece's chain, by slice.
  int nextOfPiece = kNone;
  Values values = kNoRows;
  Values greatest = kNoRows;  // Over the subtree.
};

SliceIndex::Node& SliceIndex::At(int node) const { return blocks_[node >> kBlockBits][node & (kBlockNodes - 1)]; }

SliceIndex::~SliceIndex() { Free(); }

void SliceIndex::Free() {
  for (int block = 0; block < blockCount_; ++block) Pool_Free(blocks_[block]);
  Pool_Free(blocks_);
  Pool_Free(blockSlices_);
  Pool_Free(roots_);
  Pool_Free(chains_);
  blocks_ = nullptr;
  blockSlices_ = nullptr;
  roots_ = nullptr;
  chains_ = nullptr;
  blockCount_ = blockTableSize_ = nodeCount_ = chainCount_ = builtSlices_ = 0;
  freeNode_ = kNone;
  inStep_ = true;
  finder_ = nullptr;
}

// A block at a time, so that growing never copies the nodes. While the index is built, each block only while the free
// budget stays above the floor set for the making; once built, a node stands for an entry that the lists would have
// taken, and blocks are had as the lists' entries would be.
bool SliceIndex::Reserve(int nodes, bool whileBuilding) {
  // No more than an entry of a slice's list takes in the pools: the general pools' 40-byte element and its back
  // pointer.
  static_assert(sizeof(Node) <= 48);
  while (int64_t{blockCount_} * kBlockNodes < nodes) {
    if (int64_t{blockCount_ + 1} * kBlockNodes > INT_MAX) return false;
    if (blockCount_ == blockTableSize_) {
      const int size = std::max(2 * blockTableSize_, 16);
      auto* blocks = static_cast<Node**>(Pool_AllocNoAbort(int64_t{size} * sizeof(Node*)));
      auto* slices = static_cast<int*>(Pool_AllocNoAbort(int64_t{size} * sizeof(int)));
      if (!blocks || !slices) {
        Pool_Free(blocks);
        Pool_Free(slices);
        return false;
      }
      if (blockCount_ > 0) {
        std::memcpy(static_cast<void*>(blocks), blocks_, sizeof(Node*) * static_cast<size_t>(blockCount_));
        std::memcpy(slices, blockSlices_, sizeof(int) * static_cast<size_t>(blockCount_));
      }
      Pool_Free(blocks_);
      Pool_Free(blockSlices_);
      blocks_ = blocks;
      blockSlices_ = slices;
      blockTableSize_ = size;
    }
    constexpr int64_t kBlockBytes = int64_t{kBlockNodes} * sizeof(Node);
    if (whileBuilding && Pool_GetMemoryStats().freeBudget < budgetFloor_) return false;
    auto* block = static_cast<Node*>(Pool_AllocNoAbort(kBlockBytes));
    if (!block) return false;
    blocks_[blockCount_] = block;
    blockSlices_[blockCount_] = -1;
    ++blockCount_;
  }
  return true;
}

bool SliceIndex::Build(LineFinder& finder) {
  Free();
  int64_t entries = 0;
  for (const LineFinderSlice& slice : finder.slices) entries += static_cast<int64_t>(slice.pieces.size());
  const int64_t pieces = static_cast<int64_t>(finder.pieces.size());
  const int64_t sideBytes = int64_t{finder.sliceCount} * sizeof(int) + pieces * static_cast<int64_t>(sizeof(Chain));
  if (entries > INT_MAX / 2 || pieces > INT_MAX) return false;
  // The lists give back their room as their trees stand, a node for an entry, so the index fits wherever the budget
  // or the lists left room: it may take the free budget, or as much as the lists take where none is free, and an
  // eighth more for the pools' chunks that the lists share with other records and do not give back.
  const int64_t treeBytes = entries * static_cast<int64_t>(sizeof(Node));
  budgetFloor_ = std::min<int64_t>(Pool_GetMemoryStats().freeBudget, 0) - treeBytes / 8 - sideBytes;
  roots_ = static_cast<int*>(Pool_AllocNoAbort(std::max<int64_t>(int64_t{finder.sliceCount} * sizeof(int), 1)));
  chains_ = static_cast<Chain*>(Pool_AllocNoAbort(std::max<int64_t>(pieces * sizeof(Chain), 1)));
  if (!roots_ || !chains_) {
    Free();
    return false;
  }
  finder_ = &finder;
  baseRow_ = finder.shear.top;
  chainCount_ = static_cast<int>(pieces);
  int slot = 0;
  for (LinePiece& piece : finder.pieces) {
    chains_[slot] = {&piece, kNone, kNone};
    piece.tableSlot = slot++;
  }
  for (const LineFinderSlice& slice : finder.slices) {
    for (const LinePiece* piece : slice.pieces) {
      const int slotOf = piece->tableSlot;
      if (slotOf < 0 || slotOf >= chainCount_ || chains_[slotOf].piece != piece) {
        Free();
        return false;
      }
    }
  }
  // A slice's list gives its memory back as soon as its tree stands, so that the index needs little more room than
  // the lists took; where a block cannot be had, the slices made so far are written back.
  for (int slice = 0; slice < finder.sliceCount; ++slice) {
    SlicePieces& list = finder.slices[slice].pieces;
    if (!Reserve(nodeCount_ + static_cast<int>(list.size()), /*whileBuilding=*/true)) {
      WriteBack();
      return false;
    }
    roots_[slice] = kNone;
    // The right spine of the tree so far serves as the stack of a Cartesian tree's making.
    int rightmost = kNone;
    for (LinePiece* piece : list) {
      const int node = NewNode(*piece, slice);
      int below = kNone;
      int above = rightmost;
      while (above != kNone && PriorityOf(above) < PriorityOf(node)) {
        below = above;
        above = At(above).parent;
      }
      At(node).left = below;
      if (below != kNone) At(below).parent = node;
      At(node).parent = above;
      (above == kNone ? roots_[slice] : At(above).right) = node;
      rightmost = node;
      Link(node);
    }
    PullAll(roots_[slice]);
    list.clear();
    builtSlices_ = slice + 1;
    if (!inStep_) {
      WriteBack();
      return false;
    }
  }
  return true;
}

void SliceIndex::WriteBack() {
  if (!finder_) return;
  int released = 0;  // The blocks before it are freed.
  for (int slice = 0; slice < builtSlices_; ++slice) {
    SlicePieces& list = finder_->slices[slice].pieces;
    list.clear();
    // In order: down the left spine, then the right subtree of each node on the way back up.
    int node = roots_[slice];
    while (node != kNone && At(node).left != kNone) node = At(node).left;
    while (node != kNone) {
      list.push_back(PieceOf(node));
      if (At(node).right != kNone) {
        node = At(node).right;
        while (At(node).left != kNone) node = At(node).left;
      } else {
        int child = node;
        node = At(node).parent;
        while (node != kNone && At(node).right == child) {
          child = node;
          node = At(node).parent;
        }
      }
    }
    // The nodes of a block made while the index was built lie in few slices: once those are written back, the block
    // goes, and the lists do not need the index's room besides their own.
    for (; released < blockCount_ && blockSlices_[released] <= slice; ++released) {
      Pool_Free(blocks_[released]);
      blocks_[released] = nullptr;
    }
  }
  Free();
}

LinePiece* SliceIndex::PieceOf(int entry) const { return At(entry).piece; }

SliceIndex::Chain& SliceIndex::ChainOf(const LinePiece& piece) { return chains_[piece.tableSlot]; }

int SliceIndex::NewNode(LinePiece& piece, int slice) {
  int node = freeNode_;
  if (node != kNone) {
    freeNode_ = At(node).parent;
  } else {
    node = nodeCount_++;
  }
  Node& record = At(node);
  record = Node{};
  record.piece = &piece;
  record.slice = slice;
  int& blockSlice = blockSlices_[node >> kBlockBits];
  blockSlice = std::max(blockSlice, slice);
  ComputeValues(node);
  record.greatest = record.values;
  return node;
}

void SliceIndex::ComputeValues(int node) {
  Node& record = At(node);
  if (IsDissolved(*record.piece)) {
    record.values = kNoRows;
    return;
  }
  const LineFinderSlice& slice = finder_->slices[record.slice];
  const BandPoint first = Line_PieceBandAt(*record.piece, slice.x0);
  const BandPoint last = Line_PieceBandAt(*record.piece, slice.x1);
  const auto offset = [&](int row) {
    const int64_t fromBase = int64_t{row} - baseRow_;
    // A row that the offsets cannot hold puts the index out of step; its owner then writes the lists back.
    if (fromBase <= kNoRow || fromBase > INT16_MAX) {
      inStep_ = false;
      return kNoRow;
    }
    return static_cast<int16_t>(fromBase);
  };
  record.values = {offset(first.top), offset(first.bottom), offset(last.top), offset(last.bottom)};
}

bool SliceIndex::Pull(int node) {
  Node& record = At(node);
  Values greatest = record.values;
  for (const int child : {record.left, record.right}) {
    if (child == kNone) continue;
    for (int value = 0; value < kValueCount; ++value)
      greatest[value] = std::max(greatest[value], At(child).greatest[value]);
  }
  const bool changed = greatest != record.greatest;
  record.greatest = greatest;
  return changed;
}

// Up to the first node whose greatest values stay as they were: those above it stay too.
void SliceIndex::PullUp(int node) {
  while (node != kNone && Pull(node)) node = At(node).parent;
}

// Children before parents, without a stack.
void SliceIndex::PullAll(int root) {
  const auto deepestFirst = [&](int node) {
    for (;;) {
      if (At(node).left != kNone) {
        node = At(node).left;
      } else if (At(node).right != kNone) {
        node = At(node).right;
      } else {
        return node;
      }
    }
  };
  if (root == kNone) return;
  for (int node = deepestFirst(root); node != kNone;) {
    std::ignore = Pull(node);
    const int parent = At(node).parent;
    if (parent != kNone && At(parent).left == node && At(parent).right != kNone) {
      node = deepestFirst(At(parent).right);
    } else {
      node = parent;
    }
  }
}

// Turns the node and its parent about, so that the node takes the parent's place.
void SliceIndex::RotateUp(int node) {
  Node& record = At(node);
  const int parent = record.parent;
  Node& above = At(parent);
  if (above.left == node) {
    above.left = record.right;
    if (record.right != kNone) At(record.right).parent = parent;
    record.right = parent;
  } else {
    above.right = record.left;
    if (record.left != kNone) At(record.left).parent = parent;
    record.left = parent;
  }
  const int grand = above.parent;
  record.parent = grand;
  above.parent = node;
  if (grand == kNone) {
    roots_[record.slice] = node;
  } else if (At(grand).left == parent) {
    At(grand).left = node;
  } else {
    At(grand).right = node;
  }
  std::ignore = Pull(parent);
  std::ignore = Pull(node);
}

// Before the entry `before`, or last.
void SliceIndex::Attach(int slice, int node, int before) {
  int& root = roots_[slice];
  if (root == kNone) {
    root = node;
    return;
  }
  int parent = before;
  bool asLeft = true;
  if (before == kNone || At(before).left != kNone) {
    parent = before == kNone ? root : At(before).left;
    while (At(parent).right != kNone) parent = At(parent).right;
    asLeft = false;
  }
  (asLeft ? At(parent).left : At(parent).right) = node;
  At(node).parent = parent;
  PullUp(parent);
  while (At(node).parent != kNone && PriorityOf(At(node).parent) < PriorityOf(node)) RotateUp(node);
}

void SliceIndex::Detach(int node) {
  Node& record = At(node);
  while (record.left != kNone && record.right != kNone) {
    RotateUp(PriorityOf(record.left) > PriorityOf(record.right) ? record.left : record.right);
  }
  const int child = record.left != kNone ? record.left : record.right;
  const int parent = record.parent;
  if (child != kNone) At(child).parent = parent;
  if (parent == kNone) {
    roots_[record.slice] = child;
  } else {
    (At(parent).left == node ? At(parent).left : At(parent).right) = child;
    PullUp(parent);
  }
  record.parent = freeNode_;
  freeNode_ = node;
}

// Whether the first node comes before the second in their slice's list: compared where their ways from the root part.
bool SliceIndex::IsBefore(int first, int second) const {
  const auto depthOf = [&](int node) {
    int depth = 0;
    for (; At(node).parent != kNone; node = At(node).parent) ++depth;
    return depth;
  };
  int depthFirst = depthOf(first);
  int depthSecond = depthOf(second);
  // Climbing to the same depth; a node reached from below on its left lies after the one below.
  int firstChild = kNone;
  int secondChild = kNone;
  for (; depthFirst > depthSecond; --depthFirst) firstChild = std::exchange(first, At(first).parent);
  for (; depthSecond > depthFirst; --depthSecond) secondChild = std::exchange(second, At(second).parent);
  while (first != second) {
    firstChild = std::exchange(first, At(first).parent);
    secondChild = std::exchange(second, At(second).parent);
  }
  // `first` is now the parting node; each side came from one of its children, or is the node itself.
  if (firstChild == kNone) return At(first).right == secondChild;
  if (secondChild == kNone) return At(first).left == firstChild;
  return At(first).left == firstChild;
}

// Into the piece's chain after the last entry of a slice not beyond its own.
void SliceIndex::Link(int node) {
  Chain& chain = ChainOf(*At(node).piece);
  const int slice = At(node).slice;
  int after = chain.last;
  if (chain.first != kNone && slice - At(chain.first).slice < At(chain.last).slice - slice) {
    int next = chain.first;
    while (next != kNone && At(next).slice <= slice) next = At(next).nextOfPiece;
    after = next == kNone ? chain.last : At(next).previousOfPiece;
  } else {
    while (after != kNone && At(after).slice > slice) after = At(after).previousOfPiece;
  }
  const int next = after == kNone ? chain.first : At(after).nextOfPiece;
  At(node).previousOfPiece = after;
  At(node).nextOfPiece = next;
  (after == kNone ? chain.first : At(after).nextOfPiece) = node;
  (next == kNone ? chain.last : At(next).previousOfPiece) = node;
}

void SliceIndex::Unlink(int node) {
  Chain& chain = ChainOf(*At(node).piece);
  const int previous = At(node).previousOfPiece;
  const int next = At(node).nextOfPiece;
  (previous == kNone ? chain.first : At(previous).nextOfPiece) = next;
  (next == kNone ? chain.last : At(next).previousOfPiece) = previous;
  At(node).previousOfPiece = At(node).nextOfPiece = kNone;
}

// The first node in order of the subtree whose values match; `matches` holds for a subtree's greatest values
// whenever it holds for one of its nodes.
template <typename Matches>
int SliceIndex::FirstMatching(int node, Matches matches) const {
  if (node == kNone || !matches(At(node).greatest)) return kNone;
  for (;;) {
    const Node& record = At(node);
    if (record.left != kNone && matches(At(record.left).greatest)) {
      node = record.left;
    } else if (matches(record.values)) {
      return node;
    } else if (record.right != kNone) {
      node = record.right;
    } else {
      return kNone;  // Only if the greatest values were out of step.
    }
  }
}

template <typename Matches>
int SliceIndex::NextMatching(int node, Matches matches) const {
  const int right = FirstMatching(At(node).right, matches);
  if (right != kNone) return right;
  for (int parent = At(node).parent; parent != kNone; node = parent, parent = At(parent).parent) {
    if (At(parent).left != node) continue;
    if (matches(At(parent).values)) return parent;
    const int beyond = FirstMatching(At(parent).right, matches);
    if (beyond != kNone) return beyond;
  }
  return kNone;
}

namespace {

// All but the bands that end above the rows and start no lower than their last row, which the walk passes over. The
// rows count from the index's base row.
auto Reaching(PieceSide edge, int64_t rowsTop, int64_t rowsBottom) {
  return [top = TopOf(edge), bottom = BottomOf(edge), rowsTop, rowsBottom](const Values& values) {
    return (values[bottom] != kNoRow && values[bottom] >= rowsTop) ||
           (values[top] != kNoRow && values[top] > rowsBottom);
  };
}

}  // namespace

int SliceIndex::FirstReaching(int slice, PieceSide edge, const PieceBand& rows) const {
  return FirstMatching(roots_[slice], Reaching(edge, int64_t{rows.top} - baseRow_, int64_t{rows.bottom} - baseRow_));
}

int SliceIndex::NextReaching(int entry, PieceSide edge, const PieceBand& rows) const {
  return NextMatching(entry, Reaching(edge, int64_t{rows.top} - baseRow_, int64_t{rows.bottom} - baseRow_));
}

bool SliceIndex::Insert(int slice, PieceSide edge, LinePiece& piece, int top) {
  if (freeNode_ == kNone && !Reserve(nodeCount_ + 1)) return false;
  const int topValue = TopOf(edge);
  const int64_t topFromBase = int64_t{top} - baseRow_;
  const int before = FirstMatching(roots_[slice], [&](const Values& values) {
    return values[topValue] != kNoRow && values[topValue] > topFromBase;
  });
  const int node = NewNode(piece, slice);
  Attach(slice, node, before);
  Link(node);
  return true;
}

void SliceIndex::Replace(LinePiece& old, LinePiece& replacement, int firstSlice, int lastSlice, int keptFirst,
                         int keptLast) {
  const auto isReplaced = [&](int slice) {
    return slice >= firstSlice && slice <= lastSlice && (slice < keptFirst || slice > keptLast);
  };
  Chain& chain = ChainOf(old);
  for (int node = chain.first; node != kNone;) {
    const int slice = At(node).slice;
    if (!isReplaced(slice)) {
      node = At(node).nextOfPiece;
      continue;
    }
    // The entries of one slice lie together in the chain; the first of them in the list keeps its place.
    int keeper = node;
    int end = node;
    for (; end != kNone && At(end).slice == slice; end = At(end).nextOfPiece) {
      if (end != keeper && IsBefore(end, keeper)) keeper = end;
    }
    for (int entry = node; entry != end;) {
      const int next = At(entry).nextOfPiece;
      Unlink(entry);
      if (entry == keeper) {
        At(entry).piece = &replacement;
        Link(entry);
        ComputeValues(entry);
        PullUp(entry);
      } else {
        Detach(entry);
      }
      entry = next;
    }
    node = end;
  }
}

void SliceIndex::Refresh(const LinePiece& piece, int firstColumn, int lastColumn) {
  // A column's band comes from the points on either side of it, so only columns from the last unchanged point
  // before the change to the first one after it can have a new band.
  const auto before = piece.points.lower_bound(firstColumn);
  const auto after = piece.points.upper_bound(lastColumn);
  const int firstSlice =
      before == piece.points.begin() ? 0 : Line_SliceOfColumn(finder_->sliceMap, std::prev(before)->first);
  const int lastSlice =
      after == piece.points.end() ? finder_->sliceCount - 1 : Line_SliceOfColumn(finder_->sliceMap, after->first);
  const Chain& chain = ChainOf(piece);
  if (chain.first == kNone) return;
  // From the chain's nearer end.
  const bool fromLast = At(chain.last).slice - lastSlice < firstSlice - At(chain.first).slice;
  for (int node = fromLast ? chain.last : chain.first; node != kNone;) {
    const int slice = At(node).slice;
    if (fromLast ? slice < firstSlice : slice > lastSlice) break;
    if (slice >= firstSlice && slice <= lastSlice) {
      ComputeValues(node);
      PullUp(node);
    }
    node = fromLast ? At(node).previousOfPiece : At(node).nextOfPiece;
  }
}

void Line_JoinPieces(LineFinder& finder, SliceIndex& index, LinePiece& host, LinePiece& other) {
  const int hostFirst = Line_FirstSliceOf(finder, host);
  const int hostLast = Line_LastSliceOf(finder, host);
  const int otherFirst = Line_FirstSliceOf(finder, other);
  const int otherLast = Line_LastSliceOf(finder, other);
  if (otherFirst <= hostLast && otherLast >= hostFirst) {
    Line_MergePieces(host, other);
  } else {
    Line_UnitePieces(host, other);
  }
  // Where the two share no slice, the host's slices are not among the other's.
  index.Replace(other, host, otherFirst, otherLast, hostFirst, hostLast);
  index.Refresh(host, other.First().x, other.Last().x);
  other.absorbedInto = &host;
}

}  // namespace lumorix
