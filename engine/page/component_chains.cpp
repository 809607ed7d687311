/*
 * Finds for each component the nearest neighbours to its left and right, and joins those that
 * choose each other into chains. Ccr_LinkChains runs the stages in a fixed order: FindNeighbours
 * fills the links and notes overlapping boxes, ResolveMutualNeighbours lets rejected records turn
 * to their second choice, and CollectChains walks the settled links from left to right. Records
 * are known throughout by their position in the input array, with -1 for none. The optional grid
 * limits which pairs are compared.
 */
#include "engine/page/component_chains.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <numeric>

#include "engine/core/interaction.h"
#include "engine/core/pool_allocator.h"
#include "engine/page/component_set.h"

namespace lumorix {
namespace {

// The grid keeps record numbers in 16 bits with a sign, and -1 ends its lists, so each position
// has to fit below this.
constexpr size_t kTooManyRecords = 32767;
constexpr int kMaxResolutionRounds = 5;
constexpr int kNone = -1;

// The values serve as indices into the arrays that are kept by side.
enum Side { kLeft, kRight };
constexpr Side Opposite(Side side) { return side == kLeft ? kRight : kLeft; }

// A record's nearest and second-nearest neighbour on one side.
struct Neighbours {
  // FindNeighbours starts both distances at the greatest one allowed. As Offer asks for a strictly
  // smaller one, a record at exactly that distance is not taken.
  int best = kNone;
  int second = kNone;
  int bestDistance = 0;
  int secondDistance = 0;

  // A new nearest one does not push the old one down to second place.
  void Offer(int record, int distance) {
    // The result therefore depends on the order of the offers: 30 then 50 makes the 50 second,
    // while 50 then 30 leaves no second at all.
    if (distance < bestDistance) {
      best = record;
      bestDistance = distance;
    } else if (distance < secondDistance) {
      second = record;
      secondDistance = distance;
    }
  }
};
using Links = PoolVector<std::array<Neighbours, 2>>;

// Lists every record twice, in the row of its middle: under the cell of its left edge and under that of its right edge.
struct ComponentGrid {
  int cellWidth = 1;
  int cellHeight = 1;
  int originX = INT_MAX;
  int originY = INT_MAX;
  int columns = 0;
  int rows = 0;
  // Each cell's list starts at its head and goes on through `next`, which is indexed by record
  // number and ends with -1.
  std::array<PoolVector<int16_t>, 2> heads;  // By side, of each cell's list.
  std::array<PoolVector<int16_t>, 2> next;   // By side, of each record.
  PoolVector<int> lastVisitor;               // Of each record, so that a search finds it once.

  int Column(int x) const { return (x - originX) / cellWidth; }
  int Row(int y) const { return (y - originY) / cellHeight; }
  size_t Cell(int column, int row) const { return static_cast<size_t>(row) * columns + column; }
};

ComponentGrid Ccr_BuildGrid(CcrRecords records, int cellWidth, int cellHeight) {
  ComponentGrid grid;
  // A quarter of a resolution below 4 is 0, which could not serve as a divisor.
  grid.cellWidth = std::max(cellWidth, 1);
  grid.cellHeight = std::max(cellHeight, 1);
  grid.lastVisitor.assign(records.size(), kNone);
  // The origin must be final before Column and Row are used, since both measure from it.
  for (const CcrRecord* record : records) {
    grid.originX = std::min<int>(grid.originX, record->x);
    grid.originY = std::min<int>(grid.originY, record->y);
  }
  for (const CcrRecord* record : records) {
    grid.columns = std::max(grid.columns, grid.Column(record->Right()) + 1);
    grid.rows = std::max(grid.rows, grid.Row(record->Bottom()) + 1);
  }
  for (const Side side : {kLeft, kRight}) {
    grid.heads[side].assign(static_cast<size_t>(grid.columns) * grid.rows, kNone);
    for (const CcrRecord* record : records) {
      const int column = grid.Column(side == kLeft ? record->x : record->Right());
      int16_t& head = grid.heads[side][grid.Cell(column, grid.Row((record->y + record->Bottom()) / 2))];
      // One entry is added per record, in order, so the index in `next` is the record number. The
      // new record goes in front: if 0 and then 3 fall in one cell, its head is 3, next[3] is 0
      // and next[0] is -1.
      grid.next[side].push_back(head);
      head = static_cast<int16_t>(grid.next[side].size() - 1);
    }
  }
  return grid;
}

void Ccr_FreeGrid(ComponentGrid& grid) { grid = {}; }

void CollectFromCells(ComponentGrid& grid, Side edge, int row, int firstColumn, int lastColumn, int visitor,
                      PoolVector<int>& candidates) {
  for (int column = firstColumn; column <= lastColumn; ++column) {
    for (int other = grid.heads[edge][grid.Cell(column, row)]; other != kNone; other = grid.next[edge][other]) {
      // A record can turn up by its left and by its right edge. Offered twice, it would become its
      // own second choice. The marks need no reset between searches, because each search has its
      // own visitor number.
      if (grid.lastVisitor[other] != visitor) candidates.push_back(other);
      grid.lastVisitor[other] = visitor;
    }
  }
}

// The records that may be neighbours of the one at `index`, each once.
void Ccr_GridCandidates(ComponentGrid& grid, const CcrRecord& record, int index, PoolVector<int>& candidates) {
  // Columns to look through on either side: five times the larger dimension, and one more for
  // rounding. A letter of 30 by 40 with cells of 75 gives 200 / 75 + 1 = 3.
  const int reach = std::max(record.width, record.height) * 5 / grid.cellWidth + 1;
  const int verticalReach = record.height / grid.cellHeight + 1;
  const int firstColumn = grid.Column(record.x);
  const int lastColumn = grid.Column(record.Right());
  const int lastRow = std::min(grid.Row(record.Bottom()) + verticalReach, grid.rows - 1);
  candidates.clear();
  for (int row = std::max(grid.Row(record.y) - verticalReach, 0); row <= lastRow; ++row) {
    // Left neighbours are sought by their right edge and right ones by their left edge, so a wide
    // neighbour is found by its near side. Both searches take in the record's own columns, where
    // overlapping boxes turn up.
    CollectFromCells(grid, kRight, row, std::max(firstColumn - reach, 0), lastColumn, index, candidates);
    CollectFromCells(grid, kLeft, row, firstColumn, std::min(lastColumn + reach, grid.columns - 1), index, candidates);
  }
}

// Shared edges count as inside, so two equal boxes each contain the other.
bool LiesInside(const CcrRecord& inner, const CcrRecord& outer) {
  return inner.x >= outer.x && inner.Right() <= outer.Right() && inner.y >= outer.y && inner.Bottom() <= outer.Bottom();
}

// The arguments must come in left-to-right order. With weights of 1, tops 10 apart, level bottoms
// and a gap of 6 make 16. Overlapping boxes have a gap of 0, and the sum is formed in 64 bits and
// capped.
int Distance(const CcrRecord& left, const CcrRecord& right, const ChainLinking& linking) {
  const int64_t misalignment = std::abs(left.y - right.y) + std::abs(left.Bottom() - right.Bottom());
  const int64_t gap = std::max(right.x - left.Right(), 0);
  return static_cast<int>(std::min<int64_t>(misalignment * linking.verticalWeight + gap * linking.gapWeight, INT_MAX));
}

Links FindNeighbours(CcrRecords records, const ChainLinking& linking, ChainSet& set) {
  const Neighbours none = {.bestDistance = linking.maxDistance, .secondDistance = linking.maxDistance};
  Links links(records.size(), {none, none});
  // Without a grid this list of all records serves every search; with one it is refilled for each
  // record.
  PoolVector<int> candidates(records.size());
  std::iota(candidates.begin(), candidates.end(), 0);
  std::optional<ComponentGrid> grid;
  if (linking.useGrid) grid = Ccr_BuildGrid(records, linking.cellWidth, linking.cellHeight);

  for (int index = 0; index < std::ssize(records); ++index) {
    const CcrRecord& record = *records[index];
    if (grid) Ccr_GridCandidates(*grid, record, index, candidates);
    for (const int otherIndex : candidates) {
      const CcrRecord& other = *records[otherIndex];
      // Only boxes that share a row with this one can be neighbours or overlap it.
      if (otherIndex == index || other.y > record.Bottom() || other.Bottom() < record.y) continue;
      if (other.x <= record.Right() && other.Right() >= record.x) {
        ChainSet::Entry& entry = set.entries[index];
        (LiesInside(other, record) ? entry.contained : entry.overlapping).push_back(otherIndex);
      }
      // A neighbour must both start and end farther to that side, so a box enclosed by this one is
      // none. Beside a box from 10 to 30, one from 25 to 45 qualifies although they overlap, and
      // one from 15 to 25 does not.
      if (other.x < record.x && other.Right() < record.Right()) {
        links[index][kLeft].Offer(otherIndex, Distance(other, record, linking));
      } else if (other.x > record.x && other.Right() > record.Right()) {
        links[index][kRight].Offer(otherIndex, Distance(record, other, linking));
      }
    }
    if ((index + 1) % kRecordsPerTick == 0) Eng_TickCheckAbort();
  }
  if (grid) Ccr_FreeGrid(*grid);
  return links;
}

// The record's nearest neighbour on that side, provided that the feeling is mutual.
int MutualNeighbour(const Links& links, int record, Side side) {
  const int neighbour = links[record][side].best;
  return neighbour != kNone && links[neighbour][Opposite(side)].best == record ? neighbour : kNone;
}

// A record whose nearest neighbour prefers another, and will go on doing so, turns to a second one that wants it.
bool SettleForSecond(Links& links, int record, Side side) {
  Neighbours& own = links[record][side];
  if (own.best == kNone || own.second == kNone || MutualNeighbour(links, record, side) != kNone) return false;
  const Side back = Opposite(side);
  // The nearest neighbour is still free and has this record as its second choice, so it may yet
  // settle for it; giving up now would lose that link.
  const bool mayYetTurnToRecord =
      links[own.best][back].second == record && MutualNeighbour(links, own.best, back) == kNone;
  if (mayYetTurnToRecord || links[own.second][back].best != record) return false;
  // The link is now mutual and stays so, since both ends leave at the first test from now on.
  own.best = own.second;
  return true;
}

// One settlement can free or decide another record that was waiting, hence the repeated rounds.
// They end when nothing changes, or at the limit.
void ResolveMutualNeighbours(Links& links) {
  bool changed = true;
  for (int round = 0; changed && round < kMaxResolutionRounds; ++round) {
    changed = false;
    for (int record = 0; record < std::ssize(links); ++record) {
      for (const Side side : {kLeft, kRight}) changed |= SettleForSecond(links, record, side);
    }
  }
}

void CollectChains(const Links& links, ChainSet& set) {
  for (int head = 0; head < std::ssize(links); ++head) {
    // A chain starts at a record with a mutual neighbour on the right and none on the left; one
    // with neither stays outside the chains.
    if (MutualNeighbour(links, head, kLeft) != kNone || MutualNeighbour(links, head, kRight) == kNone) continue;
    PoolVector<int>& members = set.chains.emplace_back();
    // The walk must end, because a right neighbour starts strictly farther right, so links cannot
    // form a circle.
    for (int member = head; member != kNone; member = MutualNeighbour(links, member, kRight)) {
      members.push_back(member);
      set.entries[member].chain = static_cast<int>(set.chains.size()) - 1;
    }
  }
}

}  // namespace

ChainLinking Ccr_LinkingForResolution(int xDpi, int yDpi, bool useGrid) {
  const int x = std::max(xDpi, 1);
  const int y = std::max(yDpi, 1);
  // The axis with fewer pixels per inch gets the larger weight, as a ratio rounded to the nearest
  // whole number: 100 by 200 dpi gives the gap a weight of (200 + 50) / 100 = 2.
  return {.gapWeight = x < y ? (y + x / 2) / x : 1,
          .verticalWeight = y < x ? (x + y / 2) / y : 1,
          .maxDistance = xDpi,
          .useGrid = useGrid,
          .cellWidth = xDpi / 4,
          .cellHeight = yDpi / 4};
}

std::optional<ChainSet> Ccr_LinkChains(CcrRecords records, const ChainLinking& linking) {
  if (records.size() >= kTooManyRecords) return std::nullopt;
  ChainSet set;
  // FindNeighbours writes to the entries by index, so they must exist before it runs.
  set.entries.resize(records.size());
  Links links = FindNeighbours(records, linking, set);
  ResolveMutualNeighbours(links);
  CollectChains(links, set);
  return set;
}

}  // namespace lumorix
