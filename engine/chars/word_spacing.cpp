// Cutting a line's fragments into words: at wide gaps, around dot leaders, after a large initial and at the column
// separators of a table.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "engine/chars/text_line.h"
#include "engine/chars/word_chunk.h"
#include "engine/chars/word_source.h"
#include "engine/core/region.h"
#include "engine/fragments/span.h"
#include "engine/fragments/thresholds.h"
#include "engine/words/band_filter.h"

namespace lumorix {
namespace {

constexpr int kLightPrintDensity = 1400;

bool IsLeaderDot(const SpanFragment& fragment) { return fragment.flags.Has(SpanFragmentFlag::kLeaderDot); }

// A row of equal dots in the making.
class LeaderRun {
 public:
  explicit LeaderRun(SpanFragment& first) { Restart(first); }

  void Restart(SpanFragment& first) {
    first_ = last_ = &first;
    followers_ = 0;
    reach_ = 0;
  }

  void Offer(SpanFragment& fragment, const SpanFragment& previous) {
    const FragmentThresholds& limits = Frag_Thresholds();
    const int gap = fragment.box.left - previous.box.right;
    const bool isAlike = fragment.loops == 0 && std::abs(fragment.box.Width() - first_->box.Width()) < 5 &&
                         std::abs(fragment.box.top - previous.box.top) < 4 &&
                         fragment.box.bottom - fragment.box.top < limits.leaderDotHeightLimit && gap < limits.xDpi / 4;
    if (!isAlike) return;
    const int width = fragment.box.right - fragment.box.left;
    last_ = &fragment;
    ++followers_;
    reach_ = 2 * gap + width;
    pitch_ = std::min(pitch_, gap + width);
  }

  bool EndsBefore(const SpanFragment& fragment) const { return fragment.box.right - last_->box.right > reach_; }
  bool HasEnoughDots() const { return followers_ >= 4; }

  // Very fine dots drop out of a scan, so those are counted by the distance that they cover.
  bool SpansEnoughFineDots() const {
    const bool isFine = first_->box.right - first_->box.left < 5 && first_->box.Height() < 6;
    return followers_ > 0 && isFine && pitch_ > 0 && (last_->box.left - first_->box.right + pitch_ / 2) / pitch_ >= 5;
  }

  SpanFragment* MarkDots() const {
    for (SpanFragment* dot = first_; dot != last_->next; dot = dot->next) dot->flags.Set(SpanFragmentFlag::kLeaderDot);
    return first_;
  }

 private:
  SpanFragment* first_ = nullptr;
  SpanFragment* last_ = nullptr;
  int followers_ = 0;
  int reach_ = 0;  // How far beyond the last dot the next one may end.
  int pitch_ = INT16_MAX;
};

// Marks the first leader from `first` on and returns its first dot, or null.
SpanFragment* Chunk_FindLeaderRun(SpanFragment& first) {
  if (Word_IsOutsideBand(first.box.top, first.box.bottom)) return nullptr;
  LeaderRun run(first);
  for (SpanFragment* previous = &first; previous->next; previous = previous->next) {
    SpanFragment& fragment = *previous->next;
    fragment.flags.Clear(SpanFragmentFlag::kLeaderDot);
    run.Offer(fragment, *previous);
    if (!run.EndsBefore(fragment)) continue;
    if (run.HasEnoughDots() || run.SpansEnoughFineDots()) return run.MarkDots();
    run.Restart(fragment);
  }
  return run.HasEnoughDots() ? run.MarkDots() : nullptr;
}

void Chunk_RejoinLineWords(WordChunk& first) {
  for (SpanFragment** end = &first.fragments;;) {
    for (; *end; end = &(*end)->next) (*end)->flags.Clear(SpanFragmentFlag::kLeaderDot);
    if (!first.next) return;
    *end = std::exchange(first.next->fragments, nullptr);
    Chunk_FreeWordChunk(first.next);
  }
}

// In 1/10000 of the area above the baseline; rules and wide gaps are left out.
int MeasureInkDensity(const SpanFragment& first, const SpanFragment* end, const LineStats& stats) {
  int64_t pixels = 0;
  int64_t width = 0;
  int right = first.box.left;
  for (const SpanFragment* fragment = &first; fragment != end; fragment = fragment->next) {
    const Box& box = fragment->box;
    const bool isRule = box.Height() < 6 && box.Width() > 20;
    if (!isRule) {
      pixels += fragment->pixels;
      width += box.right - (box.left - right > stats.typicalHeight ? box.left : right);
    }
    right = box.right;
  }
  const int64_t area = width * (stats.baseline - stats.top + 1);
  return area > 0 ? static_cast<int>(std::min<int64_t>(pixels * 10000 / area, UINT16_MAX)) : 0;
}

void NoteInkDensity(TextLine& line, const SpanFragment& first, const SpanFragment* leader) {
  if (!line.stats.valid) return;
  LineGapStats& gaps = line.gaps;
  gaps.inkDensity = static_cast<uint16_t>(MeasureInkDensity(first, leader, line.stats));
  if (gaps.inkDensity < 1 || gaps.inkDensity >= kLightPrintDensity) return;
  // Light print falls into pieces, which are narrower than its characters.
  gaps.lightPrint = true;
  gaps.typicalWidth = std::max(gaps.typicalWidth, static_cast<int16_t>((3 * gaps.typicalHeight + 2) / 4));
}

// Decides whether a word ends between two fragments that belong to no leader.
class WordGapRule {
 public:
  WordGapRule(const TextLine& line, const WordChunk& word)
      : first_(word.fragments),
        threshold_(Gap_LastWordThreshold()),
        size_(line.gaps.typicalHeight),
        bodyHeight_(line.stats.typicalHeight),
        hasColumns_(Rgn_IsContainerKind(word.region)) {
    const bool isWidelySet = threshold_ >= 8 && size_ >= 1 && line.gaps.typicalWidth * 10 / size_ >= 6;
    if (isWidelySet) narrowAllowance_ = (size_ + 4) / 8;
  }

  bool Separates(const SpanFragment& previous, const SpanFragment& next, int wordRight) const {
    if (next.box.left - wordRight - Allowance(previous, next) > threshold_) return true;
    const bool followsInitial = &previous == first_ && previous.box.Height() > 2 * size_ - size_ / 8;
    if (followsInitial && next.box.Height() > size_ / 4 + size_ / 2) return true;
    return hasColumns_ &&
           previous.flags.Has(SpanFragmentFlag::kOddColumn) != next.flags.Has(SpanFragmentFlag::kOddColumn);
  }

 private:
  bool IsNarrow(const Box& box) const { return box.Height() > bodyHeight_ && 5 * box.Width() < 2 * box.Height(); }

  // In widely set type an 'l' or a '1' has white on both sides that belongs to the letter.
  int Allowance(const SpanFragment& previous, const SpanFragment& next) const {
    const int narrowSides = IsNarrow(previous.box) + IsNarrow(next.box);
    return (narrowAllowance_ * narrowSides + 1) / 2;
  }

  const SpanFragment* first_;
  int threshold_;
  int size_;
  int bodyHeight_;
  bool hasColumns_;
  int narrowAllowance_ = 0;
};

void MeasureWord(WordChunk& word, const SpanFragment& last) {
  if (IsLeaderDot(last)) {
    word.box = word.fragments->box;
    Word_UnionBox(word.box, last.box);
    word.marks = WordMark::kLeader;
    return;
  }
  Chunk_WordBoxFromFragments(word);
  word.marks = {};
  for (const SpanFragment* fragment = word.fragments; fragment; fragment = fragment->next) {
    word.marks.Set(WordMarks::FromBits(fragment->flags.bits()));
  }
}

// The fragments up to `last` become a new word in front of `rest`.
void Chunk_SplitWordAt(WordChunk& rest, SpanFragment& last) {
  WordChunk* word = Chunk_NewWordFromFragments(rest.fragments);
  if (!word) return;
  rest.fragments = std::exchange(last.next, nullptr);
  Line_InsertWordBefore(rest, *word);
  MeasureWord(*word, last);
}

}  // namespace

void Chunk_SplitLineIntoWords(TextLine& group) {
  if (!group.firstWord) return;
  WordChunk& rest = *group.firstWord;
  Line_MeasureGaps(group.firstWord, group.lastWord, group.gaps);
  Chunk_RejoinLineWords(rest);
  if (!rest.fragments) return;

  SpanFragment* previous = rest.fragments;
  const SpanFragment* leader = Chunk_FindLeaderRun(*previous);
  NoteInkDensity(group, *previous, leader);
  const WordGapRule gapRule(group, rest);
  int wordRight = previous->box.right;
  while (SpanFragment* next = previous->next) {
    const bool leaderEnds = IsLeaderDot(*previous) && !IsLeaderDot(*next);
    const bool mayBeGap = next->box.right > wordRight && !IsLeaderDot(*next);
    if (next == leader || leaderEnds || (mayBeGap && gapRule.Separates(*previous, *next, wordRight))) {
      Chunk_SplitWordAt(rest, *previous);
      wordRight = next->box.right;
    }
    if (leaderEnds) leader = Chunk_FindLeaderRun(*next);
    wordRight = std::max<int>(wordRight, next->box.right);
    previous = next;
  }
  MeasureWord(rest, *previous);
}

}  // namespace lumorix
