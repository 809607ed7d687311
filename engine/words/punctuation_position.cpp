/*
 * Judges a chunk's guesses by where its ink sits between the word's reference rows.
 * Word_CheckPunctuationPosition turns the bands into Levels, blanks the marks that cannot stand
 * there, then scales the confidence of what is left; the guesses are sorted again when a step may
 * have dethroned the head. Word_FixDotlessI looks at the ink instead, counting black pixels row by
 * row to find the gap under a dot. Rows grow downwards throughout, so a larger number is lower on
 * the page.
 */
#include "engine/words/punctuation_position.h"

#include <algorithm>

#include "engine/chars/cut_graph.h"
#include "engine/core/pool_allocator.h"
#include "engine/fragments/span.h"
#include "engine/words/word_text.h"

namespace lumorix {
namespace {

// With 5 rows, say 10 to 14, the quarter limits for a hyphen still fall strictly between the
// lines, on rows 11 and 13; with 4 rows the upper one would fall on the x line itself.
constexpr int kMinXHeight = 5;

// The rows that a chunk's edges are compared with.
struct Levels {
  int xLine = 0;
  int baseline = 0;
  int descenderLine = 0;
  int middle = 0;    // Of the small letters.
  int ascender = 0;  // Half way from the x line to the cap line; 0 when unknown.
  int descent = 0;   // Half way from the baseline to the descender line; 0 when unknown.

  // An unknown ascender is missed by nothing. With the ascender at row 10 and a slack of 1, a top
  // at row 11 still reaches it and one at row 12 does not.
  bool MissesAscender(int top, int slack) const { return ascender != 0 && top > ascender + slack; }
};

Levels MeasureLevels(const CutGraph& graph) {
  const WordBands& bands = graph.bands;
  Levels levels{bands.xLine.centre, bands.baseline.centre, bands.descenderLine.centre};
  levels.middle = (levels.xLine + levels.baseline) / 2;
  const int ascender = (bands.capLine.centre + levels.xLine) / 2;
  const int descent = (levels.descenderLine + levels.baseline) / 2;
  if (bands.capLine.IsKnown() && ascender < levels.xLine) levels.ascender = ascender;
  if (bands.descenderLine.IsKnown() && descent > levels.baseline) levels.descent = descent;

  const int xHeight = levels.baseline - levels.xLine + 1;
  // Each half-way row may lie at most one x-height outside its line. Beyond that neither outer
  // band is believed: the descent becomes unknown and the ascender is estimated from the text
  // line.
  const bool implausible = levels.xLine - levels.ascender > xHeight || levels.descent - levels.baseline > xHeight;
  if (implausible) levels.descent = 0;
  if (implausible || levels.ascender == 0) {
    const TextLine* line = graph.word != nullptr ? graph.word->line : nullptr;
    const int lineAscent = line != nullptr ? line->stats.baseline - line->stats.top : 0;
    levels.ascender = (levels.baseline - lineAscent + levels.xLine - 1) / 2;
  }
  return levels;
}

bool IsImpossibleMark(int code, const Chunk& chunk, const Levels& levels) {
  const int top = chunk.box.top;
  const int bottom = chunk.box.bottom;
  const bool cutFromNeighbour = chunk.flags.HasAny(kCutThroughInk);
  switch (code) {
    case '"':
    case '^':
    case '`':
    case '~': return bottom > levels.middle;
    case '(':
    case ')':
    case '{':
    // Both ends must fall short, and both rows must be known, before one of these is ruled out.
    case '}': return levels.MissesAscender(top, 0) && levels.descent != 0 && bottom < levels.descent;
    case '-':
    case '=':
      // With the x line at 10 and the baseline at 30, the middle is 20 and the quarter limits are
      // 15 and 25. A dash on rows 18 to 21 passes; one on rows 12 to 14 ends too high.
      return top <= levels.xLine || bottom >= levels.baseline || bottom < (levels.middle + levels.xLine) / 2 ||
             top > (levels.middle + levels.baseline) / 2;
    case ':':
    case ';': return (levels.ascender != 0 && top < levels.ascender) || cutFromNeighbour;
    case '[':
    case ']': return levels.MissesAscender(top, 0) && bottom < levels.baseline;
    case kCharBullet: return bottom <= levels.middle || cutFromNeighbour;
    default: return false;
  }
}

void BlankImpossibleMarks(Chunk& chunk, const Levels& levels) {
  // Taken before the loop, which overwrites the text that the test reads.
  const bool bestRemoved = IsImpossibleMark(chunk.guesses->Code(), chunk, levels);
  for (Guess& guess : GuessesOf(chunk)) {
    if (!IsImpossibleMark(guess.Code(), chunk, levels)) continue;
    Guess_SetConfidence(guess, 0);
    Guess_SetText(guess, "");
  }
  // A blanked best at the head would have the chunk dropped although good guesses follow it.
  if (bestRemoved) Chunk_SortGuesses(chunk);
}

// These two give the tenths of its confidence that a reading keeps.
constexpr int kKeepAll = 10;

int ShareForBottom(int code, const Box& box, const Levels& levels) {
  const PositionFlags position = Cset_GetPositionFlags(code);
  // Two thirds of the way down the small letters: row 23 for lines at 10 and 30. A letter that
  // should stand on the baseline but ends at row 22 keeps half, and one that ends above the
  // middle, row 20, keeps nothing.
  const int highestBottom = std::min(levels.baseline + 3, (2 * levels.baseline + levels.xLine) / 3);
  if (position.Has(PositionFlag::kFullBottom) && !position.Has(PositionFlag::kAboveBaseline) &&
      box.bottom < highestBottom && !Cset_HasClass(code, CharClass::kRaisable)) {
    return box.bottom < levels.middle ? 0 : 5;
  }
  if (levels.descent == 0) return kKeepAll;
  if ((position & PositionFlag::kFullBottom) == PositionFlag::kDescends) {
    return box.bottom < (2 * levels.baseline + levels.descenderLine) / 3 ? 5 : kKeepAll;
  }
  if (position.Has(PositionFlag::kDescends) || box.bottom <= levels.descent) return kKeepAll;
  // Reaching below the descent row by more than 8 percent of the height costs half, less costs a
  // fifth. For a box 25 rows high, 2 rows too low keeps eight tenths and 3 rows keeps five.
  return 100 * (box.bottom - levels.descent) > 8 * box.Height() ? 5 : 8;
}

int ShareForTop(int code, const Box& box, const Levels& levels) {
  const PositionFlags position = Cset_GetPositionFlags(code);
  if (position.Has(PositionFlag::kFullTop) && !position.Has(PositionFlag::kTopLow) && box.top > levels.middle) return 5;
  if (position.Has(PositionFlag::kTopTall)) return levels.MissesAscender(box.top, 1) ? 5 : kKeepAll;
  return levels.ascender != 0 && box.top <= levels.ascender ? 7 : kKeepAll;
}

int ConfidenceAtPosition(const Guess& guess, const Box& box, const Levels& levels, bool smallCapitals) {
  const int code = guess.Code();
  int confidence = guess.confidence;
  const bool placedFreely = std::string_view("\"',;^_`").find(static_cast<char>(code)) != std::string_view::npos;
  if (code < kFirstTextCode || placedFreely || (code >= '~' && IsCodePage(kCodePageCyrillic))) return confidence;

  if (smallCapitals && Cset_HasClass(code, CharClass::kLower)) confidence /= 2;
  if (code == 'j') {
    const bool tooShort = levels.descent != 0 && box.bottom < (levels.baseline + 2 * levels.descenderLine) / 3;
    // Both ends of a 'j' are tested together, so missing both lines halves it once, not twice.
    return levels.MissesAscender(box.top, 1) || tooShort ? confidence / 2 : confidence;
  }
  // The shares for bottom and top multiply, rounding down: 800 at five tenths and then seven
  // tenths becomes 400 and then 280. A blanked guess stays at 0 on every way through this
  // function.
  confidence = confidence * ShareForBottom(code, box, levels) / kKeepAll;
  return confidence * ShareForTop(code, box, levels) / kKeepAll;
}

// Whether the first single character that the chunk reads, an 'i' apart, is a bar.
bool ReadsAsBar(const Chunk& chunk) {
  const Guess* first =
      GuessesOf(chunk).Find([](const Guess& guess) { return Guess_IsSingleChar(guess) && !guess.Is('i'); });
  return first != nullptr && (first->Is('I') || first->Is('l') || first->Is('1') || first->Is('|'));
}

}  // namespace

bool Word_CheckPunctuationPosition(const CutGraph& graph, Chunk& chunk) {
  const WordBands& bands = graph.bands;
  if (chunk.guesses == nullptr || !bands.baseline.IsKnown() || !bands.xLine.IsKnown() ||
      bands.baseline.centre - bands.xLine.centre + 1 < kMinXHeight) {
    return false;
  }
  const Levels levels = MeasureLevels(graph);
  chunk.flags.Set(ChunkFlag::kPositionTested);
  BlankImpossibleMarks(chunk, levels);
  // After the sort a head with no confidence means that there is nothing left worth weighing. The
  // chunk still counts as tested, unlike after the return above.
  if (chunk.guesses->confidence == 0) return false;

  bool changed = false;
  for (Guess& guess : GuessesOf(chunk)) {
    const int confidence =
        ConfidenceAtPosition(guess, chunk.box, levels, graph.flags.Has(CutGraphFlag::kSmallCapitals));
    changed |= confidence != guess.confidence;
    Guess_SetConfidence(guess, confidence);
  }
  if (changed) Chunk_SortGuesses(chunk);
  return true;
}

void Word_FixDotlessI(WordChunk& word, const WordBands& bands) {
  if (IsCodePage(kCodePageGreek) || !bands.baseline.IsKnown() || !bands.xLine.IsKnown() || !bands.capLine.IsKnown()) {
    return;
  }
  for (Chunk& chunk : ChunksOf(word)) {
    if (chunk.combs == nullptr || BestIs(&chunk, 'i') || !ReadsAsBar(chunk) || !Chunk_HasDotAbove(chunk, bands))
      continue;
    const Guess* known = Guess_FindChar(chunk, 'i');
    // ReadsAsBar has found a guess by now, so the list is not empty.
    const Guess& model = known != nullptr ? *known : *chunk.guesses;
    if (Guess* added = AddLeadingGuess(chunk, 'i', model.style, model.flags)) added->marks.Set(GuessMark::kLearnt);
  }
}

bool Chunk_HasDotAbove(const Chunk& chunk, const WordBands& bands) {
  const Box& box = chunk.box;
  if (2 * box.Height() < 5 * box.Width()) return false;
  if (bands.descenderLine.IsKnown() && box.bottom > (bands.baseline.centre + bands.descenderLine.centre) / 2) {
    return false;
  }
  // The gap under the dot is looked for around the x line; rows count from the chunk's top.
  const int reach = (bands.xLine.centre - bands.capLine.centre) / 2;
  const int firstRow = bands.xLine.centre - reach - box.top;
  const int lastRow = std::min(bands.xLine.centre + reach / 2 - box.top, RowSpan(box));
  // At least one row must lie above the first gap row, or there would be no place for a dot and no
  // counts to take the maximum of below.
  if (firstRow <= 0 || firstRow >= lastRow) return false;

  const PoolVector<int> counts = Chunk_RowBlackCounts(chunk);
  for (int gapRow = firstRow; gapRow <= lastRow; ++gapRow) {
    if (counts[gapRow] > chunk.strokeWidth / 3) continue;
    const int dotWidth = *std::max_element(counts.begin(), counts.begin() + gapRow);
    // The first thin row decides, and later ones are not tried. The dot may be at most 1.8 times
    // as high as its widest row: with a width of 5, a gap at index 10 passes and one at index 11
    // does not.
    return dotWidth > 0 && 10 * (gapRow - 1) <= 18 * dotWidth;
  }
  return false;
}

PoolVector<int> Chunk_RowBlackCounts(const Chunk& chunk) {
  PoolVector<int> counts(std::max(0, chunk.box.Height()));
  for (const Comb& comb : ListFrom(chunk.combs)) {
    for (const Span& span : comb.fragment->Spans()) {
      // Ink outside the box is skipped, as its row would index outside the counts.
      if (span.row >= chunk.box.top && span.row <= chunk.box.bottom) counts[span.row - chunk.box.top] += span.Length();
    }
  }
  return counts;
}

bool Word_IsLowerWithCapitalI(const WordChunk& word) {
  if (Lex_LoadedCategories(word.lexiconCategory) != WordCategory::kWord ||
      !BestHasClass(word.chunks, CharClass::kLower)) {
    return false;
  }
  bool capitalSeen = false;
  for (const Chunk& chunk : ListFrom(word.chunks->next)) {
    if (Chunk_BestCode(&chunk) == 'I') {
      capitalSeen = true;
    } else if (!BestHasClass(&chunk, CharClass::kLower)) {
      return false;
    } else if (capitalSeen) {
      // The first small letter after an 'I' settles the matter and the rest is not read. An 'I' at
      // the very end is accepted too, since the loop then simply runs out.
      break;
    }
  }
  return true;
}

}  // namespace lumorix
