#include "cli/zone_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "cli/failure.h"

namespace lumorix::cli {
namespace {

std::optional<host::HostRect> ParseZone(const std::string& line) {
  std::istringstream fields(line);
  int16_t left = 0;
  int16_t top = 0;
  int16_t width = 0;
  int16_t height = 0;
  std::string surplus;
  if (!(fields >> left >> top >> width >> height) || fields >> surplus) return std::nullopt;
  if (left < 0 || top < 0 || width < 1 || height < 1) return std::nullopt;
  return host::HostRect{left, top, left + width, top + height};
}

}  // namespace

std::vector<host::HostRect> ReadZoneFile(const std::string& path) {
  std::ifstream file(path);
  std::vector<host::HostRect> zones;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const std::optional<host::HostRect> zone = ParseZone(line);
    if (!zone) throw RunFailure(path + ":" + std::to_string(number) + ": expected 'left top width height' in pixels");
    zones.push_back(*zone);
  }
  if (!file.eof()) throw RunFailure(path + ": " + std::strerror(errno));
  if (zones.empty()) throw RunFailure(path + ": names no zone");
  return zones;
}

std::vector<host::CZone> ZonesOnPage(std::span<const host::HostRect> rectangles, const host::IMG_INFO& image) {
  std::vector<host::CZone> zones;
  for (host::HostRect rectangle : rectangles) {
    if (rectangle.left >= image.width || rectangle.top >= image.height) {
      throw Failure("zone " + std::to_string(zones.size() + 1) + " lies outside the image");
    }
    rectangle.right = std::min(rectangle.right, image.width);
    rectangle.bottom = std::min(rectangle.bottom, image.height);
    zones.emplace_back(rectangle);
  }
  return zones;
}

}  // namespace lumorix::cli
