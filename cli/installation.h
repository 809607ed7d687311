// Where the command finds what belongs to it: beside itself in a build tree, or under the prefix it is installed in.
#pragma once

#include <string>

namespace lumorix::cli {

std::string DefaultDataFolder();
std::string ModulePath();

}  // namespace lumorix::cli
