// The engine's first opinion on a chunk: the prototypes nearest to its normalised glyph, found through the decision
// trees or by a scan. The result is a list of candidates, which rescoring.h turns into guesses. The search keeps its
// state in the module, so only one may run at a time.
#pragma once

#include <cstdint>
#include <span>

#include "engine/chars/glyph_bits.h"
#include "engine/chars/word_mode.h"
#include "engine/core/pool_allocator.h"

namespace lumorix {

struct Chunk;
struct Prototype;
struct ProtoTreeNode;
struct WordChunk;

// Prototypes with these codes are no characters, but halves of one.
constexpr int kLeftPieceCode = 4;
constexpr int kRightPieceCode = 5;
// From this pass on the trees are not used.
constexpr int kLinearScanPass = 6;

struct ClassCandidate {
  const Prototype* prototype = nullptr;  // Null for one that a class network added.
  uint16_t codeWord = 0;
  uint16_t confidence = 0;
  uint16_t distance = 0;
  uint16_t set = 0;
  uint16_t prototypeNumber = 0;
  uint16_t networkGroup = 0;  // Of the class network that checked it, or 0.

  int Code() const { return codeWord & kCodeMask; }
};

struct CandidateList {
  PoolVector<ClassCandidate> items;  // Best first once finished; until then in the order found.
  int slant = 0;                     // Of the query.
  int aspectCode = 0;
  int confidenceWindow = 0;  // How far behind the best a candidate is still worth a guess.

  int BestConfidence() const { return items.empty() ? 0 : items.front().confidence; }
};

// Drops every candidate; the list's other fields stay.
void Cls_FreeCandidateList(CandidateList& candidates);

// All of these return the best confidence. The word, which may be null, gives the line's sizes.

// Empties the list, classifies, and tries again with a thinned glyph when the result is weak.
int Cls_ClassifyWithRetry(CandidateList& candidates, Chunk& chunk, const WordChunk* word, WordMode mode);
// The two attempts on their own; both add to the list. As a retry, the thinned glyph's hits count for less.
int Cls_ClassifyChunk(CandidateList& candidates, Chunk& chunk, const WordChunk* word, WordMode mode);
int Cls_ClassifyBoldChunk(CandidateList& candidates, Chunk& chunk, const WordChunk* word, WordMode mode,
                          bool isRetry = false);
// The nearest `wantedCount` code words among the requested codes (all when empty), whatever the prototypes' own
// thresholds. With `reuseQuery` the glyph of the previous call is searched again.
int Cls_ClassifyInContext(CandidateList& candidates, Chunk& chunk, const WordChunk* word, int wantedCount,
                          std::span<const uint16_t> requestedCodes, bool reuseQuery);

// What a search needs to know beyond the glyph.
struct SearchOptions {
  int pass = 0;              // 0..5 allow ever more slack and leaves; see also kLinearScanPass.
  bool thorough = true;      // False visits one leaf only.
  bool admitsHyphen = true;  // The glyph is wide enough for one.
};

// Appends the hits of one prototype set, unsorted and with repeated codes.
void Cls_SearchPass(CandidateList& candidates, const QueryGlyph& query, int set, const SearchOptions& options);
// Gives the tree search's kept storage back to the pools, which must happen before they go.
void Cls_ReleaseTreeSearch();
// Penalises odd aspects, sorts, and keeps the best of each code down to half the best confidence. Sets the window
// from the best, unless a chunk too small to read has lost every candidate.
void Cls_FinishCandidates(CandidateList& candidates, const QueryGlyph& query, int chunkHeight, bool wideWindow,
                          bool fixedPitch);
// Stable, best first.
void Cls_SortCandidatesByConfidence(CandidateList& candidates);
// Whether the first candidate is 'l', 'i', '1' or 't'.
bool Cls_IsNarrowVertical(const CandidateList& candidates);

int Cls_ConfidenceFromDistance(int distance, int threshold, int slack);
int Cls_NodeScore(const QueryGlyph& query, std::span<const uint8_t> weights);
// The chance of child 0, in 1024ths.
int Cls_NodeProbability(const ProtoTreeNode& node, int score);
int Cls_NodeChildProbability(const QueryGlyph& query, const ProtoTreeNode& node);

}  // namespace lumorix
