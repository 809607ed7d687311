#include "cli/zone_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>

#include "cli/failure.h"
#include "engine/core/region.h"

namespace lumorix::cli {
namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Four numbers of a few digits and the spaces between them; a longer line holds no zone, and is not read to its end.
constexpr size_t kLongestLine = 200;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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

// The next line without its end, as far as kLongestLine and a character beyond; false at the end of the file.
bool NextLine(std::FILE* file, std::string& line) {
  line.clear();
  int character;
  while ((character = std::getc(file)) != EOF && character != '\n') {
    line += static_cast<char>(character);
    if (line.size() > kLongestLine) return true;
  }
  return character != EOF || !line.empty();
}

}  // namespace

std::vector<host::HostRect> ReadZoneFile(const std::string& path) {
  const File file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) throw RunFailure(path + ": " + std::strerror(errno));
  std::vector<host::HostRect> zones;
  std::string line;
  for (int number = 1; NextLine(file.get(), line); ++number) {
    const std::string at = path + ":" + std::to_string(number) + ": ";
    // As editors on some systems begin a text in UTF-8.
    if (number == 1 && line.starts_with(kByteOrderMark)) line.erase(0, kByteOrderMark.size());
    if (line.size() > kLongestLine) throw RunFailure(at + "line too long for 'left top width height'");
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const std::optional<host::HostRect> zone = ParseZone(line);
    if (!zone) throw RunFailure(at + "expected 'left top width height' in pixels");
    zones.push_back(*zone);
    // A page holds no more zones than this: one more has the module refuse it, and the rest of a file of millions
    // would only fill the memory.
    if (zones.size() > kLastZoneId) break;
  }
  if (std::ferror(file.get())) throw RunFailure(path + ": " + std::strerror(errno));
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
