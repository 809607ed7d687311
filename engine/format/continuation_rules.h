// Decides whether a paragraph breaks after its present last line. Weighted tests of layout, spacing, fonts and
// punctuation add up to two scores, one for justified and one for ragged text.
#pragma once

#include <cstdint>

#include "engine/format/paragraphs.h"

namespace lumorix {

// Stores both verdicts in the candidate.
void FA_EvaluateContinuationRules(ParaCandidate& candidate);

// Between the two, the zone's candidates are evaluated in the order of their first lines, and each node's only once
// all nodes above it are finished; what the rules gather from the paragraphs above is then carried from line to line.
void FA_BeginOrderedGrowth(const DocZone& zone);
void FA_EndOrderedGrowth();
// Candidates looked at for the spacing of the paragraphs above since the last call; for measuring.
int64_t FA_TakeSpacingSteps();

// kContinues, kDefiniteBreak, or the score itself when it leaves the question open.
int FA_ScoreVerdict(int score);

// From the right edges of the candidate's lines; kUndecided while they are too few to tell.
JustRule FA_GuessJustRule(const ParaCandidate& candidate);

// The tests by which the items of a list are closed too. Each gives evidence for a break, 100 being full.
int FA_RuleSentenceEnd(const ParaCandidate& candidate);
int FA_RuleShortRaggedLine(const ParaCandidate& candidate);
int FA_RuleShortJustifiedLine(const ParaCandidate& candidate);
int FA_RuleShortLastLine(const ParaCandidate& candidate);
int FA_RuleOffCentreSingleLine(const ParaCandidate& candidate);

}  // namespace lumorix
