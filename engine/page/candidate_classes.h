// Judges one area that the separation of text and graphics takes for a possible picture, by the connected components
// that the page holds inside it.
#pragma once

#include <cstdint>

#include "engine/page/component_set.h"

namespace lumorix {

enum class CandidateClass {
  kText = 1,
  kDropCapital = 2,  // A few large components in a corner of a text block.
  kPicture = 3,
  kEmpty = 5,
  kMostlyBlocks = 6,  // Its box is covered by text blocks rather than by itself; its pieces may fare better.
  kTooSmall = 7,
};

// All but the page are masks at half the working resolution.
struct SeparationEvidence {
  const Bitmap& page;
  const Bitmap& candidates;
  const Bitmap& textBlocks;
  const Bitmap& rules;
  const Bitmap& content;  // All ink, graphics and rules included.
};

// `area` is a component, with run data, of a mask with standard margins. A cancel checkpoint.
CandidateClass Seg_ClassifyCandidate(const CcrRecord& area, const SeparationEvidence& evidence);

// The context of Seg_DropSmallComponent, a CcrFilter that drops the components under both limits and counts them.
struct SmallComponentFilter {
  int widthLimit = 0;
  int heightLimit = 0;
  int64_t droppedPixels = 0;
  int dropped = 0;
};
bool Seg_DropSmallComponent(const CcrRecord& component, const IpRunNode* runChain, void* filter);

}  // namespace lumorix
