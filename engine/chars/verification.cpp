/*
 * Takes a second look at a chunk's guesses where the first reading is easily mistaken: accents and
 * digits go through networks of their own, while 'b' and 'h' are told apart by the lower outline
 * of the glyph. A check that reaches a verdict changes confidences or adds a guess, and the best
 * confidence is returned in either case. When an input is missing or the verdict is unclear, the
 * guesses stay as they were. The accent and digit checks do not call their own Needs tests, so a
 * caller has to ask those first.
 */
#include "engine/chars/verification.h"

#include <algorithm>

#include "engine/chars/byte_bitmap.h"
#include "engine/chars/chunk.h"
#include "engine/chars/glyph_features.h"
#include "engine/core/page_image.h"
#include "engine/core/pool_allocator.h"
#include "engine/words/charset.h"

namespace lumorix {
namespace {

// A guess that a check puts in front leads by this much.
constexpr int kWinnerLead = 2;

// --- Accents ---

constexpr int kNoAccent = 0;
// The accent network may take the dot of an 'i' for a ring.
constexpr int kSlotReadAsDotOnI = VariantGroup::kRing;

bool HasOtherNativeVariant(int code) {
  const VariantGroup* group = Cset_FindVariantGroup(Cset_GetBaseLetter(code));
  // Slot 0 is passed over and a code of 0 marks an empty slot. Without another enabled native
  // variant, an accent check could not change the letter.
  return group && std::any_of(group->codes.begin() + 1, group->codes.end(), [&](uint8_t variant) {
           return variant != 0 && variant != code && Cset_IsEnabled(variant) && !Cset_IsForeignLetter(variant);
         });
}

// Points at a guess in the chunk's own list and does not own it. The slot stays at kNoAccent for a
// bare letter or one without a group.
struct AccentedGuess {
  Guess* guess = nullptr;
  int baseLetter = 0;
  const VariantGroup* group = nullptr;
  int slot = kNoAccent;
};

PoolVector<AccentedGuess> CollectAccentedGuesses(const Chunk& chunk) {
  PoolVector<AccentedGuess> collected;
  for (Guess* guess = chunk.guesses; guess; guess = guess->next) {
    const int baseLetter = Guess_IsSingleChar(*guess) ? Cset_GetBaseLetter(guess->Code()) : 0;
    // Guesses of several characters and those without a base letter are left out. The rest keep
    // the list's order, so the front entry is the first usable guess.
    if (baseLetter == 0) continue;
    AccentedGuess entry{.guess = guess, .baseLetter = baseLetter, .group = Cset_FindVariantGroup(baseLetter)};
    for (int slot = 1; entry.group && slot < VariantGroup::kSlots && entry.slot == kNoAccent; ++slot) {
      if (entry.group->codes[slot] == guess->Code()) entry.slot = slot;
    }
    collected.push_back(entry);
  }
  return collected;
}

bool ScoreAccent(Chunk& chunk, AccentScores& scores) {
  const ByteBitmap* glyph = Cls_KeepChunkGlyph(chunk);
  MlpNetwork* network = Cls_AccentNetwork();
  ScratchGlyph accent;
  // Each step needs the one before it, and the scores are written only after all have succeeded.
  if (!glyph || !network || !Cls_ExtractTopPart(*glyph, accent) || !Cls_RunOnGlyph(accent, *network)) return false;
  for (int output = 0; output < network->Outputs(); ++output) {
    // The class map turns an output into an accent slot. Slots that no output names keep the zero
    // from the caller.
    scores[network->classMap[output]] = Cls_MapNetworkScore(network->RawScores()[output]);
  }
  return true;
}

int BestSlotInUse(const AccentScores& scores) {
  int best = kNoAccent;
  for (int slot = 1; slot < kAccentPositions; ++slot) {
    // A slot has to beat the score for no accent, and on a tie the earlier one stays.
    if (Cset_IsVariantPositionUsed(slot) && scores[slot] > scores[best]) best = slot;
  }
  return best;
}

// Guesses with an unlikely accent are zeroed, and the first guess's letter with the winning accent is put in front.
void ApplyAccent(Chunk& chunk, const PoolVector<AccentedGuess>& guesses, const AccentScores& scores, int winner) {
  const AccentedGuess& first = guesses.front();
  // Becomes the first confidence in the list that is not zero, so a leading guess that was zeroed
  // earlier does not drag the winner down.
  int reference = 0;
  for (const AccentedGuess& entry : guesses) {
    if (reference == 0) reference = entry.guess->confidence;
  }
  const GlyphStyle style = chunk.guesses->style;
  bool isWinnerListed = false;
  for (const AccentedGuess& entry : guesses) {
    const int score = scores[entry.slot];
    int confidence = entry.guess->confidence;
    // With a winner at 600, a slot below 350 is zeroed, as is one below 100 whatever the winner
    // has. When the dot above wins, only the limit of 100 applies.
    if (score < 100 || (winner != VariantGroup::kDotAbove && score < scores[winner] - 250)) {
      confidence = 0;
    } else if (entry.slot != winner) {
      // A plausible accent that did not win keeps its confidence and is not marked as checked.
      continue;
    } else if (entry.baseLetter == first.baseLetter) {
      // A reference of 600 and a score of 900 give 690. Another base letter with the same accent,
      // at 600 itself, gains only 54 below.
      confidence = reference + reference * score / 6000;
      isWinnerListed = true;
    } else {
      confidence += confidence * score / 10000;
    }
    Guess_SetConfidence(*entry.guess, confidence, GuessFlag::kAccentChecked);
  }
  // Only the first guess's own letter counts as listed, and nothing is added when its group has no
  // such variant.
  if (!isWinnerListed && first.group && first.group->codes[winner] != 0) {
    Guess_AddChar(chunk, first.group->codes[winner], style, reference + kWinnerLead, GuessFlag::kAccentChecked);
  }
  Chunk_SortGuesses(chunk);
}

// --- Digits ---

struct DigitVerdict {
  int code = 0;
  int score = 0;
  int runnerUpScore = 0;
};

DigitVerdict ReadDigitVerdict(const MlpNetwork& network) {
  DigitVerdict verdict;
  for (int output = 0; output < network.Outputs(); ++output) {
    const int score = Cls_MapNetworkScore(network.RawScores()[output]);
    // Must run before the best score is replaced, for the smaller of the new score and the old
    // best is the candidate for second place. Scores of 300, 800 and 500 end with 800 and a
    // runner-up of 500.
    verdict.runnerUpScore = std::max(verdict.runnerUpScore, std::min(score, verdict.score));
    if (score <= verdict.score) continue;
    verdict.score = score;
    verdict.code = network.classMap[output];
  }
  return verdict;
}

// --- 'b' and 'h' ---

// 0 for a column without ink.
PoolVector<int> LowestInkRows(const ByteBitmap& glyph) {
  PoolVector<int> lowest(glyph.width);
  for (int x = 0; x < glyph.width; ++x) {
    // The scan stops at row 0 without testing it, so ink in the top row alone gives the same
    // result as none.
    int y = glyph.height - 1;
    while (y > 0 && !glyph.At(x, y)) --y;
    lowest[x] = y;
  }
  return lowest;
}

// Follows the lower outline from the left foot to where it drops to the right one, and looks for a gap there.
bool Cls_HasOpenBottom(const PoolVector<int>& lowest, int height, int stroke) {
  const int width = static_cast<int>(lowest.size());
  const int limit = width - 1 - stroke / 2;
  // The foot is the first column whose ink reaches the lowest eighth: at a height of 33, row 28 or
  // below.
  int leftFoot = 0;
  while (leftFoot < limit && lowest[leftFoot] < height - 1 - (height - 1) / 8) ++leftFoot;
  // The drop is the last column before the outline falls by more than an eighth of the height,
  // more than 4 rows at 33. Without one there is no second foot and the bottom counts as closed.
  int drop = leftFoot;
  while (drop < limit && lowest[drop + 1] - lowest[drop] <= (height + 3) / 8) ++drop;
  if (drop >= limit || drop < 1) return false;

  const PageGeometry& page = Eng_PageGeometry();
  // Converts the stroke from columns to rows, as the two resolutions may differ: a stroke of 4 at
  // 200 by 100 dpi is 2 rows high, half of which is 1. A horizontal resolution of 0 is divided as
  // 1.
  const int halfStrokeRows = ((page.yDpi * stroke + page.xDpi / 2) / std::max<int>(page.xDpi, 1) + 1) / 2;
  const int halfStroke = (stroke + 1) / 2;
  int openColumns = 0;
  for (int x = std::max(leftFoot + 1, drop - halfStroke); x < width - 1; ++x) {
    const bool isOpen = lowest[x] < height - halfStrokeRows;
    openColumns = isOpen ? openColumns + 1 : 0;
    if (isOpen && openColumns >= halfStroke) return true;
    // Closed columns before the drop only restart the count. Past it, a closed column means that
    // the right foot has been reached.
    if (!isOpen && x > drop) break;
  }
  return false;
}

// The bowl of a 'b' curves away from the baseline at its right side.
bool Cls_HasRaisedRightEdge(const PoolVector<int>& lowest, int height, int stroke) {
  const auto rightStroke = lowest.end() - std::min<ptrdiff_t>(stroke + 1, std::ssize(lowest));
  const auto raised =
      std::count_if(rightStroke, lowest.end(), [&](int row) { return row < height - std::max(height / 16, 2); });
  // A stroke of 4 asks for 3 raised columns among the last 5. The separate test for more than zero
  // matters with a stroke of 0, which would otherwise pass with none.
  return raised > 0 && raised >= stroke - (stroke + 2) / 4;
}

}  // namespace

bool Cls_NeedsAccentCheck(const Chunk& chunk) {
  const Guess* best = chunk.guesses;
  if (!best || !Cset_HasAccentVariants() || !Cls_AccentNetwork()) return false;
  if (Guess_IsSingleChar(*best) && Cset_HasClass(best->Code(), CharClass::kPunctuation)) return false;
  const bool isOnePiece = chunk.fragmentCount == 1;
  for (const Guess* guess = best; guess; guess = guess->next) {
    if (!Guess_IsSingleChar(*guess) || guess->flags.Has(GuessFlag::kAccentChecked)) continue;
    // An 'i' in one piece is passed over so that a later guess can decide, while a slash in one
    // piece ends the check at once.
    if (isOnePiece && guess->Is('i')) continue;
    if (isOnePiece && guess->Is('/')) return false;
    // The first guess with another variant settles the matter, even if a later one lies within 300
    // of the best.
    if (HasOtherNativeVariant(guess->Code())) return best->confidence - guess->confidence <= 300;
  }
  return false;
}

int Cls_VerifyAccent(Chunk& chunk) {
  const PoolVector<AccentedGuess> guesses = CollectAccentedGuesses(chunk);
  AccentScores scores = {};
  if (guesses.empty() || !ScoreAccent(chunk, scores)) return Chunk_BestConfidence(&chunk);
  const int baseLetter = guesses.front().baseLetter;
  // Merging comes before the winner is chosen, so that a score given to an unused slot can still
  // count for the one in use.
  Cls_MergeAccentScores(scores, baseLetter);

  int winner = BestSlotInUse(scores);
  if (baseLetter == 'i' && winner == kSlotReadAsDotOnI) {
    // The score moves along with the winner, because both the threshold below and ApplyAccent look
    // it up by the winning slot.
    scores[VariantGroup::kDotAbove] = scores[winner];
    winner = VariantGroup::kDotAbove;
  }
  if (winner != kNoAccent && scores[winner] >= 200) ApplyAccent(chunk, guesses, scores, winner);
  return Chunk_BestConfidence(&chunk);
}

void Cls_MergeAccentScores(AccentScores& scores, int baseLetter) {
  // Keeps the larger of the two scores and leaves the source slot as it is.
  const auto fold = [&](int from, int into) { scores[into] = std::max(scores[into], scores[from]); };
  if (Cset_IsVariantPositionUsed(VariantGroup::kTonos)) {
    const bool isNativeI = baseLetter == 'i' && Cset_IsEnabled('i') && !Cset_IsForeignLetter('i');
    if (!isNativeI) fold(VariantGroup::kDotAbove, VariantGroup::kTonos);
    fold(VariantGroup::kAcute, VariantGroup::kTonos);
  } else {
    fold(VariantGroup::kTonos, VariantGroup::kDotAbove);
  }
  if (!Cset_IsVariantPositionUsed(VariantGroup::kBreve)) fold(VariantGroup::kBreve, VariantGroup::kCaron);
  if (Cset_IsVariantPositionUsed(3)) scores[3] = scores[4];
  if (!Cset_IsVariantPositionUsed(9)) fold(9, VariantGroup::kRing);
}

bool Cls_NeedsDigitCheck(const Chunk& chunk) {
  const Guess* best = chunk.guesses;
  if (!best || !Cls_DigitNetwork() || !Guess_IsSingleChar(*best)) return false;
  // Only a digit read at 700 or less is worth another look.
  if (best->Code() < '0' || best->Code() > '9' || best->confidence > 700) return false;
  // Between a digit and its look-alike letter only the word can decide.
  const Guess* other = best->next;
  while (other && !Cset_TestAliasFlags(other->Code(), AliasFlag::kDigitLookAlike)) other = other->next;
  return other == nullptr;
}

int Cls_VerifyDigit(Chunk& chunk) {
  const Guess* best = chunk.guesses;
  const ByteBitmap* glyph = Cls_KeepChunkGlyph(chunk);
  MlpNetwork* network = Cls_DigitNetwork();
  if (!best || !glyph || !network || !Cls_RunOnGlyph(*glyph, *network)) return Chunk_BestConfidence(&chunk);

  const DigitVerdict verdict = ReadDigitVerdict(*network);
  // A score of 900 against a runner-up of 650 leads by 250, enough to overrule a '5' but not a
  // '7'.
  const int leadNeeded = best->Code() == '7' ? 300 : 200;
  const bool isClear = verdict.score >= 300 && verdict.score - verdict.runnerUpScore >= leadNeeded;
  const bool isOtherCharacter = verdict.code != best->Code() && verdict.code < kFirstLigatureCode;
  if (!isClear || !isOtherCharacter || !Cset_IsEnabled(verdict.code)) return best->confidence;

  // Built on the old best before the list changes, so the network's digit overtakes it by a small
  // lead and does not claim more certainty than the first reading had.
  const int confidence = best->confidence + kWinnerLead;
  if (Guess* listed = Guess_FindChar(chunk, verdict.code)) {
    Guess_SetConfidence(*listed, confidence, GuessFlag::kNetworkChecked);
  } else {
    Guess_AddChar(chunk, verdict.code, best->style, confidence, GuessFlag::kNetworkChecked);
  }
  Chunk_SortGuesses(chunk);
  return Chunk_BestConfidence(&chunk);
}

BhShape Cls_TestBhShape(Chunk& chunk) {
  ScratchGlyph scratch;
  const ByteBitmap& glyph = Cls_ViewChunkGlyph(chunk, scratch);
  const PoolVector<int> lowest = LowestInkRows(glyph);
  // An open bottom is decisive and is tested first; the right edge is consulted only when no gap
  // was found.
  if (Cls_HasOpenBottom(lowest, glyph.height, chunk.strokeWidth)) return BhShape::kH;
  return Cls_HasRaisedRightEdge(lowest, glyph.height, chunk.strokeWidth) ? BhShape::kB : BhShape::kUndecided;
}

int Cls_ResolveBhPair(Chunk& chunk) {
  const Guess* best = chunk.guesses;
  // The shape is measured only for a leading 'b' or 'h' with some confidence and with combs in the
  // chunk; otherwise the guesses remain unchanged.
  const bool applies = best && (best->Is('b') || best->Is('h')) && best->confidence > 0 && chunk.combs;
  const BhShape shape = applies ? Cls_TestBhShape(chunk) : BhShape::kUndecided;
  if (shape == BhShape::kUndecided) return Chunk_BestConfidence(&chunk);
  const int winner = shape == BhShape::kB ? 'b' : 'h';
  const int loser = shape == BhShape::kB ? 'h' : 'b';
  return Chunk_PreferGuess(chunk, Guess_FindChar(chunk, winner), Guess_FindChar(chunk, loser), winner);
}

}  // namespace lumorix
