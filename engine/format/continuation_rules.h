// Decides whether a paragraph breaks after its present last line. Weighted tests of layout, spacing, fonts and
// punctuation add up to two scores, one for justified and one for ragged text.
#pragma once

#include "engine/format/paragraphs.h"

namespace lumorix {

// Stores both verdicts in the candidate.
void FA_EvaluateContinuationRules(ParaCandidate& candidate);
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
