#include "engine/chars/rescoring.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/bitmap/code_limit.h"
#include "engine/chars/byte_bitmap.h"
#include "engine/chars/chunk.h"
#include "engine/chars/cut_graph.h"
#include "engine/chars/glyph_features.h"
#include "engine/chars/network.h"
#include "engine/chars/prototype_classifier.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/parameters.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/status.h"
#include "engine/fragments/span.h"
#include "engine/fragments/thresholds.h"
#include "engine/words/charset.h"

namespace lumorix {
namespace {

// Below this neither the classifier nor a network is taken seriously.
constexpr int kLeastOpinion = 200;
// By word mode: from here on the classifier needs no second opinion.
constexpr std::array<int, kWordModeCount> kSureWithoutNetwork = {700, 600, 500};
constexpr int kJoinRequestMargin = 120;
// Each further reading of one prototype ranks this far behind the one before.
constexpr int kAliasStep = 2;
constexpr int kNoCode = -1;

// Pairs that the networks cannot tell apart, so that a vote for the second is one for the first too.
bool Cls_IsLookalike(int candidate, int voted) {
  switch (candidate) {
    case 'o': return voted == 'O';
    case 'p': return voted == 'P';
    case 'P': return voted == 'p';
    case 'u': return voted == 'U';
    case '1':
    case 'I': return voted == '1' || voted == 'I' || voted == '|';
    default: return false;
  }
}

// The highest output of an enabled class and the highest of the others, the first of equals each; -1 for none.
struct TopOutputs {
  int best = -1;
  int second = -1;
};

TopOutputs HighestEnabledOutputs(const MlpNetwork& network) {
  const std::span<const int32_t> scores = network.RawScores();
  TopOutputs top;
  for (int output = 0; output < network.Outputs(); ++output) {
    const int32_t score = scores[output];
    // Not above the second, an output changes neither, enabled or not.
    if (top.second >= 0 && score <= scores[top.second]) continue;
    if (!Cset_IsEnabled(network.classMap[output])) continue;
    if (top.best < 0 || score > scores[top.best]) {
      top.second = std::exchange(top.best, output);
    } else {
      top.second = output;
    }
  }
  return top;
}

}  // namespace

// The live check takes both at once from HighestEnabledOutputs; these give one each.
int Cls_BestEnabledOutput(const MlpNetwork& network) { return HighestEnabledOutputs(network).best; }

// `best` itself when no other output is of an enabled class.
int Cls_SecondEnabledOutput(const MlpNetwork& network, int best) {
  const TopOutputs top = HighestEnabledOutputs(network);
  if (top.best == best) return top.second < 0 ? best : top.second;
  // Another best than the highest: the highest enabled output that is not `best`, the first of equals.
  const std::span<const int32_t> scores = network.RawScores();
  int second = -1;
  for (int output = 0; output < network.Outputs(); ++output) {
    if (output == best || (second >= 0 && scores[output] <= scores[second])) continue;
    if (Cset_IsEnabled(network.classMap[output])) second = output;
  }
  return second < 0 ? best : second;
}

namespace {

// One reading of a candidate, which loses a sixteenth when it would not fill the chunk's fragments. Returns the
// highest confidence given so far.
int Cls_AddCandidateGuess(Chunk& chunk, std::string_view text, int cells, int confidence, int floor,
                          const GlyphStyle& style, GuessFlags flags, bool isOnRequest, int highest) {
  if (cells != chunk.fragmentCount) confidence -= confidence / 16;
  Guess* guess = confidence >= floor ? Guess_Add(chunk, text, style, confidence, flags) : nullptr;
  if (!guess) return highest;
  if (isOnRequest) guess->marks.Set(GuessMark::kAddedOnRequest);
  return std::clamp(confidence, highest, kMaxConfidence);
}

bool WantsNetworkCheck(const Chunk& chunk, const WordChunk* word, WordMode mode, int confidence) {
  if (Eng_IsLowResolutionMode() || !Prop_IsOn(EngineParam::kThoroughRecognition)) return false;
  if (word && Prop_GetStatus(StatusField::kLexiconsUsable) == 0) return true;
  if (Cut_IsRecognising()) return false;
  const int height = chunk.box.Height();
  return height < kSmallGlyphRows || height > Frag_Thresholds().largeGlyphHeight ||
         confidence < kSureWithoutNetwork[ModeIndex(mode)];
}

bool OnlyOpensWords(int code) {
  return Cset_HasClass(code, CharClass::kOpensWord) &&
         !Cset_HasClass(code, {CharClass::kClosesWord, CharClass::kInsideWord, CharClass::kJoinsDigits});
}

bool NeedsFullHeight(int code) {
  return Cset_HasClass(code, CharClass::kLetterOrDigit) || (Cset_TestPositionFlags(code, PositionFlag::kFullTop) &&
                                                            Cset_TestPositionFlags(code, PositionFlag::kFullBottom) &&
                                                            !Cset_TestPositionFlags(code, PositionFlag::kSmallMark));
}

bool Cls_IsCandidateAllowed(int code, const Chunk& chunk, std::span<const uint16_t> allowedCodes) {
  constexpr CharClasses kTextClasses = CharClasses::FromBits(0xFFFF);
  if (!Cset_HasClass(code, kTextClasses)) return false;
  if (chunk.box.Height() < Frag_Thresholds().minHeight && NeedsFullHeight(code)) return false;
  return allowedCodes.empty() || std::find(allowedCodes.begin(), allowedCodes.end(), code) != allowedCodes.end();
}

StyleVote ItalicVote(const ClassCandidate& candidate, int slant) {
  if (candidate.codeWord & kUprightCodeBit) return StyleVote::kNo;
  if (candidate.codeWord & kItalicCodeBit) return StyleVote::kYes;
  switch (Run_CompareWithCodeLimit(slant, candidate.Code())) {
    case CodeLimitResult::kAboveLimit: return StyleVote::kYes;
    case CodeLimitResult::kWithinLimit: return StyleVote::kNo;
    default: return StyleVote::kUnknown;
  }
}

bool HasSplitOffFragment(const Chunk& chunk) {
  for (const Comb* comb = chunk.combs; comb; comb = comb->next) {
    if (comb->fragment->flags.Has(SpanFragmentFlag::kSplitOff)) return true;
  }
  return false;
}

// Gives a chunk all the readings that its candidates stand for.
class GuessMaker {
 public:
  GuessMaker(Chunk& chunk, int floor, std::span<const uint16_t> allowedCodes)
      : chunk_(chunk), allowedCodes_(allowedCodes), floor_(floor) {}

  int highest() const { return highest_; }

  void Apply(const ClassCandidate& candidate, int slant) {
    const int code = candidate.Code();
    if (candidate.confidence < floor_) return;
    if (code == kLeftPieceCode || code == kRightPieceCode) return RequestJoin(candidate);

    style_.italic = ItalicVote(candidate, slant);
    flags_ = GuessFlag::kClassified;
    flags_.Assign(GuessFlag::kNetworkChecked, candidate.networkGroup != 0);
    flags_.Assign(GuessFlag::kFromCutGlyph, chunk_.glyph && Cut_IsRecognising());
    if (code < kFirstLigatureCode) {
      AddCharacter(code, candidate.confidence);
    } else if (chunk_.widestGap == 0) {
      AddExpansions(code, AliasFlag::kAfterClassifier, candidate.confidence);
    }
  }

 private:
  void RequestJoin(const ClassCandidate& piece) {
    // Only a marker within the margin of the best asks for a join, and only such a marker raises the floor to its
    // own confidence; one farther behind leaves both alone.
    if (highest_ == 0 || highest_ - piece.confidence >= kJoinRequestMargin) return;
    chunk_.flags.Set(piece.Code() == kLeftPieceCode ? ChunkFlag::kJoinNext : ChunkFlag::kJoinPrevious);
    floor_ = piece.confidence;
  }

  void AddCharacter(int code, int confidence) {
    if (Cls_IsCandidateAllowed(code, chunk_, allowedCodes_)) AddCode(code, confidence);
    const auto hasAlias = [&](AliasFlag kind) { return Cset_TestAliasFlags(code, kind); };

    // An underline may have taken the tail of a 'y' with it; what the glyph was before leads.
    if (hasAlias(AliasFlag::kPieceSplitOff) && HasSplitOffFragment(chunk_)) {
      Expansion expansion;
      for (int iterator = 0; Cset_NextExpansion(code, AliasFlag::kPieceSplitOff, expansion, iterator);) {
        AddText(expansion.text, expansion.cells, highest_ + 1);
      }
    }
    if (hasAlias(AliasFlag::kSameShapeCase) && Cset_IsEnabled(Cset_GetCasePartner(code))) {
      confidence -= kAliasStep;
      AddCode(Cset_GetCasePartner(code), confidence);
    }
    for (AliasFlag kind : {AliasFlag::kAfterClassifier, AliasFlag::kAllBars}) {
      if (hasAlias(kind)) confidence = AddExpansions(code, kind, confidence);
    }
  }

  // Returns the confidence of the last.
  int AddExpansions(int code, AliasFlag kind, int confidence) {
    Expansion expansion;
    for (int iterator = 0; Cset_NextExpansion(code, kind, expansion, iterator);) {
      if (code < kFirstLigatureCode && kind == AliasFlag::kAfterClassifier && expansion.text[0] == '0' && IsWideG()) {
        continue;
      }
      confidence -= kAliasStep;
      AddText(expansion.text, expansion.cells, confidence);
    }
    return confidence;
  }

  bool IsWideG() const {
    return Chunk_BestCode(&chunk_) == 'G' && 100 * chunk_.box.Width() >= 82 * chunk_.box.Height();
  }

  void AddCode(int code, int confidence) {
    const char character = static_cast<char>(code);
    AddText({&character, 1}, Cset_GetCellCount(code), confidence);
  }

  void AddText(std::string_view text, int cells, int confidence) {
    highest_ = Cls_AddCandidateGuess(chunk_, text, cells, confidence, floor_, style_, flags_, !allowedCodes_.empty(),
                                     highest_);
  }

  Chunk& chunk_;
  std::span<const uint16_t> allowedCodes_;
  int floor_;
  int highest_ = 0;
  GlyphStyle style_;  // These two are those of the candidate in hand.
  GuessFlags flags_;
};

// One of the two classes that a network has voted for.
struct Vote {
  int code = kNoCode;
  int score = 0;
  bool isListed = false;

  bool Supports(int candidate) const { return candidate == code || Cls_IsLookalike(candidate, code); }
};

void ApplyVotes(CandidateList& candidates, int group, Vote& best, Vote& second) {
  for (ClassCandidate& candidate : candidates.items) {
    const int code = candidate.Code();
    int confidence = candidate.confidence;
    if (best.Supports(code)) {
      confidence = std::max(confidence, best.score);
      best.isListed |= code == best.code;
    } else if (second.Supports(code)) {
      confidence = second.score = std::max(confidence, second.score);
      second.isListed |= code == second.code;
    } else {
      confidence = std::min(best.score * 9 / 10, confidence * 3 / 4);
    }
    candidate.confidence = static_cast<uint16_t>(confidence);
    candidate.networkGroup = static_cast<uint16_t>(group);
  }
}

void PutFirst(CandidateList& candidates, const Vote& vote, const ClassCandidate& top, int group) {
  ClassCandidate added;
  added.codeWord = static_cast<uint16_t>((top.codeWord & kCodeKindBits) | vote.code);
  added.confidence = static_cast<uint16_t>(vote.score);
  added.networkGroup = static_cast<uint16_t>(group);
  candidates.items.insert(candidates.items.begin(), added);
}

bool IsAtWordStart(const Chunk& chunk, const WordChunk* word) { return word && chunk.box.left == word->box.left; }

// The storage of the last chunk's candidates, which the next one takes over instead of a heap block of its own. A
// classification within another finds none and makes its own.
PoolVector<ClassCandidate> spareCandidates;

}  // namespace

ReusedCandidateList::ReusedCandidateList() { items = std::exchange(spareCandidates, {}); }

ReusedCandidateList::~ReusedCandidateList() {
  items.clear();
  spareCandidates = std::move(items);
}

void Cls_ReleaseSpareCandidates() { PoolVector<ClassCandidate>().swap(spareCandidates); }

int Cls_ReclassifyChunk(Chunk& chunk, const WordChunk* word, WordMode mode) {
  chunk.flags.Clear(kJoinRequests);
  ReusedCandidateList candidates;
  const int confidence = Cls_ClassifyAndCheck(candidates, chunk, word, mode);
  if (candidates.items.empty() || confidence == 0) return 0;
  const int floor = std::min(std::max(confidence - candidates.confidenceWindow, 0), confidence / 5);
  return Cls_ApplyCandidates(chunk, candidates, floor, {}, IsAtWordStart(chunk, word));
}

int Cls_RescoreChunk(Chunk& chunk, const WordChunk& word, int wantedCount, std::span<const uint16_t> allowedCodes,
                     bool reuseQuery) {
  chunk.flags.Clear(kJoinRequests);
  ReusedCandidateList candidates;
  Cls_ClassifyInContext(candidates, chunk, &word, wantedCount, allowedCodes, reuseQuery);
  return Cls_ApplyCandidates(chunk, candidates, 0, allowedCodes, IsAtWordStart(chunk, &word));
}

int Cls_ClassifyAndCheck(CandidateList& candidates, Chunk& chunk, const WordChunk* word, WordMode mode) {
  // The classifier's passes and the network see the same rendering of the chunk.
  ChunkPaintScope paintOnce(chunk);
  const int confidence = Cls_ClassifyWithRetry(candidates, chunk, word, mode);
  if (candidates.items.empty() || !WantsNetworkCheck(chunk, word, mode, confidence)) return confidence;
  const int verdict = Cls_CheckCandidatesWithNetwork(candidates, chunk);
  return verdict == kNoNetworkVerdict ? confidence : verdict;
}

int Cls_ApplyCandidates(Chunk& chunk, CandidateList& candidates, int floor, std::span<const uint16_t> allowedCodes,
                        bool atWordStart) {
  GuessMaker maker(chunk, floor, allowedCodes);
  for (const ClassCandidate& candidate : candidates.items) {
    if (atWordStart || !OnlyOpensWords(candidate.Code())) maker.Apply(candidate, candidates.slant);
  }
  Cls_FreeCandidateList(candidates);
  return maker.highest();
}

int Cls_CheckCandidatesWithNetwork(CandidateList& candidates, Chunk& chunk) {
  if (candidates.items.empty()) return kNoNetworkVerdict;
  int group = 0;
  MlpNetwork* network =
      Cls_NetworkForCode(candidates.items.front().Code(), chunk.box.Height() < kSmallGlyphRows, group);
  ScratchGlyph scratch;
  if (!network || !Cls_RunOnGlyph(Cls_ViewChunkGlyph(chunk, scratch), *network)) return kNoNetworkVerdict;

  const auto [best, second] = HighestEnabledOutputs(*network);
  if (best < 0) return kNoNetworkVerdict;
  if (network->classMap[best] == kNoCharacterClass) Cls_FreeCandidateList(candidates);
  if (candidates.BestConfidence() < kLeastOpinion) return candidates.BestConfidence();

  if (second < 0) return kNoNetworkVerdict;
  const auto opinion = [&](int output) {
    return NetworkOpinion{network->classMap[output], network->RawScores()[output]};
  };
  return Cls_MergeNetworkVerdict(candidates, group, opinion(best), opinion(second));
}

int Cls_MergeNetworkVerdict(CandidateList& candidates, int group, NetworkOpinion best, NetworkOpinion second) {
  const ClassCandidate top = candidates.items.front();
  Vote winner{.code = best.code, .score = Cls_MapNetworkScore(best.rawScore)};
  Vote runnerUp{.code = second.code, .score = Cls_MapNetworkScore(second.rawScore)};

  // A network must choose among its classes, so on a glyph that the classifier hardly knows it is not believed.
  if (Cls_IsLookalike(top.Code(), winner.code)) {
    if (top.confidence < 300) winner.score = (winner.score + top.confidence) / 2;
  } else if (top.confidence < 250) {
    winner.score = std::min<int>(winner.score, top.confidence);
    runnerUp = {};
  }
  if (winner.score < kLeastOpinion) return top.confidence;

  ApplyVotes(candidates, group, winner, runnerUp);
  const bool isClose = winner.score - runnerUp.score < 300 && runnerUp.score > kLeastOpinion;
  if (!runnerUp.isListed && (top.Code() == runnerUp.code || isClose)) {
    PutFirst(candidates, runnerUp, top, group);
    candidates.confidenceWindow = 300;
  }
  if (!winner.isListed) PutFirst(candidates, winner, top, group);
  return winner.score;
}

}  // namespace lumorix
