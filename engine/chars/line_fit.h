// The judgements on which line_scoring.h acts: how well a word fits a line, whether two lines are one, and where the
// border between two lines runs.
#pragma once

#include <span>

#include "engine/bitmap/box.h"

namespace lumorix {

struct TextLine;
struct WordChunk;

constexpr int kLineBelowWord = -1;  // And so are all later lines of the region.
constexpr int kGoodLineScore = 50;  // From here to 100 the word belongs to the line; from 1 it may.

struct LineCandidate {
  TextLine* line = nullptr;
  int score = 0;
};

// Both are negative for boxes that are apart, and 0 for those that share one row or column.
int Line_RowOverlap(const Box& a, const Box& b);
int Line_ColumnOverlap(const Box& a, const Box& b);

// By its estimate, or else its box.
int Line_Height(const TextLine& line);
// Whether one of its first four words has been accepted.
bool Line_HasMarkedStart(const TextLine& line);

int Line_ScoreWordOnLine(const TextLine& line, const WordChunk& word);
// Whether the word may join the two lines into one.
bool Line_LinesCompatible(const TextLine& upper, const TextLine& lower, const WordChunk& word);
int Line_BorderRow(const TextLine& upper, const TextLine& lower, int x);

// Whether the word is a large initial that stands left of all the candidates, which are best first.
bool Line_IsLargeInitial(const WordChunk& word, std::span<const LineCandidate> candidates);
// The right edge of the word's upper part; the foot of an L or A may reach under the text.
int Line_WordRightLimit(const WordChunk& word);
// The bottom of the tallest fragment when a shorter one lies wholly below it, else 0.
int Line_FindDropRow(const WordChunk& word);

}  // namespace lumorix
