// Chooses the prototypes of one set. Each character's samples are clustered; then the clusters' cells and thresholds
// are pulled towards their own samples and away from their nearest rivals' and from non-characters.
#pragma once

#include "tools/shapes/samples.h"

namespace lumorix::tools {

struct TrainedPrototype {
  Tiles tiles;
  uint16_t code = 0;
  uint8_t aspectClass = 0;
  bool italic = false;
  float threshold = 0;
};

// How a sample fares against the prototypes. Numbers are -1 where there is none.
struct Verdict {
  int own = -1;    // The best prototype of the sample's character and style.
  int rival = -1;  // The best one that it would be an error to choose.
  float ownConfidence = 0;
  float rivalConfidence = 0;
};

struct PrototypeSet {
  std::vector<TrainedPrototype> prototypes;
  int aspectTolerance = 0;        // Differences of aspect class that cost no confidence.
  std::vector<Verdict> verdicts;  // One for each training sample.
};

// For each character code, a confidence that the prototypes give to nine in ten of its own samples. A piece that they
// take for the character as readily, like the stem of a broken h or the left half of an H, is printed like it: counted
// against the character, it would teach the prototypes and networks to refuse the character itself.
std::vector<float> UsualOwnConfidences(const std::vector<Sample>& samples, const std::vector<Verdict>& verdicts);

PrototypeSet TrainPrototypes(const std::vector<Sample>& samples, const CharacterSet& set, PrintKind kind,
                             int samplesPerPrototype);

}  // namespace lumorix::tools
