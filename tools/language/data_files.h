// Puts the engine's data files together: charsettable.chr, the lexicon files, and the shape files around their
// trained sections.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/language/character_set.h"
#include "tools/language/word_sources.h"

namespace lumorix::tools {

std::string BuildCharsetTableFile(const std::filesystem::path& dataFolder);

// `fileName` is one that data/lexicons.txt describes.
std::string BuildLexiconFile(const std::filesystem::path& dataFolder, const std::string& fileName);

// The words that the sources of that lexicon file hold.
void ReadLexiconWords(const std::filesystem::path& dataFolder, const std::string& fileName, const WordSink& take);

// Where training leaves a group's prototypes and networks.
inline std::filesystem::path TrainedShapesPath(const std::filesystem::path& dataFolder, const ScriptGroup& group) {
  return dataFolder / "shapes" / (group.name + std::string(".trained"));
}

// `trainedSections` are the prototypes and the networks, each with its tag.
std::string BuildShapeFile(const CharacterSet& set, std::string_view trainedSections);

}  // namespace lumorix::tools
