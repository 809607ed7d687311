#include "engine/chars/character_geometry.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/chars/chunk.h"
#include "engine/chars/edge_profile.h"
#include "engine/chars/kept_storage.h"
#include "engine/chars/rounding.h"
#include "engine/core/error_codes.h"
#include "engine/core/page_image.h"
#include "engine/core/pool_allocator.h"
#include "engine/fragments/span.h"
#include "engine/words/charset.h"

namespace lumorix {
namespace {

constexpr int kTallestBar = 1024;
constexpr size_t kMostBarGuesses = 256;
// Of Chunk_DotAspect.
constexpr int kLeastUndecidedAspect = 90;
constexpr int kLeastCommaAspect = 121;

// --- Two parallel lines along the edges of a bar ---

struct Fraction {
  int64_t numerator = 0;
  int64_t denominator = 1;
};

// Reduces the fraction. One with a denominator above 16 becomes sixteenths, after both of its parts are halved until
// the denominator is below 2^26.
Fraction Chunk_NormalizeFraction(Fraction fraction) {
  constexpr int64_t kLargestDenominator = int64_t{1} << 26;
  Fraction reduced = fraction;
  Cut_ReduceRatio(reduced.numerator, reduced.denominator);
  if (reduced.denominator <= 16) return reduced;
  while (reduced.denominator >= kLargestDenominator) {
    reduced.numerator /= 2;
    reduced.denominator /= 2;
  }
  return {DivideRounded(16 * reduced.numerator, reduced.denominator), 16};
}

// Columns from the left of the chunk, or kNoInk.
struct Edges {
  KeptVector<int> left;
  KeptVector<int> right;
};

struct RowRange {
  int first = 0;
  int end = 0;

  int Size() const { return end - first; }
};

struct EdgeLines {
  Fraction slope;
  Fraction left;  // The intercepts.
  Fraction right;
};

// How far the line lies right of `column` in that row.
int Chunk_FitResidual(Fraction slope, int row, Fraction intercept, int column) {
  const int64_t denominator = slope.denominator * intercept.denominator;
  const int64_t onLine = slope.numerator * row * intercept.denominator + intercept.numerator * slope.denominator;
  return static_cast<int>(DivideRounded(onLine - column * denominator, denominator));
}

Edges EdgesOf(const Chunk& chunk) {
  ChunkOutline outline = Cut_ChunkOutline(chunk);
  Edges edges{std::move(outline.left), std::move(outline.right)};
  for (PoolVector<int>* side : {&edges.left, &edges.right}) {
    for (int& column : *side) column = column == kNoInk ? kNoInk : column - chunk.box.left;
  }
  return edges;
}

// Whether the edge only wavers between two neighbouring columns.
bool Chunk_IsTwoLevelEdge(RowRange rows, const PoolVector<int>& edge, int& lower, int& upper) {
  if (rows.Size() < 1) return false;
  const auto [least, greatest] = std::minmax_element(edge.begin() + rows.first, edge.begin() + rows.end);
  lower = *least;
  upper = *greatest;
  return lower != kNoInk && upper - lower <= 1;
}

// By least squares.
std::optional<EdgeLines> Chunk_FitLines(RowRange rows, const Edges& edges) {
  int64_t count = 0;
  int64_t rowSum = 0;
  int64_t rowSquares = 0;
  int64_t leftSum = 0;
  int64_t rightSum = 0;
  int64_t products = 0;
  for (int64_t row = rows.first; row < rows.end; ++row) {
    if (edges.left[row] == kNoInk) continue;
    ++count;
    rowSum += row;
    rowSquares += row * row;
    leftSum += edges.left[row];
    rightSum += edges.right[row];
    products += (edges.left[row] + edges.right[row]) * row;
  }
  if (count < 4) return std::nullopt;
  Fraction slope{count * products - (leftSum + rightSum) * rowSum, 2 * (count * rowSquares - rowSum * rowSum)};
  Cut_ReduceRatio(slope.numerator, slope.denominator);
  const auto intercept = [&](int64_t columnSum) {
    return Chunk_NormalizeFraction(
        {columnSum * slope.denominator - slope.numerator * rowSum, count * slope.denominator});
  };
  return EdgeLines{slope, intercept(leftSum), intercept(rightSum)};
}

// Marks, from the range's first row on, the rows whose two edges lie within a column of their lines; a blank row does
// not. Whether some row does not.
bool Chunk_MarkInliers(RowRange rows, const Edges& edges, const EdgeLines& lines, PoolVector<bool>& marks) {
  marks.assign(std::max(rows.Size(), 0), false);
  bool hasOutlier = false;
  for (int row = rows.first; row < rows.end; ++row) {
    const bool isInlier = edges.left[row] != kNoInk &&
                          std::abs(Chunk_FitResidual(lines.slope, row, lines.left, edges.left[row])) <= 1 &&
                          std::abs(Chunk_FitResidual(lines.slope, row, lines.right, edges.right[row])) <= 1;
    marks[row - rows.first] = isInlier;
    hasOutlier |= !isInlier;
  }
  return hasOutlier;
}

// From the first to the last row whose edges lie on the lines, with the number of such rows.
RowRange Chunk_InlierRange(RowRange rows, const Edges& edges, const EdgeLines& lines, int& inliers) {
  RowRange range;
  inliers = 0;
  PoolVector<bool> isInlier;
  Chunk_MarkInliers(rows, edges, lines, isInlier);
  for (int row = rows.first; row < rows.end; ++row) {
    if (!isInlier[row - rows.first]) continue;
    if (inliers++ == 0) range.first = row;
    range.end = row + 1;
  }
  return range;
}

// Fits the middle third, where there are no serifs, and once more without the ends that stray.
std::optional<EdgeLines> Chunk_FitEdges(const Edges& edges) {
  const int height = static_cast<int>(edges.left.size());
  RowRange rows{height / 3, 2 * height / 3};
  int left = 0;
  int right = 0;
  int unused = 0;
  if (Chunk_IsTwoLevelEdge(rows, edges.left, left, unused) && Chunk_IsTwoLevelEdge(rows, edges.right, unused, right)) {
    return EdgeLines{.slope = {}, .left = {left, 1}, .right = {right, 1}};
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::optional<EdgeLines> lines = Chunk_FitLines(rows, edges);
    if (!lines) break;
    int inliers = 0;
    const RowRange straight = Chunk_InlierRange(rows, edges, *lines, inliers);
    if (inliers == rows.Size()) return lines;
    if (straight.Size() == rows.Size() || straight.Size() < std::max(height / 4, 4)) break;
    rows = straight;
  }
  return std::nullopt;
}

// How far the ink sticks out to the left and to the right; -1 when the rows are blank.
std::pair<int, int> Chunk_MaxDeviations(RowRange rows, const Edges& edges, const EdgeLines& lines) {
  int left = -1;
  int right = -1;
  for (int row = rows.first; row < rows.end; ++row) {
    if (edges.left[row] == kNoInk) continue;
    left = std::max({left, 0, Chunk_FitResidual(lines.slope, row, lines.left, edges.left[row])});
    right = std::max({right, 0, -Chunk_FitResidual(lines.slope, row, lines.right, edges.right[row])});
  }
  return {left, right};
}

// --- What the serifs say ---

// Whether a corner sticks out by more than half as much as the most prominent one.
enum Serif { kAbsent = 0, kPresent = 1, kBorderline = 2 };

constexpr int PatternIndex(Serif topLeft, Serif topRight, Serif bottomLeft, Serif bottomRight) {
  return ((topLeft * 3 + topRight) * 3 + bottomLeft) * 3 + bottomRight;
}

// The characters ruled out by each pattern. A leading 'I' is removed; the others only lose their rank.
std::array<std::string_view, 81> barShapes;
constexpr std::string_view kFourSerifs = "l1i";
constexpr std::string_view kDoubtfulI = "?";

int Chunk_ProfileDigits(const std::array<int, 4>& protrusions) {
  const int largest = *std::max_element(protrusions.begin(), protrusions.end());
  const auto serif = [&](int corner) {
    if (largest <= 1 || protrusions[corner] < largest / 2) return kAbsent;
    return protrusions[corner] == largest / 2 ? kBorderline : kPresent;
  };
  return PatternIndex(serif(0), serif(1), serif(2), serif(3));
}

bool IsBarGuess(const Guess& guess) {
  return guess.Is('1') || guess.Is('?') || guess.Is('I') || guess.Is('i') || guess.Is('l');
}

bool HasBarGuess(const Chunk& chunk) {
  const Guess* guess = chunk.guesses;
  while (guess && !IsBarGuess(*guess)) guess = guess->next;
  return guess != nullptr;
}

// Unlinks the guesses that compete for the bar.
std::vector<Guess*> Chunk_CollectBarGuesses(Chunk& chunk, std::string_view shape, bool disfavourCapitalI) {
  std::vector<Guess*> bars;
  for (Guess* cursor = nullptr; bars.size() < kMostBarGuesses && Chunk_NextGuess(chunk, cursor);) {
    Guess* guess = cursor;
    if (!IsBarGuess(*guess) || (guess->Is('i') && shape != kFourSerifs)) continue;
    if (guess->Is('I') && shape.starts_with('I')) {
      Chunk_DeleteGuessAt(chunk, cursor);
      continue;
    }
    if (guess->Is('I') && disfavourCapitalI && shape.starts_with('1')) guess->confidence -= guess->confidence / 10;
    Chunk_UnlinkGuessAt(chunk, cursor);
    bars.push_back(guess);
  }
  return bars;
}

// The confidences stay where they are in the list, and the guesses that are not excluded move up to the higher ones.
void Chunk_DemoteExcluded(std::string_view excluded, std::vector<Guess*>& bars) {
  const auto isExcluded = [&](size_t index) { return excluded.find(bars[index]->text[0]) != std::string_view::npos; };
  for (size_t index = 0; index < bars.size(); ++index) {
    if (isExcluded(index)) bars[index]->marks.Set(GuessMark::kShapeRuledOut);
    for (size_t place = index; place > 0 && !isExcluded(place) && isExcluded(place - 1); --place) {
      std::swap(bars[place]->confidence, bars[place - 1]->confidence);
      std::swap(bars[place], bars[place - 1]);
    }
  }
}

void Chunk_AddGuessRecords(Chunk& chunk, std::span<Guess* const> guesses) {
  for (Guess* guess : guesses) Guess_AddRecord(chunk, guess);
}

}  // namespace

int Chunk_SetupHelpers() { return kOk; }

void Chunk_InitConfusableTable() {
  barShapes = {};
  barShapes[PatternIndex(kAbsent, kAbsent, kAbsent, kAbsent)] = "1";
  barShapes[PatternIndex(kPresent, kAbsent, kAbsent, kAbsent)] = "I";
  barShapes[PatternIndex(kPresent, kAbsent, kAbsent, kPresent)] = "I1";
  barShapes[PatternIndex(kPresent, kAbsent, kPresent, kPresent)] = "I";
  barShapes[PatternIndex(kPresent, kPresent, kPresent, kPresent)] = kFourSerifs;
  for (Serif bottomLeft : {kPresent, kBorderline}) {
    for (Serif bottomRight : {kPresent, kBorderline}) {
      barShapes[PatternIndex(kBorderline, kAbsent, bottomLeft, bottomRight)] = kDoubtfulI;
    }
  }
}

std::optional<std::string_view> Chunk_ClassifyBarProfile(const Chunk& chunk) {
  const int height = chunk.box.Height();
  if (height > kTallestBar) return std::nullopt;
  const Edges edges = EdgesOf(chunk);
  const std::optional<EdgeLines> lines = Chunk_FitEdges(edges);
  if (!lines) return std::nullopt;
  const auto [topLeft, topRight] = Chunk_MaxDeviations({0, height / 4}, edges, *lines);
  const auto [bottomLeft, bottomRight] = Chunk_MaxDeviations({height - height / 4, height}, edges, *lines);
  return barShapes[Chunk_ProfileDigits({topLeft, topRight, bottomLeft, bottomRight})];
}

int Chunk_ResolveBarShape(Chunk& chunk, bool disfavourCapitalI) {
  if (!Cset_IsValid('l') || !Cset_IsValid('1') || !Cset_IsValid('I')) return 0;
  if (const auto shape = HasBarGuess(chunk) ? Chunk_ClassifyBarProfile(chunk) : std::nullopt) {
    std::vector<Guess*> bars = Chunk_CollectBarGuesses(chunk, *shape, disfavourCapitalI);
    Chunk_DemoteExcluded(*shape == kDoubtfulI ? "I" : *shape, bars);
    Chunk_AddGuessRecords(chunk, bars);
  }
  return Chunk_BestConfidence(&chunk);
}

int Chunk_ResolvePeriodComma(Chunk& chunk) {
  const int confidence = Chunk_BestConfidence(&chunk);
  const int code = Chunk_BestCode(&chunk);
  // By the comb list, not the fragment count: a carved chunk counts a fragment yet has no comb to measure the dot by.
  const bool isOnePiece = chunk.combs && !chunk.combs->next && chunk.fragmentCount <= 1;
  if (confidence == 0 || (code != '.' && code != ',') || !isOnePiece) return confidence;

  Guess* comma = Guess_FindChar(chunk, ',');
  Guess* period = Guess_FindChar(chunk, '.');
  const int aspect = Chunk_DotAspect(chunk);
  if (aspect >= kLeastCommaAspect) Chunk_PreferGuess(chunk, comma, period, ',');
  if (aspect < kLeastUndecidedAspect) Chunk_PreferGuess(chunk, period, comma, '.');
  return confidence;
}

int Chunk_DotAspect(const Chunk& chunk) {
  const SpanFragment& dot = *chunk.combs->fragment;
  KeptVector<int> lengths;
  for (const Span& span : dot.Spans()) lengths.push_back(span.Length());
  if (lengths.empty()) return kLeastUndecidedAspect;

  const PageGeometry& page = Eng_PageGeometry();
  const int height = chunk.box.Height();
  const int64_t corrected = (int64_t{page.xDpi} * height + page.yDpi / 2) / std::max<int>(page.yDpi, 1);
  const int aspect = static_cast<int>(64 * corrected / Chunk_SelectMedian(lengths));

  // In a dot of a few pixels one row too many is just the scanner's doing.
  const bool isSmallAndUndecided = aspect >= kLeastUndecidedAspect && aspect < kLeastCommaAspect && height < 8;
  const bool isTinyRectangle = aspect == 128 && height <= 4 && dot.firstSpan->first == dot.lastSpan->first &&
                               dot.firstSpan->last == dot.lastSpan->last;
  return isSmallAndUndecided || isTinyRectangle ? kLeastUndecidedAspect - 1 : aspect;
}

int Chunk_SelectMedian(std::span<int> values) {
  const auto middle = values.begin() + std::ssize(values) / 2;
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

}  // namespace lumorix
