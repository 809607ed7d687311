// lumorix-compile-data DATA_FOLDER OUTPUT_FILE
//
// Makes one of the engine's data files, chosen by its name, from the tables and trained shapes in data/ and the
// installed word lists. The ordinary build runs it once for each file.
#include <cstdio>

#include "tools/language/data_files.h"

namespace lumorix::tools {
namespace {

std::string Compile(const std::filesystem::path& dataFolder, const std::filesystem::path& output) {
  if (output.filename() == "charsettable.chr") return BuildCharsetTableFile(dataFolder);
  if (output.extension() == ".lng") return BuildLexiconFile(dataFolder, output.filename());
  for (const ScriptGroup& group : kScriptGroups) {
    if (output.filename() != group.name + std::string(".shp")) continue;
    return BuildShapeFile(CharacterSet(dataFolder, group.codePage), ReadFile(TrainedShapesPath(dataFolder, group)));
  }
  throw BuildError("no data file is called " + output.filename().string());
}

}  // namespace
}  // namespace lumorix::tools

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: lumorix-compile-data DATA_FOLDER OUTPUT_FILE\n", stderr);
    return 2;
  }
  try {
    lumorix::tools::WriteFile(argv[2], lumorix::tools::Compile(argv[1], argv[2]));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "lumorix-compile-data: %s\n", error.what());
    return 1;
  }
}
