/*
 * Builds the ordered list of places where a word image may be split into characters.
 * Cut_FindTouchingCuts sets the capacity, puts in the word's left end, and lets each stage append
 * to graph.nodes as long as one slot stays free. A chunk's structure cuts are added directly
 * before its path cuts, since the path search finds them as the last nodes of the graph and keeps
 * its columns away from them. Measuring has to come before sorting, because order and duplicate
 * removal rest on the measured middle and ink rows. Separately, a set of line values can wait here
 * for one word.
 */
#include "engine/chars/touching_cuts.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <numeric>
#include <span>
#include <utility>

#include "engine/chars/byte_bitmap.h"
#include "engine/chars/chunk.h"
#include "engine/chars/chunk_recognition.h"
#include "engine/chars/column_profiles.h"
#include "engine/chars/cut_search.h"
#include "engine/chars/edge_profile.h"
#include "engine/chars/text_line.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/scope_guard.h"
#include "engine/fragments/thresholds.h"
#include "engine/page/dot_matrix.h"
#include "engine/words/band_filter.h"
#include "engine/words/punctuation_position.h"

namespace lumorix {
namespace {

// Used at most once: the first word that already has a line takes the values and empties this. A
// word without a line leaves them waiting.
std::optional<LineSplitParams> pendingSplit;

// One slot is kept for the word's right end.
bool HasRoomForCut(const CutGraph& graph) { return std::ssize(graph.nodes) < graph.nodeCapacity - 1; }

bool IsSure(const Chunk& chunk) { return Chunk_BestConfidence(&chunk) > kCutSureConfidence; }

// Swaps the axes, so that Cut_HorizontalOverlap can use the vertical computation on columns. The
// result is initialised by position and therefore depends on the order of the fields in Box.
Box Transposed(const Box& box) { return {box.left, box.right, box.top, box.bottom}; }

// --- Cuts between two chunks ---

// The outlines with which two overlapping chunks face each other, in page coordinates.
class FacingOutlines {
 public:
  // The limits reach one column beyond the pair but stay inside the word, so a path column is
  // still valid after the word's left edge is subtracted.
  FacingOutlines(const Chunk& left, const Chunk& right, const Box& wordBox)
      : left_(left.box),
        right_(right.box),
        leftEnds_(Cut_RightProfile(left)),
        rightStarts_(Cut_LeftProfile(right)),
        minX_(std::max<int>(std::min(left_.left, right_.left) - 1, wordBox.left)),
        maxX_(std::min<int>(std::max(left_.right, right_.right) + 1, wordBox.right)) {}

  // As the bowl of a letter does around a piece that has broken off it.
  bool RightWrapsAroundLeft() const {
    // Looks no further than two heights of the left piece below its bottom: with its bottom at row
    // 40 and a height of 10, the last row is 60, or the right chunk's bottom if that is higher up.
    // One row of the right chunk that starts left of the left box is enough.
    const int lastRow = std::min<int>(right_.bottom, left_.bottom + 2 * left_.Height());
    for (int y = right_.top; y <= lastRow; ++y) {
      const int start = rightStarts_[y - right_.top];
      if (start != kNoInk && start < left_.left) return true;
    }
    return false;
  }

  // Moves column `x` out of the ink of row `y`, and lowers `clearance` to the room that the row leaves.
  int Dodge(int x, int y, int& clearance) const {
    // A row outside both boxes returns x as it came and leaves the clearance alone.
    const bool inLeft = y >= left_.top && y <= left_.bottom;
    const bool inRight = y >= right_.top && y <= right_.bottom;
    if (inLeft && inRight) {
      // Goes below zero where the outlines overlap: a left end at 20 and a right start at 18 give
      // -2, which later takes strength from the cut.
      clearance = std::min(clearance, RightStart(y) - LeftEnd(y));
      // The strokes touch and no column is free between them, so the cut runs on the first ink
      // column of the right chunk.
      if (LeftEnd(y) + 1 == RightStart(y)) return RightStart(y);
    }
    // The left chunk is tested first. In the overlap of 20 and 18, column 19 moves to 21, clear of
    // the left ink though perhaps inside the right, while column 21 passes this test and moves to
    // 17.
    if (inLeft && x <= LeftEnd(y)) return std::min(LeftEnd(y) + 1, maxX_);
    if (inRight && x >= RightStart(y)) return std::max(RightStart(y) - 1, minX_);
    return x;
  }

 private:
  // A row without ink falls back on the far side of its own box, the left edge for the left chunk
  // and the right edge for the right one, so that it hardly narrows the passage.
  static int Or(int edge, int fallback) { return edge == kNoInk ? fallback : edge; }
  int LeftEnd(int y) const { return Or(leftEnds_[y - left_.top], left_.left); }
  int RightStart(int y) const { return Or(rightStarts_[y - right_.top], right_.right); }

  Box left_;
  Box right_;
  KeptVector<int> leftEnds_;
  KeptVector<int> rightStarts_;
  int minX_;
  int maxX_;
};

void AddGapCuts(CutGraph& graph) {
  for (int index = 1; index < std::ssize(graph.chunks) && HasRoomForCut(graph); ++index) {
    const Chunk& left = *graph.chunks[index - 1];
    const Chunk& right = *graph.chunks[index];
    // Passes over pairs in which one box reaches past the other on the wrong side, as when one
    // chunk lies inside its neighbour. Equal edges are accepted.
    if (right.box.left < left.box.left || left.box.right > right.box.right) continue;
    if (std::optional<CutNode> node = Cut_CutBetweenChunks(graph, left, right, CutKind::kBetweenChunks)) {
      // The index of the chunk on the right of the cut, just as the word's left end carries index
      // 0.
      node->chunkIndex = index;
      graph.nodes.push_back(std::move(*node));
    }
  }
}

// --- Cuts between the fragments of one chunk ---

// One fragment of a chunk, read on its own.
class TrialChunk {
 public:
  // The chunk is built around a comb that is a member of this object, and its box is the
  // fragment's box clipped to the chunk it came from. The fragment still belongs to the caller.
  TrialChunk(SpanFragment& fragment, const Box& clip) : comb_{nullptr, &fragment} {
    chunk_.box = Word_IntersectBoxes(fragment.box, clip);
    chunk_.combs = &comb_;
    chunk_.fragmentCount = 1;
  }
  // The chunk points at this object's own comb, so a copy would point into the original and both
  // would free the same results.
  TrialChunk(const TrialChunk&) = delete;
  TrialChunk& operator=(const TrialChunk&) = delete;
  // Releases what reading may have attached to the chunk. The comb is a plain member and the
  // fragment is borrowed, so neither is freed.
  ~TrialChunk() {
    Chunk_FreeGlyph(chunk_);
    Chunk_FreeGuesses(chunk_);
    Chunk_FreeTemplate(chunk_);
  }

  const Chunk& chunk() const { return chunk_; }

  // Whether there is no telling left from right.
  bool IsEmptyOrWithin(const TrialChunk& other) const {
    // Containment is strict on both sides: a shared left or right edge does not count as lying
    // within. The caller asks in both directions.
    const Box& box = chunk_.box;
    return box.Width() < 1 || box.Height() < 1 ||
           (box.left > other.chunk_.box.left && box.right < other.chunk_.box.right);
  }

  // The confidence is taken after the punctuation check, so it reflects whatever that check does
  // to the guesses.
  int Read(const CutGraph& graph) {
    Chunk_Recognize(*graph.word, chunk_, WordMode::kLast, true);
    Word_CheckPunctuationPosition(graph, chunk_);
    return Chunk_BestConfidence(&chunk_);
  }

 private:
  Comb comb_;
  Chunk chunk_;
};

bool IsSmall(const CutGraph& graph, const SpanFragment& fragment) {
  // The product is formed in 64 bits, so a large stroke width cannot overflow it. With a stroke of
  // 4, up to 48 pixels count as small.
  return fragment.pixels <= int64_t{3} * graph.strokeWidth * graph.strokeWidth;
}

std::vector<SpanFragment*> BigFragments(const CutGraph& graph, const Chunk& chunk) {
  // A stroke of 5 asks for 4 pixels each way; strokes of 3 or less ask for 2.
  const int leastSide = std::max(2, graph.strokeWidth - 1);
  std::vector<SpanFragment*> big;
  // Takes the first three that qualify in comb order and sorts only those. Excluded and undersized
  // fragments do not use up a place.
  for (const Comb* comb = chunk.combs; comb && big.size() < 3; comb = comb->next) {
    const Box& box = comb->fragment->box;
    if (comb->fragment->flags.Has(SpanFragmentFlag::kExcluded)) continue;
    if (box.Height() >= leastSide && box.Width() >= leastSide) big.push_back(comb->fragment);
  }
  // The sum of left and right is twice the centre, which gives the order of the centres without
  // rounding.
  std::ranges::stable_sort(big, {},
                           [](const SpanFragment* fragment) { return fragment->box.left + fragment->box.right; });
  return big;
}

bool MayBeTwoCharacters(const CutGraph& graph, const Box& chunkBox, const SpanFragment& left, const SpanFragment& right,
                        bool isFirstPair) {
  const bool leftIsSmall = IsSmall(graph, left);
  const bool rightIsSmall = IsSmall(graph, right);
  // A small piece in the bottom left corner of the chunk counts as part of the character beside
  // it. Only the first pair can have it as its left fragment.
  const bool leftIsBrokenFoot = isFirstPair && left.box.bottom == chunkBox.bottom && left.box.left == chunkBox.left;
  if (leftIsSmall && (rightIsSmall || leftIsBrokenFoot)) return false;
  // With a chunk 40 rows high and the higher fragment starting at row 100, a small right fragment
  // that ends by row 112 is taken for an accent and not for a character.
  const int lowestAccentRow = std::min(left.box.top, right.box.top) + 3 * chunkBox.Height() / 10;
  if (rightIsSmall && right.box.bottom <= lowestAccentRow) return false;
  // Slanted letters share columns even when they are separate, so the overlap tests below would
  // say little about them.
  if (graph.IsItalic() && graph.oversizeLevel == 0) return true;

  // The pair must share some columns, but less than half of the wider fragment's width. Unless one
  // of them is small, they must also share more than 40 percent of the lower one's height, which
  // turns away pieces stacked on each other.
  const int overhang = Cut_HorizontalOverlap(left.box, right.box, chunkBox, OverlapOf::kLarger);
  const bool standSideBySide =
      leftIsSmall || rightIsSmall || Cut_VerticalOverlap(left.box, right.box, chunkBox, OverlapOf::kSmaller) > 40;
  return standSideBySide && overhang > 0 && overhang < 50;
}

std::optional<CutNode> CutBetweenFragments(const CutGraph& graph, const Box& chunkBox, SpanFragment& leftFragment,
                                           SpanFragment& rightFragment) {
  TrialChunk left(leftFragment, chunkBox);
  TrialChunk right(rightFragment, chunkBox);
  // Decided before either fragment is read, as recognition is the costly part and would be wasted
  // on such a pair.
  if (left.IsEmptyOrWithin(right) || right.IsEmptyOrWithin(left)) return std::nullopt;
  const int leftConfidence = left.Read(graph);
  const int rightConfidence = right.Read(graph);
  // The names bind to references from minmax, which stay valid because both confidences are named
  // variables.
  const auto [weaker, stronger] = std::minmax(leftConfidence, rightConfidence);
  // One sure reading is enough, and so are two of at least 200. Readings of 500 and 150, with the
  // first not sure, give no cut unless the text is italic.
  if (stronger <= kCutSureConfidence && weaker < 200 && !graph.IsItalic()) return std::nullopt;
  const CutKind kind = IsSmall(graph, leftFragment) ? CutKind::kAfterSmallFragment : CutKind::kBetweenFragments;
  return Cut_CutBetweenChunks(graph, left.chunk(), right.chunk(), kind);
}

// Returns how many it added.
size_t Cut_AddStructureCuts(CutGraph& graph, const Chunk& chunk) {
  if (chunk.fragmentCount < 2 || chunk.fragmentCount > 3) return 0;
  if (Seg_IsDotMatrixPage() || chunk.flags.Has(ChunkFlag::kCutOnRight)) return 0;
  const size_t nodesBefore = graph.nodes.size();
  const std::vector<SpanFragment*> big = BigFragments(graph, chunk);
  // Only neighbours in centre order are paired, so three fragments give at most two cuts.
  for (size_t i = 1; i < big.size() && HasRoomForCut(graph); ++i) {
    if (!MayBeTwoCharacters(graph, chunk.box, *big[i - 1], *big[i], i == 1)) continue;
    std::optional<CutNode> node = CutBetweenFragments(graph, chunk.box, *big[i - 1], *big[i]);
    if (node) graph.nodes.push_back(std::move(*node));
  }
  return graph.nodes.size() - nodesBefore;
}

// --- Cuts through ink ---

void BarColumnsBeside(const CutPath& path, PoolVector<int16_t>& marks) {
  // Needs a path with at least one row. A path between columns 12 and 14 bars columns 11 to 15,
  // clipped to the marks, so the search does not offer nearly the same cut again.
  const auto [leftmost, rightmost] = std::ranges::minmax(path);
  const int end = std::min(rightmost + 2, static_cast<int>(marks.size()));
  std::fill(marks.begin() + std::max(leftmost - 1, 0), marks.begin() + end, kBesideStructureCut);
}

// Word row from which only descenders are left; -1 when unknown.
int BaselineRow(const CutGraph& graph) {
  const Box& box = graph.word->box;
  // Adds a tolerance of 1/32 of the word's height below the lowest baseline row: a word 64 rows
  // high with its top at 100 and that row at 150 gives 53.
  return graph.bands.baseline.IsKnown() ? box.Height() / 32 + graph.bands.baseline.max - box.top + 1 : -1;
}

// The graph's last `structureCuts` nodes are those of this chunk.
void Cut_AddChunkPathCuts(CutGraph& graph, const Chunk& chunk, int narrowestPiece, size_t structureCuts) {
  constexpr int kWall = 2;
  const ByteBitmap& image = *graph.wordImage;
  // From here on columns count from the word's left edge, as in the word image, and no longer in
  // page coordinates.
  const int left = chunk.box.left - graph.word->box.left;
  const int right = chunk.box.right - graph.word->box.left;
  // The general marks are set first and the bars of the structure cuts are laid over them; both
  // must be in place before the search is run on the graph.
  Cut_MarkCutColumns(graph, left, right, chunk);
  for (const CutNode& node : std::span(graph.nodes).last(structureCuts))
    BarColumnsBeside(node.path, graph.profiles.marks);

  // The range goes two columns past the point where the narrowest piece ends on either side. A
  // chunk in columns 20 to 59 with a narrowest piece of 8 is searched from 26 to 53, two columns
  // wider at each end than 28 to 51.
  CutSearchArea area = {.firstColumn = std::max(left + narrowestPiece - kWall, 0),
                        .lastColumn = std::min(right - narrowestPiece + kWall, image.width - 1),
                        .margin = kWall,
                        .maxDrift = narrowestPiece};
  area.rows = Cut_InkDepth(image, area.firstColumn, area.lastColumn);
  const int costLimit = Cut_CutCostLimit(graph, area.rows, 35);
  const int baselineRow = BaselineRow(graph);
  CutTables tables = Cut_RunCutDP(graph, area);
  // Frees the tables on both ways out, the return inside the loop and the end of the loop when the
  // graph is full.
  const ScopeGuard freeTables([&] { Cut_FreeCutTables(tables); });
  while (HasRoomForCut(graph)) {
    std::optional<FoundCut> cut = Cut_TakeCutPath(graph, tables, std::max(3, narrowestPiece));
    // The first path dearer than the limit ends the work on this chunk; no further ones are
    // requested.
    if (!cut || cut->cost > costLimit) return;
    // The test leaves out the unknown value -1 and also a baseline at or above the word's first
    // row. The path is trimmed before it moves into the node.
    if (baselineRow >= 1) Cut_DropBelowBaseline(image, area, baselineRow, cut->path);
    graph.nodes.push_back(Cut_NewPathNode(std::move(*cut), costLimit));
  }
}

// Two strokes are the floor, which keeps the widths derived from this usable when charWidth is
// small or zero.
int UsualCharacterWidth(const CutGraph& graph) { return std::max(2 * graph.strokeWidth, graph.charWidth); }

// No chunk this narrow holds two characters.
int SingleCharacterWidth(const CutGraph& graph) {
  return std::max(6 * UsualCharacterWidth(graph) / 10, Frag_Thresholds().minWidth);
}

// Past either end of the word the gap counts as 100, so the smaller of two gaps is normally that
// to the real neighbour, and a lone chunk counts as isolated. The value is two more than the free
// columns: boxes that end at 19 and start at 20 give 2.
int GapAfterChunk(const CutGraph& graph, int index) {
  if (index < 0 || index + 1 >= std::ssize(graph.chunks)) return 100;
  return graph.chunks[index + 1]->box.left - graph.chunks[index]->box.right + 1;
}

bool MayHoldSeveralCharacters(const CutGraph& graph, int index) {
  const Chunk& chunk = *graph.chunks[index];
  if (IsSure(chunk) || chunk.box.Width() <= SingleCharacterWidth(graph)) return false;
  const int usualGap = std::max(3, graph.lineGap);
  const int nearestGap = std::min(GapAfterChunk(graph, index - 1), GapAfterChunk(graph, index));
  // The last chunk may be a letter with a mark close behind it, so being narrow and isolated does
  // not rule out a cut there.
  const bool mayEndInPunctuation = chunk.fragmentCount >= 2 && &chunk == graph.chunks.back();
  if (nearestGap > usualGap + 1 && chunk.box.Width() < UsualCharacterWidth(graph) && !mayEndInPunctuation) return false;
  // With a line gap of 6, a chunk more than 3 away from both neighbours and read above 400 is left
  // whole, unless it has an inner gap of 2 or more and the print is not broken.
  const bool standsAloneAndReads = nearestGap > std::max(usualGap / 2, 2) && Chunk_BestConfidence(&chunk) > 400;
  return !(standsAloneAndReads && (chunk.widestGap < 2 || graph.HasBrokenPrint()));
}

// --- Measuring and merging ---

CutNode Cut_NewEndNode(int x, int fragmentsToItsLeft) {
  CutNode node = Cut_NewEmptyNode();
  node.strength = kWordEndStrength;
  node.nextLeft = node.prevRight = node.mid = x;
  node.leftFragmentCount = fragmentsToItsLeft;
  // Fragment numbers in a node count from 1, which is why Cut_MeasureNode subtracts 1 before it
  // looks one up.
  if (x == 0) {
    node.firstRightFragment = 1;
    node.chunkIndex = 0;
  }
  return node;
}

// Also where the path slips diagonally between two strokes that touch at a corner.
bool CrossesInk(const ByteBitmap& image, const CutPath& path, int y) {
  const int x = path[y];
  if (image.At(x, y)) return true;
  if (y == 0) return false;
  const int before = path[y - 1];
  // The path steps from column 5 to 6 through two blank pixels, while column 6 has ink in the row
  // above and column 5 in this one. A straight step cannot match, as one pixel would have to be
  // both blank and inked.
  return !image.At(before, y - 1) && image.At(x, y - 1) && image.At(before, y);
}

// Eight pixels of a row, the leftmost in the low byte, where the machine loads them so.
constexpr bool kLoadsPixelWords = std::endian::native == std::endian::little;

uint64_t PixelWord(const uint8_t* pixels) {
  uint64_t word = 0;
  // Copying the bytes works at any alignment. The caller must make sure that eight bytes are there
  // to read.
  std::memcpy(&word, pixels, sizeof word);
  return word;
}

// The last ink in columns (stop, x] of a row, or `stop` when there is none; x when that range is empty. A scan of eight
// columns or fewer, as most are, reads them as one word where the row holds the word.
int InkLeftOf(const uint8_t* row, int x, int stop) {
  if constexpr (kLoadsPixelWords) {
    if (const int count = x - stop; count > 0 && count <= 8 && x >= 7) {
      // The shift drops the columns up to `stop`. For x 10 and stop 7 the word holds columns 3 to
      // 10, and shifting by 40 bits leaves 8 to 10; ink in column 9 is then in byte 1, giving 7 +
      // 1 + 1 = 9.
      const uint64_t pixels = PixelWord(row + x - 7) >> (8 * (8 - count));
      return pixels ? stop + 1 + (63 - std::countl_zero(pixels)) / 8 : stop;
    }
  }
  int left = x;
  while (left > stop && !row[left]) --left;
  return left;
}

// The first ink in columns [x, stop) of a row of `width`, or `stop` when there is none; x when that range is empty.
int InkRightOf(const uint8_t* row, int width, int x, int stop) {
  if constexpr (kLoadsPixelWords) {
    if (const int count = stop - x; count > 0 && count <= 8 && x + 8 <= width) {
      // Shifting a 64-bit value by 64 is undefined, so a count of 8 gets its full mask separately.
      // For x 10 and stop 13 three bytes remain, and ink in column 12 lies in byte 2.
      const uint64_t pixels = PixelWord(row + x) & (count < 8 ? (uint64_t{1} << (8 * count)) - 1 : ~uint64_t{0});
      return pixels ? x + std::countr_zero(pixels) / 8 : stop;
    }
  }
  int right = x;
  while (right < stop && !row[right]) ++right;
  return right;
}

// A cut straight down one column, as most cuts between chunks are, crosses ink only in that column. Its nearest ink
// on either side is then the nearest in the window's columns taken over all rows at once: a row's scan that an
// earlier row cuts short finds nothing nearer than that row did. The ink of the window's columns is gathered eight
// columns at a time, each load kept within its row. False, with the node untouched, for any other cut.
bool MeasureStraightPath(const ByteBitmap& image, CutNode& node, int window) {
  constexpr int kMostLoads = 4;
  const int x = node.path.front();
  const int width = image.width;
  if (!kLoadsPixelWords || width < 8 || image.height == 0 || x < 0 || x >= width) return false;
  // Collects the differing bits of all rows, so it stays zero only if every row has the same
  // column.
  int drift = 0;
  for (const int column : node.path) drift |= column ^ x;
  if (drift != 0) return false;
  const int first = std::max(x - window, 0);
  const int last = std::min(width, x + window) - 1;
  // The base moves left near the right edge, so that a full word still fits into the row.
  const int base = std::min(first, width - 8);
  const int loads = (last - base) / 8 + 1;
  if (loads > kMostLoads) return false;

  uint8_t columns[8 * kMostLoads] = {};
  for (int load = 0; load < loads; ++load) {
    // With a width of 40, x 36 and a window of 5, the base is 31 and the second load starts at 32
    // and not 39. It overlaps the first, but the shared columns hold the same ink and are written
    // again with equal values.
    const int offset = std::min(base + 8 * load, width - 8);
    uint64_t ink = 0;
    const uint8_t* pixels = image.pixels + offset;
    for (int y = 0; y < image.height; ++y, pixels += width) ink |= PixelWord(pixels);
    std::memcpy(columns + (offset - base), &ink, sizeof ink);
  }
  // Without ink on a side the scan stops at the edge of the window, which is then reported as the
  // nearest ink.
  int left = x;
  while (left > first && !columns[left - base]) --left;
  int right = x;
  while (right < last && !columns[right - base]) ++right;

  int inkRows = 0;
  int inkRuns = 0;
  // A blank column in the gathered ink means that no row is crossed, and the count over the rows
  // can be left out.
  if (columns[x - base]) {
    bool wasInInk = false;
    const uint8_t* pixel = image.pixels + x;
    for (int y = 0; y < image.height; ++y, pixel += width) {
      const bool isInInk = *pixel != 0;
      inkRows += isInInk ? 1 : 0;
      inkRuns += isInInk && !wasInInk ? 1 : 0;
      wasInInk = isInInk;
    }
  }
  node.inkRows = inkRows;
  node.inkRuns = inkRuns;
  node.prevRight = left;
  node.nextLeft = right;
  return true;
}

void MeasurePath(const ByteBitmap& image, CutNode& node, int window) {
  if (MeasureStraightPath(image, node, window)) return;
  node.inkRows = node.inkRuns = node.prevRight = 0;
  node.nextLeft = image.width;
  bool wasInInk = false;
  for (int y = 0; y < image.height; ++y) {
    const bool isInInk = CrossesInk(image, node.path, y);
    if (isInInk) ++node.inkRows;
    if (isInInk && !wasInInk) ++node.inkRuns;
    wasInInk = isInInk;

    // A row's scan stops where it could no longer move prevRight or nextLeft: what lies beyond is no nearer.
    const int x = node.path[y];
    const uint8_t* row = image.Row(y);
    const int left = InkLeftOf(row, x, std::max({x - window, 0, node.prevRight}));
    const int right =
        InkRightOf(row, image.width, x, std::min(std::min<int>(image.width, x + window) - 1, node.nextLeft));
    // A slanted cut can leave these crossed: with ink under it at column 12 in one row and 9 in
    // another, prevRight is 12, nextLeft is 9, and the middle becomes 10.
    node.prevRight = std::max(node.prevRight, left);
    node.nextLeft = std::min(node.nextLeft, right);
  }
}

bool SeverTheSameInk(const ByteBitmap& image, const CutNode& a, const CutNode& b) {
  // Cuts through free space never count as the same, so neighbouring gaps both survive.
  if (a.inkRows == 0 || a.inkRows != b.inkRows) return false;
  for (int y = 0; y < image.height; ++y) {
    const auto [left, right] = std::minmax(a.path[y], b.path[y]);
    const uint8_t* row = image.Row(y);
    // Where the paths differ, the whole span between them, both ends included, must be blank. Ink
    // can then be cut only in rows where they share a column.
    if (left != right && std::any_of(row + left, row + right + 1, [](uint8_t pixel) { return pixel != 0; }))
      return false;
  }
  return true;
}

}  // namespace

void Cut_FindTouchingCuts(CutGraph& graph) {
  const int width = graph.wordImage->width;
  const int chunkCount = static_cast<int>(graph.chunks.size());
  const int narrowestPiece = (SingleCharacterWidth(graph) + 1) / 2;
  // Leaves room at least for a cut in each gap and the two ends. A width of 200 with a narrowest
  // piece of 6 gives 33; five chunks never get fewer than 7.
  graph.nodeCapacity = std::max(width / std::clamp(narrowestPiece, 3, 10), chunkCount + 2);
  graph.nodes = {Cut_NewEndNode(0, 0)};
  graph.nodes.reserve(graph.nodeCapacity);
  AddGapCuts(graph);
  for (int index = 0; index < chunkCount && HasRoomForCut(graph); ++index) {
    if (!MayHoldSeveralCharacters(graph, index)) continue;
    const Chunk& chunk = *graph.chunks[index];
    // The structure cuts are added while the arguments are evaluated, so they are already at the
    // end of the graph when the path search starts.
    Cut_AddChunkPathCuts(graph, chunk, narrowestPiece, Cut_AddStructureCuts(graph, chunk));
  }

  // The left end stays behind in the graph: it has no path to measure and must remain first
  // whatever the sort does.
  PoolVector<CutNode> cuts(std::move_iterator(graph.nodes.begin() + 1), std::move_iterator(graph.nodes.end()));
  for (CutNode& cut : cuts) Cut_MeasureNode(graph, cut, std::max(5, narrowestPiece));
  Cut_SortNodes(graph, cuts);
  graph.nodes.resize(1);
  std::ranges::move(cuts, std::back_inserter(graph.nodes));
  // Goes in after the sort, into the slot that HasRoomForCut kept free.
  graph.nodes.push_back(Cut_NewEndNode(width - 1, static_cast<int>(graph.fragments.size())));
}

std::optional<CutNode> Cut_CutBetweenChunks(const CutGraph& graph, const Chunk& left, const Chunk& right,
                                            CutKind kind) {
  const Box& wordBox = graph.word->box;
  // At least 1, since the clearance is divided by it below.
  const int fullClearance = std::max({graph.charWidth >> 2, graph.lineGap, 1});
  const int gap = right.box.left - left.box.right - 1;
  const int middle = (left.box.right + right.box.left) / 2;
  int clearance = fullClearance;
  CutNode node = Cut_NewGapNode(wordBox.Height(), middle - wordBox.left);
  // With a free column between the boxes, the straight path already set up at the middle is the
  // cut, and the outlines are not needed.
  if (gap >= 1) {
    clearance = std::min(gap, fullClearance);
  } else {
    const FacingOutlines outlines(left, right, wordBox);
    if (kind == CutKind::kAfterSmallFragment && !graph.IsItalic() && outlines.RightWrapsAroundLeft())
      return std::nullopt;
    for (int y = wordBox.top, x = middle; y <= wordBox.bottom; ++y) {
      x = outlines.Dodge(kind == CutKind::kBetweenChunks ? middle : x, y, clearance);
      node.path[y - wordBox.top] = x - wordBox.left;
    }
  }
  // With a full clearance of 6, a gap of 3 adds 50 to the base and an overlap of 3 takes 50 away.
  // A wider gap than 6 earns no more than 100.
  const int base = IsSure(left) || IsSure(right) ? kSureCutStrength : kPlainCutStrength;
  // Held at 0 or more: a cut through a deep overlap is weak, never negative.
  node.strength = std::max(0, base + 100 * clearance / fullClearance);
  return node;
}

void Cut_MeasureNode(const CutGraph& graph, CutNode& node, int window) {
  if (!node.path.empty()) {
    MeasurePath(*graph.wordImage, node, window);
  } else {
    // A node without a path is placed by its neighbouring fragments. A count of 0 falls back on
    // the last fragment, so the graph must have at least one.
    const SpanFragment* before =
        node.leftFragmentCount > 0 ? graph.fragments[node.leftFragmentCount - 1] : graph.fragments.back();
    node.prevRight = before->box.right - graph.word->box.left;
    node.nextLeft = graph.fragments[std::max(node.firstRightFragment, 1) - 1]->box.left - graph.word->box.left;
  }
  node.mid = (node.nextLeft + node.prevRight) / 2;
}

CutNode Cut_NewEmptyNode() { return {}; }

CutNode Cut_NewGapNode(int rows, int column) {
  CutNode node = Cut_NewEmptyNode();
  node.path.assign(rows, column);
  return node;
}

void Cut_FreeNode(CutNode& node) { node = {}; }

// Left to right; of two at the same place, the one whose path ends further left first.
bool Cut_CompareNodes(const CutNode& a, const CutNode& b) {
  const auto place = [](const CutNode& node) {
    return std::pair(node.mid, node.path.empty() ? node.mid : node.path.back());
  };
  return place(a) < place(b);
}

void Cut_SortNodes(const CutGraph& graph, PoolVector<CutNode>& nodes) {
  // Equal places keep the order in which the cuts were added. Duplicates are looked for only
  // against the last node kept, and of two equally strong ones the earlier stays.
  std::ranges::stable_sort(nodes, Cut_CompareNodes);
  PoolVector<CutNode> kept;
  kept.reserve(nodes.size());
  for (CutNode& node : nodes) {
    if (kept.empty() || !SeverTheSameInk(*graph.wordImage, kept.back(), node)) {
      kept.push_back(std::move(node));
    } else if (node.strength > kept.back().strength) {
      Cut_FreeNode(kept.back());
      kept.back() = std::move(node);
    } else {
      Cut_FreeNode(node);
    }
  }
  nodes = std::move(kept);
}

int64_t Cut_Gcd(int64_t a, int64_t b) { return std::gcd(a, b); }

int Cut_VerticalOverlap(const Box& a, const Box& b, const Box& clip, OverlapOf base) {
  const Box first = Word_IntersectBoxes(a, clip);
  const Box second = Word_IntersectBoxes(b, clip);
  const int shared = Word_IntersectBoxes(first, second).Height();
  // Also keeps the division sound, since a shared row means that both heights are above zero.
  // Boxes 20 and 30 rows high that share 10 give 50 percent of the smaller and 33 of the larger.
  if (shared <= 0) return 0;
  return 100 * shared /
         (base == OverlapOf::kSmaller ? std::min(first.Height(), second.Height())
                                      : std::max(first.Height(), second.Height()));
}

int Cut_HorizontalOverlap(const Box& a, const Box& b, const Box& clip, OverlapOf base) {
  return Cut_VerticalOverlap(Transposed(a), Transposed(b), Transposed(clip), base);
}

void Cut_ResetSplitParams() { pendingSplit.reset(); }

void Cut_InitLineSplitParams(WordChunk& word) {
  if (!pendingSplit || !word.line) return;
  // Takes the values and empties the store in one step, so the next word does not receive them as
  // well.
  const LineSplitParams split = *std::exchange(pendingSplit, std::nullopt);
  word.serial = split.serial;
  word.styleId = split.styleId;
  word.marks = WordMarks::FromBits(split.marks);
  LineGapStats& gaps = word.line->gaps;
  gaps.letterGap = split.letterGap;
  gaps.wordThreshold = split.wordThreshold;
  gaps.highWordThreshold = split.highWordThreshold;
  gaps.typicalWidth = split.typicalWidth;
  gaps.typicalHeight = split.typicalHeight;
}

}  // namespace lumorix
