// Narrow second opinions on a classified chunk: which accent it carries, whether a weak digit is really something
// else, and 'b' against 'h'. They change confidences or add a guess, but never remove one. Each check returns the
// chunk's best confidence.
#pragma once

#include <array>

#include "engine/chars/network.h"

namespace lumorix {

struct Chunk;

// A confidence for each slot of a variant group; slot 0 is "no accent".
using AccentScores = std::array<int, kAccentPositions>;

bool Cls_NeedsAccentCheck(const Chunk& chunk);
int Cls_VerifyAccent(Chunk& chunk);
// Lets accents that look alike vote for the one that the language has.
void Cls_MergeAccentScores(AccentScores& scores, int baseLetter);

bool Cls_NeedsDigitCheck(const Chunk& chunk);
int Cls_VerifyDigit(Chunk& chunk);

enum class BhShape { kUndecided, kB, kH };
BhShape Cls_TestBhShape(Chunk& chunk);
int Cls_ResolveBhPair(Chunk& chunk);

}  // namespace lumorix
