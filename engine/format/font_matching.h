// Finds the font of the statistics table that a word's measures belong to. Five tests compare the word with each font;
// one contradiction rules a font out, and a word that no font has enough support for opens a new one.
#pragma once

#include "engine/format/font_table.h"

namespace lumorix {

// The fonts that the word's surroundings suggest; 0 for none.
struct FontHints {
  int neighbour = 0;  // Of the nearest word on its line.
  int candidate = 0;  // The same, else that of the line above.
};

// An index below kMeasuredFontLimit: of a live font, or the next free one.
int Font_MatchWordFont(const WordChunk& word, const FontStatRecord& measures, FontHints hints);

// The tests score from kContradiction to kAgreement; 0 is undecided.
constexpr int kFontAgreement = 200;
constexpr int kFontContradiction = -200;

// By how many per cent the heights may differ.
enum class SizeTolerance { kForJoining = 15, kForStaying = 30 };

int Font_SizeAgreement(const FontStatRecord& word, const FontStatRecord& font, SizeTolerance tolerance);
int Font_ItalicAgreement(const VoteTriple& word, const VoteTriple& font);
int Font_PitchAgreement(const VoteTriple& word, const VoteTriple& font);
// `balance` is the lead of serif over sans serif that the word and its line show.
int Font_SerifAgreement(const VoteTriple& word, const VoteTriple& font, int balance);
int Font_StrokeAgreement(const RunningAverage& word, const RunningAverage& font);

// In per cent of the smaller; 0 unless both are positive.
int Font_RelativeDifference(int a, int b);

// How well a word could found a font by itself, on the scale of a font's support.
int Font_FirstFontScore(const FontStatRecord& measures);

}  // namespace lumorix
