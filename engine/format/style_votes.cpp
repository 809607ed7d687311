/*
 * Decides for the characters of a word whether they are italic and have serifs, and adds the votes
 * and stroke widths to a font's record. Characters with a known style vote through their
 * attributes; the shapes of the others are gathered in common histograms, which give one decision
 * that counts for all of them. Strokes are sampled before that decision, because the serif test
 * takes its thickness from the running average. Italics are settled before serifs, since they
 * determine which stroke ends are compared.
 */
#include "engine/format/style_votes.h"

#include <algorithm>
#include <optional>

#include "engine/chars/chunk.h"
#include "engine/chars/word_chunk.h"
#include "engine/words/charset.h"

namespace lumorix {
namespace {

// Reduces glyphs to about a hundred rows at most.
int ScaleShift(int height) {
  // Indexed by the height in hundreds, rounded up: 250 counts as 3 and gives a shift of 2, leaving
  // about 62 rows.
  constexpr int kShifts[] = {0, 0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
  const int hundreds = std::max((height + 99) / 100, 0);
  return hundreds < std::ssize(kShifts) ? kShifts[hundreds] : 8;
}

LetterHeights ScaledHeights(const FontStatRecord& measures, int shift) {
  LetterHeights heights{measures.tallHeight.average >> shift, measures.smallHeight.average >> shift};
  // One missing height is estimated from the other: a tall height of 40 gives a small one of 28.
  // If both are zero they stay zero, which the caller takes as the sign to do without shapes.
  if (heights.small == 0) {
    heights.small = heights.tall * 7 / 10;
  } else if (heights.tall == 0) {
    heights.tall = heights.small * 15 / 10;
  }
  return heights;
}

int SumOfBins(const StyleHistogram& histogram, int first, int end) {
  int sum = 0;
  for (int bin = first; bin < end; ++bin) sum += histogram[bin];
  return sum;
}

StyleDecision Outnumbers(int votesFor, int votesAgainst) {
  if (votesFor == votesAgainst) return StyleDecision::kUndecided;
  return votesFor > votesAgainst ? StyleDecision::kYes : StyleDecision::kNo;
}

// The total includes undecided voters: an undecided result for 5 characters adds 0, 0 and 5. An
// unknown attribute, by contrast, adds nothing at all in VoteOf.
VoteTriple VotesOf(StyleDecision decision, int count) {
  return {decision == StyleDecision::kYes ? count : 0, decision == StyleDecision::kNo ? count : 0, count};
}

VoteTriple VoteOf(StyleVote attribute) {
  if (attribute == StyleVote::kYes) return VotesOf(StyleDecision::kYes, 1);
  return VotesOf(StyleDecision::kNo, attribute == StyleVote::kNo ? 1 : 0);
}

// Reads the guesses without a null test, so callers first pass the chunk through
// Font_IsLetterOrDigit, which turns away chunks that have none.
bool HasKnownStyle(const Chunk& chunk) {
  return chunk.guesses->style.italic != StyleVote::kUnknown && chunk.guesses->style.serif != StyleVote::kUnknown;
}

void AddStrokeSample(const Chunk& chunk, FontStatRecord& measures) {
  measures.stroke.Add(chunk.strokeWidth * kGlyphFixedOne);
}

void VoteWithoutHeights(const WordChunk& word, FontStatRecord& measures) {
  for (const Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    if (!Font_IsReadWell(*chunk) || !Font_IsLetterOrDigit(*chunk)) continue;
    // One or the other, because Font_VoteFromAttributes takes the stroke sample itself and a
    // second one would count the character twice.
    HasKnownStyle(*chunk) ? Font_VoteFromAttributes(*chunk, measures) : AddStrokeSample(*chunk, measures);
  }
}

// Gathers what the glyphs of one word say.
class GlyphSurvey {
 public:
  GlyphSurvey(LetterHeights heights, int shift) : heights_(heights), shift_(shift) {}

  void Add(const Chunk& chunk) {
    const Guess& best = *chunk.guesses;
    if (!Guess_IsSingleChar(best)) {
      // A guess of several characters has no single stroke class to look up, so a fixed set of
      // slant and stroke-end measures is asked for instead.
      Measure(chunk, {{StrokeFlag::kStrokeSlant, StrokeFlag::kTopEnds, StrokeFlag::kBottomEnds}, {}});
      return;
    }
    // A character can come here with only its serif attribute unknown, so its italic attribute may
    // still be of use.
    italicAttributes_.Add(VoteOf(best.style.italic));
    const StrokeFlags strokeClass = Cset_GetStrokeClass(best.Code());
    if (!strokeClass.IsEmpty()) Measure(chunk, {{}, strokeClass});
  }

  void CastVotes(FontStatRecord& measures, int voters) const {
    constexpr int kThickestStroke = 35 * kGlyphFixedOne;
    // If no glyph was measured, nothing is voted, and the italic attributes gathered so far are
    // not used either.
    if (!histograms_) return;
    const StyleDecision italic = Font_ItalicDecision(*histograms_);
    const bool leftToAttributes = italic == StyleDecision::kUndecided && italicAttributes_.total > 0;
    measures.italicVotes.Add(leftToAttributes ? italicAttributes_ : VotesOf(italic, voters));

    // The average belongs to full-size glyphs, while the histograms come from reduced ones, so it
    // has to be shifted by the same amount.
    const int thickness = measures.stroke.average >> shift_;
    const StyleDecision serif =
        thickness > kThickestStroke ? StyleDecision::kUndecided : Font_SerifDecision(*histograms_, thickness, italic);
    measures.serifVotes.Add(VotesOf(serif, voters));
  }

 private:
  void Measure(const Chunk& chunk, GlyphMeasures wanted) {
    constexpr int kFewestRows = 10;
    if (chunk.box.bottom - chunk.box.top + 1 < kFewestRows) return;
    if (!histograms_) histograms_.emplace();
    Glyph_ExtractRuns(chunk, glyph_, shift_);
    Glyph_MeasureStyle(glyph_, heights_, *histograms_, wanted);
  }

  LetterHeights heights_;
  int shift_;
  GlyphRuns glyph_;
  // Cleared only once a glyph is measured: most words have none to measure, and the histograms are large.
  std::optional<StyleHistograms> histograms_;
  VoteTriple italicAttributes_;
};

// The width from which on a stroke's end counts as a serif; thin strokes need relatively more.
int SerifWidth(int thickness) {
  // From 6 pixels on the limit is 1.3 times the thickness, so 8 gives 10.4. Below that the factor
  // rises as strokes get thinner, and reaches 2.05 at a thickness of 2.5.
  if (thickness >= 6 * kGlyphFixedOne) return 13 * thickness / 10;
  const int pixelsOverThinnest = (thickness - 5 * kGlyphFixedOne / 2) >> 10;
  return (205 - pixelsOverThinnest * 25) * thickness / 100;
}

}  // namespace

bool Font_IsReadWell(const Chunk& chunk) {
  constexpr int kLowestConfidence = 240;
  return Chunk_BestConfidence(&chunk) >= kLowestConfidence;
}

bool Font_IsOnTheLine(const Chunk& chunk) { return chunk.guesses && !chunk.guesses->marks.HasAny(kMisplacedMarks); }

bool Font_IsLetterOrDigit(const Chunk& chunk) {
  return chunk.guesses && Cset_HasClass(chunk.guesses->Code(), CharClass::kLetterOrDigit);
}

void Font_MeasureWordStrokes(const WordChunk& word, FontStatRecord& measures, int acceptedChunks, int greatestHeight) {
  const int shift = ScaleShift(greatestHeight);
  const LetterHeights heights = ScaledHeights(measures, shift);
  if (heights.tall == 0 && heights.small == 0) return VoteWithoutHeights(word, measures);

  GlyphSurvey survey(heights, shift);
  // Characters that vote through attributes are taken off, so that the histogram decision weighs
  // as much as the rest: 6 accepted with 2 of known style leave 4. The count passed in must
  // therefore cover at least those that vote by attribute.
  int voters = acceptedChunks;
  for (const Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    if (!Font_IsReadWell(*chunk) || !Font_IsOnTheLine(*chunk) || !Font_IsLetterOrDigit(*chunk)) continue;
    if (HasKnownStyle(*chunk) || !chunk->combs) {
      Font_VoteFromAttributes(*chunk, measures);
      --voters;
    } else {
      AddStrokeSample(*chunk, measures);
      survey.Add(*chunk);
    }
  }
  survey.CastVotes(measures, voters);
}

void Font_VoteFromAttributes(const Chunk& chunk, FontStatRecord& measures) {
  measures.italicVotes.Add(VoteOf(chunk.guesses->style.italic));
  measures.serifVotes.Add(VoteOf(chunk.guesses->style.serif));
  if (Font_IsLetterOrDigit(chunk)) AddStrokeSample(chunk, measures);
}

StyleDecision Font_SlantHistogramVote(const StyleHistogram& slants) {
  constexpr int kFirstMiddleBin = 55;
  constexpr int kFirstUprightBin = 61;
  const int leaning = SumOfBins(slants, kFirstSlantBin, kFirstMiddleBin);
  const int upright = SumOfBins(slants, kFirstUprightBin, kLastSlantBin + 1);
  // Bins 55 to 60 are consulted only when both sides are empty, and a tie counts as leaning: 3
  // leaning, 3 upright and 20 in the middle give yes.
  if (leaning + upright != 0) return leaning >= upright ? StyleDecision::kYes : StyleDecision::kNo;
  return SumOfBins(slants, kFirstMiddleBin, kFirstUprightBin) != 0 ? StyleDecision::kInBetween
                                                                   : StyleDecision::kUndecided;
}

StyleDecision Font_MajorityOf(StyleDecision a, StyleDecision b, StyleDecision c) {
  // Answers other than yes and no abstain, so one yes beside two undecided ones wins, while one
  // yes against one no stays undecided. The result is never kInBetween.
  const auto count = [&](StyleDecision answer) { return (a == answer) + (b == answer) + (c == answer); };
  return Outnumbers(count(StyleDecision::kYes), count(StyleDecision::kNo));
}

StyleDecision Font_ItalicDecision(const StyleHistograms& histograms) {
  return Font_MajorityOf(Font_SlantHistogramVote(histograms.strokeSlant),
                         Font_SlantHistogramVote(histograms.profileSlant),
                         Font_SlantHistogramVote(histograms.centreSlant));
}

StyleDecision Font_SerifDecision(const StyleHistograms& histograms, int thickness, StyleDecision italic) {
  if (thickness < 1) return StyleDecision::kUndecided;
  const bool isItalic = italic == StyleDecision::kYes;
  // The cap keeps wide strokes inside the histogram. If the bins reach far enough, an upright
  // stroke 20 pixels thick has plain ends in bins 15 to 22 and serifs in 26 to 79, with 23 to 25
  // between them.
  const auto binOf = [](int width) { return std::min(RoundGlyphFixed(width), kStyleBins - 1); };
  const int firstPlain = binOf(3 * thickness / 4);
  const int plainEnd = binOf(11 * thickness / 10 + kGlyphFixedOne);
  const int firstSerif = binOf(SerifWidth(thickness));
  const int serifEnd = binOf((isItalic ? 6 : 4) * thickness);

  StyleHistogram ends{};
  for (int bin = firstPlain; bin < serifEnd; ++bin) {
    ends[bin] = isItalic ? histograms.topJoins[bin] + histograms.bottomJoins[bin]
                         : histograms.topEnds[bin] + histograms.bottomEnds[bin];
    // In italics these stems end plainly whether the face has serifs or not.
    if (italic != StyleDecision::kNo && bin < plainEnd) ends[bin] -= histograms.stemFeet[bin];
  }
  const int plain = SumOfBins(ends, firstPlain, plainEnd);
  const int serif = SumOfBins(ends, firstSerif, serifEnd);
  if (plain + serif != 0) return Outnumbers(serif, plain);
  // The gap between the two ranges matters only when both are empty; it shows that ends were
  // measured but fit neither.
  return SumOfBins(ends, plainEnd, firstSerif) != 0 ? StyleDecision::kInBetween : StyleDecision::kUndecided;
}

}  // namespace lumorix
