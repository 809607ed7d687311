#include "engine/chars/cut_candidates.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

#include "engine/chars/byte_bitmap.h"
#include "engine/chars/chunk_recognition.h"
#include "engine/chars/cut_edges.h"
#include "engine/chars/text_line.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/parameters.h"
#include "engine/core/pool.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/scope_guard.h"
#include "engine/fragments/thresholds.h"
#include "engine/words/band_filter.h"
#include "engine/words/charset.h"
#include "engine/words/punctuation_position.h"
#include "engine/words/word_penalties.h"

namespace lumorix {
namespace {

constexpr int kMadeUpConfidence = 200;
constexpr int kGeometryFloor = 100;
// A 256 x 256 glyph; a character of print seldom comes near it.
constexpr uint32_t kLargeGlyphBytes = uint32_t{1} << 16;

bool isRecognising = false;

bool IsExcluded(const SpanFragment& fragment) { return fragment.flags.Has(SpanFragmentFlag::kExcluded); }
bool ShareColumns(const Box& a, const Box& b) { return a.left <= b.right && a.right >= b.left; }
bool Overlap(const Box& a, const Box& b) { return ShareColumns(a, b) && a.top <= b.bottom && a.bottom >= b.top; }
int LabelCount(const CutGraph& graph) { return std::min(static_cast<int>(graph.fragments.size()), kMaxCutLabel); }

// --- Carving ---

// Visits the fragments between the edge's nodes that reach into the columns of `window`.
template <typename Visit>
void ForEachFragmentOf(const CutGraph& graph, const CutEdge& edge, const Box& window, Visit visit) {
  const int limit = graph.nodes[edge.to].leftFragmentCount;
  const int lastLabel = limit > 0 ? std::min(limit, LabelCount(graph)) : LabelCount(graph);
  for (int label = std::max(1, graph.nodes[edge.from].firstRightFragment); label <= lastLabel; ++label) {
    const SpanFragment& fragment = *graph.fragments[label - 1];
    if (!IsExcluded(fragment) && ShareColumns(fragment.box, window)) visit(fragment, static_cast<uint8_t>(label));
  }
}

// The page box that holds all of the edge's ink; it has no width or no height when there is none.
Box WindowOf(const CutGraph& graph, const CutEdge& edge) {
  const Box& word = graph.word->box;
  Box window =
      Box::FromEdges(0, 0, word.left + graph.nodes[edge.from].nextLeft, word.left + graph.nodes[edge.to].prevRight);
  Box ink = kUnionStartBox;
  ForEachFragmentOf(graph, edge, window,
                    [&](const SpanFragment& fragment, uint8_t) { Word_UnionBox(ink, fragment.box); });
  window.top = std::max(ink.top, word.top);
  window.bottom = std::min(ink.bottom, word.bottom);
  return window;
}

// Eight pixels of a row, the leftmost in the low byte, where the machine loads them so.
constexpr bool kLoadsPixelWords = std::endian::native == std::endian::little;

uint64_t PixelWord(const uint8_t* pixels) {
  uint64_t word = 0;
  std::memcpy(&word, pixels, sizeof word);
  return word;
}

// The first column in [begin, end) that holds ink; `end` when none does.
int FirstInk(const uint8_t* row, int begin, int end) {
  int x = begin;
  if constexpr (kLoadsPixelWords) {
    for (; x + 8 <= end; x += 8) {
      if (const uint64_t pixels = PixelWord(row + x)) return x + std::countr_zero(pixels) / 8;
    }
    // The last few columns come in with the seven before them, which are shifted out.
    if (x < end && end >= 8) {
      const uint64_t pixels = PixelWord(row + end - 8) >> (8 * (8 - (end - x)));
      return pixels ? x + std::countr_zero(pixels) / 8 : end;
    }
  }
  while (x < end && !row[x]) ++x;
  return x;
}

// The last column in [begin, end) that holds ink; begin - 1 when none does.
int LastInk(const uint8_t* row, int begin, int end) {
  int stop = end;
  if constexpr (kLoadsPixelWords) {
    for (; stop - 8 >= begin; stop -= 8) {
      if (const uint64_t pixels = PixelWord(row + stop - 8)) return stop - 8 + (63 - std::countl_zero(pixels)) / 8;
    }
    // The first few columns come in with those after them, which are masked out.
    if (stop > begin && stop >= 8) {
      const uint64_t pixels = PixelWord(row + stop - 8) & (~uint64_t{0} << (8 * (8 - (stop - begin))));
      return pixels ? stop - 8 + (63 - std::countl_zero(pixels)) / 8 : begin - 1;
    }
  }
  int x = stop - 1;
  while (x >= begin && !row[x]) --x;
  return x;
}

// Clears columns [begin, stop) of a row, counting off the pixels of each label; white stretches are passed over
// eight columns at a time.
void EraseColumns(uint8_t* row, int begin, int stop, LabelCounts& counts) {
  for (int x = begin; x < stop; ++x) {
    if constexpr (kLoadsPixelWords) {
      while (x + 8 <= stop && PixelWord(row + x) == 0) x += 8;
      if (x >= stop) break;
    }
    if (row[x]) --counts[std::exchange(row[x], 0)];
  }
}

// The column in which a cut crosses ink belongs to the character on its right. The glyph's first row and column are
// the word's `firstWordRow` and `origin`. Returns the box of the ink that is left, in the glyph's rows and columns;
// kUnionStartBox when none is. Ink is left only between the cuts, so only there is it looked for.
Box EraseBeyondCuts(const CutNode& start, const CutNode& end, int firstWordRow, int origin, ByteBitmap& glyph,
                    LabelCounts& counts) {
  const int width = glyph.width;
  const int height = glyph.height;
  const int* const startPath = start.path.empty() ? nullptr : start.path.data() + firstWordRow;
  const int* const endPath = end.path.empty() ? nullptr : end.path.data() + firstWordRow;
  const int endShift = end.inkRows == 0 ? 1 : 0;
  Box ink = kUnionStartBox;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = glyph.pixels + static_cast<size_t>(y) * width;
    int keptBegin = 0;
    int keptEnd = width;
    if (startPath) {
      keptBegin = startPath[y] - origin;
      if (keptBegin > 0) EraseColumns(row, 0, std::min(keptBegin, width), counts);
    }
    if (endPath) {
      keptEnd = endPath[y] - origin + endShift;
      if (keptEnd < width) EraseColumns(row, std::max(keptEnd, 0), width, counts);
    }
    keptEnd = std::min(keptEnd, width);
    const int first = FirstInk(row, std::max(keptBegin, 0), keptEnd);
    if (first >= keptEnd) continue;
    // Ink at or left of the box's right edge could not move it.
    const int beyond = std::max<int>(first, ink.right + 1);
    const int last = std::max(LastInk(row, beyond, keptEnd), first);
    Word_UnionBox(ink, Box::FromEdges(y, y, first, last));
  }
  return ink;
}

// Crops the glyph to `ink`, its box within it, and moves `box` with it.
void CropTo(ByteBitmap& glyph, const Box& ink, Box& box) {
  Cls_CropByteBitmap(glyph, ink);
  const int top = box.top + ink.top;
  const int left = box.left + ink.left;
  box = Box::FromEdges(top, top + glyph.height - 1, left, left + glyph.width - 1);
}

bool CropToInk(ByteBitmap& glyph, Box& box) {
  int top = 0;
  int left = 0;
  if (!Cls_TrimByteBitmap(glyph, top, left)) return false;
  top += box.top;
  left += box.left;
  box = Box::FromEdges(top, top + glyph.height - 1, left, left + glyph.width - 1);
  return true;
}

// Gives the chunk the edge's ink, but only if that comes from `leastFragments` or more.
bool Carve(CutGraph& graph, CutEdge& edge, int leastFragments) {
  ByteBitmap* glyph = nullptr;
  const ScopeGuard freeGlyph([&] { Cls_FreeByteBitmap(glyph); });
  // Empty: the extraction gives it its size.
  if (!Cls_NewByteBitmap(glyph, 0, 0)) {
    graph.lostCandidate = true;
    return false;
  }
  Box box;
  LabelCounts counts;
  const int fragmentCount = Cut_ExtractEdgeGlyph(graph, edge, *glyph, box, counts);
  if (fragmentCount < leastFragments) return false;
  if (!edge.chunk) edge.chunk = Chunk_Alloc();
  if (!edge.chunk) {
    graph.lostCandidate = true;
    return false;
  }
  Chunk& chunk = *edge.chunk;
  std::swap(chunk.glyph, glyph);
  Chunk_FreeTemplate(chunk);
  chunk.box = box;
  chunk.fragmentCount = static_cast<int16_t>(fragmentCount);
  if (fragmentCount > 1) Cut_BuildFragmentTable(graph, edge, counts);
  edge.flags.Set(CutEdgeFlag::kGlyphAsCarved);
  return true;
}

// The labels of the fragments that have ink in the glyph, in order.
PoolVector<uint8_t> InkLabels(const ByteBitmap& glyph) {
  std::array<bool, kMaxCutLabel + 1> hasInk = {};
  const uint8_t* pixel = glyph.pixels;
  const uint8_t* const end = pixel + glyph.Area();
  while (pixel < end) {
    if (end - pixel >= 8 && PixelWord(pixel) == 0) {
      pixel += 8;
    } else {
      hasInk[*pixel++] = true;
    }
  }
  PoolVector<uint8_t> labels;
  for (int label = 1; label <= kMaxCutLabel; ++label) {
    if (hasInk[label]) labels.push_back(static_cast<uint8_t>(label));
  }
  return labels;
}

// The glyph of an edge of long slanted strokes spans all the columns between its cuts, and a graph holds one for each
// edge that it has read: together they grow with the word's area times its width. So a large glyph, or any while
// memory is low, goes back once it has been read, and is painted again from the fragments that it held (excluded
// since or not) inside the chunk's box when something reads it: that gives the same pixels, as the cuts stay.
bool IsWorthReleasing(const CutEdge& edge) {
  const Chunk* chunk = edge.chunk;
  if (!edge.flags.Has(CutEdgeFlag::kGlyphAsCarved) || !chunk || !chunk->glyph) return false;
  return chunk->glyph->capacity >= kLargeGlyphBytes || Pool_IsMemoryLow();
}

void ReleaseGlyph(CutGraph& graph, CutEdge& edge) {
  Chunk& chunk = *edge.chunk;
  edge.glyphLabels = InkLabels(*chunk.glyph);
  Chunk_FreeGlyph(chunk);
  edge.flags.Set(CutEdgeFlag::kGlyphReleased);
  ++graph.releasedGlyphs;
}

bool NeedsCarving(const Chunk* chunk) {
  if (!chunk) return true;
  return chunk->glyph && (chunk->glyph->width != chunk->box.Width() || chunk->glyph->height != chunk->box.Height());
}

// --- Reading ---

// The memo would keep a copy of each glyph it is given, so a large one, or any while memory is low, is read without
// it; the classifier gives the same candidates either way.
bool IsWorthRemembering(const Chunk& chunk) {
  return !chunk.glyph || (chunk.glyph->Area() < kLargeGlyphBytes && !Pool_IsMemoryLow());
}

void Recognise(CutGraph& graph, Chunk& chunk, WordMode mode) {
  isRecognising = true;
  const ScopeGuard done([] { isRecognising = false; });
  Chunk_Recognize(*graph.word, chunk, mode, true, IsWorthRemembering(chunk) ? &graph.readings : nullptr);
  chunk.flags.Clear(ChunkFlag::kPositionTested);
}

void CheckGeometry(const CutGraph& graph, Chunk& chunk) {
  Chunk* const follower = std::exchange(chunk.next, nullptr);
  Word_CheckCandidateGeometry(*graph.word, &chunk, kGeometryFloor, graph.bands);
  chunk.next = follower;
}

// A made-up guess carries only the not-learnable flag: more flags would have it printed raised, or taken for a match
// of the template cache.
void AddMadeUpGuess(Chunk& chunk, int code) {
  Guess_AddChar(chunk, code, {}, kMadeUpConfidence, GuessFlag::kNotLearnable);
}

void AddCommaOrPeriod(Chunk& chunk) {
  if (2 * chunk.box.Height() > 3 * chunk.box.Width()) {
    AddMadeUpGuess(chunk, ',');
  } else if (2 * chunk.box.Height() > chunk.box.Width()) {
    AddMadeUpGuess(chunk, '.');
  }
}

// For a chunk that asks to be joined with a neighbour: returns the edge that reaches one piece further that way.
CutEdge* Cut_ExtendPartialChunk(const CutGraph& graph, const CutEdge& edge) {
  Chunk& chunk = *edge.chunk;
  if (!chunk.guesses || !chunk.flags.HasAny(kJoinRequests)) return nullptr;
  const LineBand& xLine = graph.bands.xLine;
  if (xLine.IsKnown() && chunk.box.top < xLine.lower && Cut_ReadsAsBar(&chunk)) {
    chunk.flags.Clear(kJoinRequests);
    return nullptr;
  }
  const bool joinsNext = chunk.flags.Has(ChunkFlag::kJoinNext);
  if (graph.nodes[joinsNext ? edge.to : edge.from].inkRows != 0) Guess_SetConfidence(*chunk.guesses, 0);
  return joinsNext ? Cut_FindEdge(graph, edge.from, edge.to + 1) : Cut_FindEdge(graph, edge.from - 1, edge.to);
}

// --- Specks ---

int64_t StrokeArea(const CutGraph& graph) { return int64_t{graph.strokeWidth} * graph.strokeWidth; }

bool IsExcluded(const CutFragEntry& entry) { return entry.fragmentFlags.Has(SpanFragmentFlag::kExcluded); }

bool HasFragmentBelow(const Chunk& chunk, int64_t pixels) {
  for (const Comb* comb = chunk.combs; comb; comb = comb->next) {
    if (!IsExcluded(*comb->fragment) && comb->fragment->pixels < pixels) return true;
  }
  return false;
}

void EraseSpeck(CutGraph& graph, Chunk& chunk, const CutFragEntry& speck) {
  SpanFragment& fragment = *graph.fragments[speck.fragment];
  // The chunk loses a fragment only when the whole fragment is the speck; a speck cut from a larger one leaves it.
  if (speck.pixels == fragment.pixels) {
    fragment.flags.Set(SpanFragmentFlag::kExcluded);
    Chunk_RemoveFragment(chunk, &fragment);
    --chunk.fragmentCount;
  }
  ByteBitmap& glyph = *chunk.glyph;
  std::replace(glyph.pixels, glyph.pixels + glyph.Area(), speck.fragment + 1, 0);
}

// Whether any were erased.
bool DropSpecks(CutGraph& graph, CutEdge& edge) {
  Chunk& chunk = *edge.chunk;
  const auto weight = [](const CutFragEntry& entry) { return IsExcluded(entry) ? 0 : entry.pixels; };
  const CutFragEntry body = std::ranges::max(edge.fragmentTable, {}, weight);
  const int64_t halfStrokeArea = StrokeArea(graph) / 2;
  if (weight(body) < 4 * halfStrokeArea) return false;

  const int64_t speckPixels = graph.HasBrokenPrint() || Eng_IsLowResolutionMode() ? halfStrokeArea : 2 * halfStrokeArea;
  const auto isSpeck = [&](const CutFragEntry& entry) {
    return entry.pixels < speckPixels && !Overlap(entry.box, body.box);
  };
  for (const CutFragEntry& entry : edge.fragmentTable) {
    if (isSpeck(entry)) EraseSpeck(graph, chunk, entry);
  }
  if (std::erase_if(edge.fragmentTable, isSpeck) == 0) return false;
  Cut_CropChunkToInk(chunk);
  Chunk_FreeTemplate(chunk);
  chunk.flags.Set(ChunkFlag::kClassifyIfNotCached);
  return true;
}

}  // namespace

void Cut_ResetState() {
  isRecognising = false;
  Cut_FreePathLists();
}

bool Cut_IsRecognising() { return isRecognising; }

EdgeReading Cut_EvaluateEdge(CutGraph& graph, CutEdge& edge, WordMode mode) {
  edge.flags.Set(CutEdgeFlag::kEvaluated);
  if (!Cut_RestoreEdgeGlyph(graph, edge)) return {};
  if (NeedsCarving(edge.chunk)) {
    // A glyph that no longer fits the box is not read, even when no new one can be carved.
    if (edge.chunk) Chunk_FreeGlyph(*edge.chunk);
    if (!Cut_MakeEdgeChunk(graph, edge)) return {};
  }
  Chunk& chunk = *edge.chunk;
  chunk.flags.Clear(ChunkFlag::kOnChosenPath);
  if (Chunk_BestConfidence(&chunk) < kCutSureConfidence) Recognise(graph, chunk, mode);
  if (!chunk.flags.Has(ChunkFlag::kPositionTested) || graph.word->flags.Has(WordFlag::kSmallCapitals)) {
    Word_CheckPunctuationPosition(graph, chunk);
  }
  Cut_AddPunctuationGuesses(graph, edge);
  Cut_MarkTinyQuote(graph, chunk);
  CutEdge* longerEdge = Cut_ExtendPartialChunk(graph, edge);
  if (Chunk_BestConfidence(&chunk) > 0) Cut_DropFacingBrackets(graph, edge);

  const int confidence = Chunk_BestConfidence(&chunk);
  if (graph.bandsKnown && confidence > 0) CheckGeometry(graph, chunk);
  edge.flags.Set(mode == WordMode::kRetry ? CutEdgeFlag::kReadInRetry : CutEdgeFlag::kReadInLast);
  if (IsWorthReleasing(edge)) ReleaseGlyph(graph, edge);
  return {confidence, longerEdge};
}

bool Cut_RepaintReleasedGlyph(CutGraph& graph, CutEdge& edge) {
  Chunk& chunk = *edge.chunk;
  const Box& box = chunk.box;
  if (!Cls_NewByteBitmap(chunk.glyph, box.Width(), box.Height())) {
    graph.lostCandidate = true;
    return false;
  }
  ByteBitmap& glyph = *chunk.glyph;
  for (const uint8_t label : edge.glyphLabels) Cls_PaintFragment(box, label, *graph.fragments[label - 1], glyph.pixels);
  const CutNode& start = graph.nodes[edge.from];
  const CutNode& end = graph.nodes[edge.to];
  if (!start.path.empty() || !end.path.empty()) {
    // The box holds all the ink that was left between the cuts, so only the ink beyond them is erased; the counts
    // are not wanted.
    LabelCounts counts = {};
    const Box& word = graph.word->box;
    EraseBeyondCuts(start, end, box.top - word.top, box.left - word.left, glyph, counts);
  }
  PoolVector<uint8_t>().swap(edge.glyphLabels);
  edge.flags.Clear(CutEdgeFlag::kGlyphReleased);
  --graph.releasedGlyphs;
  return true;
}

Chunk* Cut_MakeEdgeChunk(CutGraph& graph, CutEdge& edge) {
  if (!Carve(graph, edge, 1)) return nullptr;
  Chunk& chunk = *edge.chunk;
  Chunk_DropOutsideFragments(chunk);
  chunk.strokeWidth = static_cast<uint16_t>(graph.strokeWidth);
  if (graph.mode == WordMode::kRetry) chunk.flags.Set(ChunkFlag::kCarvedInRetry);
  if (graph.mode == WordMode::kLast) chunk.flags.Set(ChunkFlag::kCarvedInLast);
  if (graph.nodes[edge.from].inkRows != 0) chunk.flags.Set(ChunkFlag::kCutOnLeft);
  if (graph.nodes[edge.to].inkRows != 0) chunk.flags.Set(ChunkFlag::kCutOnRight);
  return &chunk;
}

int Cut_ExtractEdgeGlyph(CutGraph& graph, const CutEdge& edge, ByteBitmap& glyph, Box& box, LabelCounts& counts) {
  Box window = WindowOf(graph, edge);
  if (window.Width() < 1 || window.Height() < 1) return 0;
  if (!Cls_ResizeByteBitmap(glyph, window.Width(), window.Height())) {
    graph.lostCandidate = true;
    return 0;
  }
  // Only the graph's labels are painted, so only their counts are kept.
  std::fill_n(counts.begin(), LabelCount(graph) + 1, 0);
  ForEachFragmentOf(graph, edge, window, [&](const SpanFragment& fragment, uint8_t label) {
    counts[label] = Cls_PaintFragment(window, label, fragment, glyph.pixels);
  });
  const CutNode& start = graph.nodes[edge.from];
  const CutNode& end = graph.nodes[edge.to];
  if (!start.path.empty() || !end.path.empty()) {
    const Box ink = EraseBeyondCuts(start, end, window.top - graph.word->box.top, start.nextLeft, glyph, counts);
    if (ink == kUnionStartBox) return 0;
    CropTo(glyph, ink, window);
  }
  box = window;
  // Only the graph's labels are ever painted.
  const auto labels = std::span(counts).subspan(1, LabelCount(graph));
  return static_cast<int>(std::ranges::count_if(labels, [](int pixels) { return pixels != 0; }));
}

LabelCounts Cut_CountLabels(const ByteBitmap& glyph) {
  LabelCounts counts = {};
  for (size_t i = 0; i < glyph.Area(); ++i) ++counts[glyph.pixels[i]];
  return counts;
}

void Cut_BuildFragmentTable(const CutGraph& graph, CutEdge& edge, const LabelCounts& counts) {
  const Box& clip = edge.chunk->box;
  edge.fragmentTable.clear();
  edge.fragmentTable.reserve(
      std::ranges::count_if(std::span(counts).subspan(1, LabelCount(graph)), [](int pixels) { return pixels != 0; }));
  for (int label = 1; label <= LabelCount(graph); ++label) {
    if (counts[label] == 0) continue;
    const SpanFragment& fragment = *graph.fragments[label - 1];
    const Box box = counts[label] == fragment.pixels ? fragment.box : Word_IntersectBoxes(fragment.box, clip);
    edge.fragmentTable.push_back({box, label - 1, counts[label], fragment.flags});
  }
  edge.chunk->fragmentCount = static_cast<int16_t>(edge.fragmentTable.size());
}

bool Cut_CropChunkToInk(Chunk& chunk) { return CropToInk(*chunk.glyph, chunk.box); }

bool Cut_HasSmallFragments(CutGraph& graph, CutEdge& edge) {
  edge.flags.Set(CutEdgeFlag::kSpecksChecked);
  const Chunk* chunk = edge.chunk;
  if (!chunk || chunk->fragmentCount < 2 || Cset_GetBaseLetter(Chunk_BestCode(chunk)) != 0) return false;
  const int64_t speckPixels = 2 * StrokeArea(graph);
  if (edge.fragmentTable.empty()) {
    if (!Cut_RestoreEdgeGlyph(graph, edge)) return false;
    if (!chunk->glyph) return HasFragmentBelow(*chunk, speckPixels) && Carve(graph, edge, 2);
    Cut_BuildFragmentTable(graph, edge, Cut_CountLabels(*chunk->glyph));
    if (IsWorthReleasing(edge)) ReleaseGlyph(graph, edge);
    if (edge.fragmentTable.size() < 2) return false;
  }
  return std::ranges::any_of(
      edge.fragmentTable, [&](const CutFragEntry& entry) { return !IsExcluded(entry) && entry.pixels < speckPixels; });
}

bool Cut_DropSmallFragments(CutGraph& graph, CutEdge& edge) {
  if (edge.fragmentTable.empty() || !Cut_RestoreEdgeGlyph(graph, edge) || !edge.chunk->glyph) return false;
  const bool hasDropped = DropSpecks(graph, edge);
  // A glyph that has lost specks is no longer what the carving makes; one that kept them goes back again.
  if (hasDropped) {
    edge.flags.Clear(CutEdgeFlag::kGlyphAsCarved);
  } else {
    if (IsWorthReleasing(edge)) ReleaseGlyph(graph, edge);
  }
  return hasDropped;
}

void Cut_AddPunctuationGuesses(const CutGraph& graph, const CutEdge& edge) {
  if (!graph.KnowsXHeight()) return;
  Chunk& chunk = *edge.chunk;
  const int xHeight = graph.XHeight();
  const int baseline = graph.bands.baseline.centre;
  const bool sitsOnBaseline =
      chunk.box.top >= baseline - 3 * xHeight / 10 && chunk.box.bottom <= baseline + 4 * xHeight / 10;
  const int dotWidth = std::max(Frag_Thresholds().minWidth, graph.strokeWidth);
  const bool isSliver = graph.strokeWidth > 1 && chunk.box.Width() < dotWidth;
  if (!isSliver) {
    if (sitsOnBaseline && chunk.box.Width() <= 2 * dotWidth && edge.to == graph.LastNode()) AddCommaOrPeriod(chunk);
    return;
  }
  if (edge.from > 0 && 5 * chunk.box.Height() > 4 * xHeight) return;
  const bool isSureBar = Chunk_BestConfidence(&chunk) >= kCutSureConfidence &&
                         Cset_TestShapeFlags(Chunk_BestCode(&chunk), ShapeFlag::kUprightBar);
  if (sitsOnBaseline && edge.to >= graph.LastNode() - 1) {
    AddCommaOrPeriod(chunk);
  } else if (!isSureBar) {
    AddMadeUpGuess(chunk, kRejectCode);
  }
}

void Cut_MarkTinyQuote(const CutGraph& graph, Chunk& chunk) {
  const uint8_t code = Chunk_BestCode(&chunk);
  if (code != '\'' && code != '`' && code != kCharRightSingleQuote) return;
  const TextLine* line = graph.word->line;
  if (!line || line->stats.strokeWidth <= 3 || chunk.box.Width() * chunk.box.Height() >= 8) return;
  Chunk_FreeGuesses(chunk);
  AddMadeUpGuess(chunk, kRejectCode);
}

// A cut through two strokes has opened a bowl.
void Cut_DropFacingBrackets(const CutGraph& graph, const CutEdge& edge) {
  if (graph.multiLevel >= 2) return;
  const std::string_view openToLeft = graph.nodes[edge.from].inkRuns >= 2 ? ">)}]" : "";
  const std::string_view openToRight = graph.nodes[edge.to].inkRuns >= 2 ? "<({[C" : "";
  for (Guess* guess = nullptr; Chunk_NextGuess(*edge.chunk, guess);) {
    const auto isIn = [&](std::string_view codes) { return codes.find(guess->text[0]) != std::string_view::npos; };
    if (Guess_IsSingleChar(*guess) && (isIn(openToLeft) || isIn(openToRight))) Chunk_DeleteGuessAt(*edge.chunk, guess);
  }
}

}  // namespace lumorix
