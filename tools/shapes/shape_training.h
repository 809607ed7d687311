// Trains everything that a script group's shape file holds.
#pragma once

#include <filesystem>
#include <string>

#include "tools/language/character_set.h"
#include "tools/shapes/font_list.h"

namespace lumorix::tools {

struct TrainingPlan {
  std::filesystem::path dataFolder;
  std::vector<FontEntry> fonts;
  int samplesPerLetter = 6000;  // For a character with a share of 100; all other amounts follow from it.
};

// The prototype and network sections. The same plan gives the same bytes. Progress goes to standard error.
std::string TrainShapes(const ScriptGroup& group, const TrainingPlan& plan);

}  // namespace lumorix::tools
