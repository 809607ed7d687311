/*
 * Decides whether a word is really several words run together, and parts it. Word_TrySplits
 * estimates a gap threshold and tries two rules, first every gap that stands out and then the
 * single widest one. Each hands its split points to Word_TrySplit, which cuts the chunk list for a
 * moment, probes the pieces in the lexicons and joins it again; with enough support Word_SplitAt
 * makes the cut for good. A split point is the last chunk of a piece, so it always has a
 * successor, and the points must be in reading order, because each piece is cut from what the one
 * before left over.
 */
#include "engine/words/word_split.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "engine/chars/line_estimate.h"
#include "engine/chars/word_driver.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/scope_guard.h"
#include "engine/fragments/span.h"
#include "engine/fragments/thresholds.h"
#include "engine/page/dot_matrix.h"
#include "engine/words/lexicon_search.h"
#include "engine/words/word_passes.h"
#include "engine/words/word_text.h"

namespace lumorix {
namespace {

constexpr size_t kMaxSplitPoints = 16;

// --- Gaps ---

// Where a slanted glyph would start if it stood upright on the baseline.
int Word_SlantLeftGain(const Chunk& chunk, int baseline) {
  const int code = Chunk_BestCode(&chunk);
  // The result for "t" is negative and narrows the gap: with the baseline at 100 and the top at 70
  // it is -(33 / 6) = -5. Other letters gain only by what lies below the baseline, so a bottom at
  // 108 gives 10 / 4 = 2.
  if (code == 't') return -((baseline - chunk.box.top + 3) / 6);
  return code != 'q' && chunk.box.bottom > baseline ? (chunk.box.bottom - baseline + 2) / 4 : 0;
}

int Word_SlantRightLoss(const Chunk& chunk, int baseline) {
  const int code = BestLastCode(&chunk);
  // The top of a slanted glyph leans into the gap after it, by about a quarter of its height above
  // the baseline: 30 rows give 32 / 4 = 8. The right sides of "h", "k" and "b" are low, so they
  // take nothing from it.
  return code == 'h' || code == 'k' || code == 'b' ? 0 : (baseline - chunk.box.top + 2) / 4;
}

bool EndsWithOverhang(const Guess* guess) {
  return guess != nullptr && Cset_TestShapeFlags(Word_LastTextChar(*guess), ShapeFlag::kOverhangsRight);
}

// How much of the gap each of the two glyphs hides by reaching over or under the other.
int Word_OverhangCorrection(const Chunk& left, const Chunk& right) {
  // The runner-up reading counts too, but only above a confidence of 400. On the right side just
  // "j", "W" and "V" are taken to reach back.
  const Guess* second = left.guesses != nullptr ? left.guesses->next : nullptr;
  const bool overhangs = EndsWithOverhang(left.guesses) || (EndsWithOverhang(second) && second->confidence > 400) ||
                         BestIs(&right, 'j') || BestIs(&right, 'W') || BestIs(&right, 'V');
  // Roughly a sixteenth of the left glyph's height, rounded: a span of 39 gives 48 >> 3 = 6, then
  // 7 >> 1 = 3.
  return overhangs ? (((RowSpan(left.box) + 9) >> 3) + 1) >> 1 : 0;
}

// A word as the gap corrections see it; they need its baseline.
struct Stance {
  // Must stay declared before `slanted`, whose initialiser reads it. A baseline of 0 means that it
  // is unknown, and then no slant is assumed either.
  int baseline = 0;
  bool slanted = false;

  explicit Stance(const WordChunk& word)
      : baseline(word.baselineRow), slanted(baseline > 0 && Word_MostlySlanted(word)) {}
};

int CorrectedGap(const Chunk& left, const Stance& leftWord, const Chunk& right, const Stance& rightWord) {
  int gap = GapBetween(left.box, right.box) - 1;
  if (leftWord.slanted) gap += Word_SlantRightLoss(left, leftWord.baseline);
  if (rightWord.slanted) gap += Word_SlantLeftGain(right, rightWord.baseline);
  // Added once for each side whose word has a baseline. Between two chunks of one word both
  // stances are the same, so a correction of 3 widens the gap by 6.
  if (leftWord.baseline > 0) gap += Word_OverhangCorrection(left, right);
  if (rightWord.baseline > 0) gap += Word_OverhangCorrection(left, right);
  return gap;
}

// Takes off a quarter, rounded: 10 becomes 7.
int LessSlant(int gap) { return gap - (gap + 2) / 4; }

struct WidthAverage {
  int count = 0;
  int sum = 0;

  void AddIf(bool belongs, const Chunk& chunk) {
    count += belongs ? 1 : 0;
    sum += belongs ? chunk.box.Width() : 0;
  }
  // No glyphs give 0, which drops out of the maximum that the caller takes.
  int Value() const { return count > 0 ? sum / count : 0; }
};

// A word that fills its line has no word gaps to learn from, only its own letters.
int GapFromOwnLetters(const WordChunk& word) {
  WidthAverage medium, wide, stops;
  int gapSum = 0;
  int gapCount = 0;
  for (const Chunk& chunk : ChunksOf(word)) {
    // Gaps are summed over all chunks, but widths only over chunks that read as a single
    // character, since the width of a joined pair says nothing about one letter.
    if (chunk.next != nullptr) {
      gapSum += GapBetween(chunk.box, chunk.next->box) - 1;
      ++gapCount;
    }
    if (!BestIsSingleChar(&chunk)) continue;
    medium.AddIf(BestHasShape(&chunk, ShapeFlag::kMedium), chunk);
    wide.AddIf(BestHasShape(&chunk, ShapeFlag::kWide), chunk);
    stops.AddIf(BestHasClass(&chunk, CharClass::kEndsSentence), chunk);
  }
  // A word gap is taken to be about as wide as a full stop, half a medium letter or a third of a
  // wide one. Averages of 4, 20 and 33 give the maximum of 4, 10 and 11.
  int gap = std::max({stops.Value(), medium.Value() / 2, wide.Value() / 3});
  // Only with more than 20 measured glyphs may the line's letter gap raise the result.
  if (medium.count + wide.count + stops.count > 20) gap = std::max<int>(gap, GapStatsOf(word).letterGap);
  const int meanGap = gapCount > 0 ? gapSum / gapCount : 0;
  // The result stays at least a quarter above the word's own mean gap, so a loosely set word with
  // a mean of 8 needs 10.
  gap = std::max(gap, meanGap + meanGap / 4);
  return Word_MostlySlanted(word) ? LessSlant(gap) : gap;
}

// --- Asking the lexicons ---

struct SplitProposal {
  PoolVector<Chunk*> points;  // The last chunk of every piece but the last.
  bool strong = false;        // A gap is as wide as those on both sides of the word.
  bool overhang = false;      // After a letter that hides part of the gap, so one accepted piece counts double.
};

// What the lexicons said about the pieces of one proposal. `accepted` can exceed the number of
// pieces, because some count double.
struct PieceTally {
  int accepted = 0;
  int numeric = 0;
  int numericPatterns = 0;
  int singles = 0;
  int shortPieces = 0;
  int fewestLetters = INT_MAX;
  bool complete = true;
  bool firstAccepted = false;

  // Whether the lexicons accept the piece.
  bool Add(const WordChunk& piece, bool isLast, WordMode mode) {
    const int letters = CountLetters(piece);
    // Length is recorded before the piece is judged, so refused pieces count in `fewestLetters`
    // and `shortPieces` as well.
    fewestLetters = std::min(fewestLetters, letters);
    if (letters < 4) ++shortPieces;

    const Chunk* last = Chunk_WordLastChunk(piece);
    const LexProbe probe = Lex_ProbeWord(piece, mode);
    // A symbol standing alone, such as an ampersand, passes without a lexicon. Marks that end a
    // sentence do not, nor does any symbol on a dot-matrix page.
    const bool loneSymbol = letters == 1 && BestIsSingleChar(last) && BestHasClass(last, CharClass::kSymbol) &&
                            !BestHasClass(last, CharClass::kEndsSentence) && !Seg_IsDotMatrixPage();
    // A word that a lexicon knows only with a capital is no support when the capital is missing.
    if (!loneSymbol && (!probe.IsAccepted() || probe.checkFlags.Has(CheckFlag::kMissingCapital))) return false;

    ++accepted;
    if (IsOneChunk(piece) && BestIsSingleChar(last)) ++singles;
    const WordCategories category = Lex_LoadedCategories(probe.category);
    if (category.Has(WordCategory::kNumber)) {
      ++numeric;
      if (category.Has(WordCategory::kAnyPattern)) ++numericPatterns;
    } else if (!isLast && Cset_HasClass(BestLastCode(last), CharClass::kEndsSentence)) {
      // A sentence mark at the end of a piece with another behind it is further evidence of a word
      // boundary, so the piece counts twice.
      ++accepted;
    }
    return true;
  }

  int CountLetters(const WordChunk& piece) {
    int letters = 0;
    for (const Chunk& chunk : ChunksOf(piece)) {
      const std::string_view text = BestText(&chunk);
      // An unread chunk counts as one letter and clears `complete`, which rules the split out in
      // all modes but the last.
      complete &= chunk.guesses != nullptr;
      letters += chunk.guesses ? static_cast<int>(text.size()) - CountOfClass(text, CharClass::kPunctuation) : 1;
    }
    return letters;
  }
};

// Whether the ink after a split point reaches back under the piece before it.
bool OverlapsNextPiece(const WordChunk& piece, const Chunk& nextFirst) {
  // A chunk whose fragments are already gone has no ink to reach back with.
  if (nextFirst.combs == nullptr) return false;
  // The left edge of the next piece's first fragment is compared with every chunk of this piece,
  // not just its last, since an earlier chunk may reach further right.
  return ChunksOf(piece).Any([&](const Chunk& chunk) { return nextFirst.combs->fragment->box.left < chunk.box.right; });
}

// Nothing when the pieces cannot be parted.
std::optional<PieceTally> ProbePieces(const WordChunk& word, std::span<Chunk* const> points, WordMode mode) {
  PieceTally tally;
  // The copy shares the chunks of `word`, so the cuts below are made in the real list and must be
  // undone.
  WordChunk piece = word;
  for (Chunk* point : points) {
    Chunk* const rest = std::exchange(point->next, nullptr);
    // Runs at the end of each round and on the early return alike, so the word has its whole chain
    // back whatever the outcome. `piece` has moved on to `rest` by then, which the rejoining does
    // not affect.
    ScopeGuard rejoin([&] { point->next = rest; });
    if (OverlapsNextPiece(piece, *rest)) return std::nullopt;
    const bool accepted = tally.Add(piece, false, mode);
    if (point == points.front()) tally.firstAccepted = accepted;
    // Later pieces get just the flags and region; other fields of the word describe it as a whole.
    piece = {};
    piece.flags = word.flags;
    piece.region = word.region;
    piece.chunks = rest;
  }
  tally.Add(piece, true, mode);
  return tally;
}

bool SupportsSplit(const PieceTally& tally, const WordChunk& word, const SplitProposal& proposal, WordMode mode) {
  const int pieces = static_cast<int>(proposal.points.size()) + 1;
  // After an overhang the one accepted piece of two counts as both, but with none accepted there
  // is nothing to double.
  const int accepted = tally.accepted + (proposal.overhang && tally.accepted > 0 ? 1 : 0);
  const bool startsWithSingle = proposal.points[0] == word.chunks && BestIsSingleChar(word.chunks);
  // A lone first character, or two pieces of under four letters outside the last mode, match by
  // chance too easily, so every piece must then be accepted.
  const bool needsAll = startsWithSingle || (mode != WordMode::kLast && tally.shortPieces >= 2);
  // Otherwise half the pieces will do, plus one if a piece has fewer than three letters: of two
  // pieces, "house" and "boat" need one accepted, "house" and "at" need both.
  const int needed = needsAll ? pieces : pieces / 2 + (tally.fewestLetters < 3 ? 1 : 0);
  const bool allAccepted = accepted >= pieces;

  if (!tally.complete && mode != WordMode::kLast) return false;
  // Three accepted pieces are enough however many are needed, and a strong gap makes up for any
  // shortage here.
  if (accepted < needed && accepted <= 2 && !proposal.strong) return false;
  // Any number falls apart into numbers, so those prove little.
  if (tally.numeric > accepted / 2 && tally.numericPatterns == 0) return false;
  // A mix of numbers and single characters needs more than four fifths accepted: 5 of 6 passes as
  // 25 > 24, 4 of 5 fails as 20 is not above 20.
  if (tally.numeric > 0 && tally.singles > 0 && !allAccepted && 5 * accepted <= 4 * pieces) return false;
  // A doubtful word is split only if every piece is accounted for, even when the gap is strong.
  return allAccepted || !word.flags.Has(WordFlag::kDoubtful);
}

bool Word_TrySplit(WordChunk& word, const SplitProposal& proposal, WordMode mode) {
  // There must be at least one point, as both callers ensure. The first is exempt from the hyphen
  // test, so this never refuses a proposal with a single point.
  const bool atHyphen = std::any_of(proposal.points.begin() + 1, proposal.points.end(),
                                    [](const Chunk* point) { return Word_FirstOrNextIsHyphenClass(*point); });
  const std::optional<PieceTally> tally = atHyphen ? std::nullopt : ProbePieces(word, proposal.points, mode);
  if (!tally || !SupportsSplit(*tally, word, proposal, mode)) return false;
  // An accepted piece is confirmed again by its own lexicon check; the later pieces take the word's flags.
  const WordFlags flags = word.flags;
  if (tally->firstAccepted) word.flags.Clear(WordFlag::kConfirmed);
  // Fails only when a new word cannot be allocated; the chunks are then untouched, and the flags
  // are put back to match.
  if (Word_SplitAt(word, proposal.points, mode)) return true;
  word.flags = flags;
  return false;
}

// --- Proposing split points ---

int CountLeadingLetters(const WordChunk& word) {
  int letters = 0;
  // The break leaves only the inner loop, so punctuation ends the count for its own chunk and
  // later chunks still add theirs.
  for (const Chunk& chunk : ChunksOf(word)) {
    for (char character : BestText(&chunk)) {
      if (Cset_HasClass(character, CharClass::kPunctuation)) break;
      ++letters;
    }
  }
  return letters;
}

// The gap before every chunk, and two more; those outside the word are `outside`.
PoolVector<int> PaddedGaps(const WordGapTable& table, int outside) {
  const auto isRaised = [](const Chunk& chunk) {
    return chunk.guesses && chunk.guesses->marks.Has(GuessMark::kRaised);
  };
  // Entry i + 1 holds the gap after chunk i. The first entry and the last two keep `outside`, so a
  // window of three can be read at either end of the word without a range check.
  PoolVector<int> gaps(table.chunks.size() + 2, outside);
  for (size_t i = 0; i < table.gaps.size(); ++i) {
    const Chunk& left = *table.chunks[i];
    // The plain distance is the lower limit, so a negative slant correction cannot make the gap
    // narrower than it was measured.
    const int gap = std::max(GapBetween(left.box, left.next->box), table.gaps[i]);
    // The step from a raised glyph down to a normal one counts an eighth more, 16 becoming 18.
    gaps[i + 1] = isRaised(left) && !isRaised(*left.next) ? gap + gap / 8 : gap;
  }
  return gaps;
}

// A gap between those on its left and right.
struct GapWindow {
  int before;
  int gap;
  int after;
};

bool StandsOut(const GapWindow& window, const Chunk& chunk, const WordGapTable& table, int threshold) {
  const auto comparesWith = [&](std::optional<int> wordGap) {
    // At least half the word gap, without flooring an odd one.
    return !wordGap || 2 * window.gap >= *wordGap || *wordGap > 5 * threshold;
  };
  const bool beforeApostrophe = BestIs(chunk.next, '\'') || BestIs(chunk.next, kCharRightSingleQuote);
  // The gap must be one and a half times the wider of its neighbours, and one more: beside gaps of
  // 6 it needs 2 * gap >= 20, so 10.
  return 2 * window.gap >= 3 * std::max(window.before, window.after) + 2 && !beforeApostrophe &&
         comparesWith(table.beforeWord) && comparesWith(table.afterWord);
}

bool MaySplitLoneWord(const GapWindow& window, const Chunk& chunk, std::optional<int> widestSplit) {
  // With no neighbours to compare with, a gap must be more than twice the one before it or wider
  // than the one after it. Failing that, it may still match the widest gap already chosen.
  const bool unremarkable = window.gap <= 2 * window.before && window.gap <= window.after;
  if (unremarkable && (!widestSplit || window.gap < *widestSplit)) return false;
  return chunk.guesses != nullptr && !BestHasClass(&chunk, CharClass::kEndsSentence);
}

SplitProposal ProposeWideGaps(const WordChunk& word, const WordGapTable& table, int threshold) {
  SplitProposal proposal;
  if (CountLeadingLetters(word) < 5) return proposal;
  // The gaps beyond the ends are set a quarter above the threshold, so the outermost gaps must
  // stand out too: a threshold of 8 pads with 10, and the first gap then needs 16.
  const PoolVector<int> gaps = PaddedGaps(table, threshold + threshold / 4);
  const bool plainLoneWord = !HasNeighbour(word) && !Word_MostlySlanted(word) && !Seg_IsDotMatrixPage();
  std::optional<int> widestSplit;
  for (size_t i = 0; i < table.gaps.size(); ++i) {
    Chunk& chunk = *table.chunks[i];
    const GapWindow window{gaps[i], gaps[i + 1], gaps[i + 2]};
    // A 1 is narrow but as far from its neighbours as any digit.
    if (window.gap < threshold || (BestIs(&chunk, '1') && BestHasClass(chunk.next, CharClass::kDigit))) continue;
    if (!StandsOut(window, chunk, table, threshold) &&
        !(plainLoneWord && MaySplitLoneWord(window, chunk, widestSplit))) {
      continue;
    }
    // A seventeenth point ends the walk before the last chunk, and nothing is tried.
    if (proposal.points.size() == kMaxSplitPoints) return {};
    proposal.points.push_back(&chunk);
    widestSplit = std::max(window.gap, widestSplit.value_or(window.gap));
    // A gap as wide as those to both neighbouring words is almost certainly a word gap. It becomes
    // the new threshold, so narrower gaps after it are dropped, while points already chosen stay.
    if (table.beforeWord && table.afterWord && window.gap >= std::max(*table.beforeWord, *table.afterWord)) {
      proposal.strong = true;
      threshold = window.gap;
    }
  }
  return proposal;
}

// Needs a next chunk. Refuses to cut beside punctuation, after the end of a sentence or before an
// unread chunk, and lets the last chunk stand alone only if it is a letter or digit.
bool MaySplitAfter(const Chunk& chunk) {
  const Chunk* next = chunk.next;
  return !BestHasClass(&chunk, {CharClass::kPunctuation, CharClass::kEndsSentence}) && next->guesses != nullptr &&
         !BestHasClass(next, CharClass::kPunctuation) &&
         (next->next != nullptr || BestHasClass(next, CharClass::kLetterOrDigit));
}

// In italics a descender or an overhang narrows the gap before a letter.
int HiddenBySlant(const Chunk& left) {
  const Chunk* right = left.next;
  const bool hides =
      Cset_TestPositionFlags(Chunk_BestCode(right), PositionFlag::kDescends) || EndsWithOverhang(left.guesses);
  // An eighth of the right glyph's height: 5 for a height of 40.
  return hides && BestHasClass(right, CharClass::kLetter) ? right->box.Height() >> 3 : 0;
}

bool Word_SplitAtWidestGap(WordChunk& word, int threshold, const Chunk* alreadyTried, WordMode mode) {
  const bool slanted = Word_MostlySlanted(word);
  Chunk* point = nullptr;
  int widest = 0;
  int runnerUp = 0;
  for (Chunk* chunk = word.chunks; chunk->next != nullptr; chunk = chunk->next) {
    const int gap =
        GapBetween(chunk->box, chunk->next->box) + (slanted && chunk != word.chunks ? HiddenBySlant(*chunk) : 0);
    // An equal gap is let through, so of several widest gaps the last one wins and `runnerUp`
    // becomes equal to `widest`. That equality is how a tie is recognised below; `runnerUp` is
    // otherwise not the true second widest.
    if (gap < widest || !MaySplitAfter(*chunk)) continue;
    runnerUp = std::exchange(widest, gap);
    point = chunk;
  }

  const LineGapStats line = GapStatsOf(word);
  // Where the line's letter gap exceeds three eighths of its typical width, the letters are
  // loosely set and the full threshold applies; otherwise the letter gap will do. For a width of
  // 24 the change comes above 9.
  if (point == nullptr || widest < (8 * line.letterGap > 3 * line.typicalWidth ? threshold : line.letterGap))
    return false;
  const bool overhang = EndsWithOverhang(point->guesses);
  // Without an overhang the gap must also be the single widest, reach the threshold and lie in a
  // word of five chunks or more. A point that the first rule offered alone has already failed and
  // is not probed again.
  if (!overhang && (widest == runnerUp || widest < threshold || Chunk_CountChunks(word) < 5 || point == alreadyTried)) {
    return false;
  }
  return Word_TrySplit(word, {.points = {point}, .overhang = overhang}, mode);
}

// --- Splitting ---

void StartPiece(WordChunk& piece, WordChunk& previous, const WordChunk& word) {
  // Takes over the word's state and links the piece in directly after `previous`. Its chunks must
  // have been handed over before, and the word's own marks and flags updated, since they are
  // copied here.
  piece.retryStamp = word.retryStamp;
  piece.retryLine = word.retryLine;
  piece.passCount = word.passCount;
  piece.flags = word.flags;
  piece.marks = word.marks;
  piece.region = word.region;
  piece.serial = word.serial;
  piece.holdState = word.holdState;
  // Reads `previous.next` while it still names the old successor, so this must come before the
  // next line.
  Line_SetWordLinks(word.line, piece, &previous, previous.next);
  previous.next = &piece;
  if (piece.next != nullptr) piece.next->prev = &piece;
  // Without this the line would still end at the piece before, and the new last word would be cut
  // off from it.
  if (word.line != nullptr && word.line->lastWord == &previous) word.line->lastWord = &piece;
  Chunk_QueueWordChunk(&previous, piece);
}

bool Contains(const Box& outer, const Box& inner) {
  return outer.top <= inner.top && inner.bottom <= outer.bottom && outer.left <= inner.left &&
         inner.right <= outer.right;
}

// The piece that gets the fragment, or null. No other piece's chunks name it afterwards.
WordChunk* SettleOwner(const SpanFragment& fragment, std::span<WordChunk* const> pieces) {
  // The first piece with a chunk that names the fragment becomes its owner, and later pieces lose
  // their references, so that no fragment is shared by two words.
  WordChunk* owner = nullptr;
  for (WordChunk* piece : pieces) {
    for (Chunk& chunk : ChunksOf(*piece)) {
      if (!ListFrom(chunk.combs).Any([&](const Comb& comb) { return comb.fragment == &fragment; })) continue;
      if (owner == nullptr) owner = piece;
      if (owner != piece) Chunk_RemoveFragment(chunk, &fragment);
    }
  }
  // A fragment that no chunk names goes to the first piece whose box holds all of it, which needs
  // the boxes to be up to date. One that straddles two pieces finds no owner.
  for (WordChunk* piece : pieces) {
    if (owner == nullptr && Contains(piece->box, fragment.box)) owner = piece;
  }
  return owner;
}

void ShareOutFragments(std::span<WordChunk* const> pieces) {
  // The list is detached first, because the first piece is also a possible owner and its new list
  // is built up during the walk.
  for (SpanFragment* rest = std::exchange(pieces[0]->fragments, nullptr); rest != nullptr;) {
    SpanFragment* fragment = rest;
    // The rest is saved and the link cleared before the merge, which puts the fragment into
    // another list.
    rest = std::exchange(fragment->next, nullptr);
    if (WordChunk* owner = SettleOwner(*fragment, pieces)) {
      owner->fragments = Frag_MergeByLeft(owner->fragments, fragment);
    } else {
      Frag_FreeSpanFragment(fragment);
    }
  }
}

}  // namespace

bool Word_MostlySlanted(const WordChunk& word) {
  const auto isItalic = [](const Chunk& chunk) {
    return chunk.guesses && chunk.guesses->style.italic == StyleVote::kYes;
  };
  // More than half of the chunks must be italic: 3 of 5 is enough, 2 of 4 is not. An empty word
  // gives false, as does one whose own style says no.
  return word.style.italic != StyleVote::kNo && 2 * ChunksOf(word).Count(isItalic) > ChunksOf(word).Count();
}

WordGapTable Word_BuildGapTable(const WordChunk& word) {
  WordGapTable table;
  // Capped, so the table of a very long word covers only its beginning. A table of exactly this
  // size counts as too long for the first rule.
  const size_t chunkCount = std::min<size_t>(ChunksOf(word).Count(), WordGapTable::kMaxChunks);
  table.chunks.reserve(chunkCount);
  table.gaps.reserve(chunkCount);
  const Stance stance(word);
  for (Chunk& chunk : ChunksOf(word)) {
    if (table.chunks.size() == WordGapTable::kMaxChunks) break;
    // Entry i is the gap between chunks i and i + 1, so there is one gap fewer than there are
    // chunks.
    if (!table.chunks.empty()) table.gaps.push_back(CorrectedGap(*table.chunks.back(), stance, chunk, stance));
    table.chunks.push_back(&chunk);
  }
  if (table.chunks.empty()) return table;
  // A neighbour without chunks has no edge to measure from, so the gap stays unset and is not
  // compared with.
  if (Chunk_WordFirstChunk(word.prev) != nullptr) {
    table.beforeWord = CorrectedGap(*Chunk_WordLastChunk(*word.prev), Stance(*word.prev), *word.chunks, stance);
  }
  if (Chunk_WordFirstChunk(word.next) != nullptr) {
    table.afterWord = CorrectedGap(*table.chunks.back(), stance, *word.next->chunks, Stance(*word.next));
  }
  return table;
}

int Word_CharGapEstimate(const WordChunk& word) {
  const LineGapStats line = GapStatsOf(word);
  int gap = line.lowWordThreshold;
  const LineEstimate* estimate = word.line != nullptr ? word.line->estimate : nullptr;
  const EstimateEntry* wordGaps = estimate != nullptr ? estimate->Head(EstimateBand::kWordGaps) : nullptr;
  // Word gaps measured on the line raise the estimate to half their value, but only with four or
  // more samples and when they are over twice as wide: an estimate of 6 and word gaps of 20 give
  // 10.
  if (wordGaps != nullptr && wordGaps->count >= 4 && wordGaps->value > 2 * gap) gap = wordGaps->value / 2;
  // In italics the estimate drops by a quarter, though not below the line's word threshold.
  if (Word_MostlySlanted(word)) gap = std::max<int>(LessSlant(gap), line.wordThreshold);
  gap = std::max(gap, Frag_Thresholds().minimumGap - 1);
  if (HasNeighbour(word) || Seg_IsDotMatrixPage()) return gap;
  // A word without letters to average over gives 0, and the line's estimate stands.
  const int refined = std::min(GapFromOwnLetters(word), gap);
  return refined != 0 ? refined : gap;
}

namespace {

// Splits at every gap that stands out, given the gap `threshold` between letters. Returns 1 when the word was split,
// -1 when it is too short or too long to try, else 0. When just one gap was proposed, `onlySplitPoint` gets the chunk
// before it.
int Word_SplitAtWideGaps(WordChunk& word, WordMode mode, int threshold, const Chunk*& onlySplitPoint) {
  onlySplitPoint = nullptr;
  const WordGapTable table = Word_BuildGapTable(word);
  // The first rule needs two gaps to compare, so a word of two chunks gives -1, which also keeps
  // the second rule from running.
  if (table.chunks.size() < 3 || table.chunks.size() == WordGapTable::kMaxChunks) return -1;
  const SplitProposal wideGaps = ProposeWideGaps(word, table, threshold);
  if (wideGaps.points.size() == 1) onlySplitPoint = wideGaps.points[0];
  return !wideGaps.points.empty() && Word_TrySplit(word, wideGaps, mode) ? 1 : 0;
}

}  // namespace

bool Word_TrySplits(WordChunk& word, WordMode mode) {
  // The first rule may change the flags and still split nothing; the second then starts from the word as it was.
  const WordFlags flags = word.flags;
  const int threshold = Word_CharGapEstimate(word);
  const Chunk* onlySplitPoint = nullptr;
  const int split = Word_SplitAtWideGaps(word, mode, threshold, onlySplitPoint);
  // Both 1 and -1 end the attempt; only 0 goes on to the widest gap.
  if (split != 0) return split == 1;
  if (Word_SplitAtWidestGap(word, threshold, onlySplitPoint, mode)) return true;
  word.flags = flags;
  return false;
}

bool Word_SplitAt(WordChunk& word, std::span<Chunk* const> splitChunks, WordMode mode) {
  // The word itself becomes the first piece, so pointers to it stay valid. All the others are
  // allocated before any chunk moves, and a failure therefore leaves the word whole.
  PoolVector<WordChunk*> pieces = {&word};
  while (pieces.size() <= splitChunks.size() && pieces.back() != nullptr) pieces.push_back(Chunk_NewWordChunk());
  if (pieces.back() == nullptr) {
    std::for_each(pieces.begin() + 1, pieces.end(), Chunk_FreeWordChunk);
    return false;
  }
  // Each point ends its own piece and hands the chain behind it to the next one.
  for (size_t i = 0; i < splitChunks.size(); ++i) pieces[i + 1]->chunks = std::exchange(splitChunks[i]->next, nullptr);

  word.styleId = 0;
  // Changed before the loop, so that the new pieces inherit the cleared flag and the mark.
  word.flags.Clear(WordFlag::kStyleCollected);
  word.marks.Set(WordMark::kSplitProduct);
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) StartPiece(*pieces[i], *pieces[i - 1], word);
    // The box must follow the chunks that are left before ShareOutFragments tests fragments
    // against it.
    Chunk_WordBoxFromChunks(*pieces[i]);
    Lex_CheckWordInPlace(*pieces[i], mode);
  }
  // Comes last because it needs the chunks and box of every piece to be final.
  ShareOutFragments(pieces);
  return true;
}

}  // namespace lumorix
