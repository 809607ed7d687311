#include "engine/chars/prototype_classifier.h"

#include <algorithm>
#include <cstdlib>

#include "engine/chars/byte_bitmap.h"
#include "engine/chars/chunk.h"
#include "engine/chars/prototype_search_internal.h"
#include "engine/chars/prototypes.h"
#include "engine/chars/text_line.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/parameters.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/region.h"
#include "engine/core/scope_guard.h"
#include "engine/core/status.h"
#include "engine/fragments/thresholds.h"
#include "engine/words/charset.h"

namespace lumorix {
namespace {

constexpr int kNoRetryNeeded = 700;
constexpr int kLeastWindow = 160;
constexpr int kYenCode = 165;
constexpr size_t kUsualHits = 128;

// In per mille, by how far a candidate's aspect class is off.
constexpr std::array<int, 8> kAspectPenalty = {1000, 885, 840, 790, 745, 560, 500, 400};

// The glyph of the last classification in context, which a caller may have searched again.
QueryGlyph contextQuery;
// The best confidence of each code while a list is pruned; all 0 between prunings, so that none has to clear it.
std::array<uint16_t, kCodeMask + 1> bestOfCode = {};

// What the word's line says about how to read a chunk. Without a line nothing applies.
struct LineContext {
  int typicalHeight = 0;
  bool hasLine = false;
  bool isTall = false;
  bool isHeadline = false;
  bool isCondensed = false;
  bool isFixedPitch = false;
  bool isSmallText = false;  // And the chunk is no larger than the rest of it.

  bool AdmitsHyphen(const Chunk& chunk, int heightsPerHyphen) const {
    return chunk.box.Width() >= (hasLine ? typicalHeight / heightsPerHyphen : 5);
  }
};

// A chunk no larger than the rest of a line of small text.
bool Cls_IsSmallForLine(const WordChunk& word, const Chunk& chunk) {
  const int height = word.line->gaps.typicalHeight;
  return height < kSmallGlyphRows && chunk.box.Height() + 1 < 2 * height;
}

LineContext ContextOf(const Chunk& chunk, const WordChunk* word) {
  if (!word || !word->line) return {};
  const LineGapStats& gaps = word->line->gaps;
  const int height = gaps.typicalHeight;
  const int elevenPoints = Frag_Thresholds().elevenPointHeight;
  return {.typicalHeight = height,
          .hasLine = true,
          .isTall = height >= elevenPoints,
          .isHeadline = height >= 2 * elevenPoints,
          .isCondensed = 2 * height > 5 * gaps.typicalWidth,
          .isFixedPitch = gaps.pitchClass == PitchClass::kFixed,
          .isSmallText = Cls_IsSmallForLine(*word, chunk)};
}

bool WantsWideWindow(const LineContext& line, const WordChunk* word) {
  const Region* region = line.hasLine ? Rgn_Find(word->region) : nullptr;
  return line.isTall || (region && region->kind == RegionKind::kPictureText);
}

void SearchSets(CandidateList& candidates, QueryGlyph& query, const Chunk& chunk, const WordChunk* word,
                const LineContext& line, WordMode mode) {
  candidates.items.reserve(kUsualHits);
  candidates.slant = query.slant;
  SearchOptions options{.pass = ModeIndex(mode) + (line.isHeadline ? 2 : 0),
                        .thorough = Prop_IsOn(EngineParam::kThoroughRecognition),
                        .admitsHyphen = line.AdmitsHyphen(chunk, mode == WordMode::kLast ? 5 : 4)};
  if (!Eng_IsLowResolutionMode() && !line.isSmallText) {
    return Cls_SearchPass(candidates, query, query.isSmall ? kSmallGlyphSet : kGeneralSet, options);
  }
  // Coarse print gets more slack, provided that lexicons can sort out what that lets in. It comes on top of a
  // headline's two passes: only their sum reaches the passes that leave the trees for whole sets.
  if (!word || Prop_GetStatus(StatusField::kLexiconsUsable) != 0) options.pass += 3;
  if (query.isSmall || line.isSmallText) Cls_SearchPass(candidates, query, kSmallGlyphSet, options);
  Cls_SearchPass(candidates, query, kGeneralSet, options);
  Cls_SearchPass(candidates, query, kCoarsePrintSet, options);
}

// Blank unless the grid is the standard one, for which the two shape tests below are made.
ScratchGlyph StandardCells(const QueryGlyph& query) {
  ScratchGlyph cells(kStandardGridSide, kStandardGridSide);
  const GlyphGrid& grid = Cls_GlyphGrid();
  if (grid.width == kStandardGridSide && grid.height == kStandardGridSide) Cls_UnpackGlyphBits(query.bits, cells);
  return cells;
}

// Columns 0 to 3 of a grid row, the leftmost in the high bit.
int Cls_LeftColumnBits(const ByteBitmap& cells, int row) {
  return cells.At(0, row) << 3 | cells.At(1, row) << 2 | cells.At(2, row) << 1 | cells.At(3, row);
}

// Columns 4 and 5 of a grid row, the left one in the high bit.
int Cls_RightColumnBits(const ByteBitmap& cells, int row) { return cells.At(4, row) << 1 | cells.At(5, row); }

// The crossbars of a yen sign make its left outline jump out and back, where that of a 'Y' only moves right.
bool HasYenBars(const QueryGlyph& query) {
  const ScratchGlyph cells = StandardCells(query);
  // Rows are taken in pairs, and the right columns of a row are those of the first of its pair.
  const auto firstBlack = [&](int row) {
    const int code = Cls_LeftColumnBits(cells, row) << 2 | Cls_RightColumnBits(cells, row - row % 2);
    int column = 0;
    while (column < 6 && (code & 0x20 >> column) == 0) ++column;
    return column;
  };
  int movedLeft = 0;
  bool movedRight = false;
  for (int row = 4; row < 9; ++row) {
    const int move = firstBlack(row) - firstBlack(row + 1);
    movedLeft += std::max(move, 0);
    movedRight |= move < 0;
  }
  return movedRight && movedLeft >= 2;
}

bool Contains(const CandidateList& candidates, int code) {
  return std::any_of(candidates.items.begin(), candidates.items.end(),
                     [&](const ClassCandidate& candidate) { return candidate.Code() == code; });
}

void Cls_DecideYOrYen(CandidateList& candidates, const QueryGlyph& query) {
  if (!Contains(candidates, 'Y') || !Contains(candidates, kYenCode)) return;
  const int loser = HasYenBars(query) ? 'Y' : kYenCode;
  for (ClassCandidate& candidate : candidates.items) {
    if (candidate.Code() == loser) candidate.confidence = 0;
  }
}

// Whether the top of a glyph in several pieces is too broad or broken for a '1'.
bool Cls_OneShapeTest(const QueryGlyph& query) {
  const ScratchGlyph cells = StandardCells(query);
  const auto runsInTile = [&](int row, int firstColumn) {
    int runs = 0;
    for (int x = firstColumn; x < firstColumn + 4; ++x) {
      runs += cells.At(x, row) && (x == firstColumn || !cells.At(x - 1, row));
    }
    return runs;
  };
  const auto isSingle = [&](int row) { return runsInTile(row, 0) + runsInTile(row, 4) <= 1; };
  return !isSingle(1) || (!isSingle(2) && !isSingle(3));
}

void PenaliseOddAspects(CandidateList& candidates, const QueryGlyph& query, bool fixedPitch) {
  if (candidates.items.size() < 2) return;
  const int aspectClass = query.AspectClass();
  const auto offBy = [&](const ClassCandidate& candidate) {
    return std::abs(aspectClass - candidate.prototype->AspectClass());
  };
  int closest = 16;
  for (const ClassCandidate& candidate : candidates.items) closest = std::min(closest, offBy(candidate));
  // A typewriter stretches and squeezes its letters to one width.
  if (fixedPitch) closest = std::max(closest, 3);
  for (ClassCandidate& candidate : candidates.items) {
    const int excess = offBy(candidate) - std::max(closest, candidate.prototype->PenaltyTolerance());
    // Most are within their tolerance, which costs nothing.
    static_assert(kAspectPenalty[0] == 1000);
    if (excess <= 0) continue;
    const int factor = kAspectPenalty[std::clamp<int>(excess, 0, kAspectPenalty.size() - 1)];
    candidate.confidence = static_cast<uint16_t>(candidate.confidence * factor / 1000);
  }
}

// Whether the chunk is too small for letters and digits, whose candidates then go.
bool DropLettersTooSmallToRead(CandidateList& candidates, int chunkHeight) {
  if (chunkHeight >= std::max(6, Frag_Thresholds().minHeight)) return false;
  std::erase_if(candidates.items, [&](const ClassCandidate& candidate) {
    const int code = candidate.Code();
    return Cset_HasClass(code, CharClass::kLetterOrDigit) || (chunkHeight < 4 && code != '.' && code != '-');
  });
  return true;
}

// Of equals the first stays, and the order is kept.
void KeepBestOfEachCode(PoolVector<ClassCandidate>& items) {
  std::array<uint16_t, kCodeMask + 1>& best = bestOfCode;
  for (const ClassCandidate& item : items) best[item.Code()] = std::max(best[item.Code()], item.confidence);
  size_t kept = 0;
  for (const ClassCandidate& item : items) {
    if (item.confidence != best[item.Code()]) continue;
    best[item.Code()] = UINT16_MAX;
    items[kept++] = item;
  }
  items.resize(kept);
  // Each code of the list kept a candidate, so these are all the entries that were set.
  for (const ClassCandidate& item : items) best[item.Code()] = 0;
}

// A match of a glyph that had to be thinned counts for less, above all against a bar, which thinning cannot improve.
void DiscountThinnedHits(std::span<ClassCandidate> hits, bool firstWasNarrow) {
  for (ClassCandidate& hit : hits) {
    const int discounted = std::max(hit.confidence - 60, 60);
    hit.confidence = static_cast<uint16_t>(firstWasNarrow ? discounted * 9 / 10 : discounted);
  }
}

}  // namespace

void Cls_FreeCandidateList(CandidateList& candidates) { candidates.items.clear(); }

int Cls_ClassifyWithRetry(CandidateList& candidates, Chunk& chunk, const WordChunk* word, WordMode mode) {
  Cls_FreeCandidateList(candidates);
  const int first = Cls_ClassifyChunk(candidates, chunk, word, mode);
  if (first >= kNoRetryNeeded) return first;
  return std::max(first, Cls_ClassifyBoldChunk(candidates, chunk, word, mode, /*isRetry=*/true));
}

int Cls_ClassifyChunk(CandidateList& candidates, Chunk& chunk, const WordChunk* word, WordMode mode) {
  const LineContext line = ContextOf(chunk, word);
  const bool narrowTrim = line.isHeadline && (line.isCondensed || 3 * chunk.box.Width() < chunk.box.Height());
  QueryGlyph* prepared = Cls_QueryGlyph();
  if (!prepared || !Cls_PrepareQueryFromChunk(*prepared, chunk, narrowTrim)) return candidates.BestConfidence();
  QueryGlyph& query = *prepared;
  const ScopeGuard releaseGlyph([&] { Cls_GlyphBitsDelete(query.bits); });

  SearchSets(candidates, query, chunk, word, line, mode);
  Cls_DecideYOrYen(candidates, query);
  Cls_FinishCandidates(candidates, query, chunk.box.Height(), WantsWideWindow(line, word), line.isFixedPitch);
  const bool leadsWithOne = !candidates.items.empty() && candidates.items.front().Code() == '1';
  if (leadsWithOne && chunk.fragmentCount >= 2 && Cls_OneShapeTest(query)) candidates.items.front().confidence = 0;
  return candidates.BestConfidence();
}

int Cls_ClassifyBoldChunk(CandidateList& candidates, Chunk& chunk, const WordChunk* word, WordMode mode, bool isRetry) {
  QueryGlyph* prepared = Cls_QueryGlyph();
  if (!prepared || !Cls_PrepareBoldQueryFromChunk(*prepared, chunk)) {
    // Without a thinned glyph there is nothing new to score: the first attempt's list is only put back in order,
    // not finished a second time.
    Cls_SortCandidatesByConfidence(candidates);
    return candidates.BestConfidence();
  }
  QueryGlyph& query = *prepared;
  const ScopeGuard releaseGlyph([&] { Cls_GlyphBitsDelete(query.bits); });
  const bool firstWasNarrow = Cls_IsNarrowVertical(candidates);
  const size_t earlier = candidates.items.size();
  const LineContext line = ContextOf(chunk, word);
  std::reverse(candidates.items.begin(), candidates.items.end());
  SearchSets(candidates, query, chunk, word, line, mode);
  if (isRetry) DiscountThinnedHits(std::span(candidates.items).subspan(earlier), firstWasNarrow);
  Cls_FinishCandidates(candidates, query, chunk.box.Height(), WantsWideWindow(line, word), line.isFixedPitch);
  return candidates.BestConfidence();
}

int Cls_ClassifyInContext(CandidateList& candidates, Chunk& chunk, const WordChunk* word, int wantedCount,
                          std::span<const uint16_t> requestedCodes, bool reuseQuery) {
  Cls_FreeCandidateList(candidates);
  const LineContext line = ContextOf(chunk, word);
  if (!reuseQuery) Cls_PrepareQueryFromChunk(contextQuery, chunk, line.isHeadline && line.isCondensed);
  if (!contextQuery.isPrepared) return 0;

  candidates.slant = contextQuery.slant;
  candidates.aspectCode = contextQuery.aspectCode;
  Cls_FindNearestCodes(candidates, contextQuery,
                       {.sets = {true, contextQuery.isSmall, Eng_IsLowResolutionMode() || line.isSmallText},
                        .codes = requestedCodes,
                        .wantedCount = wantedCount,
                        .admitsHyphen = line.AdmitsHyphen(chunk, 4)});
  contextQuery.isSmall |= line.isSmallText;
  return candidates.BestConfidence();
}

void Cls_FinishCandidates(CandidateList& candidates, const QueryGlyph& query, int chunkHeight, bool wideWindow,
                          bool fixedPitch) {
  PenaliseOddAspects(candidates, query, fixedPitch);
  // The first of the highest of a code is the one that the stable sort would put first of that code, so keeping it
  // before the sort keeps the same candidates in the same order, and leaves fewer to sort.
  KeepBestOfEachCode(candidates.items);
  // A chunk too small for everything that it was taken for leaves the window as it was.
  if (DropLettersTooSmallToRead(candidates, chunkHeight) && candidates.items.empty()) return;
  Cls_SortCandidatesByConfidence(candidates);
  const int best = candidates.BestConfidence();
  candidates.confidenceWindow = std::max(best / (wideWindow ? 2 : 4), kLeastWindow);
  std::erase_if(candidates.items, [&](const ClassCandidate& candidate) { return candidate.confidence < best / 2; });
}

// By insertion: the lists are short, and this needs no memory.
void Cls_SortCandidatesByConfidence(CandidateList& candidates) {
  const auto isBetter = [](const ClassCandidate& a, const ClassCandidate& b) { return a.confidence > b.confidence; };
  for (auto item = candidates.items.begin(); item != candidates.items.end(); ++item) {
    std::rotate(std::upper_bound(candidates.items.begin(), item, *item, isBetter), item, item + 1);
  }
}

bool Cls_IsNarrowVertical(const CandidateList& candidates) {
  const int code = candidates.items.empty() ? 0 : candidates.items.front().Code();
  return code == 'l' || code == 'i' || code == '1' || code == 't';
}

}  // namespace lumorix
