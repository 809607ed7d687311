// lumorix-measure-glyphs DATA_FOLDER [GROUP]
//
// Reports how well the trained shapes in DATA_FOLDER read single glyphs of the held-out typefaces.
#include <cstdio>

#include "tools/language/data_files.h"
#include "tools/shapes/glyph_accuracy.h"
#include "tools/shapes/trial_engine.h"

namespace lumorix::tools {
namespace {

// The base for a character with a share of 100. MeasureGlyphAccuracy scales it by each character's
// own share and multiplies it for touching pairs, so 300 here means 6000 pair attempts.
constexpr int kGlyphsPerLetter = 300;

void Report(const std::filesystem::path& dataFolder, const ScriptGroup& group) {
  const CharacterSet set(dataFolder, group.codePage);
  // The engine's shapes must be built from this same set, because the codes it answers with are
  // looked up in the set again when they are judged.
  TrialEngine engine(BuildShapeFile(set, ReadFile(TrainedShapesPath(dataFolder, group))));
  const GlyphAccuracy accuracy =
      MeasureGlyphAccuracy(engine, set, ReadFontList(dataFolder, FontUse::kHeldOut), kGlyphsPerLetter);
  std::printf(
      "%-9s right %.2f %%; prototypes alone %.2f %% by tree, %.2f %% by scan; pairs read as one %.2f %%\n  %s\n",
      group.name, accuracy.right, accuracy.rightByTree, accuracy.rightByScan, accuracy.pairsTakenAsOne,
      accuracy.commonestErrors.c_str());
}

}  // namespace
}  // namespace lumorix::tools

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fputs("usage: lumorix-measure-glyphs DATA_FOLDER [GROUP]\n", stderr);
    return 2;
  }
  try {
    for (const lumorix::tools::ScriptGroup& group : lumorix::tools::kScriptGroups) {
      // The argc test must come first: without a group argv[2] is null, and a string_view must not
      // be made from that.
      if (argc == 2 || std::string_view(argv[2]) == group.name) lumorix::tools::Report(argv[1], group);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "lumorix-measure-glyphs: %s\n", error.what());
    return 1;
  }
}
