// Finds a straight rule inside a fragment and takes it out, so that the characters that touch it can be read.
// A position is a column of a horizontal rule or a row of a vertical one, counted from the fragment's edge.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

#include "engine/chars/chunk.h"
#include "engine/core/page_image.h"
#include "engine/core/pool_containers.h"
#include "engine/core/pull_codes.h"
#include "engine/fragments/chunk_extents.h"
#include "engine/fragments/fragment_scanner.h"
#include "engine/fragments/rule_segments.h"
#include "engine/fragments/rule_segments_internal.h"
#include "engine/fragments/span_pool.h"
#include "engine/fragments/thresholds.h"

namespace lumorix {
namespace {

using Extents = PoolVector<InkExtent>;
using Edge = int16_t InkExtent::*;

constexpr int kThickestRule = 100;
constexpr int kSlopeUnit = 256;
constexpr int kSteepestSlope = 48;

// The Spans of a fragment that stay when its rule is taken out.
SpanChain kept;
// What the chain source is handing out.
SpanChain* chainSource = nullptr;

// --- Is it a rule? ---

int Thickness(const InkExtent& extent) { return extent.high - extent.low; }

// The positions without the ragged ends.
struct InnerPositions {
  explicit InnerPositions(const Extents& extents)
      : count(static_cast<int>(extents.size())), first(count / 16), last(std::min(count - count / 16, count - 1)) {}

  int count;
  int first;
  int last;
};

// Empty when memory is out.
Extents ExtentsWithin(SpanFragment& fragment, const Box& window, bool vertical) {
  Comb comb{.fragment = &fragment};
  Chunk chunk;
  chunk.box = window;
  chunk.combs = &comb;
  InkExtent* found = vertical ? Line_RowExtents(chunk) : Line_ColumnExtents(chunk);
  if (!found) return {};
  Extents extents(found, found + (vertical ? window.Height() : window.Width()));
  Line_FreeExtents(found);
  return extents;
}

// Both in 1/kSlopeUnit of a pixel.
struct EdgeLine {
  int64_t slope = 0;
  int64_t atFirstPosition = 0;
};

// Least squares over about 40 samples; nothing with fewer than two.
std::optional<EdgeLine> Rule_FitEdge(const Extents& extents, Edge edge) {
  const InnerPositions inner(extents);
  const int step = inner.count >= 40 ? (inner.count + 20) / 40 : 1;
  int64_t samples = 0;
  int64_t sumX = 0;
  int64_t sumY = 0;
  int64_t sumXX = 0;
  int64_t sumXY = 0;
  for (int position = inner.first; position <= inner.last; position += step) {
    if (extents[position].IsEmpty()) continue;
    const int64_t x = position - inner.first;
    const int64_t y = extents[position].*edge;
    ++samples;
    sumX += x;
    sumY += y;
    sumXX += x * x;
    sumXY += x * y;
  }
  if (samples < 2) return std::nullopt;
  const int64_t slope = std::llround(static_cast<double>((samples * sumXY - sumX * sumY) * kSlopeUnit) /
                                     static_cast<double>(samples * sumXX - sumX * sumX));
  return EdgeLine{slope, (sumY * kSlopeUnit - slope * sumX) / samples};
}

// Inclusive positions.
struct PositionRange {
  int first = 0;
  int last = 0;
};

// Where the last edge tested strayed from its line, as runs of positions. Kept for inspection: nothing reads it.
struct EdgeDeviations {
  static constexpr int kMostRuns = 6;
  std::array<PositionRange, kMostRuns> runs{};
  int count = 0;
} deviations;

void Rule_NoteDeviation(EdgeDeviations& found, int position) {
  if (found.count > 0 && found.runs[found.count - 1].last == position - 1) {
    found.runs[found.count - 1].last = position;
  } else if (found.count < EdgeDeviations::kMostRuns) {
    found.runs[found.count++] = {position, position};
  }
}

bool Rule_IsStraightEdge(const Extents& extents, Edge edge, int tolerance) {
  const std::optional<EdgeLine> line = Rule_FitEdge(extents, edge);
  if (!line || std::abs(line->slope) > kSteepestSlope) return false;
  const InnerPositions inner(extents);
  int strays = 0;
  deviations = {};
  int64_t expected = line->atFirstPosition;
  for (int position = inner.first; position <= inner.last; ++position, expected += line->slope) {
    const InkExtent& extent = extents[position];
    if (extent.IsEmpty() || std::abs(extent.*edge - expected / kSlopeUnit) > tolerance) {
      ++strays;
      Rule_NoteDeviation(deviations, position);
    }
  }
  return strays <= inner.count / 4;
}

// The least thickness that is common, unless many positions are thinner still.
std::optional<int> FirstCommonThickness(const Extents& extents) {
  const int length = static_cast<int>(extents.size());
  std::array<int, kThickestRule> counts{};
  for (const InkExtent& extent : extents) {
    if (!extent.IsEmpty() && Thickness(extent) < kThickestRule) ++counts[Thickness(extent)];
  }
  int thinner = 0;
  for (int thickness = 1; thickness + 1 < kThickestRule; ++thickness) {
    const int below = counts[thickness - 1];
    const int here = counts[thickness];
    const int above = counts[thickness + 1];
    if (here < below) thinner += below;
    if (thinner > length / 8) break;
    if (here > above && below + here + above >= length / 12) return thickness;
  }
  return std::nullopt;
}

// The thin strokes of a word jump up and down; a rule does not.
bool HighEdgeJumps(const Extents& extents, int thickness) {
  const InnerPositions inner(extents);
  int previousHigh = 0;
  for (int position = inner.first; position <= inner.last; ++position) {
    const InkExtent& extent = extents[position];
    // Positions without ink have no edge to jump, so they are passed over.
    if (extent.IsEmpty() || Thickness(extent) >= thickness + 2) continue;
    if (std::exchange(previousHigh, extent.high) - extent.high > thickness + 1) return true;
  }
  return false;
}

std::optional<int> Rule_TypicalThickness(const Extents& extents) {
  const std::optional<int> thickness = FirstCommonThickness(extents);
  return thickness && !HighEdgeJumps(extents, *thickness) ? thickness : std::nullopt;
}

struct FoundRule {
  Extents extents;
  int thickness = 0;  // A difference of edges. At least one position has exactly this.

  bool IsBare(const InkExtent& extent, int slack) const {
    return !extent.IsEmpty() && std::abs(Thickness(extent) - thickness) <= slack;
  }
};

// Of a large shape such as a frame, only the part near the edge is looked at.
std::optional<FoundRule> FindRule(SpanFragment& fragment, bool vertical) {
  const auto lowSide = vertical ? &Box::left : &Box::top;
  const auto highSide = vertical ? &Box::right : &Box::bottom;
  const Box& box = fragment.box;
  const bool isLarge = box.*highSide - box.*lowSide >= kThickestRule;
  const auto ruleAlong = [&](Edge edge, const Box& window) -> std::optional<FoundRule> {
    Extents extents = ExtentsWithin(fragment, window, vertical);
    if (!Rule_IsStraightEdge(extents, edge, Rule_Tolerances().Across(vertical))) return std::nullopt;
    const std::optional<int> thickness = Rule_TypicalThickness(extents);
    if (!thickness) return std::nullopt;
    return FoundRule{std::move(extents), *thickness};
  };

  Box window = box;
  if (isLarge && fragment.loops > 0) window.*lowSide = static_cast<int16_t>(box.*highSide - kThickestRule + 1);
  if (std::optional<FoundRule> rule = ruleAlong(&InkExtent::high, window)) return rule;

  window = box;
  if (isLarge && (fragment.loops > 0 || box.Height() > Frag_Thresholds().tallestCharacter)) {
    window.*highSide = static_cast<int16_t>(box.*lowSide + kThickestRule - 1);
  }
  return ruleAlong(&InkExtent::low, window);
}

// --- Taking it out ---

bool IsImageEdge(const Box& box, bool vertical) {
  const ImageBlock& page = Img_State().page;
  const int margin = Frag_Thresholds().xDpi / 4;
  return vertical ? box.left < margin || box.right > page.width - margin : page.rowsHeld - box.bottom < margin;
}

void Rule_NewFromFit(const SpanFragment& fragment, bool vertical, const FoundRule& rule) {
  const auto isBare = [&](const InkExtent& extent) { return rule.IsBare(extent, 2); };
  const InkExtent& start = *std::find_if(rule.extents.begin(), rule.extents.end(), isBare);
  const InkExtent& end = *std::find_if(rule.extents.rbegin(), rule.extents.rend(), isBare);
  Rule_InsertFor(fragment, vertical, (start.low + start.high) / 2, (end.low + end.high) / 2, rule.thickness);
}

// Where the rule itself lies at each position: as at the nearest one that nothing touches.
Extents Rule_BandAroundEdge(const FoundRule& rule) {
  const int length = static_cast<int>(rule.extents.size());
  Extents band(length);
  int previous = -1;
  for (int position = 0; position < length; ++position) {
    if (!rule.IsBare(rule.extents[position], 1)) continue;
    const int firstNearer = previous < 0 ? 0 : (previous + position) / 2 + 1;
    if (previous >= 0) std::fill(band.begin() + previous, band.begin() + firstNearer, band[previous]);
    std::fill(band.begin() + firstNearer, band.begin() + position + 1, rule.extents[position]);
    previous = position;
  }
  std::fill(band.begin() + previous, band.end(), band[previous]);
  return band;
}

// Inclusive columns.
struct Columns {
  int first = 0;
  int last = 0;
};

// The rows that go with a horizontal rule under a Span, its ragged edges included.
struct ClearedRows {
  ClearedRows(const Extents& band, const Box& box, const Span& span)
      : top(band[(span.first + span.last) / 2 - box.left].low - 1),
        bottom(band[(span.first + span.last) / 2 - box.left].high + 1) {}

  int top;
  int bottom;
};

bool HasLetterAbove(const Columns& stroke, const Box& box, const Extents& extents, const Extents& band) {
  for (int position = stroke.first - box.left; position <= stroke.last - box.left; ++position) {
    if (band[position].low - extents[position].low > Frag_Thresholds().minHeight / 2) return true;
  }
  return false;
}

void Rule_SortStrokes(PoolVector<Columns>& strokes) {
  std::sort(strokes.begin(), strokes.end(), [](const Columns& a, const Columns& b) { return a.first < b.first; });
}

// Ranges arrive sorted by their first column: one that touches the last widens it.
void Rule_AddStrokeRange(PoolVector<Columns>& ranges, const Columns& range) {
  if (ranges.empty() || range.first > ranges.back().last + 1) ranges.push_back(range);
  ranges.back().last = std::max(ranges.back().last, range.last);
}

PoolVector<Columns> Rule_CoalesceRanges(PoolVector<Columns> ranges) {
  Rule_SortStrokes(ranges);
  PoolVector<Columns> coalesced;
  for (const Columns& range : ranges) Rule_AddStrokeRange(coalesced, range);
  return coalesced;
}

// A slanted stroke enters the rule in other columns than it leaves it in.
Columns ReachToEntry(const Span& exit, const PoolVector<const Span*>& entries, int farthest) {
  const auto distance = [&](const Span* entry) { return std::max(entry->first - exit.last, exit.first - entry->last); };
  const auto nearest =
      std::min_element(entries.begin(), entries.end(), [&](auto* a, auto* b) { return distance(a) < distance(b); });
  if (nearest == entries.end() || distance(*nearest) > farthest) return {exit.first, exit.last};
  return {std::min(exit.first, (*nearest)->first), std::max(exit.last, (*nearest)->last)};
}

// The columns of each stroke that leaves the rule downwards, from where it enters.
PoolVector<Columns> Rule_StrokeRanges(const PoolVector<const Span*>& exits, const PoolVector<const Span*>& entries,
                                      int farthest) {
  PoolVector<Columns> strokes;
  for (const Span* exit : exits) strokes.push_back(ReachToEntry(*exit, entries, farthest));
  return strokes;
}

// Keeps the strokes that go on above the rule: the others are burrs on its lower edge.
void Rule_TrimStrokeList(PoolVector<Columns>& strokes, const SpanFragment& fragment, const FoundRule& rule,
                         const Extents& band) {
  std::erase_if(strokes,
                [&](const Columns& stroke) { return !HasLetterAbove(stroke, fragment.box, rule.extents, band); });
}

// The columns, from left to right, in which descenders cross a horizontal rule.
PoolVector<Columns> Rule_FindCrossingStrokes(const SpanFragment& fragment, const FoundRule& rule, const Extents& band) {
  PoolVector<const Span*> entries;
  PoolVector<const Span*> exits;
  for (const Span& span : fragment.Spans()) {
    const ClearedRows cleared(band, fragment.box, span);
    if (span.row == cleared.top - 1) entries.push_back(&span);
    if (span.row == cleared.bottom + 1) exits.push_back(&span);
  }
  PoolVector<Columns> strokes = Rule_StrokeRanges(exits, entries, rule.thickness + 3);
  Rule_TrimStrokeList(strokes, fragment, rule, band);
  return Rule_CoalesceRanges(std::move(strokes));
}

void Keep(Span& span) { Span_Append(kept.first, kept.last, span); }

void Rule_RestoreCrossings(const Span& removed, const PoolVector<Columns>& strokes) {
  for (const Columns& stroke : strokes) {
    const auto first = static_cast<int16_t>(std::max<int>(stroke.first, removed.first));
    const auto last = static_cast<int16_t>(std::min<int>(stroke.last, removed.last));
    if (Span* span = first <= last ? Span_Take() : nullptr) Keep(*span = {0, removed.row, first, last});
  }
}

void RemoveHorizontalRule(SpanFragment& fragment, const FoundRule& rule, const Extents& band) {
  const PoolVector<Columns> strokes = Rule_FindCrossingStrokes(fragment, rule, band);
  while (fragment.firstSpan) {
    Span& span = Span_TakeEnd(fragment.firstSpan);
    const ClearedRows cleared(band, fragment.box, span);
    if (span.row < cleared.top || span.row > cleared.bottom) {
      Keep(span);
    } else {
      const Span removed = span;
      Span_Release(&span);
      Rule_RestoreCrossings(removed, strokes);
    }
  }
}

void RemoveVerticalRule(SpanFragment& fragment, const Extents& band) {
  while (fragment.firstSpan) {
    Span& span = Span_TakeEnd(fragment.firstSpan);
    const InkExtent& rule = band[span.row - fragment.box.top];
    const int leftOfRule = rule.low - span.first;
    const int rightOfRule = span.last - rule.high;
    if (leftOfRule <= 0 && rightOfRule <= 0) {
      Span_Release(&span);
      continue;
    }
    if (leftOfRule > rightOfRule) {
      span.last = static_cast<int16_t>(std::min<int>(span.last, rule.low - 1));
    } else {
      span.first = static_cast<int16_t>(std::max<int>(span.first, rule.high + 1));
    }
    Keep(span);
  }
}

void ScanRestIntoPieces(const SpanFragment& whole, bool vertical, SpanFragment*& pieces) {
  Frag_RescanChain(std::exchange(kept, {}), /*eightConnected=*/true, [&](SpanFragment* piece) {
    if ((vertical ? piece->box.Width() : piece->box.Height()) < Rule_Tolerances().smallestPiece) {
      Frag_FreeSpanFragment(piece);
      return;
    }
    piece->flags.Set((whole.flags & SpanFragmentFlag::kCutPiece) | SpanFragmentFlag::kSplitOff);
    piece->next = std::exchange(pieces, piece);
  });
}

void Rule_MakeFromFragment(SpanFragment& fragment, bool vertical, const FoundRule& rule, SpanFragment*& pieces) {
  Rule_NewFromFit(fragment, vertical, rule);
  const Extents band = Rule_BandAroundEdge(rule);
  kept = {.region = fragment.region};
  vertical ? RemoveVerticalRule(fragment, band) : RemoveHorizontalRule(fragment, rule, band);
  fragment.lastSpan = nullptr;
  if (kept.first) ScanRestIntoPieces(fragment, vertical, pieces);
}

}  // namespace

void Rule_StartChainSource(SpanChain& chain) { chainSource = &chain; }

int Rule_NextChainRun(Span*& span, int& region, ImageBlock*) {
  if (!chainSource || !chainSource->first) return kPullRowSourceEnded;
  span = &Span_TakeEnd(chainSource->first);
  region = chainSource->region;
  return kPullItem;
}

bool Rule_TestSegment(SpanFragment* fragment, bool vertical, SpanFragment*& pieces) {
  const Box& box = fragment->box;
  if (fragment->loops > (box.right - box.left) / std::max(Frag_Thresholds().minWidth, 1)) return false;
  const std::optional<FoundRule> rule = FindRule(*fragment, vertical);
  if (!rule) return false;
  if (!IsImageEdge(box, vertical)) Rule_MakeFromFragment(*fragment, vertical, *rule, pieces);
  Frag_FreeSpanFragment(fragment);
  return true;
}

}  // namespace lumorix
