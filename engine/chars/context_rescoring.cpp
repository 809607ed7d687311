/*
 * Turns what is known about a guess into network inputs and reads a new confidence from the
 * output. A WordRater writes the word's inputs once and overwrites the guess's inputs for each
 * rating. Delivery rates only the best guess of a chunk and gives the word the lowest confidence
 * found, while the word review rates the alternatives too and stores the results only if something
 * looks doubtful. Each input's position must agree with the network's weights, so flags cannot be
 * moved or added here alone.
 */
#include "engine/chars/context_rescoring.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <type_traits>

#include "engine/chars/chunk.h"
#include "engine/chars/network.h"
#include "engine/chars/text_line.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/error_codes.h"
#include "engine/core/page_image.h"
#include "engine/core/parameters.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/region.h"
#include "engine/core/status.h"
#include "engine/format/word_style.h"
#include "engine/words/charset.h"

namespace lumorix {
namespace {

constexpr int kFullInput = 512;
constexpr int kFlagSetInput = 460;
constexpr int kFlagClearInput = 51;

constexpr int kLowestReported = 1;
constexpr int kHighestReported = 998;
constexpr size_t kMostRescoredGuesses = 100;

struct {
  ContextObserver notify = nullptr;
  void* context = nullptr;
} observer;

// Writes inputs in the order of the calls and does not count them, so the calls must add up to no
// more than the span holds.
class InputWriter {
 public:
  explicit InputWriter(std::span<int32_t> inputs) : next_(inputs.begin()) {}

  void Value(int value) { *next_++ = value; }
  void Flag(bool isSet) { Value(isSet ? kFlagSetInput : kFlagClearInput); }
  // One input for each mask.
  template <typename Set>
  void Flags(Set flags, std::initializer_list<std::type_identity_t<Set>> masks) {
    // A mask of several flags makes a single input, set when any of them is.
    for (Set mask : masks) Flag(flags.HasAny(mask));
  }

 private:
  std::span<int32_t>::iterator next_;
};

WordCategories CategoriesSeenByNetwork(const WordChunk& word) {
  if (word.lexiconCategory < 0) return WordCategory::kWord;
  WordCategories categories = Lex_LoadedCategories(word.lexiconCategory);
  // Without lexicons every word is accepted as one, which says nothing.
  if (Prop_GetStatus(StatusField::kLexiconsUsable) == 0) categories.Clear(WordCategory::kWord);
  return categories;
}

// Rates the guesses of one word.
class WordRater {
 public:
  // The word is read only here, so its flags must be settled before. Its inputs start at
  // contextOffset, which has to lie past the guess inputs, or each rating would overwrite them.
  explicit WordRater(const WordChunk& word) : network_(Cls_ContextNetwork(Eng_IsLowResolutionMode())) {
    if (network_)
      Cls_ContextFlagInputs(word, std::span(inputs_).subspan(network_->contextOffset).first<kWordInputCount>());
  }

  int Rate(const Chunk& chunk, const Guess& guess) {
    const bool isUnseenTrialLetter = guess.flags.Has(GuessFlag::kAddedByRule) && guess.confidence == 0;
    if (guess.Text().empty() || isUnseenTrialLetter) return kLowestReported;
    if (!network_) return guess.confidence;
    Cls_GuessInputs(chunk, guess, std::span(inputs_).first<kGuessInputCount>());
    // Addresses are compared, so the guess must be the list's own element and not a copy.
    if (observer.notify && &guess == chunk.guesses) observer.notify(chunk, inputs_, observer.context);
    // An output of 0 means 500, and one of 120 means 620. If the run fails, the old confidence
    // stands.
    return Cls_RunNetwork(inputs_, *network_, true) == kOk ? network_->Activations()[0] + 500 : guess.confidence;
  }

 private:
  MlpNetwork* network_;
  std::array<int32_t, kMaxLayerUnits + 1> inputs_ = {};
};

void RescoreBestGuesses(WordChunk& word) {
  if (!word.chunks) return;
  WordRater rater(word);
  int lowest = kMaxConfidence;
  for (const Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    Guess* best = chunk->guesses;
    if (!best || best->Text().empty()) {
      lowest = kLowestReported;
      continue;
    }
    if (best->flags.Has(GuessFlag::kReviewed)) {
      best->confidence = kHighestReported;
    } else if (best->Code() != kRejectCode) {
      Guess_SetConfidence(*best, rater.Rate(*chunk, *best));
    }
    // A guess may hold 999, but the word counts it as 998. Rejected characters are not rated, yet
    // their confidence counts here too.
    lowest = std::min<int>(lowest, best->confidence == kHighestReported + 1 ? kHighestReported : best->confidence);
  }
  word.confidence = static_cast<uint16_t>(lowest);
}

}  // namespace

void Cls_SetContextObserver(ContextObserver notify, void* context) { observer = {notify, context}; }

void Cls_GuessInputs(const Chunk& chunk, const Guess& guess, std::span<int32_t, kGuessInputCount> inputs) {
  const int length = std::max(static_cast<int>(guess.Text().size()), 1);
  const int confidence = guess.confidence * kFullInput / kMaxConfidence;
  InputWriter out(inputs);
  out.Value(confidence);
  out.Value(length * kFullInput / 4);
  out.Value((chunk.box.Width() / length + chunk.box.Height()) * kFullInput / 100);
  // A closer cache match gives a larger input: distance 100 gives 200 * 512 / 300 = 341, and from
  // 270 on it stays at 51. Without a cache entry the confidence is repeated.
  out.Value(guess.mpd ? std::max(300 - guess.distance, 30) * kFullInput / 300 : confidence);
  // Stroke width relative to the resolution, capped at 64 * 8 = 512: 6 pixels at 300 dpi give 20 *
  // 8 = 160.
  out.Value(std::min(chunk.strokeWidth * 1024 / std::max<int>(Eng_PageGeometry().xDpi, 1), 64) * 8);

  out.Flags(guess.marks, {GuessMark::kSearchCandidate, kMisplacedMarks, GuessMark::kLearnt, GuessMark::kPenalised,
                          GuessMark::kShapeRuledOut, GuessMark::kToBeRemoved});
  out.Flag(Cset_HasClass(guess.Code(), CharClass::kPunctuation));
  out.Flag(Cset_TestShapeFlags(guess.Code(), ShapeFlag::kUprightBar));
  out.Flags(guess.flags,
            {GuessFlag::kClassified, GuessFlag::kNotLearnable, GuessFlag::kFromCutGlyph, GuessFlag::kNetworkChecked,
             GuessFlag::kFromCache, GuessFlag::kCoversNextChunk, GuessFlag::kAddedByRule, GuessFlag::kAccentChecked});
  out.Flag(guess.style.italic == StyleVote::kNo);
  out.Flag(guess.style.italic == StyleVote::kYes);

  uint32_t chunkBits = 0;
  // The calls above write 23 inputs, which leaves ten of the 33 for these bits; bitCount must not
  // exceed that.
  const int bitCount = Font_StyleBitsFromChunk(chunkBits, chunk);
  for (int bit = 0; bit < bitCount; ++bit) out.Flag((chunkBits >> bit & 1) != 0);
}

// The calls write 5 + 1 + 8 + 8 + 6 = 28 inputs, and kWordInputCount has to follow any change to
// the lists.
void Cls_ContextFlagInputs(const WordChunk& word, std::span<int32_t, kWordInputCount> inputs) {
  InputWriter out(inputs);
  out.Flags(word.flags, {WordFlag::kCutInRetry, WordFlag::kConfirmed, WordFlag::kNumeric, WordFlag::kSegmentedDirectly,
                         WordFlag::kFinal});
  out.Flag(Rgn_TestFlags(word.region, RegionFlag::kRoughText));

  constexpr WordCategories kBesideNumber{WordCategory::kPrecedesNumber, WordCategory::kFollowsNumber};
  out.Flags(CategoriesSeenByNetwork(word),
            {WordCategory::kWord, WordCategory::kNumber, WordCategory::kRomanNumeral, WordCategory::kAnyPattern,
             WordCategory::kNeedsCapital, WordCategory::kAllCapitals, kBesideNumber, WordCategory::kPlausibleLetters});

  constexpr CheckFlags kMixed{CheckFlag::kWrongCase, CheckFlag::kLettersAndDigits, CheckFlag::kMixedSlant};
  out.Flags(word.checkFlags,
            {CheckFlag::kUnsearchable, CheckFlag::kNotAccepted, CheckFlag::kAmbiguous, CheckFlag::kUnwantedCategory,
             CheckFlag::kMissingCapital, kMixed, CheckFlag::kRaisedMarks, CheckFlag::kRuledOutShape});

  out.Flags(word.marks, {WordMark::kSplitOff, WordMark::kLeader, WordMark::kNearLargeWord, WordMark::kUnderlined,
                         WordMark::kSplitProduct, WordMark::kOutsideBand});
}

void Cls_RescoreChunkGuesses(TextLine& line) {
  // The first word keeps this 0 if the loop skips it as a fill-in rule; other skipped words keep
  // the confidence they had.
  if (line.firstWord) line.firstWord->confidence = 0;
  for (WordChunk* word = line.firstWord; word; word = word->next) {
    const bool isFillInRule = word->marks.Has(WordMark::kLeader) && Chunk_BestCode(word->chunks) == '_';
    if (!isFillInRule) RescoreBestGuesses(*word);
  }
}

bool Cls_RescoreWordGuesses(WordChunk& word) {
  const int reviewLimit = Prop_GetEngineParam(EngineParam::kRescoringLimit);
  if (reviewLimit == 0) return false;

  struct Rating {
    Guess* guess;
    int confidence;
  };
  // Ratings are held back until the whole word has been seen, since a word that needs no look
  // keeps its old confidences.
  PoolVector<Rating> ratings;
  WordRater rater(word);
  bool needsReview = false;
  for (Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    needsReview |= chunk->guesses == nullptr;
    for (Guess* guess = chunk->guesses; guess; guess = guess->next) {
      if (guess->Code() == kRejectCode) {
        needsReview |= word.lexiconCategory >= 0;
        continue;
      }
      const int confidence = rater.Rate(*chunk, *guess);
      // At the limit a further rating takes the place of the last one. The guess displaced keeps
      // its old confidence, but it has already had its say in needsReview.
      if (ratings.size() == kMostRescoredGuesses) ratings.pop_back();
      ratings.push_back({guess, confidence});
      if (guess != chunk->guesses) continue;
      // Only the best guess decides whether the chunk is unsure; the alternatives are rated for
      // their confidences alone.
      chunk->flags.Assign(ChunkFlag::kUnsure, confidence <= reviewLimit);
      needsReview |= confidence <= reviewLimit;
    }
  }
  if (!needsReview) return false;
  for (const Rating& rating : ratings) Guess_SetConfidence(*rating.guess, rating.confidence);
  return true;
}

}  // namespace lumorix
