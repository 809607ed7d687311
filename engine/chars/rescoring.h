// Turns the prototype classifier's candidates into guesses, with case partners and look-alikes, after a class network
// has had its say where the classifier is unsure.
#pragma once

#include <cstdint>
#include <span>

#include "engine/chars/prototype_classifier.h"
#include "engine/chars/word_mode.h"

namespace lumorix {

struct Chunk;
struct WordChunk;

// A candidate list on the storage that the last classification left, which it gives back, empty, when it goes; it
// spares each classification a block of its own.
class ReusedCandidateList : public CandidateList {
 public:
  ReusedCandidateList();
  ~ReusedCandidateList();
  ReusedCandidateList(const ReusedCandidateList&) = delete;
  ReusedCandidateList& operator=(const ReusedCandidateList&) = delete;
};
// Gives the kept storage back to the pools, which must happen before they go.
void Cls_ReleaseSpareCandidates();

// A class network's way of saying that the glyph is no character.
constexpr int kNoCharacterClass = 2;

// All of these return the highest confidence that they gave, 0 for none.

int Cls_ReclassifyChunk(Chunk& chunk, const WordChunk* word, WordMode mode);
// Classifies without thresholds. With `allowedCodes`, only those are looked for, and the guesses added are marked
// GuessMark::kAddedOnRequest.
int Cls_RescoreChunk(Chunk& chunk, const WordChunk& word, int wantedCount, std::span<const uint16_t> allowedCodes,
                     bool reuseQuery = false);
int Cls_ClassifyAndCheck(CandidateList& candidates, Chunk& chunk, const WordChunk* word, WordMode mode);
// Empties the list. Opening brackets and the like count only `atWordStart`.
int Cls_ApplyCandidates(Chunk& chunk, CandidateList& candidates, int floor, std::span<const uint16_t> allowedCodes,
                        bool atWordStart);

constexpr int kNoNetworkVerdict = -1;
// The new best confidence, or kNoNetworkVerdict when the classifier's result stands.
int Cls_CheckCandidatesWithNetwork(CandidateList& candidates, Chunk& chunk);

// One output of a class network.
struct NetworkOpinion {
  int code = 0;
  int rawScore = 0;
};
int Cls_MergeNetworkVerdict(CandidateList& candidates, int group, NetworkOpinion best, NetworkOpinion second);

struct MlpNetwork;
// The highest output of a class enabled in the active character set, the first of equals; -1 for none.
int Cls_BestEnabledOutput(const MlpNetwork& network);
// The highest enabled output other than `best`; `best` itself when there is none.
int Cls_SecondEnabledOutput(const MlpNetwork& network, int best);

}  // namespace lumorix
