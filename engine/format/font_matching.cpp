/*
 * Chooses a font index for a word by scoring its measures against the live fonts of the table.
 * ScoreFont adds up five tests and drops a font at the first contradiction, FontRanking keeps the
 * leaders, and ChooseFont weighs them against the hinted font and the option of a new one.
 * Undecided tests count as support for a hinted font and otherwise as a neutral score, which is
 * consulted later. Nothing is stored here: the answer may be a free index, whose record is opened
 * when the word is merged into the table.
 */
#include "engine/format/font_matching.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "engine/chars/text_line.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/parameters.h"

namespace lumorix {
namespace {

// Four full agreements make 800, so strong support needs something from all five tests; three make
// 600 and fall short even of fair support.
constexpr int kStrongSupport = 810;
constexpr int kFairSupport = 740;

int Lead(int votesFor, int votesAgainst) { return static_cast<int16_t>(int64_t{votesFor} - votesAgainst); }

// Zero has no sign, so it agrees with nothing, not even with another zero.
bool HaveSameSign(int a, int b) { return (a > 0 && b > 0) || (a < 0 && b < 0); }

bool AreOpposed(const VoteTriple& a, const VoteTriple& b) { return (a.Wins() && b.Loses()) || (a.Loses() && b.Wins()); }

// The word's own lead of serif over sans serif, unless its line shows a greater one the other way.
int SerifBalance(const WordChunk& word, const FontStatRecord& measures) {
  // With an own lead of 3, a line lead of -8 wins, whereas one of -2 leaves the result at 3. The
  // line's votes come from words merged into the table earlier.
  const int own = Lead(measures.serifVotes.votesFor, measures.serifVotes.votesAgainst);
  const int line = word.line ? Lead(word.line->serifVotes, word.line->sansSerifVotes) : 0;
  return !HaveSameSign(own, line) && std::abs(line) > std::abs(own) ? line : own;
}

struct FontScore {
  int support = 0;
  int neutral = 0;  // From undecided tests.

  // An undecided test supports a font that the surroundings suggest. False for a contradiction.
  bool Add(int agreement, bool suggested) {
    if (agreement == 0) (suggested ? support : neutral) += kFontAgreement;
    if (agreement > 0) support += agreement;
    return agreement >= 0;
  }
};

// None for a font that is ruled out.
std::optional<FontScore> ScoreFont(int index, const FontStatRecord& word, int serifBalance, FontHints hints) {
  // Indexes from the first measured one up to the next free one all have a record, so the pointer
  // is not null.
  const FontStatRecord& font = *Font_Record(index);
  // A font linked to a lower index duplicates that one; passing it over gathers further words in
  // the first of the group.
  if (font.link >= 1 && font.link < index) return std::nullopt;
  FontScore score{Font_SizeAgreement(word, font, SizeTolerance::kForJoining)};
  const bool isNeighbour = index == hints.neighbour;
  const bool isCandidate = index == hints.candidate;
  // Size must agree outright: heights that cannot be compared give 0 and rule the font out. The
  // chain stops at the first test that fails.
  const bool fits = score.support > 0 &&
                    score.Add(Font_ItalicAgreement(word.italicVotes, font.italicVotes), isNeighbour) &&
                    score.Add(Font_PitchAgreement(word.fixedPitchVotes, font.fixedPitchVotes), isCandidate) &&
                    score.Add(Font_SerifAgreement(word.serifVotes, font.serifVotes, serifBalance), isCandidate) &&
                    score.Add(Font_StrokeAgreement(word.stroke, font.stroke), isNeighbour);
  return fits ? std::optional(score) : std::nullopt;
}

struct RankedFont {
  int index = 0;
  int score = 0;
};

struct FontRanking {
  RankedFont best;  // By support; of equals the later.
  RankedFont second;
  RankedFont bestTotal;  // With the neutral score; of equals the earlier.
  RankedFont candidate;

  void Enter(int index, FontScore score) {
    // Supports of 700, 800 and 760 in turn leave 800 as best and 760 as second. On a tie the
    // earlier font moves down to second.
    if (score.support >= best.score) {
      second = best;
      best = {index, score.support};
    } else if (score.support >= second.score) {
      second = {index, score.support};
    }
    if (score.support + score.neutral > bestTotal.score) bestTotal = {index, score.support + score.neutral};
  }
};

// The candidate font is preferred to a better one as long as it is well supported itself.
RankedFont Favourite(const FontRanking& ranking) {
  const RankedFont& candidate = ranking.candidate;
  // A candidate at 820 beats a best of 900, but one at 760 does so only as the runner-up. A
  // candidate that was ruled out keeps score 0, which neither threshold lets through.
  const bool isFairSecond = candidate.index == ranking.second.index && candidate.score >= kFairSupport;
  return candidate.score >= kStrongSupport || isFairSecond ? candidate : ranking.best;
}

int ChooseFont(const FontRanking& ranking, int nextFree) {
  const RankedFont favourite = Favourite(ranking);
  // Support alone is tried first, then support with the undecided tests: 600 and a neutral 200
  // make 800, which joins the font instead of opening another.
  if (favourite.score >= kFairSupport) return favourite.index;
  if (ranking.bestTotal.score >= kFairSupport) return ranking.bestTotal.index;
  // A full table has nothing left to open, so the word goes to the favourite however weak, or to
  // the last measured index if no font survived.
  if (nextFree < kMeasuredFontLimit) return nextFree;
  return favourite.index != 0 ? favourite.index : kMeasuredFontLimit - 1;
}

}  // namespace

int Font_MatchWordFont(const WordChunk& word, const FontStatRecord& measures, FontHints hints) {
  if (word.marks.Has(WordMark::kOutsideBand)) return kReservedFontIndex;
  const int nextFree = Font_NextFreeIndex();
  const int serifBalance = SerifBalance(word, measures);
  FontRanking ranking;
  for (int index = Font_FirstMeasuredIndex(); index < nextFree; ++index) {
    const std::optional<FontScore> score = ScoreFont(index, measures, serifBalance, hints);
    if (!score) continue;
    ranking.Enter(index, *score);
    // Kept apart from the ranking, because the candidate can win with strong support without being
    // best or second.
    if (index == hints.candidate) ranking.candidate = {index, score->support};
  }
  return ChooseFont(ranking, nextFree);
}

int Font_RelativeDifference(int a, int b) {
  if (a <= 0 || b <= 0) return 0;
  return static_cast<int>(std::min<int64_t>(int64_t{std::abs(a - b)} * 100 / std::min(a, b), INT16_MAX));
}

int Font_SizeAgreement(const FontStatRecord& word, const FontStatRecord& font, SizeTolerance tolerance) {
  int64_t weights = 0;
  int64_t differences = 0;
  for (auto height : {&FontStatRecord::tallHeight, &FontStatRecord::middleMeasure, &FontStatRecord::smallHeight}) {
    // A height counts by the smaller number of samples, so one that either side has not measured
    // drops out.
    const int64_t weight = std::min((word.*height).count, (font.*height).count);
    weights += weight;
    differences += weight * Font_RelativeDifference((word.*height).average, (font.*height).average);
  }
  if (weights <= 0) return 0;
  const int limit = static_cast<int>(tolerance);
  const int64_t difference = differences / weights;
  // A difference right at the limit yields 1, just enough to pass in ScoreFont. With a limit of
  // 15, weights of 4 at 10 % and 2 at 25 % give 90 / 6 = 15, which is that case.
  if (difference <= limit) return difference < limit ? kFontAgreement : 1;
  // With a limit of 15, a difference of 20 gives -500 / 15 = -33, and from 45 on the result stays
  // at -200.
  return static_cast<int>(std::max<int64_t>((limit - difference) * 100 / limit, kFontContradiction));
}

int Font_ItalicAgreement(const VoteTriple& word, const VoteTriple& font) {
  if (AreOpposed(word, font)) return kFontContradiction;
  return (word.Wins() && font.Wins()) || (word.Loses() && font.Loses()) ? kFontAgreement : 0;
}

int Font_PitchAgreement(const VoteTriple& word, const VoteTriple& font) {
  // This test is never undecided, so the hint that ScoreFont passes along with it has no effect.
  return AreOpposed(word, font) ? kFontContradiction : kFontAgreement;
}

int Font_SerifAgreement(const VoteTriple& word, const VoteTriple& font, int balance) {
  const int fontBalance = Lead(font.votesFor, font.votesAgainst);
  // The balance, which may be the line's, must reach half the word's votes: of 10 votes, 4 is too
  // little and 5 will do.
  if (balance == 0 || fontBalance == 0 || std::abs(balance) < word.total / 2) return 0;
  return HaveSameSign(balance, fontBalance) ? kFontAgreement : kFontContradiction;
}

int Font_StrokeAgreement(const RunningAverage& word, const RunningAverage& font) {
  const bool coarse = Eng_IsLowResolutionMode();
  const int tolerance = coarse ? 56 : 36;
  const int reliableFrom = coarse ? 2500 : 1500;  // As a thickness, and as a number of samples.
  if (word.average < reliableFrom && font.average < reliableFrom) return 0;
  if (word.average == 0 || font.average == 0 || word.average == font.average) return 0;
  const int difference = std::min(Font_RelativeDifference(word.average, font.average), 100);
  const int agreement = (tolerance - difference) * 100 / tolerance;
  // With a tolerance of 36, a difference of 18 gives 50. One of 36 would give 0, which means
  // undecided, so it is raised to 1.
  if (agreement >= 0) return std::max(agreement, 1);
  const bool wellSampled = word.count >= reliableFrom && font.count >= reliableFrom;
  // A mild disagreement, such as -11 for a difference of 40 at a tolerance of 36, counts when both
  // averages rest on many samples; one below -50 counts without that.
  return wellSampled || agreement < -50 ? agreement : 0;
}

int Font_FirstFontScore(const FontStatRecord& measures) {
  const bool hasHeight = measures.tallHeight.count > 0 || measures.middleMeasure.count > 0 ||
                         measures.smallHeight.count > 0 || measures.fourthHeight.count > 0;
  // Stroke samples stand for the size test as well, so a word with everything measured reaches 5 *
  // 200 = 1000.
  const int sizeTests = measures.stroke.count > 0 ? 2 : hasHeight ? 1 : 0;
  const int styleTests =
      (measures.italicVotes.total > 0) + (measures.fixedPitchVotes.total > 0) + (measures.serifVotes.total > 0);
  return (sizeTests + styleTests) * kFontAgreement;
}

}  // namespace lumorix
