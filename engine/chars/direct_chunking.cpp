#include "engine/chars/direct_chunking.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "engine/chars/chunk.h"
#include "engine/chars/chunk_recognition.h"
#include "engine/chars/line_fit.h"
#include "engine/chars/rescoring.h"
#include "engine/chars/rule_words.h"
#include "engine/chars/text_line.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/page_image.h"
#include "engine/core/parameters.h"
#include "engine/core/scope_guard.h"
#include "engine/fragments/chunk_extents.h"
#include "engine/fragments/span.h"
#include "engine/words/band_filter.h"
#include "engine/words/charset.h"

namespace lumorix {
namespace {

constexpr int kMostFragmentsPerChunk = 5;
// A "word" of more is a picture; only its first chunk is made.
constexpr int kMostFragmentsPerWord = 192;
constexpr int kAcceptableConfidence = 180;
// Strokes thinner than this break, and the shape rules mend them.
constexpr int kSturdyStroke = 4;

// Sizes here are differences of edges, one less than pixel counts.
int Across(const Box& box) { return box.right - box.left; }
int Down(const Box& box) { return box.bottom - box.top; }

bool IsOneOf(int code, std::string_view characters) {
  return characters.find(static_cast<char>(code)) != std::string_view::npos;
}

LineGapStats GapsOf(const WordChunk& word) {
  if (word.line) return word.line->gaps;
  LineGapStats gaps;
  Line_MeasureGaps(&word, &word, gaps);
  return gaps;
}

SpanFragment* LastFragment(const Chunk& chunk) {
  const Comb* comb = chunk.combs;
  while (comb->next) comb = comb->next;
  return comb->fragment;
}

// --- Which fragments make a character ---

bool LiesInMiddleOf(const Box& small, const Box& tall) {
  const int margin = Down(tall) / 4 + 1;
  return small.top >= tall.top + margin && small.bottom <= tall.bottom - margin;
}

bool Touches(const Chunk& chunk, SpanFragment& fragment, int distance) {
  Comb comb{.fragment = &fragment};
  Chunk other;
  other.box = fragment.box;
  other.combs = &comb;
  return Chunk_FragmentsTouch(chunk, other, distance);
}

// A dot or accent that is nearer to this chunk than to the next fragment.
bool IsMarkOf(const Box& chunk, const SpanFragment& mark, int gap) {
  const bool isSmallAndHigh =
      Down(mark.box) <= Chunk_Thresholds().smallMarkHeight && mark.box.bottom < chunk.bottom - Down(chunk) / 2;
  return isSmallAndHigh && (!mark.next || gap < 1 || gap < mark.next->box.left - mark.box.right);
}

// A full stop at the end of a word tucks in under the arm of a 'v', 'w' or 'y'.
bool IsStopUnderArm(const WordChunk& word, Chunk& chunk, const Box& dot) {
  const int stroke = word.line ? word.line->stats.strokeWidth : 0;
  if (stroke < kSturdyStroke || word.box.right - std::min(chunk.box.right, dot.right) >= stroke) return false;
  const int top = dot.top - word.line->stats.baseline;
  const int bottom = dot.bottom - word.line->stats.baseline;
  const bool isAtBaseline =
      top != 0 && top > -2 * stroke && top < stroke && bottom != 0 && bottom > -stroke && bottom < 2 * stroke;
  if (Across(chunk.box) <= 2 * Across(dot) || !isAtBaseline) return false;

  Cls_ReclassifyChunk(chunk, &word, WordMode::kFirst);
  constexpr std::string_view kLettersWithArm = "wyvWYV";
  const int code = Chunk_BestCode(&chunk);
  if (IsOneOf(code, kLettersWithArm) || IsOneOf(Cset_GetBaseLetter(code), kLettersWithArm)) return true;
  // The join goes ahead, and the join requests of the trial reading go with its guesses.
  Chunk_FreeGuesses(chunk);
  chunk.flags.Clear(kJoinRequests);
  return false;
}

bool Chunk_JoinTest(const WordChunk& word, Chunk& chunk, SpanFragment& next, const JoinLimits& limits) {
  const Box& box = chunk.box;
  const int gap = next.box.left - box.right;
  const int touchDistance = Chunk_Thresholds().touchDistance;
  const bool mayBeSerif = gap <= touchDistance && (Down(box) > 3 * Down(next.box) || Down(next.box) > 3 * Down(box));
  // A hyphen before a tall letter.
  if (mayBeSerif && LiesInMiddleOf(box, next.box)) return false;

  const int narrower = std::min(Across(box), Across(next.box));
  const bool overlapsWell = -gap >= (narrower + 2) / 4 + narrower / 8;
  if (!overlapsWell) {
    if (std::max(box.right, next.box.right) - box.left > limits.width) return false;
    if (gap > limits.gap && !IsMarkOf(box, next, gap) && !(mayBeSerif && Touches(chunk, next, touchDistance))) {
      return false;
    }
  }
  return !IsStopUnderArm(word, chunk, next.box);
}

// What one run of direct chunking or refinement works with: the word, its mode and the join limits of its line.
struct BuildState {
  BuildState(WordChunk& word, WordMode mode) : word(word), mode(mode), limits(Chunk_JoinLimits(word, mode)) {}

  WordChunk& word;
  WordMode mode;
  JoinLimits limits;
};

int Recognize(const BuildState& state, Chunk& chunk) {
  return Chunk_Recognize(state.word, chunk, state.mode,
                         Chunk_ShouldClassify(state.word, chunk, state.mode, state.limits.width));
}

Chunk* Predecessor(const WordChunk& word, const Chunk& chunk) {
  Chunk* before = word.chunks;
  while (before && before->next != &chunk) before = before->next;
  return before;
}

// A chunk of `first` and the fragments after it that pass the join test, at most `maxCount` of them. The first
// `forcedCount` are taken without the test.
Chunk* Chunk_BuildFromFragments(const BuildState& state, SpanFragment& first, int maxCount, int forcedCount) {
  Chunk* chunk = Chunk_NewFromFragment(&first);
  if (!chunk) return nullptr;
  chunk->fragmentCount = 1;
  for (SpanFragment* next = first.next; next && chunk->fragmentCount < maxCount; next = next->next) {
    const auto gap = static_cast<int16_t>(next->box.left - chunk->box.right);
    const bool joins = chunk->fragmentCount < forcedCount || Chunk_JoinTest(state.word, *chunk, *next, state.limits);
    if (!joins || !Chunk_AppendFragment(*chunk, *next)) break;
    ++chunk->fragmentCount;
    chunk->widestGap = std::max(chunk->widestGap, gap);
  }
  return chunk;
}

// The best chunk that starts with `first`. When no smaller one reads well, the first and largest stands, except that
// the last attempt takes whichever reads best.
Chunk* BuildCharacter(const BuildState& state, SpanFragment& first) {
  Chunk* fallback = nullptr;
  int fallbackConfidence = 0;
  for (int mostFragments = kMostFragmentsPerChunk; mostFragments > 0;) {
    Chunk* chunk = Chunk_BuildFromFragments(state, first, mostFragments, 0);
    if (!chunk) break;
    Word_UnionBox(state.word.box, chunk->box);
    const int confidence = Recognize(state, *chunk);
    if (chunk->flags.HasAny(kJoinRequests) || (chunk->guesses && confidence >= kAcceptableConfidence)) {
      Chunk_Free(fallback);
      return chunk;
    }
    const int surplus = Chunk_SplitWideChunk(*chunk, state.mode);
    mostFragments = surplus > 0 ? chunk->fragmentCount - surplus : 0;
    if (!fallback || (state.mode == WordMode::kLast && confidence > fallbackConfidence)) {
      std::swap(fallback, chunk);
      fallbackConfidence = confidence;
    }
    Chunk_Free(chunk);
  }
  return fallback;
}

// Those of `left` and of the chunk after it or, while that has not been built, of the next fragment. 0 unless they
// are close and follow each other in the word's chain.
int CountJoinableFragments(const Chunk& left, int distance) {
  int leftCount = 0;
  SpanFragment* last = nullptr;
  if (!Chunk_CombsFollowChain(left, leftCount, last) || !last->next) return 0;
  const SpanFragment* following = last->next;
  const Chunk* right = left.next;
  int rightCount = 1;
  if (right && (!Chunk_CombsFollowChain(*right, rightCount, last) || right->combs->fragment != following)) return 0;
  return (right ? right->box.left : following->box.left) - left.box.right <= distance ? leftCount + rightCount : 0;
}

void ReplacePair(WordChunk& word, Chunk& left, Chunk& joined) {
  Chunk* before = Predecessor(word, left);
  (before ? before->next : word.chunks) = &joined;
  if (left.next) joined.next = left.next->next;
  Chunk_Free(left.next);
  Chunk_Free(&left);
}

// Carries out the join that a chunk of the word asks for, and returns the chunk that now stands in its place.
Chunk* Chunk_MergeNeighbours(const BuildState& state, Chunk& chunk) {
  const bool joinsNext = chunk.flags.Has(ChunkFlag::kJoinNext);
  Chunk* left = joinsNext ? &chunk : Predecessor(state.word, chunk);
  const int distance = Eng_PageGeometry().xDpi / 60 * (chunk.flags.Has(ChunkFlag::kShapeJoin) ? 2 : 1);
  const int fragments = left ? CountJoinableFragments(*left, distance) : 0;
  if (fragments == 0) return &chunk;

  Chunk* joined = Chunk_BuildFromFragments(state, *left->combs->fragment, fragments, fragments);
  if (joined && joined->fragmentCount == fragments) Recognize(state, *joined);
  if (!joined || !joined->guesses) {
    Chunk_Free(joined);
    chunk.flags.Clear(joinsNext ? ChunkFlag::kJoinNext : ChunkFlag::kJoinPrevious);
    return &chunk;
  }
  ReplacePair(state.word, *left, *joined);
  return joined;
}

// The same for as long as the result asks for more.
Chunk* Chunk_MergeChain(const BuildState& state, Chunk& first) {
  for (Chunk* chunk = &first;;) {
    Chunk* joined = Chunk_MergeNeighbours(state, *chunk);
    if (joined == chunk || !joined->flags.HasAny(kJoinRequests)) return joined;
    chunk = joined;
  }
}

// --- Halves of broken letters ---

constexpr ChunkFlags kFarJoinNext{ChunkFlag::kJoinNext, ChunkFlag::kShapeJoin};
constexpr ChunkFlags kFarJoinPrevious{ChunkFlag::kJoinPrevious, ChunkFlag::kShapeJoin};

ChunkFlags JoinsForReject(const Chunk& chunk, bool hasPrevious, int letterGap) {
  if (chunk.next && (!hasPrevious || chunk.next->box.left - chunk.box.right < letterGap / 2 + 1)) {
    return ChunkFlag::kJoinNext;
  }
  return hasPrevious ? ChunkFlag::kJoinPrevious : ChunkFlags{};
}

// A stem whose ink lies off its middle has a stump on the other side, where the rest of its letter broke off.
ChunkFlags JoinsForLopsidedStem(Chunk& chunk, bool hasPrevious, int stroke) {
  const int code = Chunk_BestCode(&chunk);
  const bool isSymmetric = IsOneOf(code, "iI:");
  // A line made without statistics has stroke 0, which would pass any "stroke below" test and then divide by it.
  if (stroke == 0 || 2 * chunk.box.Width() >= chunk.box.Height() || !(isSymmetric || IsOneOf(code, "1l"))) return {};
  const int centroid = std::abs(Chunk_CentroidX10(chunk));
  if (centroid == 0) return {};

  const int offset = (5 * chunk.box.Width() - centroid) / stroke;
  const int tolerance = isSymmetric ? 4 : 6;
  if (offset < -tolerance && hasPrevious) return isSymmetric ? kFarJoinPrevious : ChunkFlag::kJoinPrevious;
  if (offset > tolerance && chunk.next) return isSymmetric ? kFarJoinNext : ChunkFlag::kJoinNext;
  return {};
}

// Brackets inside a word are the halves of an 'o', and "ii" those of an 'n' or 'u'.
ChunkFlags JoinsForUnlikelyText(const Chunk& chunk, bool hasPrevious) {
  const int code = Chunk_BestCode(&chunk);
  if (code == '(' && hasPrevious) return kFarJoinNext;
  if (!chunk.next || !chunk.next->guesses) return {};
  const int nextCode = Chunk_BestCode(chunk.next);
  if (code == ')' && !IsOneOf(nextCode, ",.")) return kFarJoinPrevious;
  return code == 'i' && nextCode == 'i' ? kFarJoinNext : ChunkFlags{};
}

Chunk* Chunk_ApplyShapeJoins(const BuildState& state, const TextLine& line, Chunk* chunk) {
  const bool hasPrevious = Predecessor(state.word, *chunk) != nullptr;
  if (Chunk_BestCode(chunk) == kRejectCode) chunk->flags.Set(JoinsForReject(*chunk, hasPrevious, line.gaps.letterGap));
  chunk->flags.Set(JoinsForLopsidedStem(*chunk, hasPrevious, line.stats.strokeWidth));
  chunk->flags.Set(JoinsForUnlikelyText(*chunk, hasPrevious));
  if (chunk->flags.HasAny(kJoinRequests)) chunk = Chunk_MergeNeighbours(state, *chunk);
  chunk->flags.Clear(ChunkFlag::kShapeJoin);
  return chunk;
}

// Whether a fragment shares its columns with the others so far, as a dot, an accent or a broken-off bar does.
bool BelongsWith(const Box& leading, const Box& fragment) {
  const int shared = Line_ColumnOverlap(leading, fragment);
  const bool isBeside = Line_RowOverlap(leading, fragment) >= std::min(Down(leading), Down(fragment)) / 2;
  return isBeside ? shared >= 1 && shared + shared / 2 + 1 >= std::min(Across(leading), Across(fragment)) : shared >= 0;
}

}  // namespace

JoinLimits Chunk_JoinLimits(const WordChunk& word, WordMode mode) {
  const LineGapStats gaps = GapsOf(word);
  const int width = gaps.typicalWidth;
  JoinLimits limits;
  switch (mode) {
    case WordMode::kFirst:
      limits = {gaps.typicalHeight >= Chunk_Thresholds().tallLineHeight ? -4 : 0, width + width / 2};
      if (Eng_IsLowResolutionMode()) limits.gap = gaps.letterGap / 2;
      break;
    case WordMode::kRetry: limits = {gaps.letterGap / 2 + 1, 2 * width - 1}; break;
    case WordMode::kLast: limits = {(gaps.letterGap + 1) / 2, 2 * width}; break;
  }
  if (word.flags.Has(WordFlag::kDropCap)) limits.width = 8 * width;
  return limits;
}

void Chunk_BuildDirect(WordChunk& word, WordMode mode) {
  Chunk_FreeWordChunks(word);
  const BuildState state(word, mode);
  const bool isLeader = word.marks.Has(WordMark::kLeader);
  const bool isPicture = !isLeader && Chunk_CountWordFragments(word) > kMostFragmentsPerWord;
  Chunk** end = &word.chunks;
  for (SpanFragment* first = word.fragments; first;) {
    Chunk* chunk = *end = BuildCharacter(state, *first);
    if (!chunk) break;
    if (chunk->flags.HasAny(kJoinRequests)) chunk = Chunk_MergeChain(state, *chunk);
    end = &chunk->next;
    first = isPicture ? nullptr : LastFragment(*chunk)->next;
  }
  Chunk_MarkStackedFragments(word);
  if (isLeader) Chunk_CollapseRuleWord(word);
}

void Chunk_RefineWord(WordChunk& word, WordMode mode) {
  constexpr ChunkFlags kOneOffRequests{ChunkFlag::kShapeJoin, ChunkFlag::kRecognizeAgain};
  const BuildState state(word, mode);
  const bool hasThinStrokes = word.line && word.line->stats.strokeWidth < kSturdyStroke;
  for (Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    if (hasThinStrokes && chunk->guesses && !chunk->flags.Has(ChunkFlag::kShapeJoin)) {
      chunk = Chunk_ApplyShapeJoins(state, *word.line, chunk);
    }
    if (!chunk->combs && !chunk->glyph) continue;
    if (chunk->flags.Has(ChunkFlag::kShapeJoin)) {
      chunk = Chunk_MergeChain(state, *chunk);
    } else if (chunk->flags.HasAny({ChunkFlag::kRecognizeAgain, ChunkFlag::kSkipCache, ChunkFlag::kUnsure})) {
      Recognize(state, *chunk);
    }
    chunk->flags.Clear(kOneOffRequests);
  }
}

bool Chunk_FragmentsTouch(const Chunk& chunk, const Chunk& other, int distance) {
  if (Line_RowOverlap(chunk.box, other.box) < 1) return true;
  InkExtent* ownRows = Line_RowExtents(chunk);
  InkExtent* otherRows = Line_RowExtents(other);
  ScopeGuard freeExtents([&] {
    Line_FreeExtents(ownRows);
    Line_FreeExtents(otherRows);
  });
  if (!ownRows || !otherRows) return false;

  const auto nearestRow = [](const Box& box, int y) { return std::clamp<int>(y, box.top, box.bottom) - box.top; };
  const int lastRow = std::min(chunk.box.bottom, other.box.bottom) + 2;
  for (int y = std::max(chunk.box.top, other.box.top) - 2; y <= lastRow; ++y) {
    const InkExtent& own = ownRows[nearestRow(chunk.box, y)];
    const InkExtent& facing = otherRows[nearestRow(other.box, y)];
    const int gap = facing.low >= own.high ? facing.low - own.high : own.low - facing.high;
    if (gap >= 0 && gap <= distance) return true;
  }
  return false;
}

bool Chunk_ShouldClassify(const WordChunk& word, const Chunk& chunk, WordMode mode, int widthLimit) {
  const int widest = mode == WordMode::kFirst ? 2 * widthLimit : widthLimit * 8 / 5;
  if (chunk.box.Width() > widest && chunk.box.Height() >= GapsOf(word).typicalHeight / 2) return false;
  if (mode != WordMode::kFirst) return true;
  for (const Comb* comb = chunk.combs; comb && comb->next; comb = comb->next) {
    const Box& left = comb->fragment->box;
    const Box& right = comb->next->fragment->box;
    const bool standSideBySide = Line_RowOverlap(left, right) > std::max(Down(left), Down(right)) / 2;
    if (standSideBySide && right.left >= left.right) return false;
  }
  return true;
}

int Chunk_SplitWideChunk(const Chunk& chunk, WordMode mode) {
  if (!chunk.combs || !chunk.combs->next) return 0;
  if (mode == WordMode::kLast) return 1;
  Box leading = chunk.combs->fragment->box;
  int kept = 1;
  for (const Comb* comb = chunk.combs->next; comb && BelongsWith(leading, comb->fragment->box); comb = comb->next) {
    Word_UnionBox(leading, comb->fragment->box);
    ++kept;
  }
  return Chunk_CountFragments(chunk) - kept;
}

void Chunk_MarkStackedFragments(WordChunk& word) {
  for (Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    if (!chunk->combs) continue;
    Box body = chunk->combs->fragment->box;
    for (const Comb* comb = chunk->combs->next; comb; comb = comb->next) {
      if (Line_RowOverlap(body, comb->fragment->box) < 0) {
        chunk->flags.Set(ChunkFlag::kStacked);
      } else {
        Word_UnionBox(body, comb->fragment->box);
      }
    }
  }
}

}  // namespace lumorix
