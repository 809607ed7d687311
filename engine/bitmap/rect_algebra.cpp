#include "engine/bitmap/rect_algebra.h"

#include <algorithm>
#include <cstdint>
#include <list>
#include <optional>

#include "engine/bitmap/bitmap_internal.h"
#include "engine/bitmap/raster_ops.h"
#include "engine/bitmap/rect_algebra_internal.h"
#include "engine/bitmap/rect_grid.h"
#include "engine/core/error_codes.h"
#include "engine/core/image_library.h"
#include "engine/core/pool.h"
#include "engine/core/pool_containers.h"
#include "ipshared/src/i_cntbit.h"

namespace lumorix {
namespace {

using Rects = PoolVector<Rect>;

constexpr int kSolidCoveragePercent = 85;

int64_t pairsCompared = 0;

// The sides on which a rectangle sticks out of the one that is cut from it. Together they make the overlap case: the
// right and left bits count how it overhangs horizontally, so that a case is 4 h + 2 t + u + 1.
enum Overhang { kBelow = 1, kAbove = 2, kRight = 4, kLeft = 8 };

int OverhangOf(const Rect& a, const Rect& cut) {
  return (cut.bottom < a.bottom ? kBelow : 0) | (cut.top > a.top ? kAbove : 0) | (cut.right < a.right ? kRight : 0) |
         (cut.left > a.left ? kLeft : 0);
}

// The strips of a around the cut b: the full width above and below it, and beside it between two rows.
Rect Above(const Rect& a, const Rect& b) { return Rect::FromEdges(a.left, a.top, a.right, b.top - 1); }
Rect Below(const Rect& a, const Rect& b) { return Rect::FromEdges(a.left, b.bottom + 1, a.right, a.bottom); }
Rect LeftOf(const Rect& a, const Rect& b, int top, int bottom) {
  return Rect::FromEdges(a.left, top, b.left - 1, bottom);
}
Rect RightOf(const Rect& a, const Rect& b, int top, int bottom) {
  return Rect::FromEdges(b.right + 1, top, a.right, bottom);
}

// Each writes the pieces of a outside b for one overlap case. The corners go to the strips above and below the cut,
// except in cases 10 and 14, which keep their side strips at full height.
void Rect_SplitKeep(const Rect& a, const Rect&, Rects& pieces) { pieces.push_back(a); }
void Rect_Split01(const Rect&, const Rect&, Rects&) {}
void Rect_Split02(const Rect& a, const Rect& b, Rects& pieces) { pieces.push_back(Below(a, b)); }
void Rect_Split03(const Rect& a, const Rect& b, Rects& pieces) { pieces.push_back(Above(a, b)); }
void Rect_Split04(const Rect& a, const Rect& b, Rects& pieces) {
  pieces.insert(pieces.end(), {Above(a, b), Below(a, b)});
}
void Rect_Split05(const Rect& a, const Rect& b, Rects& pieces) { pieces.push_back(RightOf(a, b, a.top, a.bottom)); }
void Rect_Split06(const Rect& a, const Rect& b, Rects& pieces) {
  pieces.insert(pieces.end(), {RightOf(a, b, a.top, b.bottom), Below(a, b)});
}
void Rect_Split07(const Rect& a, const Rect& b, Rects& pieces) {
  pieces.insert(pieces.end(), {Above(a, b), RightOf(a, b, b.top, a.bottom)});
}
void Rect_Split08(const Rect& a, const Rect& b, Rects& pieces) {
  pieces.insert(pieces.end(), {Above(a, b), RightOf(a, b, b.top, b.bottom), Below(a, b)});
}
void Rect_Split09(const Rect& a, const Rect& b, Rects& pieces) { pieces.push_back(LeftOf(a, b, a.top, a.bottom)); }
void Rect_Split10(const Rect& a, const Rect& b, Rects& pieces) {
  pieces.insert(pieces.end(),
                {LeftOf(a, b, a.top, a.bottom), Rect::FromEdges(b.left, b.bottom + 1, a.right, a.bottom)});
}
void Rect_Split11(const Rect& a, const Rect& b, Rects& pieces) {
  pieces.insert(pieces.end(), {Above(a, b), LeftOf(a, b, b.top, a.bottom)});
}
void Rect_Split12(const Rect& a, const Rect& b, Rects& pieces) {
  pieces.insert(pieces.end(), {Above(a, b), LeftOf(a, b, b.top, b.bottom), Below(a, b)});
}
void Rect_Split13(const Rect& a, const Rect& b, Rects& pieces) {
  pieces.insert(pieces.end(), {LeftOf(a, b, a.top, a.bottom), RightOf(a, b, a.top, a.bottom)});
}
void Rect_Split14(const Rect& a, const Rect& b, Rects& pieces) {
  pieces.insert(pieces.end(), {LeftOf(a, b, a.top, a.bottom), Rect::FromEdges(b.left, b.bottom + 1, b.right, a.bottom),
                               RightOf(a, b, a.top, a.bottom)});
}
void Rect_Split15(const Rect& a, const Rect& b, Rects& pieces) {
  pieces.insert(pieces.end(), {Above(a, b), LeftOf(a, b, b.top, a.bottom), RightOf(a, b, b.top, a.bottom)});
}
void Rect_Split16(const Rect& a, const Rect& b, Rects& pieces) {
  pieces.insert(pieces.end(),
                {Above(a, b), LeftOf(a, b, b.top, b.bottom), RightOf(a, b, b.top, b.bottom), Below(a, b)});
}

struct SubtractCase {
  int pieceCount;
  void (*split)(const Rect& a, const Rect& b, Rects& pieces);
};

// Indexed by Rect_SubtractCase.
constexpr SubtractCase RectSubtractTable[] = {
    {1, Rect_SplitKeep}, {0, Rect_Split01}, {1, Rect_Split02}, {1, Rect_Split03}, {2, Rect_Split04}, {1, Rect_Split05},
    {2, Rect_Split06},   {2, Rect_Split07}, {3, Rect_Split08}, {1, Rect_Split09}, {2, Rect_Split10}, {2, Rect_Split11},
    {3, Rect_Split12},   {2, Rect_Split13}, {3, Rect_Split14}, {3, Rect_Split15}, {4, Rect_Split16},
};

// Whether anything was removed.
bool Subtract(Rects& rects, std::span<const Rect> cuts) { return Rect_SubtractNearCuts(rects, cuts); }

void Grow(Rects& rects, int dx, int dy) {
  for (Rect& rect : rects) rect = rect.Grown(dx, dy);
}

Rects CopyOf(const RectList& list) { return {list.begin(), list.end()}; }

RectList Borrow(Rects& rects) {
  const auto count = static_cast<int>(rects.size());
  return {.ownsRects = false, .count = count, .capacity = count, .rects = rects.data()};
}

// The list gets a new array from the current pool; it stays as it is when there is no memory.
bool SubtractFromList(RectList& list, std::span<const Rect> cuts) {
  Rects rest = CopyOf(list);
  RectList replacement;
  if (!Subtract(rest, cuts) || Rect_CopyRectList(Borrow(rest), replacement) != kOk) return false;
  Rect_ClearRectList(list);
  list = replacement;
  return true;
}

// Takes the first of the rectangles, which are sorted by their tops, and all that are connected with it.
Rects TakeConnectedGroup(PoolList<Rect>& remaining) {
  Rects group = {remaining.front()};
  remaining.pop_front();
  int lowestBottom = group.front().bottom;
  for (size_t member = 0; member < group.size(); ++member) {
    for (auto other = remaining.begin(); other != remaining.end() && other->top <= lowestBottom + 1;) {
      if (!Rect_Touches(group[member], *other)) {
        ++other;
        continue;
      }
      group.push_back(*other);
      lowestBottom = std::max<int>(lowestBottom, other->bottom);
      other = remaining.erase(other);
    }
  }
  return group;
}

Rect Reduced(const Rect& rect, int xShift, int yShift) {
  return Rect::FromEdges(rect.left >> xShift, rect.top >> yShift, rect.right >> xShift, rect.bottom >> yShift);
}

void PaintReduced(const RectList& list, Bitmap& bitmap, int xShift, int yShift, BlitOp op) {
  for (const Rect& rect : list) {
    const Rect area = Reduced(rect, xShift, yShift);
    Bmp_BlitRect(bitmap, area.left, area.top, area.Width(), area.Height(), bitmap, area.left, area.top, op);
  }
}

// Cut to the image first: a grown rectangle at the page's edge reaches past a bitmap without margins.
bool HasBlack(const Rect& rect, const Bitmap& bitmap, int xShift, int yShift) {
  const Rect image =
      Rect::FromEdges(0, 0, std::min<int>(bitmap.width - 1, INT16_MAX), std::min<int>(bitmap.height - 1, INT16_MAX));
  const Rect area = Rect_Intersection(Reduced(rect, xShift, yShift), image);
  if (!area.IsWellFormed()) return false;
  int black = 0;
  i_CountBits(Eng_IpContext(), bitmap.ImageRow(0), area.left, area.top, area.Width(), area.Height(), /*depth=*/1,
              bitmap.stride, black);
  return black != 0;
}

struct SizeLimit {
  int minWidth;
  int minHeight;

  bool IsSmall(const Rect& rect) const {
    return rect.right - rect.left < minWidth || rect.bottom - rect.top < minHeight;
  }
};

void MergeAcrossWhite(RectList& list, SizeLimit limit, const Bitmap& bitmap, int xShift, int yShift) {
  int last = 0;
  for (const Rect& rect : std::span(list.rects + 1, list.end())) {
    Rect& current = list.rects[last];
    const Rect both = Rect_Union(current, rect);
    const bool merges = (limit.IsSmall(current) || limit.IsSmall(rect)) &&
                        Bmp_RemainderIsBlank(both, current, rect, bitmap, xShift, yShift);
    if (merges) {
      current = both;
    } else {
      list.rects[++last] = rect;
    }
  }
  list.count = last + 1;
}

int64_t AreaBetweenEdges(const Rect& rect) { return int64_t{rect.right - rect.left} * (rect.bottom - rect.top); }

bool MakeCompactUnion(const Rect& a, const Rect& b) {
  return AreaBetweenEdges(Rect_Union(a, b)) < 2 * (AreaBetweenEdges(a) + AreaBetweenEdges(b));
}

// One pass over at least two rectangles.
void MergeCompactNeighbours(RectList& list, SizeLimit limit) {
  const Rect* const end = list.end();
  const Rect* next = list.begin();
  Rect previous = *next++;
  while (next != end && limit.IsSmall(previous) && MakeCompactUnion(previous, *next)) {
    previous = Rect_Union(previous, *next++);
  }
  list.count = 0;
  const auto emit = [&](const Rect& rect) { list.rects[list.count++] = rect; };
  if (next == end) return emit(previous);

  Rect current = *next++;
  for (; next != end; ++next) {
    const Rect withPrevious = Rect_Union(previous, current);
    const Rect withNext = Rect_Union(current, *next);
    if (!limit.IsSmall(current) || !MakeCompactUnion(previous, current) || !MakeCompactUnion(current, *next)) {
      emit(previous);
      previous = current;
      current = *next;
    } else if (AreaBetweenEdges(withPrevious) < AreaBetweenEdges(withNext)) {
      previous = withPrevious;
      current = *next;
    } else {
      current = withNext;
    }
  }
  if (limit.IsSmall(current)) return emit(Rect_Union(previous, current));
  emit(previous);
  emit(current);
}

// A cut changes only the rectangles that it meets, each into pieces in its place, so the final list is each
// rectangle's own pieces after all cuts, one rectangle after the other; and a piece made by cut j meets only cuts
// after j. Each rectangle is followed so, depth first, through the cuts that `firstMeeting(rect, from)` finds: the
// first from `from` on that meets it, or the number of cuts.
template <typename FirstMeeting>
bool FollowThroughCuts(Rects& rects, std::span<const Rect> cuts, FirstMeeting firstMeeting) {
  struct Pending {
    Rect rect;
    size_t nextCut;
  };
  PoolVector<Pending> pending;
  Rects rest;
  Rects pieces;
  bool changed = false;
  for (const Rect& rect : rects) {
    pending.push_back({rect, 0});
    while (!pending.empty()) {
      const Pending next = pending.back();
      pending.pop_back();
      const size_t cut = firstMeeting(next.rect, next.nextCut);
      if (cut == cuts.size()) {
        rest.push_back(next.rect);
        continue;
      }
      changed = true;
      pieces.clear();
      RectSubtractTable[Rect_SubtractCase(next.rect, cuts[cut])].split(next.rect, cuts[cut], pieces);
      for (size_t piece = pieces.size(); piece-- > 0;) pending.push_back({pieces[piece], cut + 1});
    }
  }
  if (changed) rects.swap(rest);
  return changed;
}

// The cuts in a tree over their order, each node holding how far the edges of its cuts reach, so that the first cut
// from a given one on that meets a rectangle is found by descending only into the nodes that may hold one. Meant for
// large cuts, such as those of a closing by a box the size of the page: a grid keeps those in one list that every
// piece walks, and pieces that meet none of them walk it to its end.
class CutTree {
 public:
  explicit CutTree(std::span<const Rect> cuts) : cuts_(cuts) {
    while (leaves_ < cuts.size()) leaves_ *= 2;
    nodes_.assign(2 * leaves_, Reach{});
    for (size_t cut = 0; cut < cuts.size(); ++cut) {
      nodes_[leaves_ + cut] = {cuts[cut].left, cuts[cut].top, cuts[cut].right, cuts[cut].bottom};
    }
    for (size_t node = leaves_ - 1; node >= 1; --node) {
      const Reach& first = nodes_[2 * node];
      const Reach& second = nodes_[2 * node + 1];
      nodes_[node] = {std::min(first.left, second.left), std::min(first.top, second.top),
                      std::max(first.right, second.right), std::max(first.bottom, second.bottom)};
    }
  }

  // The first cut from `from` on that meets `rect` by Rect_Intersects, or the number of cuts.
  size_t FirstMeeting(const Rect& rect, size_t from) const { return Descend(1, 0, leaves_, rect, from); }

 private:
  // A leaf's test is Rect_Intersects with its cut; a node's fails only where every cut under it fails. A leaf past
  // the last cut meets nothing.
  struct Reach {
    int left = INT32_MAX;
    int top = INT32_MAX;
    int right = INT32_MIN;
    int bottom = INT32_MIN;

    bool MayMeet(const Rect& rect) const {
      return rect.bottom >= top && rect.top <= bottom && rect.right >= left && rect.left <= right;
    }
  };

  size_t Descend(size_t node, size_t begin, size_t end, const Rect& rect, size_t from) const {
    if (end <= from) return cuts_.size();
    ++pairsCompared;
    if (!nodes_[node].MayMeet(rect)) return cuts_.size();
    if (end - begin == 1) return begin;
    const size_t middle = begin + (end - begin) / 2;
    const size_t found = Descend(2 * node, begin, middle, rect, from);
    return found != cuts_.size() ? found : Descend(2 * node + 1, middle, end, rect, from);
  }

  std::span<const Rect> cuts_;
  size_t leaves_ = 1;
  PoolVector<Reach> nodes_;  // From 1, each node's children at twice its index and the next.
};

// The pieces of Rect_SubtractEachCut, through the tree above.
bool SubtractThroughTree(Rects& rects, std::span<const Rect> cuts) {
  if (cuts.empty() || rects.empty()) return false;
  const CutTree tree(cuts);
  return FollowThroughCuts(rects, cuts, [&](const Rect& rect, size_t from) { return tree.FirstMeeting(rect, from); });
}

// Rectangles of a list sorted by their tops that still reach down to the row being swept, filed by the columns of the
// list's width that they come within a pixel of, or kept apart when they span many: a rectangle is then compared only
// with its neighbours, not with every rectangle across a wide zone. A column is as wide as the list's middle
// rectangle, so that most rectangles fall into one or two whatever the zone's shape. The columns go by a rectangle's
// extent, from the smaller to the larger of its side edges, so that two that touch by Rect_Touches share one, well
// formed or not. A rectangle that ends above the row can touch nothing below it, and is dropped where it is met.
class ReachingByColumn {
 public:
  explicit ReachingByColumn(std::span<const Rect> rects) : rects_(rects) {
    constexpr int kMostColumns = 4096;
    int first = Low(rects.front());
    int last = High(rects.front());
    PoolVector<int> widths;
    widths.reserve(rects.size());
    for (const Rect& rect : rects) {
      first = std::min(first, Low(rect));
      last = std::max(last, High(rect));
      widths.push_back(High(rect) - Low(rect) + 1);
    }
    const auto middle = widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2);
    std::ranges::nth_element(widths, middle);
    first_ = first;
    columnWidth_ = std::max({*middle, 1, CeilDiv(last - first + 1, kMostColumns)});
    columnCount_ = CeilDiv(last - first + 1, columnWidth_);
    heads_.assign(static_cast<size_t>(columnCount_) + 1, kNone);  // The last holds the wide ones.
    entries_.reserve(rects.size() * 2);
  }

  // Calls `visit` with each filed rectangle that may touch rects[index], some more than once.
  template <typename Visit>
  void ForEachBeside(uint32_t index, Visit visit) {
    const Rect& rect = rects_[index];
    const auto walk = [&](int column) {
      for (uint32_t* link = &heads_[column]; *link != kNone;) {
        Entry& entry = entries_[*link];
        ++pairsCompared;
        if (rects_[entry.rect].bottom + 1 < rect.top) {
          *link = entry.next;
          continue;
        }
        visit(entry.rect);
        link = &entry.next;
      }
    };
    walk(columnCount_);
    for (int column = ColumnOf(Low(rect)); column <= ColumnOf(High(rect)); ++column) walk(column);
  }

  void File(uint32_t index) {
    constexpr int kMostColumnsOfARect = 8;
    const int from = ColumnOf(Low(rects_[index]) - 1);
    const int to = ColumnOf(High(rects_[index]) + 1);
    if (to - from + 1 > kMostColumnsOfARect) return Push(columnCount_, index);
    for (int column = from; column <= to; ++column) Push(column, index);
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Entry {
    uint32_t rect;
    uint32_t next;
  };

  static int Low(const Rect& rect) { return std::min<int>(rect.left, rect.right); }
  static int High(const Rect& rect) { return std::max<int>(rect.left, rect.right); }
  int ColumnOf(int x) const { return std::clamp((x - first_) / columnWidth_, 0, columnCount_ - 1); }

  void Push(int column, uint32_t index) {
    entries_.push_back({index, heads_[column]});
    heads_[column] = static_cast<uint32_t>(entries_.size() - 1);
  }

  std::span<const Rect> rects_;
  int first_ = 0;
  int columnWidth_ = 1;
  int columnCount_ = 1;
  PoolVector<uint32_t> heads_;  // Into entries_, of each column's first entry.
  PoolVector<Entry> entries_;
};

// Whether the rectangles, sorted by their tops, are all connected through touching neighbours, as TakeConnectedGroup
// would find them, in one sweep down the list: each rectangle is joined with those above it that still reach its top
// and touch it. While few reach down at once all of them are compared; once many do, as across a wide band of cells,
// they are filed by columns and only those beside a rectangle are.
bool AllConnectedInOneSweep(std::span<const Rect> rects) {
  constexpr size_t kMostReachingCompared = 32;
  PoolVector<uint32_t> parent(rects.size());
  for (uint32_t index = 0; index < parent.size(); ++index) parent[index] = index;
  const auto root = [&](uint32_t index) {
    while (parent[index] != index) index = parent[index] = parent[parent[index]];
    return index;
  };
  size_t groups = rects.size();
  const auto joinIfTouching = [&](uint32_t above, uint32_t index) {
    if (!Rect_Touches(rects[above], rects[index])) return;
    const uint32_t a = root(above);
    const uint32_t b = root(index);
    if (a == b) return;
    parent[std::max(a, b)] = std::min(a, b);
    --groups;
  };
  PoolVector<uint32_t> reaching;
  std::optional<ReachingByColumn> byColumn;
  for (uint32_t index = 0; index < rects.size(); ++index) {
    if (byColumn) {
      byColumn->ForEachBeside(index, [&](uint32_t above) { joinIfTouching(above, index); });
      byColumn->File(index);
      continue;
    }
    const Rect& rect = rects[index];
    pairsCompared += std::ssize(reaching);
    // A rectangle that ends above this one's top can touch nothing below it.
    std::erase_if(reaching, [&](uint32_t above) { return rects[above].bottom + 1 < rect.top; });
    for (const uint32_t above : reaching) joinIfTouching(above, index);
    reaching.push_back(index);
    if (reaching.size() > kMostReachingCompared) {
      byColumn.emplace(rects);
      for (const uint32_t filed : reaching) byColumn->File(filed);
    }
  }
  return groups == 1;
}

}  // namespace

bool Rect_SubtractEachCut(PoolVector<Rect>& rects, std::span<const Rect> cuts) {
  bool changed = false;
  PoolVector<uint8_t> cases;
  Rects pieces;
  for (const Rect& cut : cuts) {
    cases.clear();
    size_t pieceCount = 0;
    pairsCompared += std::ssize(rects);
    for (const Rect& rect : rects) {
      cases.push_back(static_cast<uint8_t>(Rect_SubtractCase(rect, cut)));
      pieceCount += RectSubtractTable[cases.back()].pieceCount;
    }
    if (std::ranges::all_of(cases, [](uint8_t overlap) { return overlap == 0; })) continue;
    pieces.clear();
    pieces.reserve(pieceCount);
    for (size_t i = 0; i < rects.size(); ++i) RectSubtractTable[cases[i]].split(rects[i], cut, pieces);
    rects.swap(pieces);
    changed = true;
  }
  return changed;
}

bool Rect_SubtractThroughGrid(PoolVector<Rect>& rects, std::span<const Rect> cuts, int64_t* overlapTests) {
  if (cuts.empty() || rects.empty()) return false;
  RectGrid grid;
  RectGrid_Build(grid, cuts);
  // Cuts given in the order of the page, as zones are, often meet a piece within the next few: those are tried first,
  // where the grid would look through every cell under a large piece.
  constexpr size_t kCutsTriedInTurn = 4;
  return FollowThroughCuts(rects, cuts, [&](const Rect& rect, size_t from) {
    const size_t inTurn = std::min(cuts.size(), from + kCutsTriedInTurn);
    for (size_t cut = from; cut < inTurn; ++cut) {
      if (overlapTests != nullptr) ++*overlapTests;
      if (Rect_Intersects(rect, cuts[cut])) return cut;
    }
    return RectGrid_FirstMeeting(grid, rect, inTurn, overlapTests);
  });
}

// A rectangle that meets none of the cuts does not meet their hull either.
bool Rect_SubtractFollowingEachRect(PoolVector<Rect>& rects, std::span<const Rect> cuts) {
  if (cuts.empty() || rects.empty()) return false;
  Rect hull = cuts.front();
  for (const Rect& cut : cuts) hull = Rect_Union(hull, cut);
  return FollowThroughCuts(rects, cuts, [&](const Rect& rect, size_t from) {
    ++pairsCompared;
    if (!Rect_Intersects(rect, hull)) return cuts.size();
    for (; from < cuts.size(); ++from) {
      ++pairsCompared;
      if (Rect_Intersects(rect, cuts[from])) break;
    }
    return from;
  });
}

// The pieces of a well-formed rectangle lie inside it, so a cut that misses the hull of a well-formed list meets
// nothing that the subtraction makes, and is dropped before the walk.
bool Rect_SubtractNearCuts(PoolVector<Rect>& rects, std::span<const Rect> cuts) {
  constexpr size_t kCutsWorthAGrid = 32;
  constexpr size_t kRectsWorthAWalk = 32;
  if (cuts.empty() || rects.empty()) return false;
  // A few cuts from a few rectangles, the commonest subtraction, cost least cut after cut.
  if (cuts.size() < kCutsWorthAGrid && rects.size() < kRectsWorthAWalk) return Rect_SubtractEachCut(rects, cuts);
  PoolVector<Rect> near;
  if (cuts.size() >= kCutsWorthAGrid && std::ranges::all_of(rects, &Rect::IsWellFormed)) {
    Rect hull = rects.front();
    for (const Rect& rect : rects) hull = Rect_Union(hull, rect);
    std::ranges::copy_if(cuts, std::back_inserter(near), [&](const Rect& cut) { return Rect_Intersects(hull, cut); });
    cuts = near;
  }
  return cuts.size() >= kCutsWorthAGrid ? Rect_SubtractThroughGrid(rects, cuts, &pairsCompared)
                                        : Rect_SubtractFollowingEachRect(rects, cuts);
}

int Rect_SubtractCase(const Rect& a, const Rect& b) { return Rect_Intersects(a, b) ? OverhangOf(a, b) + 1 : 0; }

bool Rect_SubtractRect(RectList& list, const Rect& cut) { return SubtractFromList(list, {&cut, 1}); }

bool Rect_SubtractInPlace(RectList* a, const RectList* b) {
  return a != nullptr && b != nullptr && SubtractFromList(*a, {b->begin(), b->end()});
}

RectList* Rect_SubtractRectList(const RectList* a, const RectList* b, bool& changed) {
  RectList* rest = a ? Rect_CloneRectList(*a) : nullptr;
  changed = Rect_SubtractInPlace(rest, b);
  return rest;
}

// With a box as large as the list's bounding box, every grown rectangle covers that box and every grown piece of the
// surroundings reaches across it: cuts that large are found through a tree of them, with the same pieces.
RectList* Rect_CloseRectList(const RectList* list, int dx, int dy) {
  Rect box;
  if (list == nullptr || Rect_BoundingBox(*list, box) != kOk) return Rect_NewEmptyRectList();
  constexpr size_t kCutsWorthATree = 32;
  const bool largeCuts = dx >= box.Width() - 1 && dy >= box.Height() - 1 && !Pool_IsMemoryLow();
  const auto subtract = [&](Rects& rects, std::span<const Rect> cuts) {
    return largeCuts && cuts.size() >= kCutsWorthATree ? SubtractThroughTree(rects, cuts) : Subtract(rects, cuts);
  };
  Rects dilated = CopyOf(*list);
  Grow(dilated, dx, dy);
  // Eroding an area is dilating what lies around it.
  Rects surroundings = {box.Grown(dx + 1, dy + 1)};
  subtract(surroundings, dilated);
  Grow(surroundings, dx, dy);
  Rects closed = {box};
  subtract(closed, surroundings);
  return Rect_CloneRectList(Borrow(closed));
}

int64_t Rect_PairsCompared() { return pairsCompared; }

bool Rect_SplitConnected(RectList* list, PoolVector<RectList*>& groups, bool testOnly) {
  if (list == nullptr || list->IsEmpty() || list->count < 2) return false;
  groups.clear();
  Rect_SortRectList(list);
  if (testOnly && !Pool_IsMemoryLow()) return !AllConnectedInOneSweep({list->begin(), list->end()});
  PoolList<Rect> remaining(list->begin(), list->end());
  while (!remaining.empty()) {
    Rects group = TakeConnectedGroup(remaining);
    if (std::ssize(group) == list->count) return false;
    if (testOnly) return true;
    if (RectList* copy = Rect_CloneRectList(Borrow(group))) groups.push_back(copy);
  }
  return true;
}

bool Bmp_MergeSmallRects(RectList& list, int minWidth, int minHeight, Bitmap& bitmap, int xShift, int yShift) {
  Rect box;
  if (list.count < 2 || Rect_BoundingBox(list, box) != kOk) return false;
  const ByteOrderScope order(bitmap, ByteOrder::kLibrary);
  PaintReduced(list, bitmap, xShift, yShift, BlitOp::kClear);
  const bool fillsItsBox = int64_t{Rect_TotalArea(list)} * 100 > box.Area() * kSolidCoveragePercent;
  if (fillsItsBox && !HasBlack(box, bitmap, xShift, yShift)) {
    list.rects[0] = box;
    list.count = 1;
  } else {
    MergeAcrossWhite(list, {minWidth, minHeight}, bitmap, xShift, yShift);
  }
  PaintReduced(list, bitmap, xShift, yShift, BlitOp::kSet);
  return true;
}

bool Bmp_RectsHaveBlack(const RectList& list, const Bitmap& bitmap, int xShift, int yShift) {
  const ByteOrderScope order(bitmap, ByteOrder::kLibrary);
  return std::ranges::any_of(list, [&](const Rect& rect) { return HasBlack(rect, bitmap, xShift, yShift); });
}

bool Bmp_RemainderIsBlank(const Rect& rect, const Rect& cut1, const Rect& cut2, const Bitmap& bitmap, int xShift,
                          int yShift) {
  // The remainder is scratch of this call, so it is cut by the container form of Rect_SubtractRect, which needs no pool
  // and cannot fail.
  Rects remainder = {rect};
  const Rect cuts[] = {cut1, cut2};
  Subtract(remainder, cuts);
  Grow(remainder, 1 << xShift, 1 << yShift);
  return !Bmp_RectsHaveBlack(Borrow(remainder), bitmap, xShift, yShift);
}

void Rect_MergeSmallRectsInList(RectList& list, int minWidth, int minHeight) {
  for (int before = 0; !list.IsEmpty() && list.count >= 2 && list.count != before;) {
    before = list.count;
    MergeCompactNeighbours(list, {minWidth, minHeight});
  }
}

}  // namespace lumorix
