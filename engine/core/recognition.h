// The recognition driver: pulls a block of the page, or single regions, through the stages and cleans up after them.
#pragma once

namespace lumorix {

struct ImageBlock;
struct NextZoneCallback;

// The clean-up that follows a recognition that did not fail.
enum class RecognitionEnd : int {
  kNormal = 0,
  kKeepLearning = 1,      // Like kNormal.
  kDiscard = 2,           // The page's template-cache entries and its text are dropped.
  kNoCleanUp = 3,         // The caller calls Eng_EndRecognition when it has read what it needs.
  kDiscardKeepStage = 4,  // Like kDiscard, but the regions keep their stage attributes and flags.
};

// `pullStatus` receives the output loop's last answer.
[[nodiscard]] int Eng_RecognizeBlock(ImageBlock& block, int& pullStatus, NextZoneCallback& reader, RecognitionEnd end);
[[nodiscard]] int Eng_RecognizeRegion(int region, RecognitionEnd end);
void Eng_EndRecognition(RecognitionEnd end);

// The block being recognised, or null.
ImageBlock* Eng_CurrentBlock();
// On (the default), fragments come from the zone fragment source; off, from a row source chosen for each block.
bool Eng_UsesZoneFragmentSource();
void Eng_SetUseZoneFragmentSource(bool on);

struct RegionCounts {
  int characters = 0;
  int confidentCharacters = 0;
  int verticalRules = 0;
  int horizontalRules = 0;
};

// A trial recognition of one region, whose text is thrown away. False for a table cell and on failure.
bool Eng_RecognizeRegionCounts(int region, RegionCounts& counts);

}  // namespace lumorix
