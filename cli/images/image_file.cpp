#include "cli/images/image_file.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>

#include "cli/images/formats_internal.h"
#include "engine/core/page_image.h"

namespace lumorix::cli {
namespace {

constexpr int kGreyLevels = 256;
constexpr int kMiddleGrey = 127;
constexpr double kLeastInkContrast = 24;

// The lightest level that is ink: the split with the largest variance between its two classes.
int OtsuLevel(std::span<const uint8_t> grey) {
  std::array<int64_t, kGreyLevels> histogram = {};
  for (const uint8_t level : grey) ++histogram[level];
  int64_t totalSum = 0;
  for (int level = 0; level < kGreyLevels; ++level) totalSum += level * histogram[level];

  int bestLevel = 0;
  double bestVariance = 0;
  double bestContrast = 0;
  int64_t darkCount = 0;
  int64_t darkSum = 0;
  for (int level = 0; level < kGreyLevels; ++level) {
    darkCount += histogram[level];
    darkSum += level * histogram[level];
    const int64_t lightCount = std::ssize(grey) - darkCount;
    if (darkCount == 0 || lightCount == 0) continue;
    const double contrast =
        static_cast<double>(totalSum - darkSum) / lightCount - static_cast<double>(darkSum) / darkCount;
    const double variance = contrast * contrast * darkCount * lightCount;
    if (variance <= bestVariance) continue;
    bestVariance = variance;
    bestContrast = contrast;
    bestLevel = level;
  }
  // On a blank page the best split runs through the paper's own grain.
  return bestContrast < kLeastInkContrast ? kMiddleGrey : bestLevel;
}

}  // namespace

std::unique_ptr<ImageFile> ImageFile::Open(const std::string& path) {
  File file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) throw Failure(std::strerror(errno));
  char start[4];
  const std::string_view magic(start, std::fread(start, 1, sizeof start, file.get()));
  if (std::ferror(file.get()) || std::fseek(file.get(), 0, SEEK_SET) != 0) throw Failure(std::strerror(errno));

  if (magic.starts_with("II") || magic.starts_with("MM")) return OpenTiff(path);
  if (magic == "\x89PNG") return OpenPng(std::move(file));
  if (magic.starts_with("P1") || magic.starts_with("P4")) return OpenPbm(std::move(file));
  throw Failure("not a TIFF, PNG or PBM image");
}

host::CImage BlankPage(int64_t width, int64_t height) {
  if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) {
    throw Failure("unsupported size of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
  }
  return {static_cast<int>(width), static_cast<int>(height)};
}

void SetResolution(host::CImage& page, double xDpi, double yDpi) {
  const auto isPlausible = [](double dpi) { return dpi >= 10 && dpi <= 10'000; };
  if (!isPlausible(xDpi) || !isPlausible(yDpi)) return;
  page.info.xDpi = static_cast<int>(std::lround(xDpi));
  page.info.yDpi = static_cast<int>(std::lround(yDpi));
}

void Threshold(std::span<const uint8_t> grey, host::CImage& page) {
  const int lightestInk = OtsuLevel(grey);
  const uint8_t* pixel = grey.data();
  for (int y = 0; y < page.info.height; ++y) {
    for (int x = 0; x < page.info.width; ++x) {
      if (*pixel++ <= lightestInk) page.SetInk(x, y);
    }
  }
}

}  // namespace lumorix::cli
