// lumorix-train SOURCE_FOLDER [GROUP...]
//
// Trains the shapes of the script groups named, or of all six, into data/shapes/ of the source tree; with the Cyrillic
// group also the weights that are built into the engine.
#include <algorithm>
#include <cstdio>

#include "engine/words/charset.h"
#include "tools/language/data_files.h"
#include "tools/shapes/glyph_networks.h"
#include "tools/shapes/shape_training.h"

namespace lumorix::tools {
namespace {

std::vector<ScriptGroup> ChooseGroups(std::span<char*> names) {
  if (names.empty()) return {std::begin(kScriptGroups), std::end(kScriptGroups)};
  std::vector<ScriptGroup> groups;
  for (const std::string_view name : names) {
    const auto group = std::ranges::find(kScriptGroups, name, &ScriptGroup::name);
    if (group == std::end(kScriptGroups)) throw BuildError("no script group is called " + std::string(name));
    groups.push_back(*group);
  }
  return groups;
}

void Train(const std::filesystem::path& sourceFolder, const std::vector<ScriptGroup>& groups) {
  const std::filesystem::path dataFolder = sourceFolder / "data";
  const TrainingPlan plan{dataFolder, ReadFontList(dataFolder, FontUse::kTraining)};
  for (const ScriptGroup& group : groups) {
    WriteFile(TrainedShapesPath(dataFolder, group), TrainShapes(group, plan));
    if (group.codePage != kCodePageCyrillic) continue;
    WriteFile(sourceFolder / "engine/chars/cyrillic_weights.cpp",
              TrainCyrillicWeights(CharacterSet(dataFolder, group.codePage), plan.fonts, plan.samplesPerLetter));
  }
}

}  // namespace
}  // namespace lumorix::tools

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: lumorix-train SOURCE_FOLDER [GROUP...]\n", stderr);
    return 2;
  }
  try {
    lumorix::tools::Train(argv[1], lumorix::tools::ChooseGroups({argv + 2, argv + argc}));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "lumorix-train: %s\n", error.what());
    return 1;
  }
}
