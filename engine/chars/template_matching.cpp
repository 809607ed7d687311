// Turns the nearest shapes of the template cache into guesses.
#include <algorithm>
#include <span>

#include "engine/chars/chunk.h"
#include "engine/chars/confusables.h"
#include "engine/chars/glyph_template.h"
#include "engine/chars/template_cache_internal.h"
#include "engine/core/page_image.h"
#include "engine/core/parameters.h"
#include "engine/core/status.h"
#include "engine/words/band_filter.h"
#include "engine/words/charset.h"

namespace lumorix {
namespace {

// Looks a chunk up among the stored shapes and offers the labels of the nearest ones as guesses,
// with a confidence drawn from distance and reliability. Mpd_MatchChunk runs the search, then the
// page check, then adds the guesses. Mpd_ResetPage belongs before a page's first look-up, since it
// decides whether the check in pageCheck is armed and clears its counters. Once convinced, the
// check changes the scale in Mpd_Sizes(), which the look-ups of the learning read too.
constexpr int kConfirmedReliability = 34;
constexpr int kScaleFactorWithoutLexicons = 18;
constexpr int kScaleFactorForIdenticalGlyphs = 1;

// On a page that was rendered rather than scanned, equal letters are equal to the pixel and any difference means
// another letter. This watches for such a page.
struct IdenticalGlyphCheck {
  bool isArmed = false;
  int64_t matches = 0;
  int64_t exactMatches = 0;
  int bodyTop = 0;  // The rows above may be a fax header, which is rendered on any page.
};
IdenticalGlyphCheck pageCheck;

void SetScaleFactor(int factor) { Mpd_Sizes().scale = Mpd_MatchScale(factor, factor); }

// Solid and tiny marks match exactly on any page.
bool IsTellingGlyph(const Chunk& chunk) {
  // The template exists here: the search returns a match only after building it.
  const Box& box = chunk.box;
  return chunk.cacheTemplate->density < 310 && box.Height() > 10 && !Word_IsOutsideBand(box.top, box.bottom) &&
         box.bottom > pageCheck.bodyTop;
}

void WatchForIdenticalGlyphs(const Chunk& chunk, int nearestDistance) {
  if (!pageCheck.isArmed || Prop_IsOn(EngineParam::kDistrustFarCacheMatches)) return;
  ++pageCheck.matches;
  if (nearestDistance == 0 && IsTellingGlyph(chunk)) ++pageCheck.exactMatches;
  // All look-ups with a result count as matches, but only telling glyphs as exact ones. At least
  // 11 exact ones are needed: 11 of 37 give 304 and pass, 11 of 38 give 296 and do not.
  if (pageCheck.exactMatches > 10 && pageCheck.exactMatches * 1024 / pageCheck.matches > 300) {
    SetScaleFactor(kScaleFactorForIdenticalGlyphs);
    pageCheck.isArmed = false;
  }
}

int DistanceLimit(WordMode mode) {
  // A limit above this one also makes the search widen its density window by half.
  if (mode != WordMode::kLast) return kMpdMatchLimit;
  return !Eng_IsLowResolutionMode() && Prop_GetStatus(StatusField::kRunLengthClass) == 1 ? 600 : 750;
}

bool OnlyOpensWords(CharCode code) {
  return Cset_HasClass(code, CharClass::kOpensWord) &&
         !Cset_HasClass(code, {CharClass::kClosesWord, CharClass::kInsideWord, CharClass::kJoinsDigits});
}

void LinkToMatch(Guess& guess, const MpdMatch& match, const MpdAlter& label) {
  if (label.reliability >= kConfirmedReliability) guess.flags.Set(GuessFlag::kCacheConfirmed);
  if (label.reliability >= kTrustedReliability) guess.flags.Set(GuessFlag::kCacheTrusted);
  // The flags are set even when the link stays. A guess that is already linked to an entry with
  // its label keeps that entry and distance.
  if (Mpd_GuessHasAlter(guess)) return;
  guess.mpd = match.entry;
  guess.distance = static_cast<uint16_t>(match.distance);
}

int Mpd_AddMatchGuesses(Chunk& chunk, std::span<const MpdMatch> matches, int base, bool atWordStart) {
  // Taken once, before guesses are added. With a best confidence of 600 the floor is 250: a match
  // at distance 400 needs at least 251, while one at 300 or nearer is not held to it.
  const int farMatchFloor = Chunk_BestConfidence(&chunk) - 350;
  int best = 0;
  for (const MpdMatch& match : matches) {
    for (const MpdAlter* label = match.entry->labels; label; label = label->next) {
      if (!atWordStart && OnlyOpensWords(label->text[0])) continue;
      const int confidence = Mpd_MatchConfidence(match.distance, *label, base);
      if (confidence <= farMatchFloor && match.distance > kMpdMatchLimit) continue;
      Guess* guess = Guess_Add(chunk, label->Text(), label->style, confidence, GuessFlag::kFromCache);
      if (!guess) continue;
      LinkToMatch(*guess, match, *label);
      best = std::max<int>(best, guess->confidence);
      Cls_CheckConfusables(chunk, *guess, confidence, base);
    }
  }
  return best;
}

}  // namespace

void Mpd_ResetPage() {
  const MpdSlot* slot = Mpd_Cache().current;
  pageCheck = {.isArmed = !slot || slot->restoredEntries == 0, .bodyTop = Eng_PageGeometry().yDpi / 2};
}

int Mpd_MatchChunk(Chunk& chunk, const Box& wordBox, int baseConfidence, WordMode mode) {
  // Must precede the search, which reads the scale. As it is repeated at each call, it prevails
  // over the factor for identical glyphs.
  if (Prop_GetStatus(StatusField::kLexiconsUsable) == 0) SetScaleFactor(kScaleFactorWithoutLexicons);
  std::array<MpdMatch, kMpdMatchCount> room;
  const std::span matches = Mpd_FindNearestEntries(chunk, DistanceLimit(mode), Mpd_Sizes().scale, room);
  if (matches.empty()) return 0;
  WatchForIdenticalGlyphs(chunk, matches.front().distance);
  return Mpd_AddMatchGuesses(chunk, matches, baseConfidence, chunk.box.left == wordBox.left);
}

// Falls linearly from what the label's reliability allows to the base confidence at the label's spread.
int Mpd_MatchConfidence(int distance, const MpdAlter& label, int baseConfidence) {
  const bool isLowResolution = Eng_IsLowResolutionMode();
  const int cap = label.reliability > kConfirmedReliability
                      ? kMaxConfidence
                      : std::min(std::max(20 * label.reliability, baseConfidence), kMaxConfidence);
  const int spread = static_cast<int>(std::clamp<uint32_t>(label.spread, 1, isLowResolution ? 300 : 120));
  // With reliability 20 and base 250 the cap is 400. At spread 120, distance 60 gives 400 - 150 *
  // 60 / 120 = 325, and distance 160 gives 200, which the last line lifts back to 250.
  int confidence = cap > baseConfidence ? cap - (cap - baseConfidence) * distance / spread : baseConfidence;
  if (distance > kMpdCloseDistance && !isLowResolution && Prop_IsOn(EngineParam::kDistrustFarCacheMatches)) {
    confidence /= 4;
  }
  return std::max(std::min({confidence, Mpd_AlterLimit(label), cap}), baseConfidence);
}

int Mpd_AlterLimit(const MpdAlter& label) {
  // In 64 bits, more penalties than confirmations come out negative and clamp to 0. Six
  // confirmations and two penalties allow 100 above the label's confidence; the most is 250.
  const int64_t credit = std::clamp<int64_t>(int64_t{label.confirmations} - label.penalties, 0, 10);
  return std::min(label.confidence + 25 * static_cast<int>(credit), kMaxConfidence);
}

// A link alone is not enough: the entry must hold a label of the guess's present text and style.
bool Mpd_GuessHasAlter(const Guess& guess) { return Mpd_FindLabel(guess.mpd, guess) != nullptr; }

}  // namespace lumorix
