/*
 * Finds the nearest regions on the four sides of a text region and answers geometric questions
 * about pairs and groups of regions. LA_FindNeighbours brings the list's grid index up to date or
 * rebuilds it, searches it, and falls back to a plain walk over the regions; both routes apply the
 * same tests and must give the same links. Those links stay in the region behind neighboursDone,
 * and the adjacency tests further down read them. The remaining tests compare overlaps and widths
 * through Quotient, whose 0 / 0 makes a comparison fail. Two file-wide counters add up the regions
 * looked at until they are taken.
 */
#include "engine/layout/region_relations.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <utility>

#include "engine/layout/layout_page.h"
#include "engine/layout/text_cover.h"

namespace lumorix {
namespace {

// Keeps the first of the regions offered at the smallest distance.
template <typename Region>
struct Nearest {
  // Stays null until a candidate closer than kLayoutUnset is offered.
  Region* region = nullptr;
  int distance = kLayoutUnset;

  void Offer(Region* candidate, int candidateDistance) {
    if (candidateDistance < distance) *this = {candidate, candidateDistance};
  }
};

// A region close by wins over one that overlaps; one 6 mm away or more does not.
class NeighbourSearch {
 public:
  // A gap of 0, where the edges meet, counts as overlapping. Overlaps are stored as positive
  // depths, so the shallowest overlap is the nearest: depths 5 and 20 keep the 5.
  void Offer(LARgn* candidate, int gap) {
    gap < 1 ? overlapping_.Offer(candidate, -gap) : gapped_.Offer(candidate, gap);
  }
  // With an overlapping candidate at hand, a gap of 59 still wins and a gap of 60 loses to it. If
  // nothing is gapped, the distance is still kLayoutUnset, which has to be at least 60 for the
  // overlapping one to be returned.
  LARgn* Result() const { return overlapping_.region && gapped_.distance >= 60 ? overlapping_.region : gapped_.region; }

 private:
  Nearest<LARgn> overlapping_;
  Nearest<LARgn> gapped_;
};

float Quotient(int numerator, int denominator) {
  return LA_Ratio(static_cast<float>(numerator), static_cast<float>(denominator));
}

// Lies between 0 and 1 for counts and lengths that are not negative: 3 and 4 give 0.75. Two zeros
// give 0 / 0, so a caller's threshold test fails.
float SmallerOverLarger(int a, int b) { return Quotient(std::min(a, b), std::max(a, b)); }

// Looks at the links of `from` alone. Being nearest is not mutual, so callers that want either
// direction ask twice.
bool IsLinkedSideways(const LATextRgn& from, const LATextRgn& to) { return from.leftNb == &to || from.rightNb == &to; }
bool IsLinkedVertically(const LATextRgn& from, const LATextRgn& to) { return from.above == &to || from.below == &to; }

// Boxes that merely touch share no area, as the overlap length is then 0.
bool SharesArea(const LABox& a, const LABox& b) { return LA_HOverlapLen(a, b) > 0 && LA_VOverlapLen(a, b) > 0; }

int64_t rectFreeSteps = 0;
int64_t neighbourSteps = 0;

// The nearest candidate by distance, and of equal ones the first in the walk: the same one that Nearest keeps when the
// candidates come in the walk's order, whatever order they come in here.
struct RankedNearest {
  int distance = kLayoutUnset;
  int64_t rank = -1;  // None yet.

  bool Found() const { return rank >= 0; }
  // Rank 9 at distance 12 followed by rank 4 at distance 12 leaves rank 4, while offering the same
  // rank again changes nothing. Found() in the tie keeps a candidate at exactly kLayoutUnset out,
  // as Nearest does.
  void Offer(int64_t candidate, int candidateDistance) {
    if (candidateDistance < distance || (candidateDistance == distance && Found() && candidate < rank)) {
      *this = {candidateDistance, candidate};
    }
  }
};

// NeighbourSearch over ranks: the same choice between the overlapping and the gapped candidate.
struct RankedNeighbourSearch {
  RankedNearest overlapping;
  RankedNearest gapped;

  void Offer(int64_t candidate, int gap) {
    gap < 1 ? overlapping.Offer(candidate, -gap) : gapped.Offer(candidate, gap);
  }
  int64_t Result() const { return overlapping.Found() && gapped.distance >= 60 ? overlapping.rank : gapped.rank; }
};

// A box over 33 cells or more is not filed by cell but put in wideRanks_, which bounds both the
// filing work and the memory for each box.
constexpr int kMostCellsPerBox = 32;
// Room for refiling: filings for this many boxes of the most cells, and as many wide boxes.
constexpr int64_t kRefiledBoxes = 64;

// An empty box, with equal edges, is not upside down and can be indexed.
bool IsUpsideDown(const LABox& box) { return box.left > box.right || box.top > box.bottom; }

}  // namespace

int64_t LANeighbourIndex::BytesFor(std::span<LARgn* const> regions) {
  const int64_t count = std::ssize(regions);
  // Lay allows at most 4 * count + 16 cells, and cellStarts_ needs one more element than there are
  // cells. Change this together with the limit in Lay.
  const int64_t cells = 4 * count + 17;
  return static_cast<int64_t>(sizeof(LANeighbourIndex)) + count * static_cast<int64_t>(sizeof(Entry)) +
         count * static_cast<int64_t>(sizeof(CellSpan) + sizeof(RegionRank)) +
         kRefiledBoxes * kMostCellsPerBox * static_cast<int64_t>(sizeof(Refiling)) +
         (2 * cells + count * kMostCellsPerBox + kRefiledBoxes) * static_cast<int64_t>(sizeof(uint32_t));
}

// Needs at least one region, since it starts from front(); Build's minimum count sees to that.
bool LANeighbourIndex::Lay(std::span<LARgn* const> regions) {
  LABox hull = *regions.front();
  for (const LARgn* region : regions) {
    if (IsUpsideDown(*region)) return false;
    hull.LABox::ExtendBox(*region);
  }
  // The far edge belongs to the hull, hence the 1 added. The 64-bit type keeps the difference of
  // two distant ints from overflowing.
  const int64_t width = int64_t{hull.right} - hull.left + 1;
  const int64_t height = int64_t{hull.bottom} - hull.top + 1;
  const int64_t count = std::ssize(regions);
  // Aims at about one square cell for each region: 64 regions on a hull of 2000 by 2800 give a
  // cell size of 296, so 7 columns and 10 rows.
  int64_t cellSize = std::max<int64_t>(
      1, static_cast<int64_t>(std::ceil(std::sqrt(static_cast<double>(width) * static_cast<double>(height) / count))));
  while ((width + cellSize - 1) / cellSize * ((height + cellSize - 1) / cellSize) > 4 * count + 16) cellSize *= 2;
  originX_ = hull.left;
  originY_ = hull.top;
  cellSize_ = static_cast<int>(std::min<int64_t>(cellSize, std::numeric_limits<int>::max()));
  columns_ = static_cast<int>((width + cellSize_ - 1) / cellSize_);
  rows_ = static_cast<int>((height + cellSize_ - 1) / cellSize_);
  return true;
}

// Positions outside the hull are clamped to the first or last cell, so a box that moved off the
// grid after the build is still filed and found. With origin 100, size 50 and 4 cells, 90 and 149
// give 0, 150 gives 1 and 1000 gives 3.
int LANeighbourIndex::CellOf(int position, int origin, int count) const {
  if (position <= origin) return 0;
  return static_cast<int>(std::min<int64_t>((int64_t{position} - origin) / cellSize_, count - 1));
}

// Both ends are inclusive, so even an empty box occupies one cell.
LANeighbourIndex::CellSpan LANeighbourIndex::SpanOf(const LABox& box) const {
  return {CellOf(box.left, originX_, columns_), CellOf(box.top, originY_, rows_), CellOf(box.right, originX_, columns_),
          CellOf(box.bottom, originY_, rows_)};
}

PoolPtr<LANeighbourIndex> LANeighbourIndex::Build(std::span<LARgn* const> regions) {
  if (std::ssize(regions) < kLeastRegions || std::ssize(regions) > std::numeric_limits<int32_t>::max()) return nullptr;
  // Without a running engine the index lives on the system heap, outside any budget.
  if (Pool_ServesContainers() && (Pool_IsMemoryLow() || !Pool_CanAllocate(BytesFor(regions)))) return nullptr;
  PoolPtr<LANeighbourIndex> index = Pool_MakeUnique<LANeighbourIndex>();
  if (!index->Lay(regions)) return nullptr;
  // Changes after this revision are the ones that CatchUp has to replay.
  index->revision_ = LA_RegionsRevision();

  index->entries_.reserve(regions.size());
  index->spans_.reserve(regions.size());
  index->cellStarts_.assign(static_cast<size_t>(index->columns_) * index->rows_ + 1, 0);
  for (LARgn* region : regions) {
    index->entries_.push_back({*region, region});
    const CellSpan span = index->spans_.emplace_back(index->SpanOf(*region));
    if (span.Cells() > kMostCellsPerBox) continue;
    for (int row = span.row0; row <= span.row1; ++row) {
      for (int column = span.column0; column <= span.column1; ++column) {
        // Counts go one slot too far on purpose, so that the running sum below turns them into
        // starts. Cells holding 2, 0 and 3 ranks are stored as 0, 2, 0, 3 and become 0, 2, 2, 5;
        // the last value is the total.
        ++index->cellStarts_[static_cast<size_t>(row) * index->columns_ + column + 1];
      }
    }
  }
  for (size_t cell = 1; cell < index->cellStarts_.size(); ++cell)
    index->cellStarts_[cell] += index->cellStarts_[cell - 1];
  index->cellRanks_.resize(index->cellStarts_.back());
  // A write position for each cell, copied so that cellStarts_ itself stays intact while the cells
  // fill up.
  PoolVector<uint32_t> filled(index->cellStarts_.begin(), index->cellStarts_.end() - 1);
  // Going through the ranks in ascending order is what leaves them ascending within each cell. The
  // test for wide boxes has to match the one in the counting loop, or the ranks would overrun
  // their slots.
  for (uint32_t rank = 0; rank < index->entries_.size(); ++rank) {
    const CellSpan span = index->spans_[rank];
    if (span.Cells() > kMostCellsPerBox) {
      index->wideRanks_.push_back(rank);
      continue;
    }
    for (int row = span.row0; row <= span.row1; ++row) {
      for (int column = span.column0; column <= span.column1; ++column) {
        index->cellRanks_[filled[static_cast<size_t>(row) * index->columns_ + column]++] = rank;
      }
    }
  }
  index->spans_.clear();
  index->spans_.shrink_to_fit();

  // Refile treats these capacities as hard limits, so catching up never makes either array grow.
  index->wideRanks_.reserve(index->wideRanks_.size() + kRefiledBoxes);
  index->refilings_.reserve(kRefiledBoxes * kMostCellsPerBox);
  index->refiledHeads_.assign(index->cellStarts_.size() - 1, -1);
  index->ranks_.reserve(index->entries_.size());
  for (uint32_t rank = 0; rank < index->entries_.size(); ++rank) index->ranks_.push_back({regions[rank], rank});
  // std::less orders pointers to unrelated objects consistently, which a bare < does not promise.
  // Refile's binary search must use the same order.
  std::sort(index->ranks_.begin(), index->ranks_.end(),
            [](const RegionRank& a, const RegionRank& b) { return std::less<const LARgn*>()(a.region, b.region); });
  return index;
}

// Replays the logged changes one by one, from revision_ + 1 up to the latest. After a false the
// index may be half updated and must be dropped, as CurrentIndex does.
bool LANeighbourIndex::CatchUp() {
  const uint64_t latest = LA_RegionsRevision();
  if (latest - revision_ > kLoggedBoxChanges) return false;
  for (; revision_ < latest; ++revision_) {
    if (!Refile(LA_BoxChangedAt(revision_ + 1))) return false;
  }
  return true;
}

// Copies the region's present box into its entry and files the rank under the new cells. The old
// filings stay, so a rank can turn up in several places.
bool LANeighbourIndex::Refile(const LARgn* address) {
  if (address == nullptr) return false;  // Not a box written, or too long ago to say.
  const auto found = std::lower_bound(ranks_.begin(), ranks_.end(), address, [](const RegionRank& a, const LARgn* b) {
    return std::less<const LARgn*>()(a.region, b);
  });
  if (found == ranks_.end() || found->region != address) return true;  // Not one that the search walks.
  Entry& entry = entries_[found->rank];
  entry.box = *entry.region;
  if (IsUpsideDown(entry.box)) return false;
  const CellSpan span = SpanOf(entry.box);
  if (span.Cells() > kMostCellsPerBox) {
    if (wideRanks_.size() == wideRanks_.capacity()) return false;
    wideRanks_.push_back(found->rank);
    return true;
  }
  // Checked before the first cell is written, so a box is filed under all of its cells or under
  // none.
  if (static_cast<int64_t>(refilings_.capacity() - refilings_.size()) < span.Cells()) return false;
  for (int row = span.row0; row <= span.row1; ++row) {
    for (int column = span.column0; column <= span.column1; ++column) {
      // Each cell heads a chain through refilings_, the newest first. If a cell's head is 5 and
      // the new record lands at index 9, the record points to 5 and the head becomes 9.
      int32_t& head = refiledHeads_[static_cast<size_t>(row) * columns_ + column];
      refilings_.push_back({found->rank, head});
      head = static_cast<int32_t>(refilings_.size()) - 1;
    }
  }
  return true;
}

template <typename Visit>
void LANeighbourIndex::ForEachInCell(int column, int row, Visit visit) const {
  const size_t cell = static_cast<size_t>(row) * columns_ + column;
  for (uint32_t at = cellStarts_[cell]; at < cellStarts_[cell + 1]; ++at) visit(cellRanks_[at]);
  for (int32_t at = refiledHeads_[cell]; at >= 0; at = refilings_[at].next) visit(refilings_[at].rank);
}

bool LANeighbourIndex::FindNeighbours(LATextRgn& region) const {
  // Such a region can have a negative quarter height or width, so regions sharing none of its rows
  // or columns would pass the test too, and the band of cells would miss them. Nothing has been
  // written yet, so the caller can walk instead.
  if (IsUpsideDown(region)) return false;
  // The division rounds down and the test is strict: a height of 30 gives 7, so 8 shared units are
  // needed. Heights under 4 give 0 and need at least 1.
  const int quarterHeight = (region.bottom - region.top) / 4;
  const int quarterWidth = (region.right - region.left) / 4;
  RankedNeighbourSearch left, right, above, below;
  // The walk's tests, one direction at a time: a region met more than once is offered again, which changes nothing.
  const auto offerSideways = [&](uint32_t rank) {
    ++neighbourSteps;
    const Entry& entry = entries_[rank];
    if (entry.region == &region || LA_VOverlapLen(region, entry.box) <= quarterHeight) return;
    // An entry that sticks out on both sides is offered to both. For a region from 100 to 200 and
    // an entry from 50 to 300 the gaps are -200 on the left and -150 on the right, both overlaps.
    if (entry.box.left < region.left) left.Offer(rank, region.left - entry.box.right);
    if (entry.box.right > region.right) right.Offer(rank, entry.box.left - region.right);
  };
  const auto offerVertically = [&](uint32_t rank) {
    ++neighbourSteps;
    const Entry& entry = entries_[rank];
    if (entry.region == &region || LA_HOverlapLen(region, entry.box) <= quarterWidth) return;
    if (entry.box.top < region.top) above.Offer(rank, region.top - entry.box.bottom);
    if (entry.box.bottom > region.bottom) below.Offer(rank, entry.box.top - region.bottom);
  };
  // These are in no cell, or have outgrown the cells they were filed under, so each search has to
  // be offered them directly.
  for (const uint32_t rank : wideRanks_) {
    offerSideways(rank);
    offerVertically(rank);
  }

  // A candidate shares some of the region's rows (or columns), so it is filed under the band of cells across them.
  // Lanes of cells are searched outwards from the region's edge; every candidate that overlaps that edge lies in the
  // first lane, and once the nearest gap found is smaller than any that an unsearched lane could give, the search
  // stops. `leastGapAfter` is that least gap once a lane is done.
  const CellSpan band = SpanOf(region);
  const auto searchLanes = [](int first, int step, int count, RankedNeighbourSearch& search, auto visitLane,
                              auto leastGapAfter) {
    for (int lane = first; lane >= 0 && lane < count; lane += step) {
      visitLane(lane);
      // The comparison is strict because an unsearched lane may still hold a candidate at exactly
      // the least gap with a lower rank, which would win the tie. An overlapping candidate alone
      // does not stop the search, since a gap under 60 further out would beat it.
      if (search.gapped.Found() && search.gapped.distance < leastGapAfter(lane)) break;
    }
  };
  const auto columnLane = [&](const auto& offer) {
    // The copied `offer` still refers to the same search objects. A column lane offers to both
    // left and right whichever way it is searched, which is harmless as repeated offers change
    // nothing.
    return [&, offer](int column) {
      for (int row = band.row0; row <= band.row1; ++row) ForEachInCell(column, row, offer);
    };
  };
  const auto rowLane = [&](const auto& offer) {
    return [&, offer](int row) {
      for (int column = band.column0; column <= band.column1; ++column) ForEachInCell(column, row, offer);
    };
  };
  const int64_t size = cellSize_;
  // What is not filed in this column or nearer ends before the column starts. With origin 0, size
  // 100 and a left edge at 250, the search starts in column 2, and any box left over ends at 199
  // or earlier, a gap of at least 51.
  searchLanes(band.column0, -1, columns_, left, columnLane(offerSideways),
              [&](int column) { return int64_t{region.left} - (originX_ + column * size) + 1; });
  // Here a box left over starts at the next column or later: with a right edge at 250 and size 100
  // that is 300, a gap of at least 50. No 1 is added, because that position itself belongs to the
  // next cell.
  searchLanes(band.column1, 1, columns_, right, columnLane(offerSideways),
              [&](int column) { return originX_ + (column + 1) * size - region.right; });
  searchLanes(band.row0, -1, rows_, above, rowLane(offerVertically),
              [&](int row) { return int64_t{region.top} - (originY_ + row * size) + 1; });
  searchLanes(band.row1, 1, rows_, below, rowLane(offerVertically),
              [&](int row) { return originY_ + (row + 1) * size - region.bottom; });

  // A rank of -1 means that no candidate passed, and the link becomes null.
  const auto link = [this](const RankedNeighbourSearch& search) {
    const int64_t rank = search.Result();
    return rank >= 0 ? entries_[static_cast<size_t>(rank)].region : nullptr;
  };
  region.leftNb = link(left);
  region.rightNb = link(right);
  region.above = link(above);
  region.below = link(below);
  return true;
}

// Avoids dividing by 0: 5 over 0 gives infinity, -5 over 0 minus infinity, and 0 over 0 not a
// number, which fails both < and >.
float LA_Ratio(float numerator, float denominator) {
  return denominator != 0 ? numerator / denominator : numerator * std::numeric_limits<float>::infinity();
}

namespace {

// The reference for the indexed search: any change to these tests or to NeighbourSearch has to be
// made in FindNeighbours and its ranked counterparts too, or the links would depend on which route
// ran.
void WalkForNeighbours(LATextRgn& region, std::span<LARgn* const> regions) {
  NeighbourSearch left, right, above, below;
  for (LARgn* other : regions) {
    ++neighbourSteps;
    if (other == &region) continue;
    if (LA_VOverlapLen(region, *other) > (region.bottom - region.top) / 4) {
      if (other->left < region.left) left.Offer(other, region.left - other->right);
      if (other->right > region.right) right.Offer(other, other->left - region.right);
    }
    if (LA_HOverlapLen(region, *other) > (region.right - region.left) / 4) {
      if (other->top < region.top) above.Offer(other, region.top - other->bottom);
      if (other->bottom > region.bottom) below.Offer(other, other->top - region.bottom);
    }
  }
  region.leftNb = left.Result();
  region.rightNb = right.Result();
  region.above = above.Result();
  region.below = below.Result();
}

// The list's index, rebuilt when a box or the regions have changed since; null where the walk must do.
const LANeighbourIndex* CurrentIndex(const LARgnList& list, const PoolVector<LARgn*>*& regions,
                                     PoolVector<LARgn*>& walk) {
  PoolPtr<LANeighbourIndex>& index = list.NeighbourIndex();
  if (index && index->CatchUp()) return index.get();
  // Dropping the old index before building gives its memory back before Build asks whether the
  // budget can take a new one.
  index.reset();
  walk = list.AllRegions();
  regions = &walk;
  index = LANeighbourIndex::Build(walk);
  return index.get();
}

}  // namespace

void LA_FindNeighbours(LATextRgn& region, const LARgnList& list) {
  const PoolVector<LARgn*>* regions = nullptr;
  PoolVector<LARgn*> walk;
  const LANeighbourIndex* index = CurrentIndex(list, regions, walk);
  // The index may be missing or may refuse this region; in both cases the links come from the
  // walk.
  if (index == nullptr || !index->FindNeighbours(region)) {
    if (regions == nullptr) {
      walk = list.AllRegions();
      regions = &walk;
    }
    WalkForNeighbours(region, *regions);
  }
  list.NoteNeighbourLinks(region);
  region.neighboursDone = true;
}

int64_t LA_TakeNeighbourSteps() { return std::exchange(neighbourSteps, 0); }

// Links once found are kept, even if boxes have moved since, until the flag is cleared.
void LA_EnsureNeighbours(LATextRgn& region, const LAPage& page) {
  if (!region.neighboursDone) LA_FindNeighbours(region, page.regions);
}

void LAColumn_EnsureNeighbours(const LAColumn& column, LATextRgn& region) {
  // The search for the member comes second: it is a walk over the column, and most regions have their links.
  if (!region.neighboursDone && LAColumn_Contains(column, region))
    LA_FindNeighbours(region, column.owner->page->regions);
}

void LAColumn_EnsureAllNeighbours(const LAColumn& column) {
  for (LATextRgn* member : column.regions) LA_EnsureNeighbours(*member, *column.owner->page);
}

void LASection_EnsureAllNeighbours(const LASection& section) {
  if (section.columns.empty()) LAColumn_EnsureAllNeighbours(section.rest);
  for (const auto& column : section.columns) LAColumn_EnsureAllNeighbours(*column);
}

// The links are pointed at the region itself, not at null, which after a search means that there
// is no neighbour. Code that follows links must therefore check neighboursDone first.
void LA_ResetNeighbours(LAPage& page) {
  for (LATextRgn* text : page.InOrder()) {
    text->above = text->below = text->leftNb = text->rightNb = text;
    text->neighboursDone = false;
  }
}

// Strict on both sides: ranges 10 to 20 and 20 to 30 do not overlap. Unlike the overlap lengths,
// this expects the edges in order.
bool LA_OverlapV(const LABox& a, const LABox& b) { return a.bottom > b.top && a.top < b.bottom; }

bool LA_OverlapH(const LABox& a, const LABox& b) { return a.right > b.left && a.left < b.right; }

bool LA_BoxesIntersect(const LABox& a, const LABox& b) { return LA_OverlapV(a, b) && LA_OverlapH(a, b); }

int LA_HOverlapLen(const LABox& a, int x0, int x1) { return LA_ClippedOverlap(a.left, a.right, x0, x1); }

int LA_HOverlapLen(const LABox& a, const LABox& b) { return LA_HOverlapLen(a, b.left, b.right); }

int LA_VOverlapLen(const LABox& a, const LABox& b) { return LA_ClippedOverlap(a.top, a.bottom, b.top, b.bottom); }

// The test for a positive width makes two boxes without width fail even for a negative share.
bool LA_HOverlapRatio(const LABox& a, const LABox& b, float share) {
  const int wider = std::max(a.Width(), b.Width());
  return wider > 0 && Quotient(LA_HOverlapLen(a, b), wider) > share;
}

// One box lies over the other in nearly the same columns: more than 0.8 of the narrower width is
// shared, but the shared rows are fewer than the shorter box's height. A box whose rows lie wholly
// within the other's is thus not stacked.
bool LA_Stacked(const LABox& a, const LABox& b) {
  const int narrower = std::min(a.right - a.left, b.right - b.left);
  return narrower != 0 && Quotient(LA_HOverlapLen(a, b), narrower) > 0.8f &&
         LA_VOverlapLen(a, b) < std::min(a.bottom - a.top, b.bottom - b.top);
}

// Tolerances are shares of the wider box: with 200 as the wider width, left edges 8 apart give
// 0.04 and pass a tolerance of 0.05.
bool LA_EdgesAligned(const LABox& a, const LABox& b, float leftTolerance, float rightTolerance) {
  const int wider = std::max(a.Width(), b.Width());
  return Quotient(std::abs(a.left - b.left), wider) < leftTolerance ||
         Quotient(std::abs(a.right - b.right), wider) < rightTolerance;
}

// The doubled centres keep the arithmetic in whole numbers, and the width is doubled to match: an
// offset of 5 in a width of 100 is 10 / 200 = 0.05.
bool LA_CentredWithin(const LABox& inner, const LABox& outer, float tolerance) {
  return inner.left >= outer.left && inner.right <= outer.right &&
         Quotient(std::abs(inner.TwiceCentreX() - outer.TwiceCentreX()), 2 * (outer.right - outer.left)) < tolerance;
}

// All three shares must be exceeded. Two regions with no lines give 0 / 0 and are never mates.
bool LA_RowMates(const LATextRgn& a, const LATextRgn& b, float rowShare, float lineRatio, float widthRatio) {
  return Quotient(LA_VOverlapLen(a, b), std::max(a.Height(), b.Height())) > rowShare &&
         SmallerOverLarger(a.lineCount, b.lineCount) > lineRatio &&
         SmallerOverLarger(a.Width(), b.Width()) > widthRatio;
}

// Boxes that intersect are adjacent without any link. Otherwise they must share rows and be linked
// sideways, or share columns and be linked vertically, with a link from either one sufficing.
// Links that were reset point to their own region, so they match no other.
bool LA_Adjacent(const LATextRgn* a, const LATextRgn* b) {
  if (a == nullptr || b == nullptr) return false;
  if (LA_OverlapV(*a, *b)) return LA_OverlapH(*a, *b) || IsLinkedSideways(*a, *b) || IsLinkedSideways(*b, *a);
  return LA_OverlapH(*a, *b) && (IsLinkedVertically(*a, *b) || IsLinkedVertically(*b, *a));
}

bool LA_HasForeignNeighbour(const LATextRgn& region) {
  // Before the search the links may point at the region itself and say nothing about neighbours.
  if (!region.neighboursDone) return false;
  for (LARgn* link : {region.above, region.below, region.leftNb, region.rightNb}) {
    const LATextRgn* text = LA_AsText(link);
    // A neighbour that is not a text is foreign whatever its kind; a text is foreign when its type
    // differs.
    const bool foreign = link != nullptr && (text == nullptr || text->textType != region.textType);
    if (foreign && LA_BoxesIntersect(region, *link)) return true;
  }
  return false;
}

// With a page width of 2100, a box 80 wide counts if its right edge is beyond 2090 or its left
// edge is before 10.
bool LA_IsEdgeStrip(const LABox& box, int pageWidth) {
  return box.Width() < 100 && (box.right > pageWidth - 10 || box.left < 10);
}

void LA_MarkEdgeStrips(LAPage& page) {
  for (LATextRgn* text : page.InOrder()) {
    if (LA_IsEdgeStrip(*text, page.stats.PageWidth())) text->SetNonBody(LANonBodyKind::kEdgeText);
  }
}

int LA_CountEdgeStrips(const LAColumns& groups) {
  int count = 0;
  for (const auto& group : groups) {
    // The list may hold empty slots, which are skipped.
    if (group == nullptr) continue;
    for (const LATextRgn* member : group->regions)
      count += LA_IsEdgeStrip(*member, group->owner->page->stats.PageWidth());
  }
  return count;
}

// The order is top, left, bottom, right; swapping a pair would still compile.
LABox LAColumn_Box(const LAColumn& group) { return {group.top, group.left, group.bottom, group.right}; }

bool LA_RectFree(const LAColumn& group, const LABox& rect, float share, const LAColumn* other,
                 const LATextRgn* exclude) {
  // Most of a page's texts lie clear of `rect`: the share that no overlap gives is worked out once, not per text.
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  // Zero exceeds the share only when the share is negative and the side has some length; a side of
  // 0 gives 0 / 0 and covers nothing.
  const bool noOverlapCoversH = Quotient(0, width) > share;
  const bool noOverlapCoversV = Quotient(0, height) > share;
  const auto coversShare = [share](int overlap, int length, bool noOverlapCovers) {
    return overlap > 0 ? Quotient(overlap, length) > share : noOverlapCovers;
  };
  // The arithmetic comes first because membership is a walk over the column. For a rectangle of
  // 100 by 40 and a share of 0.1, a text sharing 30 by 10 covers it (0.3 and 0.25), while one
  // sharing 30 by 3 does not (0.075 down).
  const auto isForeignCover = [&](const LATextRgn& text) {
    ++rectFreeSteps;
    const bool covers = coversShare(LA_HOverlapLen(rect, text), width, noOverlapCoversH) &&
                        coversShare(LA_VOverlapLen(rect, text), height, noOverlapCoversV);
    if (!covers || LAColumn_Contains(group, text)) return false;
    if (other != nullptr && (LAColumn_Contains(*other, text) || SharesArea(LAColumn_Box(*other), text))) return false;
    return exclude == nullptr || (&text != exclude && !SharesArea(*exclude, text));
  };
  // Only a text that shares area with the rectangle can cover a share of it, unless the share is negative: then the
  // grid's neighbourhood is not enough.
  LAPage& page = *group.owner->page;
  constexpr int kLeastTextsForGrid = 64;
  if (page.textCoverOpen && !noOverlapCoversH && !noOverlapCoversV &&
      page.regions.Texts().Count() >= kLeastTextsForGrid) {
    // Without a cover the walk below gives the answer.
    if (LATextCover* cover = LA_TextCoverWithinBudget(page)) return !cover->Any(rect, isForeignCover);
  }
  for (const LATextRgn* text : page.regions.Texts()) {
    if (isForeignCover(*text)) return false;
  }
  return true;
}

int64_t LA_TakeRectFreeSteps() { return std::exchange(rectFreeSteps, 0); }

// The region is part of the hull, so it has to be excluded or it could block its own rectangle.
bool LA_RectFreeWithRegion(const LAColumn& group, const LATextRgn& region, float share) {
  LABox hull = LAColumn_Box(group);
  hull.ExtendBox(region);
  return LA_RectFree(group, hull, share, nullptr, &region);
}

// Passing `other` on keeps its members, and texts overlapping its box, from blocking the joint
// hull.
bool LA_RectFreeWithGroup(const LAColumn& group, const LAColumn& other, float share) {
  LABox hull = LAColumn_Box(group);
  hull.ExtendBox(LAColumn_Box(other));
  return LA_RectFree(group, hull, share, &other, nullptr);
}

bool LA_ColumnsOverlapH(const LAColumn& a, const LAColumn& b, float share) {
  const int wider = std::max(a.right - a.left, b.right - b.left);
  return wider != 0 && Quotient(LA_ClippedOverlap(a.left, a.right, b.left, b.right), wider) > share;
}

// Clear members are compared by their gap alone, without regard to columns. One that shares rows
// counts only if it is stacked with the region, on the side where it sticks out.
LAAboveBelow LAColumn_NearestAboveBelow(const LAColumn& column, const LATextRgn& region) {
  Nearest<LATextRgn> above, below;
  for (LATextRgn* other : column.regions) {
    if (other == &region) continue;
    const int gapAbove = region.top - other->bottom;
    const int gapBelow = other->top - region.bottom;
    const bool interlocked = LA_OverlapV(region, *other) && LA_Stacked(region, *other);
    // An interlocked member has a negative gap and so beats any clear one: for a region starting
    // at 100, a stacked member ending at 110 gives -10 and wins over one ending at 95 with 5.
    if (interlocked ? other->top < region.top : gapAbove >= 0) above.Offer(other, gapAbove);
    if (interlocked ? other->bottom > region.bottom : gapBelow >= 0) below.Offer(other, gapBelow);
  }
  return {above.region, below.region};
}

LAOverlappedRegion LA_MostOverlappedRegion(const LAColumn& group, const LAColumn& other, float share) {
  const int narrower = std::min(group.right - group.left, other.right - other.left);
  // Rounds down for shares that are not negative: a width of 105 at 0.5 gives 52, so an overlap of
  // 53 is needed.
  const int leastOverlap = static_cast<int>(static_cast<float>(narrower) * share);
  LAOverlappedRegion best;
  float bestRatio = 0;
  for (LATextRgn* member : group.regions) {
    if (member->lineCount == 0) return {member, kLayoutUnset};  // Nothing to weigh it by: it goes first.
    int lineSum = 0;
    for (const LATextRgn* rival : other.regions) {
      if (LA_HOverlapLen(*member, *rival) > leastOverlap) lineSum += rival->lineCount;
    }
    // Weighs the overlapping lines against the member's own: 6 lines over a member of 2 give 3 and
    // beat 8 lines over a member of 4, which give 2. The first of equal ratios stays, and with no
    // overlap at all the result has a null region.
    const float ratio = Quotient(lineSum, member->lineCount);
    if (ratio > bestRatio) {
      bestRatio = ratio;
      best = {member, lineSum};
    }
  }
  return best;
}

bool LAColumn_EdgesAgree(const LAColumn& column, const LATextRgn& region, std::span<LATextRgn* const> exclude) {
  // Three hundredths of the width, rounded to the nearest: 640 gives 19. Because the tests below
  // are strict, a width of 17 gives 1 and demands equal edges, and one under 17 gives 0, which
  // nothing meets.
  const int tolerance = (region.Width() * 3 + 50) / 100;
  int lines = 0;
  int agreeingLines = 0;
  for (const LATextRgn* other : column.regions) {
    // Members of fewer than 5 lines have no say, for or against.
    if (other == &region || other->lineCount < 5) continue;
    if (std::find(exclude.begin(), exclude.end(), other) != exclude.end()) continue;
    lines += other->lineCount;
    if (std::abs(other->left - region.left) < tolerance && std::abs(other->right - region.right) < tolerance) {
      agreeingLines += other->lineCount;
    }
  }
  // More than half of the weighed lines must agree: 12 of 20 pass and 10 of 20 do not. If no
  // member was weighed, 0 > 0 is false.
  return 2 * agreeingLines > lines;
}

}  // namespace lumorix
