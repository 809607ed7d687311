/*
 * Turns a word's glyph boxes and guesses into rows for its cap line, x line, baseline and
 * descender line, with limits and a tolerance around each. Measuring goes in steps: mark raised
 * and lowered guesses, sample the remaining full-height chunks, decide which line the tops and the
 * bottoms lie on, then fill in centres and limits. The same last two steps finish bands taken from
 * a line estimate. A word that can't be measured may take the bands of a neighbour instead. All
 * steps work on one caller-owned WordBands and rely on the fields that earlier steps have set.
 */
#include "engine/words/word_bands.h"

#include <algorithm>
#include <cstdlib>

#include "engine/chars/line_estimate.h"
#include "engine/core/parameters.h"
#include "engine/core/scope_guard.h"
#include "engine/fragments/span.h"
#include "engine/fragments/thresholds.h"
#include "engine/words/word_text.h"

namespace lumorix {
namespace {

PositionFlags PositionOf(const Guess& guess) {
  return Guess_IsSingleChar(guess) ? Cset_GetPositionFlags(guess.Code()) : Text_PositionClass(guess.Text());
}

// --- Raised and lowered characters ---

struct CasePlacementRef {
  // Rows from the word's letters, measured once before its chunks are judged, so marking a chunk
  // doesn't shift the reference for the next.
  TopAndBase lines;
  int tenthOfBody = 0;
  Box wordBox;
  // Carried from chunk to chunk by Word_MeasureBands: punctuation counts as misplaced only right
  // after a misplaced chunk.
  bool previousMisplaced = false;
};

CasePlacementRef Word_MeasureCaseReference(const WordChunk& word) {
  const TopAndBase lines = Word_MeasureTopAndBase(word);
  return {lines, (lines.base - lines.top) / 10, word.box};
}

// A digit passes at any height. A letter must end above the baseline by more than the baseline
// samples differ among themselves, so ordinary wobble doesn't make it a candidate.
bool Class_IsAboveBase(CharClasses classes, const CasePlacementRef& reference, int bottom) {
  return classes.Has(CharClass::kDigit) ||
         (classes.Has(CharClass::kLetter) && reference.lines.base - bottom > reference.lines.spread);
}

// Compares a glyph's ends with the word's lines and adds up how far both are shifted. With lines
// at 100 and 140 and a digit from 85 to 115 (span 30), the mean height is 35, the limit 2 + 17 =
// 19 and the rise 25 + 15 = 40, so it is raised if it also starts near the word's top. A digit
// from 95 to 140 rises by just 5 and stays unmarked.
void Guess_CheckCasePlacement(const CasePlacementRef& reference, PositionFlags position, Chunk& chunk, Guess& guess) {
  // Old marks go first, ahead of the early returns, so measuring a word again doesn't keep a stale
  // verdict on this guess.
  guess.marks.Clear(kMisplacedMarks);
  const TopAndBase& lines = reference.lines;
  const Box& box = chunk.box;
  const CharClasses classes = Cset_GetClass(guess.Code());
  if (!lines.IsMeasured() || !classes.Has(CharClass::kRaisable) || !Class_IsAboveBase(classes, reference, box.bottom) ||
      (classes.Has(CharClass::kPunctuation) && !reference.previousMisplaced)) {
    return;
  }
  // An end is compared only where the character is expected to reach a line; an end that normally
  // floats says nothing about a shift.
  const bool hasTop = position.Has(PositionFlag::kFullTop) && !position.Has(PositionFlag::kTopLow);
  const bool hasBottom = position.Has(PositionFlag::kFullBottom) && !position.Has(PositionFlag::kAboveBaseline);
  if (!hasTop && !hasBottom) return;

  const int meanHeight = (lines.base - lines.top + RowSpan(box)) / 2;
  const int limit = meanHeight / 16 + meanHeight / 2;
  const int bottomRise = hasBottom ? lines.base - box.bottom : 0;
  const int rise = bottomRise + (hasTop ? lines.top - box.top : 0);
  // The glyph must also start within a tenth of the body height from the word's top.
  if (rise > limit && box.top - reference.wordBox.top < std::max(0, reference.tenthOfBody)) {
    guess.marks.Set(GuessMark::kRaised);
  } else if (-rise > limit && !(reference.wordBox.bottom >= box.bottom && bottomRise >= reference.tenthOfBody)) {
    guess.marks.Set(GuessMark::kLowered);
  }
  // One misplaced guess marks the whole chunk, even if it isn't the best, and that keeps the chunk
  // out of the band samples.
  if (guess.marks.HasAny(kMisplacedMarks)) chunk.flags.Set(ChunkFlag::kMisplaced);
}

// Marks the chunk's misplaced guesses, and returns every position that one of its guesses may have.
PositionFlags CheckPlacements(const CasePlacementRef& reference, Chunk& chunk, bool inNumber, bool afterNumberPart) {
  // In a numeric word a chunk that reads best as a digit is judged by that reading alone, so its
  // alternatives neither add positions nor mark the chunk.
  const bool bestOnly = inNumber && BestHasClass(&chunk, CharClass::kDigit);
  PositionFlags positions;
  for (Guess& guess : GuessesOf(chunk)) {
    // A degree sign follows a number.
    if (&guess != chunk.guesses && (bestOnly || (guess.Code() == kCharDegree && !afterNumberPart))) continue;
    const PositionFlags position = PositionOf(guess);
    // Positions are united, not intersected: a chunk whose guesses differ on the top then matches
    // neither line exactly and votes for neither.
    positions.Set(position);
    Guess_CheckCasePlacement(reference, position, chunk, guess);
  }
  return positions;
}

// --- Samples ---

bool Chunk_IsBandSample(const Chunk& chunk, PositionFlags position, int minTall) {
  // A small mark counts only when it is nearly as tall as a typical character; otherwise its ends
  // would pull the lines out of place.
  if (RowSpan(chunk.box) < minTall && position.Has(PositionFlag::kSmallMark)) return false;
  return !chunk.flags.Has(ChunkFlag::kMisplaced) && position.Has(PositionFlag::kFullTop) &&
         position.Has(PositionFlag::kFullBottom);
}

// Works on a fresh band too: min starts at kFarRow and max at 0, so the first row sets both.
void Include(LineBand& band, int row) {
  band.min = std::min(band.min, row);
  band.max = std::max(band.max, row);
}

void AddSample(LineBand& band, int row, int height) {
  Include(band, row);
  band.height = std::max(band.height, height);
  ++band.count;
}

// Each sample enters allTops, but a line's own band takes it only when the position names exactly
// that line. The ambiguous ones are assigned later, when the band is settled.
void Bands_AddTopSample(WordBands& bands, PositionFlags position, int row, int height, bool letterOrDigit) {
  const PositionFlags top = position & PositionFlag::kTopMask;
  AddSample(bands.allTops, row, height);
  if (top == PositionFlag::kTopTall) AddSample(bands.capLine, row, height);
  if (top == PositionFlag::kTopXHeight) AddSample(bands.xLine, row, height);
  if (letterOrDigit) AddSample(bands.letterTops, row, height);
}

void Bands_AddBottomSample(WordBands& bands, PositionFlags position, int row, int height) {
  const PositionFlags bottom = position & PositionFlag::kBottomMask;
  // Taken before AddSample, which would keep the larger height. allBottoms holds the shortest one,
  // so that Bands_ResolveTop can subtract it from the tallest.
  const int shortest = std::min(bands.allBottoms.height, height);
  AddSample(bands.allBottoms, row, height);
  bands.allBottoms.height = shortest;
  if (bottom == PositionFlag::kOnBaseline) AddSample(bands.baseline, row, 0);
  if (bottom == PositionFlag::kDescends) AddSample(bands.descenderLine, row, height);
}

// --- Settling which line the samples lie on ---

// The tops or the bottoms of a word: all samples, and the two lines that they may belong to.
struct BandSide {
  // The members refer into the caller's WordBands, so a BandSide must not outlive it, and settling
  // a side changes those bands directly.
  WordBands& bands;
  bool isTop;
  const LineBand& all;
  LineBand& higher;
  LineBand& lower;
  PositionFlag mask;
  PositionFlag onHigher;
  PositionFlag onLower;

  static BandSide Tops(WordBands& bands) {
    using enum PositionFlag;
    return {bands, true, bands.allTops, bands.capLine, bands.xLine, kTopMask, kTopTall, kTopXHeight};
  }
  static BandSide Bottoms(WordBands& bands) {
    using enum PositionFlag;
    return {bands, false, bands.allBottoms, bands.baseline, bands.descenderLine, kBottomMask, kOnBaseline, kDescends};
  }

  // Replaces the chosen band with all samples of the side, including those that voted for neither
  // line. The other band can be forbidden but keeps its rows, which may still be inferred later.
  void Settle(bool onHigherLine, bool forbidOther) const {
    (onHigherLine ? higher : lower) = all;
    if (forbidOther) (onHigherLine ? lower : higher).forbidden = true;
  }
};

// What the samples of a word have in common.
struct SampleSummary {
  // Starts with all bits set; each sample is ANDed in, which leaves the positions that all of them
  // allow.
  PositionFlags commonPosition = PositionFlag::kAny;
  bool mayForbid = false;  // Every chunk has given a plain sample.
  int agreement = 0;       // Samples this many rows apart lie on one line.
};

// Lets the first character of a confirmed word that ends level with the samples name their line.
bool FindSampleInWord(const WordChunk& word, const BandSide& side) {
  // An unconfirmed word might itself be misread, so it can't decide for its neighbour.
  if (!word.flags.Has(WordFlag::kConfirmed)) return false;
  for (const Chunk& chunk : ChunksOf(word)) {
    if (!BestIsSingleChar(&chunk) || (!side.isTop && BestHasClass(&chunk, CharClass::kPunctuation))) continue;
    const PositionFlags position = Cset_GetPositionFlags(Chunk_BestCode(&chunk), side.mask);
    const int row = side.isTop ? chunk.box.top : chunk.box.bottom;
    // The neighbour's glyph must end within the rows that this word's samples cover, without extra
    // slack, or it may lie on the other line.
    if ((position != side.onHigher && position != side.onLower) || row < side.all.min || row > side.all.max) continue;
    // `side` belongs to the word being measured, so a neighbour settles that word's bands and not
    // its own. Only a top found this way forbids the other line.
    side.Settle(position == side.onHigher, side.isTop);
    return true;
  }
  return false;
}

bool Bands_FindTopSampleInWord(const WordChunk& word, WordBands& bands) {
  return FindSampleInWord(word, BandSide::Tops(bands));
}

bool Bands_FindBottomSampleInWord(const WordChunk& word, WordBands& bands) {
  return FindSampleInWord(word, BandSide::Bottoms(bands));
}

// Asks the previous word first and the next one only if that fails. Words further away are not
// asked.
bool Bands_FindTopSampleNearby(const WordChunk& word, WordBands& bands) {
  return (word.prev != nullptr && Bands_FindTopSampleInWord(*word.prev, bands)) ||
         (word.next != nullptr && Bands_FindTopSampleInWord(*word.next, bands));
}

bool Bands_FindBottomSampleNearby(const WordChunk& word, WordBands& bands) {
  return (word.prev != nullptr && Bands_FindBottomSampleInWord(*word.prev, bands)) ||
         (word.next != nullptr && Bands_FindBottomSampleInWord(*word.next, bands));
}

// For samples that lie on one line. False when nothing tells which.
bool SettleSingleLine(const BandSide& side, const SampleSummary& summary, int scatter, const WordChunk& word) {
  const PositionFlags common = summary.commonPosition & side.mask;
  const bool onHigher = common == side.onHigher || side.higher.count > side.lower.count;
  if (onHigher || common == side.onLower || side.lower.count > side.higher.count) {
    side.Settle(onHigher, summary.mayForbid && scatter < summary.agreement - 1);
    return true;
  }
  const auto decidedNearby = side.isTop ? Bands_FindTopSampleNearby : Bands_FindBottomSampleNearby;
  // For tops the scatter may be small while the rows themselves are far apart, so the row spread
  // is tested again before a neighbour may name one line for all.
  if (side.all.max - side.all.min < summary.agreement && decidedNearby(word, side.bands)) return true;
  // With no evidence both lines take the same samples. Later steps then have centres to work with,
  // while false tells the caller that the side is unsettled.
  side.higher = side.lower = side.all;
  return false;
}

// For samples that lie on two lines: the outermost ones stand in for a line that is missing or runs into the other.
void SplitBetweenLines(const BandSide& side, const SampleSummary& summary) {
  const bool overlap =
      side.higher.IsKnown() && side.lower.IsKnown() && side.lower.min - side.higher.max < summary.agreement - 1;
  const auto pin = [&](LineBand& band, int row) {
    if (band.IsKnown() && !overlap) return;
    band.min = band.max = row;
    // Makes a missing band known, so the step that infers missing lines leaves it alone. Its
    // height stays 0, which Bands_SetLimits provides for on the x line.
    ++band.count;
  };
  pin(side.higher, side.all.min);
  pin(side.lower, side.all.max);
}

// Takes the highest letter top as the cap line and the lowest as the x line. With tops from 100 to
// 110 and a height of 40, the spread of 10 lies between 5 and 20, so row 110 joins the x line,
// whose height becomes at least 30, and row 100 joins the cap line. A smaller or larger spread
// changes nothing.
void SplitByLetterTops(WordBands& bands) {
  const LineBand& letters = bands.letterTops;
  const int spread = letters.max - letters.min;
  if (spread < letters.height / 8 || spread > letters.height / 2) return;
  Include(bands.xLine, letters.max);
  bands.xLine.count = std::max(bands.xLine.count, 1);
  bands.xLine.height = std::max(bands.xLine.height, letters.height - spread);
  Include(bands.capLine, letters.min);
  Include(bands.capLine, letters.min + (spread >= 4 ? 1 : 0));
  bands.capLine.count = std::max(bands.capLine.count, 1);
}

// Judges by the smaller of two spreads, of the top rows and of the glyph heights, since on a
// sloping line the tops drift while the heights stay equal.
bool Bands_ResolveTop(const SampleSummary& summary, WordBands& bands, const WordChunk& word) {
  const BandSide side = BandSide::Tops(bands);
  const int spread = side.all.max - side.all.min;
  int heightSpread = bands.allTops.height - bands.allBottoms.height;
  // Nearly equal heights don't outweigh tops that are clearly apart. With an agreement of 5, a row
  // spread of 12 and a height spread of 3, the latter becomes 10, so the scatter is 10 and the
  // tops are split over two lines.
  if (heightSpread < summary.agreement && spread > summary.agreement) heightSpread = 2 * summary.agreement;
  const int scatter = std::min(spread, heightSpread);

  if (scatter <= summary.agreement) return SettleSingleLine(side, summary, scatter, word);
  if (bands.letterTops.IsKnown()) {
    SplitByLetterTops(bands);
  } else {
    SplitBetweenLines(side, summary);
  }
  return bands.capLine.IsKnown() || bands.xLine.IsKnown();
}

// Uses rows alone, since glyph height says little about where a glyph ends. After a split both
// lines are known, so the result is true.
bool Bands_ResolveBottom(const SampleSummary& summary, WordBands& bands, const WordChunk& word) {
  const BandSide side = BandSide::Bottoms(bands);
  const int spread = side.all.max - side.all.min;
  if (spread <= summary.agreement) return SettleSingleLine(side, summary, spread, word);
  SplitBetweenLines(side, summary);
  return true;
}

bool Bands_Resolve(SampleSummary summary, WordBands& bands, const WordChunk& word) {
  // An eighth of the tallest sample, rounded: 40 rows give 44 / 8 = 5.
  summary.agreement = (bands.allTops.height + 4) / 8;
  const bool topSettled = bands.allTops.IsKnown() && Bands_ResolveTop(summary, bands, word);
  // Computed apart from the tops, so the bottoms are settled even when the tops are not.
  const bool bottomSettled = bands.allBottoms.IsKnown() && Bands_ResolveBottom(summary, bands, word);
  return topSettled && bottomSettled;
}

// --- Centres and limits ---

void SpreadAroundCentre(LineBand& band, int halfWidth) {
  band.min = band.centre - halfWidth;
  band.max = band.centre + halfWidth;
}

// Places a missing line a quarter of the body height from its partner. With the x line at 110 and
// the baseline at 140, the body is 30 and the quarter 7: the cap line goes to 103 and the
// descender line to 147, each 2 rows wide on both sides. Needs the centres of the known lines.
void InferMissingLines(WordBands& bands) {
  const int bodyHeight = (bands.baseline.IsKnown() ? bands.baseline : bands.descenderLine).centre -
                         (bands.xLine.IsKnown() ? bands.xLine : bands.capLine).centre;
  const int quarter = bodyHeight / 4;
  const auto infer = [&](LineBand& missing, const LineBand& known, int offset) {
    if (missing.IsKnown() || !known.IsKnown()) return;
    // From here on the inferred line counts as known, so the reverse call for the same pair does
    // nothing.
    missing.count = 1;
    missing.centre = known.centre + offset;
    SpreadAroundCentre(missing, std::max(1, (bodyHeight + 8) / 16));
  };
  infer(bands.capLine, bands.xLine, -quarter);
  // At least 4 rows, so that in small print the inferred x line stays apart from the cap line.
  infer(bands.xLine, bands.capLine, std::max(4, quarter));
  infer(bands.baseline, bands.descenderLine, -quarter);
  infer(bands.descenderLine, bands.baseline, quarter);
}

void WidenNarrowBands(WordBands& bands) {
  const auto widenIfNarrow = [](LineBand& band, int halfWidth) {
    // Rounding down puts the centre on min when a band covers one or two rows. Such a band says
    // too little about the real variation, so it is widened.
    if (band.min == band.centre || band.max == band.centre) SpreadAroundCentre(band, halfWidth);
  };
  const int topSlack = std::max(1, (bands.xLine.centre - bands.capLine.centre + 2) / 4);
  const int bottomSlack = std::max(1, (bands.descenderLine.centre - bands.baseline.centre + 2) / 4);
  widenIfNarrow(bands.capLine, topSlack);
  widenIfNarrow(bands.xLine, topSlack);
  widenIfNarrow(bands.baseline, bottomSlack);
  // The descender band is respread even when it was sampled widely.
  SpreadAroundCentre(bands.descenderLine, bottomSlack);
}

template <typename Visit>
void ForEachBand(WordBands& bands, Visit visit) {
  visit(bands.allTops);
  visit(bands.capLine);
  visit(bands.xLine);
  visit(bands.baseline);
  visit(bands.descenderLine);
  visit(bands.allBottoms);
  visit(bands.letterTops);
}

// The order matters: inferring needs the centres of the sampled lines, and widening needs the
// inferred ones. An unknown band is skipped because its initial min and max would give a
// meaningless middle row.
void Bands_CompleteCentres(WordBands& bands) {
  ForEachBand(bands, [](LineBand& band) {
    if (band.IsKnown()) band.centre = (band.min + band.max) / 2;
  });
  InferMissingLines(bands);
  if (!Eng_IsLowResolutionMode()) WidenNarrowBands(bands);
}

// Needs all centres. Take a height of 40, a cap line of 98 to 102, an x line of 108 to 112 and
// three baseline samples from 138 to 142. The eighth is 5 and the wobble 3. Cap tops are then
// accepted down to row 105, x-line tops from 104 to 116, and baseline bottoms from 133 on.
void Bands_SetLimits(WordBands& bands) {
  LineBand& cap = bands.capLine;
  LineBand& xLine = bands.xLine;
  LineBand& base = bands.baseline;
  LineBand& descender = bands.descenderLine;
  const int height = bands.allTops.height;
  const int eighth = (height + 4) / 8;
  // A single sample shows no variation, so it gets one row of slack.
  const int wobble = base.count > 1 ? (base.max - base.min) / 2 + 1 : 1;
  // Midway between baseline and descender line. The limits on both sides meet or overlap here, so
  // no bottom falls between them unjudged.
  const int belowBase = (descender.centre + base.centre + 1) / 2;
  cap.tolerance = xLine.tolerance = base.tolerance = descender.tolerance = std::max(eighth, 2);

  // No top is too high for the cap line.
  cap.lower = 0;
  cap.upper = std::max((cap.max + xLine.min) / 2, cap.max + wobble);
  xLine.lower = std::min((cap.centre + xLine.centre + 1) / 2 - 1, xLine.min - wobble);
  xLine.upper = std::max(xLine.centre + std::min(1, (height + 8) / 16) + eighth, xLine.max + wobble);
  base.lower = base.min - std::max(eighth, wobble);
  base.upper = std::max(belowBase, base.max + wobble);
  descender.lower = std::min(belowBase - 1, descender.min - wobble);
  descender.upper = std::max(descender.centre + eighth, descender.max + wobble);

  // An x line that was pinned or inferred has no height yet. It is taken as an eighth less than
  // the capitals: 40 gives 35.
  if (xLine.height == 0) {
    const int capHeight = cap.height == 0 && cap.IsKnown() ? height : cap.height;
    xLine.height = capHeight - (capHeight + 4) / 8;
  }
}

// --- From a line estimate ---

void Bands_SetFromEntry(const EstimateEntry* entry, LineBand& band, int halfWidth) {
  // A missing or weak entry leaves the band unknown, so the caller can test IsKnown().
  if (entry == nullptr || entry->weight < kWeightWeak) return;
  band.min = entry->value - halfWidth;
  band.max = entry->value + halfWidth;
  band.count = entry->count;
}

// If one band is unknown, the other is returned as it is. A merged band has no centre yet;
// Bands_CompleteCentres must follow.
LineBand UnionOf(const LineBand& one, const LineBand& other) {
  if (!one.IsKnown() || !other.IsKnown()) return one.IsKnown() ? one : other;
  return {.min = std::min(one.min, other.min),
          .max = std::max(one.max, other.max),
          .height = std::max(one.height, other.height),
          .count = one.count + other.count};
}

// --- The x line and baseline alone ---

struct RowSamples {
  int count = 0;
  int64_t sum = 0;
  int min = LineBand::kFarRow;
  int max = 0;

  void Add(int row) {
    ++count;
    sum += row;
    min = std::min(min, row);
    max = std::max(max, row);
  }
  // 0 stands for "no samples", and Word_MeasureTopAndBase tests for it.
  int Mean() const { return count > 0 ? static_cast<int>(sum / count) : 0; }
};

// The chunk must be less than half as tall as the word, end more than half its own height above
// the word's bottom, and start within half a stroke of its top. Without a line the stroke width is
// 0, so it must start at the very top.
bool LooksLikeSuperscript(const Chunk& chunk, const WordChunk& word) {
  const int height = RowSpan(chunk.box);
  const int strokeWidth = word.line != nullptr ? word.line->stats.strokeWidth : 0;
  return GuessesOf(chunk).Any([](const Guess& guess) { return Cset_HasClass(guess.Code(), CharClass::kRaisable); }) &&
         height < word.box.Height() / 2 && word.box.bottom - chunk.box.bottom > height / 2 &&
         chunk.box.top - word.box.top <= strokeWidth / 2;
}

bool CanOnlyBeLetter(const Chunk& chunk) {
  // A chunk without guesses proves nothing and is not taken for a letter.
  return chunk.guesses != nullptr &&
         GuessesOf(chunk).All([](const Guess& guess) { return Cset_HasClass(guess.Code(), CharClass::kLetter); });
}

}  // namespace

void Word_ResetBands(WordBands& bands) { bands = {}; }

// Besides filling `bands`, this rewrites the misplaced marks and flags of the word, also when the
// word is a neighbour whose bands are being borrowed. The bands are completed even when the result
// is false, so a caller may use the lines that were found.
bool Word_MeasureBands(WordChunk& word, bool allowForbidden, WordBands& bands) {
  Word_ResetBands(bands);
  const int typicalHeight = GapStatsOf(word).typicalHeight;
  // For a typical height of 40 this is 40 - 5 - 1 = 34.
  const int minTall = typicalHeight - typicalHeight / 8 - 1;
  CasePlacementRef reference = Word_MeasureCaseReference(word);
  SampleSummary summary{.mayForbid = allowForbidden};
  bool afterNumberPart = false;

  for (Chunk& chunk : ChunksOf(word)) {
    // Must come before CheckPlacements, which only sets kMisplaced; an old flag would keep the
    // chunk out of the samples.
    chunk.flags.Clear({ChunkFlag::kMisplaced, ChunkFlag::kGeometryTested});
    const PositionFlags position =
        CheckPlacements(reference, chunk, word.flags.Has(WordFlag::kNumeric), afterNumberPart);
    // Both values describe this chunk to the next one, so they are set before the loop can skip an
    // unsampled chunk.
    afterNumberPart = BestHasClass(&chunk, CharClass::kNumberPart);
    reference.previousMisplaced = chunk.flags.Has(ChunkFlag::kMisplaced);

    const bool sampled = Chunk_IsBandSample(chunk, position, minTall);
    // One unsampled or stacked chunk leaves open that a glyph ends on the other line, so that line
    // can't be ruled out.
    if (!sampled || chunk.flags.Has(ChunkFlag::kStacked)) summary.mayForbid = false;
    if (!sampled) continue;
    // Without the accent, which would otherwise lift the top above the line that the letter's body
    // reaches.
    const int top = Chunk_BodyTop(chunk, BestText(&chunk));
    const int height = chunk.box.bottom - top;
    summary.commonPosition = summary.commonPosition & position;
    Bands_AddTopSample(bands, position, top, height, BestHasClass(&chunk, CharClass::kLetterOrDigit));
    Bands_AddBottomSample(bands, position, chunk.box.bottom, height);
  }

  const bool settled = Bands_Resolve(summary, bands, word);
  Bands_CompleteCentres(bands);
  Bands_SetLimits(bands);
  return settled;
}

bool Word_EstimateLineBands(WordChunk& word, WordBands& bands, void (*inspect)(WordChunk&, LineEstimate&)) {
  Word_ResetBands(bands);
  LineEstimate* estimate = Est_BuildForWord(word, word.box.left);
  if (estimate == nullptr) return false;
  // The estimate belongs to this function and is freed on each return below, so `inspect` must not
  // keep a reference to it.
  ScopeGuard freeEstimate([&] { Est_Free(estimate); });
  if (inspect != nullptr) inspect(word, *estimate);

  const int halfWidth = std::max(1, word.box.Height() / 16);
  Bands_SetFromEntry(estimate->Head(EstimateBand::kBaseline), bands.baseline, halfWidth);
  Bands_SetFromEntry(estimate->Head(EstimateBand::kMeanLine), bands.xLine, halfWidth);
  Bands_SetFromEntry(estimate->Head(EstimateBand::kTopLine), bands.capLine, halfWidth);
  Bands_SetFromEntry(estimate->Head(EstimateBand::kDescenderLine), bands.descenderLine, halfWidth);
  // The heights below are measured from the baseline, so nothing can be done without it.
  if (!bands.baseline.IsKnown()) return false;

  for (LineBand* band : {&bands.capLine, &bands.xLine}) {
    // With a half width of 2, an x line at 110 and a baseline at 140, this is 142 - 108 + 1 = 35.
    if (band->IsKnown()) band->height = bands.baseline.max - band->min + 1;
  }
  // An x line at or below the baseline can't be right; it is dropped so that the caller doesn't
  // see it as known.
  if (bands.xLine.IsKnown() && bands.xLine.height < 1) {
    bands.xLine = {};
    return false;
  }
  bands.allTops = UnionOf(bands.capLine, bands.xLine);
  bands.allBottoms = UnionOf(bands.baseline, bands.descenderLine);
  Bands_CompleteCentres(bands);
  Bands_SetLimits(bands);
  return bands.allTops.IsKnown();
}

// Walks outwards on both sides and tries the nearer word first, the previous one on a tie. Each
// try resets `bands`, so after a failure they no longer hold what the caller passed in.
bool Word_BorrowNeighbourBands(WordChunk& word, WordBands& bands) {
  const int reach = Frag_Thresholds().xDpi;
  WordChunk* next = word.next;
  WordChunk* previous = word.prev;
  while (true) {
    // A missing neighbour counts as infinitely far. When both are missing, the test below ends the
    // loop before either pointer is used.
    const int toNext = next != nullptr ? next->box.right - word.box.right : INT16_MAX;
    const int toPrevious = previous != nullptr ? word.box.left - previous->box.left : INT16_MAX;
    if (std::min(toNext, toPrevious) >= std::min(reach, INT16_MAX)) return false;
    WordChunk& neighbour = toPrevious > toNext ? *next : *previous;
    if (Word_MeasureBands(neighbour, false, bands)) {
      Word_ShiftBands(bands, std::abs(CentreColumn(neighbour.box) - CentreColumn(word.box)));
      return true;
    }
    if (&neighbour == next) {
      next = next->next;
    } else {
      previous = previous->prev;
    }
  }
}

// Allows one row of drift per 200 columns and makes the tolerance 2.25 times as large, so that
// penalties grow more slowly. At a distance of 450 the limits move out by 2 rows and a tolerance
// of 4 becomes 9.
void Word_ShiftBands(WordBands& bands, int distance) {
  const int drift = distance / 200;
  ForEachBand(bands, [&](LineBand& band) {
    band.lower -= drift;
    band.upper += drift;
    band.tolerance = 2 * band.tolerance + band.tolerance / 4;
  });
}

TopAndBase Word_MeasureTopAndBase(const WordChunk& word) {
  const int typicalHeight = GapStatsOf(word).typicalHeight;
  RowSamples boxTops, boxBottoms, tops, bases;
  for (const Chunk& chunk : ChunksOf(word)) {
    const Box& box = chunk.box;
    // Leaves out chunks below five eighths of the typical height: 25 rows for a height of 40.
    if (RowSpan(box) < typicalHeight / 8 + typicalHeight / 2 || !CanOnlyBeLetter(chunk)) continue;
    // Needs four base samples first, so a doubtful chunk is still used while there is little else.
    if (bases.count >= 4 && LooksLikeSuperscript(chunk, word)) continue;
    boxTops.Add(box.top);
    boxBottoms.Add(box.bottom);

    PositionFlags common = PositionFlag::kAny;
    // Only what all guesses agree on counts, so a chunk that may be tall or x-height gives no top
    // sample.
    for (const Guess& guess : GuessesOf(chunk)) common = common & PositionOf(guess);
    const PositionFlags top = common & PositionFlag::kFullTop;
    const PositionFlags bottom = common & PositionFlag::kFullBottom;
    if (bottom == PositionFlag::kOnBaseline) bases.Add(box.bottom);
    // Brings other shapes to the common lines: a descender's baseline lies a quarter of its span
    // above its bottom, so one from 110 to 150 gives 140. A tall letter's x line is taken an
    // eighth below its top.
    if (bottom == PositionFlag::kDescends) bases.Add(box.bottom - RowSpan(box) / 4);
    if (top == PositionFlag::kTopXHeight) tops.Add(box.top);
    if (top == PositionFlag::kTopTall) tops.Add(box.top + RowSpan(box) / 8);
  }

  TopAndBase lines{.top = tops.Mean(), .base = bases.Mean(), .spread = bases.count > 0 ? bases.max - bases.min : -1};
  // A side without samples falls back on the highest box edge, which keeps a descending box from
  // pulling the base down if another ends higher.
  if (boxTops.count > 0 && lines.top == 0) lines.top = boxTops.min;
  if (boxTops.count > 0 && lines.base == 0) lines.base = boxBottoms.min;
  if (tops.count + bases.count > 0) {
    lines.quality = TopAndBase::Quality::kFromSamples;
  } else if (lines.top > 0) {
    lines.quality = TopAndBase::Quality::kFromBoxes;
  }
  return lines;
}

// One tall character makes the text tall and one descender makes it descend, whatever the others
// are: "Ag" is both. Without these, the positions are united.
PositionFlags Text_PositionClass(std::string_view text) {
  PositionFlags all;
  bool tall = false;
  bool descends = false;
  for (char character : text) {
    const PositionFlags position = Cset_GetPositionFlags(character);
    all.Set(position);
    tall |= (position & PositionFlag::kTopMask) == PositionFlag::kTopTall;
    descends |= (position & PositionFlag::kBottomMask) == PositionFlag::kDescends;
  }
  const PositionFlags top = tall ? PositionFlag::kTopTall : all & PositionFlag::kTopMask;
  return top | (descends ? PositionFlag::kDescends : all & PositionFlag::kBottomMask);
}

PositionFlags Chunk_PositionClass(std::string_view text, const Chunk& chunk) {
  const char character = text.empty() ? '\0' : text[0];
  const ShapeFlags shape = Cset_GetShapeFlags(character);
  // The first character decides. Its usual class is replaced only when the mark is a piece of its
  // own in a stacked chunk; then the top is that of the bare body, while the bottom class stays.
  if (!chunk.flags.Has(ChunkFlag::kStacked) || chunk.combs == nullptr || !shape.Has(ShapeFlag::kMarkAbove)) {
    return Cset_GetPositionFlags(character);
  }
  return Cset_GetPositionFlags(character, PositionFlag::kBottomMask) |
         (shape.Has(ShapeFlag::kXHeightBody) ? PositionFlag::kTopXHeight : PositionFlag::kTopTall);
}

int Chunk_BodyTop(const Chunk& chunk, std::string_view text) {
  const Box& box = chunk.box;
  if (!chunk.flags.Has(ChunkFlag::kStacked) || chunk.combs == nullptr) return box.top;
  const auto marked =
      std::ranges::find_if(text, [](char character) { return Cset_TestShapeFlags(character, ShapeFlag::kMarkAbove); });
  if (marked == text.end()) return box.top;
  if (chunk.combs->next == nullptr) {
    // With a single comb the mark can't be told apart by its pieces, so its share is estimated: of
    // a span of 48, 6 rows above an x-height body and 3 above a tall one.
    return box.top + RowSpan(box) / (Cset_TestShapeFlags(*marked, ShapeFlag::kXHeightBody) ? 8 : 16);
  }

  int markBottom = LineBand::kFarRow;
  // The piece that ends highest is taken as the mark. With a dot from 100 to 105 and a stem from
  // 112 to 140, the stem ends 35 rows lower, well over an eighth of the height, so the body starts
  // at 112.
  for (const Comb& comb : ListFrom(chunk.combs)) markBottom = std::min<int>(markBottom, comb.fragment->box.bottom);
  int top = box.bottom;
  for (const Comb& comb : ListFrom(chunk.combs)) {
    if (comb.fragment->box.bottom - markBottom > box.Height() / 8 + 1) top = std::min<int>(top, comb.fragment->box.top);
  }
  return top;
}

}  // namespace lumorix
