#include "cli/images/image_file.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>

#include "cli/images/formats_internal.h"
#include "cli/images/threshold.h"
#include "engine/core/page_image.h"

namespace lumorix::cli {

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

}  // namespace lumorix::cli
