// Recognition is pulled: each stage asks the stage below for its next item and gets one of these answers.
#pragma once

namespace lumorix {

constexpr int kPullItem = 0;
constexpr int kPullMemoryLow = -1;
constexpr int kPullEmptyRow = -2;  // From a row source.
constexpr int kPullEndOfLine = -3;
constexpr int kPullNextZone = -4;     // From the fragment stages: a zone has no more lines.
constexpr int kPullEndOfRegion = -5;  // From the word stages: every word of a region has been delivered.
constexpr int kPullEndOfPage = -6;    // Also the answer after a cancel.
constexpr int kPullRowSourceEnded = -7;
constexpr int kPullEndOfStrip = -8;

}  // namespace lumorix
