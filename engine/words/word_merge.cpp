/*
 * Joins a word to its neighbours on the line when the gap, the facing characters and the lexicon
 * allow it, and recognises leaders. Word_GapThresholds turns the line's spacing into limits, with
 * which a Merger walks in one direction, classing the gap to each neighbour and linking the chunk
 * lists. A join that nothing justifies yet stays pending while the Merger looks further; its
 * destructor restores the word unless a later neighbour makes the whole acceptable. The tests for
 * equal dots share one tolerance, which Word_InitLeaderRules derives from the page's thresholds.
 */
#include "engine/words/word_merge.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/core/pool_allocator.h"
#include "engine/core/region.h"
#include "engine/format/font_table.h"
#include "engine/fragments/thresholds.h"
#include "engine/words/lexicon_search.h"
#include "engine/words/word_passes.h"
#include "engine/words/word_split.h"
#include "engine/words/word_text.h"

namespace lumorix {
namespace {

constexpr size_t kMaxPendingWords = 15;
// Stands for the gap on a side without a neighbour, so that punctuation leans towards the other
// side.
constexpr int kNoGap = INT16_MAX;
constexpr std::string_view kLeaderCharacters = ".*-=+~";

// By how many pixels the dots of one leader may differ.
int alignmentTolerance = 1;

// --- A word's own spacing ---

struct LetterHeights {
  int medium = 0;  // The average; 0 without such letters.
  bool uniform = false;
};

bool IsNarrow(const Chunk* chunk) { return BestHasShape(chunk, ShapeFlag::kNarrow); }

// Narrow chunks are in neither count. One of them, or a chunk of no known shape, therefore makes
// the counts fall short of the total, and the word is not uniform.
LetterHeights Word_MeasureLetterHeights(const WordChunk& word) {
  int mediumCount = 0, mediumSum = 0, wideCount = 0, wideSum = 0;
  for (const Chunk& chunk : ChunksOf(word)) {
    if (IsNarrow(&chunk)) continue;
    if (BestHasShape(&chunk, ShapeFlag::kMedium)) {
      ++mediumCount;
      mediumSum += chunk.box.Height();
    } else if (BestHasShape(&chunk, ShapeFlag::kWide)) {
      ++wideCount;
      wideSum += chunk.box.Height();
    }
  }
  const int medium = mediumSum / std::max(mediumCount, 1);
  const int wide = wideSum / std::max(wideCount, 1);
  // Wide letters must be less than a tenth taller than medium ones: 21 against 20 is uniform (10 <
  // 20), 22 against 20 is not (20 < 20).
  return {medium,
          mediumCount + wideCount == ChunksOf(word).Count() && (wideCount == 0 || 10 * (wide - medium) < medium)};
}

// The columns that a letter claims: a narrow one stands in a cell as wide as the others'.
Box CellOf(const Chunk& chunk, const LetterHeights& heights) {
  if (!IsNarrow(&chunk) && BestHasShape(&chunk, {ShapeFlag::kMedium, ShapeFlag::kWide})) return chunk.box;
  // The medium height serves as the cell's width: with a height of 20, a narrow letter centred on
  // column 100 claims 90 to 110. A chunk of no known shape gets such a cell too. Without medium
  // letters the cell shrinks to the centre column.
  const int centre = CentreColumn(chunk.box);
  return Box::FromEdges(chunk.box.top, chunk.box.bottom, centre - heights.medium / 2, centre + heights.medium / 2);
}

// The widest gap that is still one between letters.
int Word_MeasureLetterGaps(const WordChunk& word, const LetterHeights& heights) {
  // For a uniform word with a medium height of 20 and gaps of 3 and 5, the candidates are 5, 20 /
  // 3 + 1 = 7 and 2 * 4 = 8, so the result is 8. Cells that touch or overlap are left out of the
  // average. The word must have a chunk.
  int largest = 0, sum = 0, count = 0;
  for (const Chunk* chunk = word.chunks; chunk->next != nullptr; chunk = chunk->next) {
    const int gap = GapBetween(CellOf(*chunk, heights), CellOf(*chunk->next, heights));
    if (gap <= 0) continue;
    largest = std::max(largest, gap);
    sum += gap;
    ++count;
  }
  const int average = std::max(1, sum / std::max(count, 1));
  return std::max({largest, heights.medium / 3 + 1, heights.uniform ? 2 * average : 0});
}

bool IsPlainPunctuation(const WordChunk& word) {
  return ChunksOf(word).All([](const Chunk& chunk) {
    return chunk.guesses != nullptr && Guess_AllOfClass(*chunk.guesses, CharClass::kPunctuation) &&
           CountOfClass(chunk.guesses->Text(), CharClass::kSymbol) == 0;
  });
}

// --- What faces what ---

// Whether a word of one character stands too far off to be part of its neighbour.
bool Word_SingleCharGapIsWide(const WordChunk& word, int gap, int wordGap) {
  // A bullet stands apart at any distance.
  if (IsOneChunk(word) && BestIs(word.chunks, kCharBullet)) return true;
  const Chunk* character = ChunksOf(word).Find([](const Chunk& chunk) {
    return !BestHasClass(&chunk, CharClass::kOpensWord) || BestHasClass(&chunk, CharClass::kSymbol);
  });
  // Opening characters may come before the character found, but nothing may follow it.
  if (character == nullptr || character->next != nullptr) return false;
  // With a wordGap of 12, a symbol stands apart from a gap of 9 on (36 >= 36), and another
  // character that is not punctuation from 19 on (38 > 36).
  return (BestHasClass(character, CharClass::kSymbol) && 4 * gap >= 3 * wordGap) ||
         (!BestHasClass(character, CharClass::kPunctuation) && 2 * gap > 3 * wordGap);
}

// Such as "ll" or "11" in a fixed pitch.
bool Word_IsTallNarrowPair(const Chunk& left, const Chunk& right, int gap, int typicalHeight) {
  return left.box.Height() >= 2 * left.box.Width() && right.box.Height() >= 2 * right.box.Width() &&
         left.box.top - right.box.top <= typicalHeight / 4 && gap < typicalHeight;
}

// Whether the two may be neighbours inside a number.
bool Word_EndsAndStartsAlike(const Chunk& left, const Chunk& right) {
  // All guesses are considered, not just the best. The first on the left that ends in a digit or a
  // number part sets the rule: after a digit the right side may start with a digit or a character
  // that joins digits, after a number part with a digit only.
  const Guess* end = GuessesOf(left).Find([](const Guess& guess) {
    return Cset_HasClass(Word_LastTextChar(guess), {CharClass::kDigit, CharClass::kNumberPart});
  });
  if (end == nullptr) return false;
  CharClasses continuations = CharClass::kDigit;
  continuations.Assign(CharClass::kJoinsDigits, Cset_HasClass(Word_LastTextChar(*end), CharClass::kDigit));
  return GuessesOf(right).Any([&](const Guess& guess) { return Cset_HasClass(guess.Code(), continuations); });
}

bool IsLeaderCharacter(int code) { return kLeaderCharacters.find(static_cast<char>(code)) != std::string_view::npos; }

// Whether a neighbour's chunk could continue a leader that `own` is part of.
bool Word_CountLeaderAt(const Chunk* own, const Chunk* facing) {
  if (own == nullptr || facing == nullptr) return false;
  const int taller = std::max(own->box.Height(), facing->box.Height());
  const int smaller = std::min(own->box.Height(), facing->box.Height());
  // Marks below half the minimum height are not compared, as a pixel weighs too much there. Above
  // that, heights of 10 and 8 are too different (10 >= 8 + 2), while 10 and 9 pass.
  if (taller >= Frag_Thresholds().minHeight / 2 && taller >= smaller + taller / 4) return false;
  return GuessesOf(*facing).Any([](const Guess& guess) { return IsLeaderCharacter(guess.Code()); });
}

bool AreEqualDots(const Chunk& one, const Chunk& other) {
  // Half the narrower width caps the tolerance, so a dot one pixel wide must be matched exactly.
  const int widthTolerance = std::min(std::min(one.box.Width(), other.box.Width()) / 2, alignmentTolerance);
  return one.fragmentCount <= 1 && other.fragmentCount <= 1 &&
         std::abs(one.box.top - other.box.top) <= alignmentTolerance &&
         std::abs(one.box.bottom - other.box.bottom) <= alignmentTolerance &&
         std::abs(one.box.Width() - other.box.Width()) <= widthTolerance;
}

bool StartsLeaderPair(const Chunk& chunk) {
  return IsLeaderCharacter(Chunk_BestCode(&chunk)) && IsLeaderCharacter(Chunk_BestCode(chunk.next));
}

// --- Merging ---

// The cell of a table, or other child of its region, that holds the word's centre; or null.
const Region* EnclosingChild(const WordChunk& word) {
  if (!Rgn_IsContainerKind(word.region)) return nullptr;
  const int row = (word.box.top + word.box.bottom) / 2;
  // The centre is passed as a box of a single point.
  const int child = Rgn_FindChildContaining(word.region, row, row, CentreColumn(word.box), CentreColumn(word.box));
  return child >= 1 ? Rgn_Find(child) : nullptr;
}

// Extends a word in one direction. A join across a wide gap stays pending, in case a further neighbour completes the
// word, and is undone if none does.
class Merger {
 public:
  Merger(WordChunk& word, bool forward, const MergeThresholds& limits, WordMode mode)
      : word_(word),
        forward_(forward),
        limits_(limits),
        mode_(mode),
        attaches_(forward ? limits.opensNext : limits.closesPrevious) {}
  Merger(const Merger&) = delete;
  Merger& operator=(const Merger&) = delete;
  ~Merger() {
    // Joins still pending are undone. Copying the word back restores its fields but not the links
    // between chunks, which were changed in place, so each seam is cut as well.
    if (pending_.empty()) return;
    word_ = settled_;
    for (Chunk* seam : seams_) seam->next = nullptr;
  }

  void Run() {
    if (Neighbour() == nullptr) return;
    // Set from the word itself first and then from its neighbours. It is never cleared, so one
    // distant single character affects all later joins of this run.
    standsAlone_ = Word_SingleCharGapIsWide(word_, Face(*Neighbour()).gap, limits_.wordGap);
    // An accepted join empties the pending list, so the limit counts unsettled joins and not all
    // joins. The loop relies on each join moving the word's link past the neighbour.
    while (Neighbour() != nullptr && word_.chunks != nullptr && pending_.size() < kMaxPendingWords) {
      WordChunk& neighbour = *Neighbour();
      const Facing facing = Face(neighbour);
      if (!MayMerge(neighbour)) return;
      const Reach reach = ReachAcross(facing);
      if (reach == Reach::kTooFar) return;
      leadersSeen_ |= reach == Reach::kLeader;
      if (reach != Reach::kNumber) standsAlone_ |= Word_SingleCharGapIsWide(neighbour, facing.gap, limits_.wordGap);
      Join(neighbour, facing);
    }
  }

 private:
  // The neighbour's chunk is null only while the word is punctuation that attaches to it.
  struct Facing {
    // Left and right are as on the line, whichever way the merger goes.
    const Chunk* left;
    const Chunk* right;
    int gap;
  };
  // kNumber spares the neighbour the test for a distant single character, and kLeader lets Join
  // accept the word as a run of leaders.
  enum class Reach { kTooFar, kNear, kNumber, kLeader };

  WordChunk* Neighbour() const { return forward_ ? word_.next : word_.prev; }

  Facing Face(const WordChunk& neighbour) const {
    const WordChunk& left = forward_ ? word_ : neighbour;
    const WordChunk& right = forward_ ? neighbour : word_;
    return {Chunk_WordLastChunk(left), right.chunks, GapBetween(left.box, right.box)};
  }

  bool MayMerge(const WordChunk& neighbour) const {
    if (neighbour.flags.Has(WordFlag::kDropCap) || neighbour.marks.Has(WordMark::kLeader)) return false;
    if (neighbour.chunks == nullptr && !attaches_) return false;
    const int centre = CentreColumn(neighbour.box);
    // Only the edge of the cell that lies ahead is tested, because the word starts out inside it.
    return child_ == nullptr || (forward_ ? centre <= child_->shape.box.right : centre >= child_->shape.box.left);
  }

  Reach ReachAcross(const Facing& facing) const {
    const auto [left, right, gap] = facing;
    const LineGapStats line = GapStatsOf(word_);
    // Must come first: for attaching punctuation the neighbour's chunk may be null, and the tests
    // below dereference both.
    if (attaches_ || gap <= limits_.wordGap) return Reach::kNear;
    if (forward_ && Word_IsTallNarrowPair(*left, *right, gap, line.typicalHeight)) return Reach::kNear;
    // With the limits of Word_GapThresholds this can succeed only for words of digits, as
    // numberGap otherwise equals wordGap.
    if (gap <= limits_.numberGap && Word_EndsAndStartsAlike(*left, *right)) return Reach::kNumber;
    if (gap <= limits_.leaderGap && Word_CountLeaderAt(forward_ ? left : right, forward_ ? right : left)) {
      return Reach::kLeader;
    }
    const bool spacedOut = word_.line != nullptr && word_.line->kind == LineKind::kSpacedOut;
    return spacedOut && gap < line.typicalWidth ? Reach::kNear : Reach::kTooFar;
  }

  // The two are all there is on the line, and their gap is tiny against their letters.
  bool AreHalvesOfLine(const WordChunk& neighbour, const Facing& facing) const {
    // If the facing chunks are 30 and 40 wide, a gap of 5 passes (25 < 30) and one of 6 does not.
    const bool wholeLine = forward_ ? !word_.prev && !neighbour.next : !word_.next && !neighbour.prev;
    return mode_ == WordMode::kLast && wholeLine && facing.left != nullptr && facing.right != nullptr &&
           5 * facing.gap < std::min(facing.left->box.Width(), facing.right->box.Width()) &&
           !Word_MostlySlanted(word_) && !Word_MostlySlanted(neighbour);
  }

  bool IsGapAfterDigitOne(const Facing& facing) const {
    return forward_ && pending_.empty() && facing.gap < limits_.wordGap && BestIs(facing.left, '1') &&
           facing.right != nullptr && Word_EndsAndStartsAlike(*facing.left, *facing.right);
  }

  bool IsWide(const WordChunk& neighbour, int gap) const {
    // A confirmed neighbour is harder to absorb: with a narrowGap of 10 and a neighbour 4 high, a
    // gap of 6 is already wide.
    return gap > limits_.narrowGap ||
           (neighbour.flags.Has(WordFlag::kConfirmed) && gap > limits_.narrowGap / 2 && gap > neighbour.box.Height());
  }

  bool LexiconAcceptsJoin(const WordChunk& neighbour) const {
    // Probes the word as it stands, so the neighbour's chunks must have been linked in before.
    const LexProbe probe = Lex_ProbeWord(word_, mode_);
    if (standsAlone_ && !probe.checkFlags.Has(CheckFlag::kUnwantedCategory)) return false;
    const bool swallowsCode =
        probe.checkFlags.Has(CheckFlag::kLettersAndDigits) && HasCategory(neighbour, WordCategory::kUnsplitCode);
    return probe.flags.HasAny({WordFlag::kConfirmed, WordFlag::kLettersOrDigitsOpen}) && !(forward_ && swallowsCode);
  }

  void Join(WordChunk& neighbour, const Facing& facing) {
    // Worked out before the merge, which changes the word and the neighbours that these tests
    // read.
    const bool needsNoLexicon = attaches_ || !IsWide(neighbour, facing.gap) || IsGapAfterDigitOne(facing) ||
                                (!standsAlone_ && AreHalvesOfLine(neighbour, facing));
    // Copied before the first pending join only; a later copy would contain joins that may have to
    // be undone.
    if (pending_.empty()) settled_ = word_;
    pending_.push_back(&neighbour);
    if (Chunk* seam = Chunk_MergeWordChunks(word_, neighbour)) seams_.push_back(seam);

    // The lexicon is asked even if the join does not need it, since TakePending chooses by the
    // answer between keeping the chunks and segmenting anew.
    const bool accepted = LexiconAcceptsJoin(neighbour);
    // The leader test comes last because it marks the word when it succeeds.
    if (accepted || needsNoLexicon || (leadersSeen_ && Word_IsLeaderRun(word_))) TakePending(accepted);
  }

  void TakePending(bool accepted) {
    // A word that is placed on its line has given up its ink, so the joined word cannot be segmented again.
    const bool inkGone =
        std::ranges::any_of(pending_, [](const WordChunk* word) { return word->fragments == nullptr; });
    if (inkGone ||
        std::ranges::any_of(pending_, [](WordChunk* word) { return word->flags.Has(WordFlag::kNoFragments); })) {
      word_.flags.Set(WordFlag::kNoFragments);
    }
    // Going backward without ink, the chunks are kept whatever the lexicon says, and the word
    // counts as segmented. Otherwise a join that the lexicon did not accept loses its
    // segmentation.
    const bool keepsChunks = !forward_ && inkGone;
    if (accepted || keepsChunks) {
      Lex_CheckWordInPlace(word_, mode_);
    } else {
      word_.flags.Clear(WordFlag::kSegmented);
    }
    if (keepsChunks) word_.flags.Set(WordFlag::kSegmented);
    Chunk_AbsorbWordChunks(word_, pending_);
    // With both lists empty, the destructor leaves this join alone.
    pending_.clear();
    seams_.clear();
    // The punctuation has found its word, so further neighbours have to meet the ordinary gap
    // limits.
    attaches_ = false;
  }

  WordChunk& word_;
  const bool forward_;
  const MergeThresholds& limits_;
  const WordMode mode_;
  // Found once, from the word as it was before any join. Members are initialised in the order of
  // their declaration, so word_ has to stay above this one.
  const Region* const child_ = EnclosingChild(word_);
  bool attaches_;             // The word is punctuation that belongs to the neighbour.
  bool standsAlone_ = false;  // One of the words is a single character at a distance.
  bool leadersSeen_ = false;
  WordChunk settled_;  // The word without the pending joins.
  PoolVector<WordChunk*> pending_;
  PoolVector<Chunk*> seams_;
};

}  // namespace

// A minHeight of 10 gives 10 / 4 + 1 = 3 pixels. This has to run after the page's thresholds are
// set, and again when they change.
void Word_InitLeaderRules() { alignmentTolerance = Frag_Thresholds().minHeight / 4 + 1; }

EndGaps Word_EndGapFlags(const WordChunk& word) {
  // Fewer than three chunks, or one that is not read as a single character, give no spacing to
  // judge by, and neither end is reported as wide.
  if (Chunk_CountChunks(word) < 3 || !ChunksOf(word).All([](const Chunk& chunk) { return BestIsSingleChar(&chunk); })) {
    return {};
  }
  const LetterHeights heights = Word_MeasureLetterHeights(word);
  const int limit = Word_MeasureLetterGaps(word, heights);
  EndGaps ends;
  if (const Chunk* before = word.prev != nullptr ? Chunk_WordLastChunk(*word.prev) : nullptr) {
    const int edge = IsNarrow(before) ? CellOf(*before, heights).right : before->box.right + 1;
    ends.wideBefore = CellOf(*word.chunks, heights).left - edge > limit;
  }
  if (const Chunk* after = Chunk_WordFirstChunk(word.next)) {
    const int edge = IsNarrow(after) ? CellOf(*after, heights).left : after->box.left;
    ends.wideAfter = edge - CellOf(*Chunk_WordLastChunk(word), heights).right > limit;
  }
  return ends;
}

MergeThresholds Word_GapThresholds(const WordChunk& word) {
  const LineGapStats line = GapStatsOf(word);
  const int width = line.typicalWidth;
  // A line has a kind when its pitch was measured or the first-word check gave it one; the two are kept apart so that
  // neither overwrites the other, and either widens the reach.
  const bool hasKind =
      line.pitchClass != PitchClass::kProportional || (word.line && word.line->kind != LineKind::kUnknown);

  MergeThresholds limits;
  // A highWordThreshold of 16 gives 16 + 2 + 1 = 19. With a typical width of 25, narrowGap is then
  // the smaller of 2 + 4 + 1 = 7 and 24.
  limits.wordGap = limits.numberGap = line.highWordThreshold + line.highWordThreshold / 8 + 1;
  limits.leaderGap = hasKind || Font_IsFixedPitch(static_cast<int>(word.styleId)) ? width + width / 4 : width;
  limits.narrowGap = std::min(limits.wordGap / 8 + limits.wordGap / 4 + 1, width & ~1);

  if (IsPlainPunctuation(word)) {
    const int before = word.prev != nullptr ? GapBetween(word.prev->box, word.box) : kNoGap;
    const int after = word.next != nullptr ? GapBetween(word.box, word.next->box) : kNoGap;
    const int reach = hasKind ? width + width / 8 : width;
    // Both comparisons are strict, so punctuation exactly midway between two words attaches to
    // neither.
    limits.closesPrevious = before < std::min(after, reach) && BestHasClass(word.chunks, CharClass::kClosesWord);
    limits.opensNext = after < std::min(before, reach) && BestHasClass(word.chunks, CharClass::kOpensWord);
  }
  const bool afterPattern = word.prev != nullptr && HasCategory(*word.prev, WordCategory::kPattern);
  if ((word.flags.Has(WordFlag::kNumeric) || Word_MostlyDigits(word)) && !afterPattern) {
    // With a width of 40 the digit pitch is 45. The leader gap becomes 60, the word gap is at
    // least 11 and the number gap at least 5 + 22 = 27. The number gap builds on the word gap just
    // raised, so it never falls below it.
    const int digitPitch = width + width / 8;
    limits.leaderGap = width + (width + 1) / 2;
    limits.wordGap = std::max(limits.wordGap, digitPitch / 4);
    limits.numberGap = std::max(limits.wordGap, digitPitch / 8 + digitPitch / 2);
  }
  return limits;
}

void Word_MergeWithNext(WordChunk& word, const MergeThresholds& thresholds, WordMode mode) {
  // The temporary is destroyed at the end of the statement, which is when joins left pending are
  // undone.
  Merger(word, true, thresholds, mode).Run();
}

void Word_MergeWithPrevious(WordChunk& word, const MergeThresholds& thresholds, WordMode mode) {
  Merger(word, false, thresholds, mode).Run();
}

bool Word_IsLeaderRun(WordChunk& word) {
  if (!word.marks.HasAny({WordMark::kLarge, WordMark::kNearLargeWord})) return false;
  int pairs = 0;
  // Counts from the first pair to the first break. One unequal pair in that stretch rejects the
  // word.
  for (const Chunk* dot = ChunksOf(word).Find(StartsLeaderPair); dot && StartsLeaderPair(*dot); dot = dot->next) {
    if (!AreEqualDots(*dot, *dot->next)) return false;
    ++pairs;
  }
  // The neighbours add one pair at most. Four equal dots suffice alone with three pairs; three
  // dots need a matching neighbour.
  if (Word_CountLeaderAt(word.chunks, word.prev != nullptr ? Chunk_WordLastChunk(*word.prev) : nullptr) ||
      Word_CountLeaderAt(Chunk_WordLastChunk(word), Chunk_WordFirstChunk(word.next))) {
    ++pairs;
  }
  if (pairs < 3) return false;
  // The result rests on the pairs alone; the marking has conditions of its own and may leave the
  // word unmarked.
  Word_MarkLeaders(word);
  return true;
}

void Word_MarkLeaders(WordChunk& word) {
  // Cleared first, so that an earlier verdict does not outlive a test that now fails.
  word.marks.Clear(WordMark::kReadAsLeader);
  const auto isLeader = [](const WordChunk* other) {
    return other != nullptr && other->marks.HasAny({WordMark::kReadAsLeader, WordMark::kLeader});
  };
  const int chunks = ChunksOf(word).Count();
  if (chunks < 3 || !(word.marks.Has(WordMark::kNearLargeWord) || isLeader(word.prev) || isLeader(word.next))) return;
  const auto leader = std::ranges::find_if(kLeaderCharacters, [&](char character) {
    // Half is rounded down, so 3 of 7 chunks are enough. If two characters qualify, the one listed
    // first in kLeaderCharacters wins.
    return ChunksOf(word).Count([&](const Chunk& chunk) { return Chunk_BestCode(&chunk) == character; }) >= chunks / 2;
  });
  if (leader == kLeaderCharacters.end()) return;

  // As a final word it later passes JudgeCharacters without a test of its single characters.
  word.flags.Set({WordFlag::kFinal, WordFlag::kConfirmed});
  word.marks.Set(WordMark::kReadAsLeader);
  for (Chunk& chunk : ChunksOf(word)) {
    // Chunks that already read as the leader need no new guess, and one for which none can be
    // allocated keeps its reading.
    Guess* dot = Chunk_BestCode(&chunk) != *leader ? Guess_Alloc() : nullptr;
    if (dot == nullptr) continue;
    Guess_SetChar(*dot, *leader);
    // The earlier guesses stay in the list behind the new one.
    dot->next = std::exchange(chunk.guesses, dot);
  }
}

}  // namespace lumorix
