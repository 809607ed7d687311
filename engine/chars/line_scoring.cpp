/*
 * Finds a line for one word by scoring it against the lines of its region, and reshapes words,
 * fragments and lines where they do not fit as they stand. Line_AssignWordByScore takes the word
 * out of its segment and lets a LineChoice gather and weigh the candidates; the word then ends up
 * in a line, back in its segment, or at the start of a new line. Placing it may merge two lines,
 * cut it at the borders between lines, or absorb or free it, so the caller's pointer can come back
 * null. Whatever is needed of the word later is saved before the choice begins.
 */
#include "engine/chars/line_scoring.h"

#include <algorithm>
#include <span>
#include <tuple>
#include <utility>

#include "engine/chars/chunk.h"
#include "engine/chars/line_estimate.h"
#include "engine/chars/line_fit.h"
#include "engine/chars/word_chunk.h"
#include "engine/chars/word_driver.h"
#include "engine/core/error_codes.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/pull_codes.h"
#include "engine/fragments/fragment_scanner.h"
#include "engine/fragments/line_segments.h"
#include "engine/words/band_filter.h"

namespace lumorix {
namespace {

constexpr size_t kMaxCandidates = 6;
// Scores of 80 and 55 differ by 25 and still count as a contest between the two lines; 80 and 54
// give the better one a clear win.
constexpr int kClearLead = 26;

// --- Dividing a word's ink ---

void Line_InsertByLeft(SpanFragment*& chain, SpanFragment* fragment) {
  // The merge takes whole chains, so a link left over from the fragment's former chain would drag
  // its old followers along.
  fragment->next = nullptr;
  chain = Frag_MergeByLeft(chain, fragment);
}

// Hands out the pieces that a re-scan left, oldest first, and frees any of another region on the way.
// kPullRowSourceEnded when none is left.
int Line_NextHeldFragment(PoolVector<SpanFragment*>& held, int region, SpanFragment*& fragment) {
  while (!held.empty()) {
    fragment = held.front();
    held.erase(held.begin());
    if (fragment->region == region) return kOk;
    Frag_FreeSpanFragment(fragment);
  }
  fragment = nullptr;
  return kPullRowSourceEnded;
}

// The vector owns the pieces only until the loop has emptied it: each one is then either in the
// chain or freed.
void ScanInto(SpanFragment*& chain, const SpanChain& spans) {
  PoolVector<SpanFragment*> held;
  Frag_RescanChain(spans, Frag_PageIsEightConnected(), [&](SpanFragment* piece) { held.push_back(piece); });
  for (SpanFragment* piece = nullptr; Line_NextHeldFragment(held, spans.region, piece) == kOk;) {
    Line_InsertByLeft(chain, piece);
  }
}

// The fragment is consumed; either half of it may fall into several pieces.
void Line_SplitSegmentAtRow(SpanFragment* fragment, int row, SpanFragment*& upper, SpanFragment*& lower) {
  SpanChain above = {.region = fragment->region};
  SpanChain below = above;
  while (fragment->firstSpan) {
    Span& span = Span_TakeEnd(fragment->firstSpan);
    // A span on the border row itself goes to the upper half.
    SpanChain& half = span.row <= row ? above : below;
    Span_Append(half.first, half.last, span);
  }
  // The spans have moved to the two halves, so only the emptied record is left to free.
  Frag_FreeSpanFragmentRecord(fragment);
  ScanInto(upper, above);
  ScanInto(lower, below);
}

// Leaves the upper ink in the word and returns the rest.
SpanFragment* TakeInkBelow(WordChunk& word, int row, int lineHeight) {
  SpanFragment* lower = nullptr;
  // The word's chain is emptied first because the loop rebuilds it, and the rest is advanced
  // before a fragment is relinked, which overwrites its link.
  for (SpanFragment* rest = std::exchange(word.fragments, nullptr); rest;) {
    SpanFragment* fragment = std::exchange(rest, rest->next);
    const int above = row - fragment->box.top;
    const int below = fragment->box.bottom - row;
    // A fragment is cut only if it reaches more than half a line height to both sides. With row
    // 100 and height 20, one from 85 to 115 is cut, while one from 92 to 130 has just 8 rows above
    // and goes down whole. For a fragment wholly on one side the smaller number is negative.
    if (std::min(above, below) > lineHeight / 2) {
      Line_SplitSegmentAtRow(fragment, row, word.fragments, lower);
    } else {
      Line_InsertByLeft(above > below ? word.fragments : lower, fragment);
    }
  }
  return lower;
}

// Null when all of the word lies on one side of the row, which the word's box then shows.
WordChunk* SplitOffLowerWord(WordChunk& word, int row, int lineHeight) {
  SpanFragment* lowerInk = TakeInkBelow(word, row, lineHeight);
  WordChunk* lower = word.fragments && lowerInk ? Chunk_NewWordChunk() : nullptr;
  if (lower) {
    *lower = word;
    lower->fragments = lowerInk;
    lower->flags.Clear(WordFlag::kSegmented);
    Chunk_WordBoxFromFragments(*lower);
    Chunk_QueueWordChunk(Chunk_IsQueued(word) ? &word : nullptr, *lower);
  } else {
    // Also reached when no new word could be had; the lower ink then returns to the word instead
    // of being lost.
    word.fragments = Frag_MergeByLeft(word.fragments, lowerInk);
  }
  if (word.fragments) Chunk_WordBoxFromFragments(word);
  return lower;
}

void RemoveFromChunks(WordChunk& word, const SpanFragment* fragment) {
  for (Chunk** link = &word.chunks; *link;) {
    Chunk& chunk = **link;
    if (Chunk_RemoveFragment(chunk, fragment)) {
      if (!chunk.combs) {
        // The link now points to the following chunk, so the loop must go on without advancing, or
        // it would skip one.
        Chunk_Free(std::exchange(*link, chunk.next));
        continue;
      }
      Chunk_FreeGlyph(chunk);
      Chunk_FreeTemplate(chunk);
      --chunk.fragmentCount;
      // A union can only grow, so the box is built afresh from the fragments that remain.
      Word_InitEmptyBox(chunk.box);
      for (const Comb* comb = chunk.combs; comb; comb = comb->next) Word_UnionBox(chunk.box, comb->fragment->box);
    }
    link = &chunk.next;
  }
}

// The fragment stage delivers them again, with the line that they belong to.
void Line_SplitOffLowFragments(WordChunk& word, int row) {
  // Fragments that start on the row or above it stay. The row is the bottom of the word's tallest
  // fragment, which therefore stays too, and the word cannot end up empty.
  for (SpanFragment** link = &word.fragments; *link;) {
    if ((*link)->box.top <= row) {
      link = &(*link)->next;
      continue;
    }
    SpanFragment* fragment = std::exchange(*link, (*link)->next);
    // The chunks must let go of the fragment before it leaves the word, as their combs point to
    // it.
    RemoveFromChunks(word, fragment);
    fragment->flags.Set(SpanFragmentFlag::kSplitOff);
    fragment->next = std::exchange(Frag_SplitOffFragments(), fragment);
  }
  Chunk_WordBoxFromFragments(word);
}

// --- Lines ---

// After a word has left its line for another: a line left empty goes, and any other is fitted to its remaining words.
void Line_RestoreWordLinks(TextLine& oldLine, int region) { Line_SettleAfterRemoval(oldLine, region); }

// A null `prev` puts the word at the front. The line's box is left alone, so callers have to bring
// it up to date.
void LinkWord(TextLine& line, WordChunk* prev, WordChunk& word) {
  Line_SetWordLinks(&line, word, prev, prev ? prev->next : line.firstWord);
  (word.prev ? word.prev->next : line.firstWord) = &word;
  (word.next ? word.next->prev : line.lastWord) = &word;
}

// Moves the words from `first` to `last` into a line of their own.
void MoveToNewLine(WordChunk* first, WordChunk* last) {
  TextLine& old = *first->line;
  TextLine* line = Line_New();
  if (!line) return;
  line->gaps = old.gaps;
  Line_CopyStats(line->stats, old.stats);
  // The end is read before the loop because unlinking changes the links of the last word too.
  for (const WordChunk* end = last->next; first != end;) {
    WordChunk& word = *std::exchange(first, first->next);
    Chunk_UnlinkWordChunk(word);
    LinkWord(*line, line->lastWord, word);
  }
  Line_UpdateBox(*line);
  Line_UpdateBox(old);
}

// A word that is too tall for the new line may hold ink of another, and what lies beyond it may be that other line.
void CutLineAtTallWords(WordChunk& word, const LineEstimate& estimate) {
  const EstimateEntry* baseline = estimate.Head(EstimateBand::kBaseline);
  const EstimateEntry* meanLine = estimate.Head(EstimateBand::kMeanLine);
  // A baseline at 119 and a mean line at 100 give 20 rows. Without both, three quarters of the
  // line height serve instead, such as 30 for a height of 40.
  const int xHeight = baseline && meanLine ? baseline->value - meanLine->value + 1 : 3 * Est_LineHeight(estimate) / 4;
  if (!word.line || xHeight < 1) return;
  const auto findTallWord = [&](WordChunk* WordChunk::*onward) {
    WordChunk* other = word.*onward;
    // Too tall means more than two and a half x-heights: for 20 rows, 50 still passes and 51 does
    // not. Raw words are passed over whatever their height.
    while (other && (other->flags.Has(WordFlag::kRaw) || 2 * other->box.Height() <= 5 * xHeight))
      other = other->*onward;
    return other;
  };
  // The tall word moves along with all that lies beyond it, while `word` stays, so the old line is
  // never emptied here.
  if (WordChunk* tall = findTallWord(&WordChunk::prev)) MoveToNewLine(word.line->firstWord, tall);
  if (WordChunk* tall = findTallWord(&WordChunk::next)) MoveToNewLine(tall, word.line->lastWord);
}

bool StartNewLine(WordChunk& word, AssignMode mode) {
  LineEstimate* estimate = Line_PrepareWordEstimate(word, mode);
  if (!estimate) return false;
  CutLineAtTallWords(word, *estimate);
  return Line_StartWithEstimate(word, estimate);
}

// A word that carries on the line's last one, level with it, may be nearly twice as high as the line.
bool IsTooTallFor(const TextLine& line, const WordChunk& word) {
  if (!line.estimate) return false;
  const int height = Line_Height(line);
  const WordChunk* before = word.queuePrev;
  const bool carriesOn =
      before && before == line.lastWord && (before->box.top == word.box.top || before->box.bottom == word.box.bottom);
  return word.box.Height() > height + height / 2 && !(carriesOn && word.box.Height() < 2 * height - height / 4);
}

// After kPlaced the word may be gone; after the other two it is untouched and in no line.
// kUndecided implies at least one candidate, on which PlaceAnyway relies.
enum class Choice { kPlaced, kUndecided, kNewLine };

// Finds the line of one word, which has been taken out of the segment that it came in.
class LineChoice {
 public:
  LineChoice(WordChunk*& word, bool segmentIsMarked, bool startsSegment)
      : word_(word), segmentIsMarked_(segmentIsMarked), startsSegment_(startsSegment) {}

  Choice Line_ChooseLine() {
    CollectCandidates();
    if (candidates_.empty()) return Choice::kNewLine;
    if (Line_TrySplitTallWord()) return Choice::kPlaced;
    const LineCandidate& best = candidates_.front();
    if (best.score < kGoodLineScore) return Choice::kUndecided;

    // An accepted segment is not given up for a line that has nothing to show.
    const bool bestIsTrusted = !segmentIsMarked_ || Line_HasMarkedStart(*best.line);
    if (candidates_.size() > 1 && best.score - candidates_[1].score < kClearLead) {
      if (bestIsTrusted) {
        Line_PlaceAmongCandidates();
        return Choice::kPlaced;
      }
      if (!Line_HasMarkedStart(*candidates_[1].line)) return Choice::kUndecided;
    }
    if (bestIsTrusted && IsTooTallFor(*best.line, *word_)) return Choice::kUndecided;
    Line_AddWord(*word_, *best.line);
    return Choice::kPlaced;
  }

  // After Choice::kUndecided: makes do with weak fits.
  bool PlaceAnyway() {
    const auto isMarked = [](const LineCandidate& candidate) { return Line_HasMarkedStart(*candidate.line); };
    if (candidates_.size() > 1 && (!segmentIsMarked_ || std::ranges::any_of(candidates_, isMarked))) {
      for (LineCandidate& candidate : candidates_) {
        // A weak 20 becomes 70 and so escapes the removal of weak candidates in
        // Line_PlaceAmongCandidates. The list is not sorted again: a 45 that becomes 95 does not
        // overtake a 60 that stood before it.
        if (candidate.score < kGoodLineScore) candidate.score += kGoodLineScore;
      }
      Line_PlaceAmongCandidates();
      return true;
    }
    TextLine& best = *candidates_.front().line;
    // A lone weak candidate must at least share rows with the word; otherwise the caller starts a
    // new line.
    if (Line_RowOverlap(best.box, word_->box) <= 0) return false;
    Line_AddWord(*word_, best);
    return true;
  }

 private:
  void CollectCandidates() {
    for (TextLine* line = Line_FirstOfRegion(word_->region); line; line = line->next) {
      const int score = Line_ScoreWordOnLine(*line, *word_);
      if (score == kLineBelowWord) break;
      if (score > 0) candidates_.push_back({line, score});
    }
    // Sorting comes before the cut to six, so that the weakest are dropped. Lines with equal
    // scores keep their order in the region.
    std::ranges::stable_sort(candidates_, {}, [](const LineCandidate& candidate) { return -candidate.score; });
    candidates_.resize(std::min(candidates_.size(), kMaxCandidates));
  }

  static int BottomOf(const LineCandidate& candidate) { return candidate.line->box.bottom; }

  bool Line_TrySplitTallWord() {
    if (!startsSegment_ || !Line_IsLargeInitial(*word_, candidates_)) return false;
    if (const int dropRow = Line_FindDropRow(*word_)) Line_SplitOffLowFragments(*word_, dropRow);
    // The flag has to be set before the word is added: Line_AddWord then keeps the initial's
    // height out of the line's box, and its overlap with neighbours is tolerated.
    word_->flags.Set(WordFlag::kDropCap);
    word_->flags.Clear(WordFlag::kWordPassDone);
    // The smallest bottom marks the topmost candidate, the line that the initial begins.
    Line_AddWord(*word_, *std::ranges::min(candidates_, {}, BottomOf).line);
    return true;
  }

  // The word either bridges two parts of one line, or has ink of several lines.
  void Line_PlaceAmongCandidates() {
    // Both lines are noted before the weak candidates go, since the second may be among them and
    // is still needed for the test of adjacency.
    TextLine& best = *candidates_[0].line;
    TextLine& second = *candidates_[1].line;
    std::erase_if(candidates_, [](const LineCandidate& candidate) { return candidate.score < kGoodLineScore; });
    const bool areAdjacent = best.next == &second || second.next == &best;
    TextLine& upper = best.next == &second ? best : second;
    if (areAdjacent && candidates_.size() < 3 && Line_LinesCompatible(upper, *upper.next, *word_)) {
      Line_MergeLines(upper, *upper.next);
    } else if (!Line_TrySplitAcrossLines()) {
      Line_AddWord(*word_, best);
    }
  }

  bool Line_TrySplitAcrossLines() {
    if (candidates_.size() < 2 || word_->flags.Has(WordFlag::kConfirmed) || word_->marks.Has(WordMark::kLeader))
      return false;
    int distance = INT16_MAX;
    int height = 0;
    for (const LineCandidate& candidate : candidates_) {
      // The overlap is negative for boxes that are apart, so its negation is the gap. With a
      // tallest line of 40, the word is not cut if even the nearest candidate is 80 or more
      // columns away.
      distance = std::min(distance, -Line_ColumnOverlap(candidate.line->box, word_->box));
      height = std::max(height, candidate.line->box.Height());
    }
    if (distance >= 2 * height || !word_->fragments) return false;
    Line_SplitWordAcrossLines();
    return true;
  }

  void Line_SplitWordAcrossLines() {
    // The chunks go first because their combs point to fragments that the cutting may consume.
    Chunk_FreeWordChunks(*word_);
    Chunk_SetRestartWord(*word_);
    // From here on the candidates run from top to bottom and no longer by score.
    std::ranges::stable_sort(candidates_, {}, BottomOf);
    WordChunk* piece = word_;
    for (size_t i = 0; piece && i + 1 < candidates_.size(); ++i) {
      TextLine& upper = *candidates_[i].line;
      const int row = Line_BorderRow(upper, *candidates_[i + 1].line, (piece->box.left + piece->box.right) / 2);
      WordChunk* lower = SplitOffLowerWord(*piece, row, Line_Height(upper));
      const bool isAbove = row - piece->box.top > piece->box.bottom - row;
      // An uncut piece joins the upper line if most of it lies above the border, and the loop
      // ends; otherwise it is tried at the next border. With row 100, a piece from 60 to 110 has
      // 40 rows above and 10 below, and joins.
      if (lower || isAbove) Line_AddWord(*std::exchange(piece, lower), upper);
    }
    if (piece) Line_AddWord(*piece, *candidates_.back().line);
  }

  // The word joins the upper line, and so do the words of the lower one.
  void Line_MergeLines(TextLine& upper, TextLine& lower) {
    // This reads the word's region, so it must precede Line_AddWord, after which the word may no
    // longer exist.
    Line_UnlinkFromRegion(lower, word_->region);
    Line_AddWord(*word_, upper);
    while (WordChunk* moved = lower.firstWord) {
      Chunk_UnlinkWordChunk(*moved);
      // A word that was absorbed must not be touched again; the chunks of a survivor feed the
      // upper line's estimate.
      if (!Line_AddWord(*moved, upper) || !upper.estimate) continue;
      for (const Chunk* chunk = moved->chunks; chunk; chunk = chunk->next)
        Est_AddChunk(*moved, *chunk, *upper.estimate);
    }
    Line_Free(&lower);
  }

  // False when the word has not survived.
  bool Line_AddWord(WordChunk& word, TextLine& line) {
    WordChunk* prev = nullptr;
    // The word goes behind those that end at or before its left edge, so only the words after it
    // can overlap it.
    for (WordChunk* other = line.firstWord; other && other->box.right <= word.box.left; other = other->next)
      prev = other;
    if (!word.flags.Has(WordFlag::kDropCap)) Word_UnionBox(line.box, word.box);
    LinkWord(line, prev, word);
    const bool survives = Line_ResolveOverlap(word);
    if (line.gaps.typicalHeight == 0) Line_MeasureGaps(line.firstWord, line.lastWord, line.gaps);
    // The line is reached through its first word because `word` may have been absorbed by now.
    Line_InsertInRegion(*line.firstWord);
    return survives;
  }

  // Settles the words that `word` overlaps, and says whether it is still there.
  bool Line_ResolveOverlap(WordChunk& word) {
    while (word.next && word.next->box.left < word.box.right && !word.flags.Has(WordFlag::kDropCap)) {
      WordChunk& other = *word.next;
      const bool canMerge = word.fragments && other.fragments && !(word.marks | other.marks).Has(WordMark::kLeader);
      // Of two words that merge, the one that starts further left is absorbed by the other, and on
      // a tie the existing one is absorbed. Without a merge the less worthy is freed, and on a tie
      // that is `word`.
      const bool wordGoes = canMerge ? word.box.left < other.box.left : Worth(word) <= Worth(other);
      WordChunk& loser = wordGoes ? word : other;
      WordChunk& winner = wordGoes ? other : word;
      // Either of the two can be the word that the caller holds, so the check is on the loser.
      if (&loser == word_) word_ = nullptr;
      if (canMerge) {
        Chunk_AbsorbWordChunk(winner, loser);
        winner.flags.Clear({WordFlag::kSegmented, WordFlag::kWordPassDone});
        Chunk_ClearHoldState(winner);
      } else {
        Chunk_FreeWordChunk(&loser);
      }
      if (wordGoes) return false;
    }
    return true;
  }

  // Compared from left to right: an ordinary word 10 wide beats a leader 200 wide, confirmation
  // comes next, and width decides last.
  static std::tuple<bool, bool, int> Worth(const WordChunk& word) {
    return {!word.marks.Has(WordMark::kLeader), word.flags.Has(WordFlag::kConfirmed), word.box.Width()};
  }

  WordChunk*& word_;  // Null once it has been absorbed or freed.
  const bool segmentIsMarked_;
  const bool startsSegment_;
  PoolVector<LineCandidate> candidates_;  // Best first.
};

}  // namespace

bool Line_AssignWordByScore(WordChunk*& word, AssignMode mode) {
  TextLine* const segment = word->line;
  // A segment with an estimate is already a settled line, and the word stays in it.
  if (segment && segment->estimate) return true;
  WordChunk* const prev = word->prev;
  const int region = word->region;
  LineChoice search(word, segment && Line_HasMarkedStart(*segment), prev == nullptr);
  Chunk_UnlinkWordChunk(*word);

  const Choice choice = search.Line_ChooseLine();
  const bool mustDecide = mode == AssignMode::kAlways;
  if (choice == Choice::kPlaced || (choice == Choice::kUndecided && mustDecide && search.PlaceAnyway())) {
    // Only the saved segment and region are used, as the word may be gone.
    if (segment) Line_RestoreWordLinks(*segment, region);
    return true;
  }
  // The word returns to its old place, where it stays if the choice is put off, and where
  // StartNewLine finds the segment that it may have to cut.
  if (segment) LinkWord(*segment, prev, *word);
  return (choice == Choice::kNewLine || mustDecide) && StartNewLine(*word, mode);
}

}  // namespace lumorix
