/*
 * Resolves paths from the running executable's own location, so the working directory doesn't
 * matter.
 */
#include "cli/installation.h"

#include <filesystem>

namespace lumorix::cli {
namespace {

namespace fs = std::filesystem;

std::string Locate(const fs::path& inBuildTree, const fs::path& underPrefix) {
  const fs::path programFolder = fs::read_symlink("/proc/self/exe").parent_path();
  const fs::path installed = programFolder.parent_path() / underPrefix;
  // For /usr/bin/x, "share/lumorix" gives /usr/share/lumorix if that exists, otherwise
  // /usr/bin/data, which is returned without checking that it exists.
  return fs::exists(installed) ? installed : programFolder / inBuildTree;
}

}  // namespace

std::string DefaultDataFolder() { return Locate("data", "share/lumorix"); }

std::string ModulePath() { return Locate("liblumorix_module.so", "lib/lumorix/liblumorix_module.so"); }

}  // namespace lumorix::cli
