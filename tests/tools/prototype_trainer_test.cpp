#include "tools/shapes/prototype_trainer.h"

#include <gtest/gtest.h>

#include "engine/chars/rescoring.h"

namespace lumorix::tools {
namespace {

// Ten glyphs of t that the prototypes give 500, 550, ... 950: nine in ten of them get at least 550. A piece that gets
// more than that for a t looks like one; a pair of letters never does, however close it comes.
TEST(PrototypeTrainer, ExcusesPiecesThatLookLikeALetterButNeverTouchingPairs) {
  std::vector<Sample> samples(10);
  std::vector<Verdict> verdicts(10);
  for (int i = 0; i < 10; ++i) {
    samples[i].code = 't';
    verdicts[i].own = 0;
    verdicts[i].ownConfidence = 500.0f + 50 * i;
  }
  const float usual = UsualOwnConfidences(samples, verdicts)['t'];
  EXPECT_EQ(usual, 550);

  Sample piece, pair;
  piece.code = pair.code = kNoCharacterClass;
  pair.touchingPair = true;
  const struct {
    const Sample& sample;
    float rivalConfidence;
    bool looksLikeLetter;
  } kCases[] = {
      {piece, 700, true}, {piece, 540, false}, {pair, 700, false}, {pair, 950, false}, {samples.front(), 950, false}};
  for (const auto& [sample, rivalConfidence, looksLikeLetter] : kCases) {
    SCOPED_TRACE(rivalConfidence);
    EXPECT_EQ(sample.LooksLikeLetter(rivalConfidence, usual), looksLikeLetter);
  }
}

}  // namespace
}  // namespace lumorix::tools
