/*
 * Trains shapes on a small scale and measures the shapes kept in the tables folder. Sections of
 * trained data, whether fresh or read from a file, go through BuildShapeFile into a TrialEngine,
 * which then reads glyphs drawn from a list of fonts. The small training shows that the path works
 * and repeats; the last test holds the kept shapes to their accuracy.
 */
#include "tools/shapes/shape_training.h"

#include <gtest/gtest.h>

#include "tools/language/data_files.h"
#include "tools/shapes/glyph_accuracy.h"
#include "tools/shapes/glyph_networks.h"

namespace lumorix::tools {
namespace {

const std::filesystem::path kTables = LUMORIX_TABLES_DIR;
const ScriptGroup& kLatin1 = kScriptGroups[0];

TEST(ShapeTraining, ATinyTrainingRepeatsExactlyAndReadsItsOwnTypeface) {
  const TrainingPlan plan{kTables, {{"LiberationSerif-Regular.ttf", false, 1}}, 100};
  const std::string sections = TrainShapes(kLatin1, plan);
  // Compared inside EXPECT_TRUE, so that a difference does not print two whole sections of binary
  // data.
  EXPECT_TRUE(sections == TrainShapes(kLatin1, plan));

  const CharacterSet set(kTables, kLatin1.codePage);
  TrialEngine engine(BuildShapeFile(set, sections));
  // Measured on the typeface that it was trained on, so this shows that training took hold, not
  // how well it carries over.
  EXPECT_GT(MeasureGlyphAccuracy(engine, set, plan.fonts, 10).rightByTree, 85);
  EXPECT_NE(TrainCyrillicWeights(CharacterSet(kTables, 1251), plan.fonts, 30).find("kCyrillicWeights"),
            std::string::npos);
}

TEST(ShapeTraining, TheTrainersDistanceIsTheEngines) {
  const CharacterSet set(kTables, kLatin1.codePage);
  const TrialEngine engine(BuildShapeFile(set, ReadFile(TrainedShapesPath(kTables, kLatin1))));
  Random random(1);
  for (int trial = 0; trial < 100; ++trial) {
    std::array<GlyphBits, 2> grids;
    for (GlyphBits& grid : grids) {
      // Random bytes give patterns that no letter has, and the fixed seed repeats them in every
      // run. The two distances must be equal, not just close, or training would optimise for a
      // different measure than the engine's.
      for (uint8_t& byte : grid.bytes) byte = static_cast<uint8_t>(random.Next());
    }
    EXPECT_EQ(Tiles::From(grids[0]).Distance(Tiles::From(grids[1])), Cls_GlyphBitsDistance(grids[0], grids[1]));
  }
}

// Three hundred glyphs of each letter, some 25,000 a group, hold the figure to about a tenth of a point; with fewer,
// chance moves it by a fifth either way.
TEST(TrainedShapes, ReadGlyphsOfTypefacesThatTheyNeverSaw) {
  for (const ScriptGroup& group : kScriptGroups) {
    SCOPED_TRACE(group.name);
    const CharacterSet set(kTables, group.codePage);
    TrialEngine engine(BuildShapeFile(set, ReadFile(TrainedShapesPath(kTables, group))));
    const GlyphAccuracy accuracy = MeasureGlyphAccuracy(engine, set, ReadFontList(kTables, FontUse::kHeldOut), 300);
    EXPECT_GE(accuracy.right, 98) << accuracy.commonestErrors;
    // The tree may lose at most 0.3 points against the scan; a scan that does worse than the tree
    // passes too.
    EXPECT_LE(accuracy.rightByScan - accuracy.rightByTree, 0.3);
    EXPECT_LT(accuracy.pairsTakenAsOne, 2);
  }
}

}  // namespace
}  // namespace lumorix::tools
