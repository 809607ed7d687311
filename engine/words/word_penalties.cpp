#include "engine/words/word_penalties.h"

#include <algorithm>
#include <utility>

#include "engine/chars/template_cache.h"
#include "engine/core/parameters.h"
#include "engine/words/word_context.h"
#include "engine/words/word_finishing.h"
#include "engine/words/word_text.h"

namespace lumorix {
namespace {

constexpr int kLoneMisplacedConfidence = 120;

// Takes the share excess / tolerance of the confidence.
void Penalize(Guess& guess, int excess, int tolerance) {
  if (excess <= 0) return;
  tolerance = std::max(tolerance, 1);
  Guess_SetConfidence(guess, guess.confidence - guess.confidence * std::min(excess, tolerance) / tolerance);
  guess.marks.Set(GuessMark::kPenalised);
}

void RuleOut(Guess& guess) { Penalize(guess, 1, 1); }

// For an edge that must lie on the band's line.
void PenalizeMiss(Guess& guess, const LineBand& band, int excess) {
  band.forbidden ? RuleOut(guess) : Penalize(guess, excess, band.tolerance);
}

void Guess_PenalizeTopBelowCap(Guess& guess, const LineBand& band, int top) {
  PenalizeMiss(guess, band, top - band.upper);
}

void Guess_PenalizeTopOutsideBand(Guess& guess, const LineBand& band, int top) {
  PenalizeMiss(guess, band, top < band.lower ? band.lower - top : top - band.upper);
}

void Guess_PenalizeTopAboveCentre(Guess& guess, const LineBand& band, int top) {
  Penalize(guess, band.centre - top, band.tolerance);
}

void Guess_PenalizeTopBelowUpper(Guess& guess, const LineBand& band, int top) {
  Penalize(guess, top - band.upper, band.tolerance);
}

void Guess_PenalizeTopAboveLower(Guess& guess, const LineBand& band, int top) {
  Penalize(guess, band.lower - top, band.tolerance);
}

void Guess_PenalizeBottomOutsideBand(Guess& guess, const LineBand& band, int bottom) {
  PenalizeMiss(guess, band, bottom > band.upper ? bottom - band.upper : band.lower - bottom);
}

void Guess_PenalizeBottomAboveLower(Guess& guess, const LineBand& band, int bottom) {
  PenalizeMiss(guess, band, band.lower - bottom);
}

void Guess_PenalizeBottomBelowLower(Guess& guess, const LineBand& band, int bottom) {
  Penalize(guess, bottom - band.lower, band.tolerance);
}

void Guess_PenalizeBottomAboveLowerPlain(Guess& guess, const LineBand& band, int bottom) {
  Penalize(guess, band.lower - bottom, band.tolerance);
}

void Guess_PenalizeTooTall(Guess& guess, const LineBand& xLine, int height) {
  Penalize(guess, height - xLine.height - xLine.height / 8, 8);
}

void Guess_PenalizeHeight(Guess& guess, const LineBand& xLine, int height) {
  const bool tiny = Cset_TestShapeFlags(guess.Code(), ShapeFlag::kTiny);
  const int limit = std::max(1, tiny ? xLine.height / 2 - xLine.height / 16 : xLine.height + xLine.height / 8);
  const int excess = height - limit;
  if (guess.confidence != 0 && 8 * excess >= limit) Penalize(guess, 4 * excess, limit);
}

// A mark that touches only one of the lines cannot be nearly as tall as the letters.
void Guess_PenalizeOneLineTall(Guess& guess, const WordBands& bands, int height, bool amongMisplaced) {
  if (amongMisplaced && !guess.marks.HasAny(kMisplacedMarks)) return RuleOut(guess);
  const int bodyHeight = bands.baseline.upper - bands.xLine.lower;
  const int limit = bodyHeight / 4 + bodyHeight / 2;
  if (limit < height) Penalize(guess, limit, height);
}

void Guess_PenalizeBullet(Guess& guess) {
  Guess_SetConfidence(guess, guess.confidence / 4);
  guess.marks.Set(GuessMark::kPenalised);
}

PositionFlags PositionOn(const Chunk& chunk, const Guess& guess) {
  return Guess_IsSingleChar(guess) ? Chunk_PositionClass(guess.Text(), chunk) : Text_PositionClass(guess.Text());
}

// Everything that the guesses of one chunk are tested against.
struct GeometryTest {
  const WordChunk& word;
  const Chunk& chunk;
  const WordBands& bands;
  bool unconfirmed;
  bool bulletUnlikely;
  bool amongMisplaced;  // Inside a run of raised or lowered characters.

  void TestTop(Guess& guess, PositionFlags topClass, int top) const {
    if (topClass == PositionFlag::kTopTall) {
      const bool smallCapital =
          word.flags.Has(WordFlag::kSmallCapitals) && Cset_HasClass(guess.Code(), CharClass::kUpper);
      if (!smallCapital) Guess_PenalizeTopBelowCap(guess, bands.capLine, top);
    } else if (topClass == PositionFlag::kTopXHeight) {
      Guess_PenalizeTopOutsideBand(guess, bands.xLine, top);
    } else if (topClass == PositionFlag::kTopLow) {
      Guess_PenalizeTopAboveCentre(guess, bands.xLine, top);
    } else if (topClass == PositionFlag::kFullTop) {
      Guess_PenalizeTopBelowUpper(guess, bands.xLine, top);
    } else if (topClass == PositionFlag::kTopAtBaseline) {
      Guess_PenalizeTopAboveLower(guess, bands.baseline, top);
      const int typicalWidth = GapStatsOf(word).typicalWidth;
      if (guess.Code() == '_' && chunk.box.Width() < typicalWidth - typicalWidth / 4) RuleOut(guess);
    }
  }

  void TestBottom(Guess& guess, PositionFlags bottomClass) const {
    const int bottom = chunk.box.bottom;
    if (bottomClass == PositionFlag::kOnBaseline) {
      Guess_PenalizeBottomOutsideBand(guess, bands.baseline, bottom);
    } else if (bottomClass == PositionFlag::kDescends) {
      Guess_PenalizeBottomAboveLower(guess, bands.descenderLine, bottom);
    } else if (bottomClass == PositionFlag::kFullBottom) {
      Guess_PenalizeBottomAboveLowerPlain(guess, bands.baseline, bottom);
    } else if (bottomClass == PositionFlag::kAboveBaseline) {
      Guess_PenalizeBottomBelowLower(guess, bands.baseline, bottom);
    }
  }

  void TestHeight(Guess& guess, PositionFlags position, int top) const {
    const bool smallLetter = position == PositionFlags{PositionFlag::kTopXHeight, PositionFlag::kOnBaseline};
    const int bodyHeight = chunk.box.bottom - top;
    if (smallLetter && !Eng_IsLowResolutionMode()) Guess_PenalizeTooTall(guess, bands.xLine, bodyHeight + 1);
    if (unconfirmed && (smallLetter || Cset_TestShapeFlags(guess.Code(), ShapeFlag::kTiny))) {
      Guess_PenalizeHeight(guess, bands.xLine, bodyHeight);
    }
    if (position.Has(PositionFlag::kFullTop) != position.Has(PositionFlag::kFullBottom) && guess.confidence != 0) {
      Guess_PenalizeOneLineTall(guess, bands, bodyHeight, amongMisplaced);
    }
  }

  // Whether the guess has to be ranked anew.
  bool operator()(Guess& guess) const {
    if (guess.marks.Has(GuessMark::kPenalised)) return false;
    if (guess.marks.HasAny(kMisplacedMarks)) return true;
    const PositionFlags position = PositionOn(chunk, guess);
    // The tests change the guess's confidence and marks, never its text.
    const int top = Chunk_BodyTop(chunk, guess.Text());
    TestTop(guess, position & PositionFlag::kTopMask, top);
    TestBottom(guess, position & PositionFlag::kBottomMask);
    TestHeight(guess, position, top);
    if (guess.Code() == kCharBullet && bulletUnlikely) Guess_PenalizeBullet(guess);
    return guess.marks.Has(GuessMark::kPenalised);
  }
};

// The template cache vouches for the guess, so it gets half way back to what the cache would give it.
void RestoreTrustedGuess(Guess& guess, int floor) {
  const MpdAlter* label = Guess_FindAlter(guess);
  const int deserved = label != nullptr ? Mpd_MatchConfidence(guess.distance, *label, floor) : floor;
  if (guess.confidence < deserved) Guess_SetConfidence(guess, (guess.confidence + deserved) / 2);
}

}  // namespace

void Chunk_ReinsertPenalized(Guess*& penalised, Chunk& chunk, int floor) {
  while (Guess* guess = penalised) {
    penalised = std::exchange(guess->next, nullptr);
    if (guess->flags.Has(GuessFlag::kCacheTrusted) && !IsSingleCharOfClass(*guess, CharClass::kPunctuation)) {
      RestoreTrustedGuess(*guess, floor);
    } else if (guess->marks.HasAny(kMisplacedMarks)) {
      Guess_SetConfidence(*guess, chunk.guesses != nullptr ? chunk.guesses->confidence / 2 : kLoneMisplacedConfidence);
    } else if (guess->confidence < floor) {
      if (Cset_HasClass(guess->Code(), CharClass::kUpper)) chunk.flags.Set(ChunkFlag::kLostCapital);
      Guess_Free(guess);
      continue;
    }
    Guess_AddRecord(chunk, guess);
  }
  if (chunk.guesses == nullptr) chunk.flags.Set(ChunkFlag::kLostAllGuesses);
}

void Word_CheckCandidateGeometry(const WordChunk& word, Chunk* first, int floor, const WordBands& bands,
                                 bool closeToPrevious, bool unconfirmed) {
  bool afterMisplaced = false;
  for (Chunk& chunk : ListFrom(first)) {
    if (chunk.flags.Has(ChunkFlag::kGeometryTested)) continue;
    chunk.flags.Set(ChunkFlag::kGeometryTested);
    if (chunk.flags.Has(ChunkFlag::kStacked) && chunk.combs == nullptr) continue;

    afterMisplaced = afterMisplaced && chunk.next != nullptr && chunk.flags.Has(ChunkFlag::kMisplaced);
    const bool bulletUnlikely = &chunk != first || closeToPrevious;
    Guess* penalised =
        TakeGuesses(chunk, GeometryTest{word, chunk, bands, unconfirmed, bulletUnlikely, afterMisplaced});
    if (penalised == nullptr) continue;
    Chunk_ReinsertPenalized(penalised, chunk, floor);
    afterMisplaced = chunk.guesses != nullptr && chunk.guesses->marks.HasAny(kMisplacedMarks);
  }
}

void Word_RunGeometryCheck(WordChunk& word, int floor, const WordBands& bands) {
  word.flags.Set(WordFlag::kContextChecked);
  const bool confirmed = word.flags.Has(WordFlag::kConfirmed);
  const std::string confirmedText = confirmed ? Word_CollectBestText(word) : "";
  Word_CheckCandidateGeometry(word, word.chunks, floor, bands, Word_IsCloseToPrevious(word),
                              word.flags.Has(WordFlag::kLexiconChecked) && !confirmed);
  if (confirmed && Word_CollectBestText(word) != confirmedText) {
    word.flags.Clear(kAcceptedFlags);
    word.lexiconCategory = 0;
  }
}

void Word_PenalizeMarks(WordChunk& word, int floor, const WordBands& bands) {
  const int typicalHeight = GapStatsOf(word).typicalHeight;
  if (RowSpan(word.box) <= typicalHeight - typicalHeight / 8 - 1 || !HasNeighbour(word) || !bands.allTops.IsKnown() ||
      !bands.allBottoms.IsKnown()) {
    return;
  }
  for (Chunk& chunk : ChunksOf(word)) {
    Guess* penalised = TakeGuesses(chunk, [&](Guess& guess) {
      if (guess.marks.Has(GuessMark::kPenalised)) return false;
      const PositionFlags position = PositionOn(chunk, guess);
      if ((position & PositionFlag::kTopMask) == PositionFlag::kTopLow) {
        Guess_PenalizeTopAboveCentre(guess, bands.xLine, Chunk_BodyTop(chunk, guess.Text()));
      }
      if ((position & PositionFlag::kBottomMask) == PositionFlag::kAboveBaseline) {
        Guess_PenalizeBottomBelowLower(guess, bands.baseline, chunk.box.bottom);
      }
      return guess.marks.Has(GuessMark::kPenalised);
    });
    if (penalised != nullptr) Chunk_ReinsertPenalized(penalised, chunk, floor);
  }
}

}  // namespace lumorix
