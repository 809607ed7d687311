/*
 * Rates how well a word fits a text line, and judges whether lines can be joined, where two lines
 * part and whether a word is a large initial. Scoring first rules out impossible pairs, then
 * compares the word with its nearest neighbour if that is close, or else with the band of rows the
 * line would occupy at the word. Row positions come from the line's estimate where it is reliable
 * and from its box otherwise. Nothing here changes a line or a word.
 */
#include "engine/chars/line_fit.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "engine/chars/chunk.h"
#include "engine/chars/line_estimate.h"
#include "engine/chars/text_line.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/page_image.h"
#include "engine/core/region.h"
#include "engine/fragments/span.h"
#include "engine/fragments/thresholds.h"

namespace lumorix {
namespace {

constexpr int kPerfectScore = 100;
// Used as the starting score when the word would stand at either end of the line, with a neighbour
// on one side only.
constexpr int kOneSidedScore = 88;
constexpr int kWeakScore = 25;

bool IsConfirmed(const WordChunk& word) { return word.flags.Has(WordFlag::kConfirmed); }
bool HasSlope(const TextLine& line) { return line.estimate && line.estimate->slopeState >= SlopeState::kWeak; }
// A negative overlap is the width of the gap; boxes that share columns have distance 0.
int ColumnDistance(const Box& a, const Box& b) { return std::max(0, -Line_ColumnOverlap(a, b)); }
int CombinedHeight(const Box& a, const Box& b) { return std::max(a.bottom, b.bottom) - std::min(a.top, b.top) + 1; }

// The rows of the line where it would pass the word.
Box BandAt(const TextLine& line, const Box& word) {
  if (!HasSlope(line)) return line.box;
  // Zero while the word starts within the line's columns, positive past its right end, negative
  // before its left end. For a line from 100 to 500 and a word at 700 it is 200, which a slope of
  // 100 turns into 2 rows down.
  const int beyondEnd = word.left - std::max(line.box.left, std::min(word.left, line.box.right));
  return Box::FromEdges(Est_ApplySlope(*line.estimate, beyondEnd, line.box.top),
                        Est_ApplySlope(*line.estimate, beyondEnd, line.box.bottom), line.box.left, line.box.right);
}

struct Neighbours {
  const WordChunk* left = nullptr;
  const WordChunk* right = nullptr;

  const WordChunk& Nearest(const Box& word) const {
    // At least one neighbour must exist. CannotBelong turns away lines without words before this
    // is called.
    if (!left || !right) return left ? *left : *right;
    return ColumnDistance(left->box, word) <= ColumnDistance(right->box, word) ? *left : *right;
  }

  // The word must be close to both neighbours and stay within the rows they cover together.
  bool Enclose(const Box& word) const {
    return left && right &&
           std::max(ColumnDistance(left->box, word), ColumnDistance(right->box, word)) < Line_Thresholds().closeGap &&
           word.top >= std::min(left->box.top, right->box.top) &&
           word.bottom <= std::max(left->box.bottom, right->box.bottom);
  }
};

Neighbours NeighboursIn(const TextLine& line, const Box& word) {
  Neighbours neighbours = {.right = line.firstWord};
  // Relies on the words being linked in order of their left edges. A word with the same left edge
  // becomes the left neighbour.
  while (neighbours.right && neighbours.right->box.left <= word.left)
    neighbours = {neighbours.right, neighbours.right->next};
  return neighbours;
}

bool CannotBelong(const TextLine& line, const WordChunk& word, int height) {
  if (!line.lastWord || line.lastWord->flags.Has(WordFlag::kRaw)) return true;
  const Box& box = word.box;
  // Both sides must exceed the size limit and the height must be over two and a half line heights,
  // so over 100 rows for a line of 40. Only a large word of several chunks is refused; a single
  // large chunk may be an initial.
  const bool isLarge =
      std::min(box.Height(), box.Width()) > Line_Thresholds().largeWordSize && 2 * box.Height() > 5 * height;
  if (isLarge && word.chunks && word.chunks->next) return true;
  if (box.top - line.box.bottom > 8 * height) return true;
  const WordChunk& first = *line.firstWord;
  // Beside a drop cap, the line consists of the words next to it. A word that starts below them
  // belongs to a later line, though the tall cap still reaches its rows.
  return first.flags.Has(WordFlag::kDropCap) && first.next && box.top > first.next->box.bottom;
}

int ScoreAgainstBand(const TextLine& line, const Box& word, int height, int base, int neighbourDistance) {
  const int closeGap = Line_Thresholds().closeGap;
  const Box band = BandAt(line, word);
  const int overlap = Line_RowOverlap(band, word);
  if (!HasSlope(line) && ColumnDistance(line.box, word) > closeGap) {
    // With no slope and a wide gap the rows are a guess, so the score only grows with the overlap.
    // For a height of 40, overlaps of -40, 0 and 40 give 1, 13 and 25. Adding the height rounds
    // the division.
    return overlap < -height ? 0 : std::min(((height + overlap) * 24 + height) / (2 * height) + 1, kPerfectScore);
  }
  if (word.top >= band.top && word.bottom <= band.bottom) return base - 12;
  if (overlap > height / 2) return base - 24;
  // Over a very wide gap even a poor overlap leaves a weak chance, because the line may have
  // drifted by then.
  return overlap >= height / 4 || neighbourDistance >= 4 * closeGap ? kWeakScore : 0;
}

// The box of a whole word also covers empty corners, so contact is tested chunk by chunk. Boxes
// that meet in a single row and column count as touching.
bool TouchesChunkOf(const WordChunk& neighbour, const Box& word) {
  for (const Chunk* chunk = neighbour.chunks; chunk; chunk = chunk->next) {
    if (Line_RowOverlap(chunk->box, word) >= 0 && Line_ColumnOverlap(chunk->box, word) >= 0) return true;
  }
  return false;
}

int ScoreAgainstNeighbour(const WordChunk& neighbour, const Box& word, int height, int base) {
  const int combined = CombinedHeight(neighbour.box, word);
  // Together they are no taller than one line, so nothing speaks against them.
  if (combined <= height) return base;
  const int overlap = Line_RowOverlap(neighbour.box, word);
  // Room for a capital beside a descender, or for a raised mark.
  const bool isCompact = combined <= height + height / 4 + height / 16;
  // Sharing columns without touching a chunk means one stands over the other. That is accepted
  // only if both fit into little more than a line: up to 42 rows for a height of 32.
  const bool isStacked = Line_ColumnOverlap(neighbour.box, word) > 0 && !TouchesChunkOf(neighbour, word);
  if (isStacked) return isCompact ? kGoodLineScore : 0;
  if (overlap > std::min(neighbour.box.Height(), word.Height()) / 2) {
    if (2 * combined <= 3 * height) return base - 25;
    // A small line may owe its height to letters without ascenders.
    return combined < Eng_PageGeometry().yDpi / 4 ? kGoodLineScore : kWeakScore;
  }
  if (overlap > height / 8) return isCompact ? kGoodLineScore : kWeakScore;
  return overlap >= 0 ? 1 : 0;
}

bool ClashesWithLine(const WordChunk& word, const TextLine& line, int smallHeight) {
  for (const WordChunk* other = line.firstWord; other; other = other->next) {
    // Small unconfirmed marks may be specks or accents and do not count as a clash, unless both
    // words are confirmed.
    const bool bothMatter =
        (IsConfirmed(word) && IsConfirmed(*other)) || std::min(word.box.Height(), other->box.Height()) > smallHeight;
    if (bothMatter && Line_ColumnOverlap(word.box, other->box) >= 0) return true;
  }
  return false;
}

std::optional<int> TrustedRow(const TextLine& line, EstimateBand band, int x) {
  int weight = 0;
  const int row = line.estimate ? Est_ValueAt(band, *line.estimate, x, weight) : 0;
  // Est_ValueAt caps the weight outside a measured stretch at weak, so only rows inside a stretch
  // pass. An empty optional keeps "unknown" apart from row 0.
  return weight >= kWeightReliable ? std::optional(row) : std::nullopt;
}

int LowestRow(const TextLine& line, int x) {
  if (const auto descenders = TrustedRow(line, EstimateBand::kDescenderLine, x)) return *descenders;
  const auto baseline = TrustedRow(line, EstimateBand::kBaseline, x);
  // Descenders are taken to reach a quarter of the height below the baseline: row 100 and a height
  // of 40 give 110.
  return baseline ? *baseline + Line_Height(line) / 4 : line.box.bottom;
}

int HighestRow(const TextLine& line, int x) {
  if (const auto topLine = TrustedRow(line, EstimateBand::kTopLine, x)) return *topLine;
  const auto meanLine = TrustedRow(line, EstimateBand::kMeanLine, x);
  return meanLine ? *meanLine - Line_Height(line) / 4 : line.box.top;
}

bool IsInTable(int regionId) {
  const Region* region = Rgn_Find(regionId);
  return Rgn_IsContainerKind(regionId) || (region && region->kind == RegionKind::kTableCell);
}

}  // namespace

// Edges are inclusive, so 0 means one shared row and a negative result is the distance between the
// boxes. Rows 10 to 20 against 15 to 30 give 5, against 25 to 30 give -5.
int Line_RowOverlap(const Box& a, const Box& b) { return std::min(a.bottom, b.bottom) - std::max(a.top, b.top); }

int Line_ColumnOverlap(const Box& a, const Box& b) { return std::min(a.right, b.right) - std::max(a.left, b.left); }

int Line_Height(const TextLine& line) {
  const int estimated = line.estimate ? Est_LineHeight(*line.estimate) : 0;
  // The result is at least 1, because the scoring divides by it.
  return estimated > 0 ? estimated : std::max(line.box.Height(), 1);
}

bool Line_HasMarkedStart(const TextLine& line) {
  const WordChunk* word = line.firstWord;
  // Only the first four words count; a mark further along does not say anything about the start.
  for (int seen = 0; word && seen < 4; ++seen, word = word->next) {
    if (word->flags.HasAny({WordFlag::kConfirmed, WordFlag::kNumeric})) return true;
  }
  return false;
}

int Line_ScoreWordOnLine(const TextLine& line, const WordChunk& word) {
  const Box& box = word.box;
  // This test comes first so that the caller can tell a line below the word from a line that
  // merely does not fit, even if the line has no words.
  if (BandAt(line, box).top > box.bottom) return kLineBelowWord;
  const int height = Line_Height(line);
  if (CannotBelong(line, word, height)) return 0;
  const Neighbours neighbours = NeighboursIn(line, box);
  const WordChunk& nearest = neighbours.Nearest(box);
  // A confirmed neighbour is firm evidence of the line's rows, so sharing none of them settles the
  // matter.
  if (IsConfirmed(nearest) && Line_RowOverlap(nearest.box, box) < 0) return 0;
  if (neighbours.Enclose(box)) return kPerfectScore;

  const int base = neighbours.left && neighbours.right ? kPerfectScore : kOneSidedScore;
  const int distance = ColumnDistance(nearest.box, box);
  return distance < Line_Thresholds().closeGap ? ScoreAgainstNeighbour(nearest, box, height, base)
                                               : ScoreAgainstBand(line, box, height, base, distance);
}

bool Line_LinesCompatible(const TextLine& upper, const TextLine& lower, const WordChunk& word) {
  int quarter = std::max(Line_Height(upper), Line_Height(lower)) / 4;
  // For very small print the quarter would be 0, and then even equal heights would count as
  // different.
  if (quarter == 0) quarter = 4;
  // Lines of unlike height can only be parts of one line side by side. Heights of 40 and 30
  // already differ by the full quarter of 10.
  if (std::abs(Line_Height(upper) - Line_Height(lower)) >= quarter) return Line_ColumnOverlap(upper.box, lower.box) < 0;
  for (const WordChunk* above = upper.firstWord; above; above = above->next) {
    if (ClashesWithLine(*above, lower, quarter)) return false;
  }
  return !ClashesWithLine(word, upper, quarter) && !ClashesWithLine(word, lower, quarter);
}

int Line_BorderRow(const TextLine& upper, const TextLine& lower, int x) {
  // Half way between the descenders of the upper line and the tops of the lower one: rows 110 and
  // 130 give 120.
  return (LowestRow(upper, x) + HighestRow(lower, x)) / 2;
}

bool Line_IsLargeInitial(const WordChunk& word, std::span<const LineCandidate> candidates) {
  const Box& box = word.box;
  // Without candidates there is no text size to compare with, and the test over all lines below
  // would pass on an empty list.
  if (candidates.empty() || !word.chunks || Chunk_CountChunks(word) > 3 || IsInTable(word.region)) return false;
  if (std::min(box.Width(), box.Height()) <= Frag_Thresholds().minHeight) return false;
  const int characterSize = candidates.front().line->gaps.typicalHeight;
  for (const Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    if (chunk->box.Height() < 2 * characterSize) return false;
  }
  const int rightLimit = Line_WordRightLimit(word);
  // Each line must start right of the initial's upper part, no more than six character sizes past
  // its box, and run on beyond it. Its height may be five eighths of the initial's plus 2, so 52
  // rows for an initial of 80.
  return std::ranges::all_of(candidates, [&](const LineCandidate& candidate) {
    const Box& line = candidate.line->box;
    return line.left >= rightLimit && line.left <= box.right + 6 * characterSize && line.right > box.right &&
           line.Height() <= box.Height() / 8 + box.Height() / 2 + 2;
  });
}

int Line_WordRightLimit(const WordChunk& word) {
  const Chunk* last = Chunk_WordLastChunk(word);
  int limit = -1;
  for (const Comb* comb = last ? last->combs : nullptr; comb; comb = comb->next) {
    for (const Span& span : comb->fragment->Spans()) {
      // Only the top third of the last chunk counts. An L is narrow there, so text may start above
      // its foot, inside the box of the word.
      if (span.row <= last->box.top + last->box.Height() / 3) limit = std::max<int>(limit, span.last);
    }
  }
  // When no span is found in the top third, a fifth of the width is allowed for overhang: a right
  // edge of 300 and a width of 100 give 280.
  return limit >= 0 ? limit : word.box.right - word.box.Width() / 5;
}

// Returns the bottom row of the tallest fragment if a shorter one lies wholly below it, since that
// one belongs to the text underneath. The result is 0 if there is none, or no fragments at all.
int Line_FindDropRow(const WordChunk& word) {
  const SpanFragment* tallest = word.fragments;
  for (const SpanFragment* fragment = word.fragments; fragment; fragment = fragment->next) {
    if (fragment->box.Height() > tallest->box.Height()) tallest = fragment;
  }
  for (const SpanFragment* fragment = word.fragments; fragment; fragment = fragment->next) {
    if (fragment->box.top > tallest->box.bottom && fragment->box.Height() < tallest->box.Height())
      return tallest->box.bottom;
  }
  return 0;
}

}  // namespace lumorix
