// The image files that HTML pages refer to and that the engine does not make.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/result/document.h"

namespace lumorix::cli {

// The file names and bytes of the navigation bar's buttons.
std::vector<std::pair<std::string, std::string>> NavigationButtons();

// That part of the engine's page image as a grey JPEG file, reduced to about the resolution of a screen.
std::string PictureAsJpeg(const DocRect& tenthsOfMm);

}  // namespace lumorix::cli
