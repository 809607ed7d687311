// The cycles that a word goes through in the word driver. Later cycles search harder and accept less certain readings.
#pragma once

namespace lumorix {

enum class WordMode {
  kFirst = 0,  // A word fresh from its line.
  kRetry = 1,  // A word that waited in the queue.
  kLast = 2,   // The last attempt: whatever comes out is delivered.
};

// For tables with one entry a mode.
constexpr int kWordModeCount = 3;
constexpr int ModeIndex(WordMode mode) { return static_cast<int>(mode); }

}  // namespace lumorix
