#include <png.h>

#include <cstring>
#include <utility>

#include "cli/images/formats_internal.h"
#include "engine/core/scope_guard.h"

namespace lumorix::cli {
namespace {

constexpr double kMetresPerInch = 0.0254;

class PngFile : public ImageFile {
 public:
  explicit PngFile(File file) : file_(std::move(file)) {}

  host::CImage ReadPage(int /*index*/) override {
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    ScopeGuard freePng([&] { png_image_free(&png); });
    const auto require = [&](int succeeded) {
      if (!succeeded) throw Failure(std::string("damaged PNG: ") + png.message);
    };

    std::rewind(file_.get());
    require(png_image_begin_read_from_stdio(&png, file_.get()));
    host::CImage page = BlankPage(png.width, png.height);
    png.format = PNG_FORMAT_GRAY;
    png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    const size_t pixelCount = size_t{png.width} * png.height;
    const auto grey = std::make_unique_for_overwrite<uint8_t[]>(pixelCount);
    const png_color paper = {255, 255, 255};
    require(png_image_finish_read(&png, &paper, grey.get(), 0, nullptr));
    MemoryGreyRows rows({grey.get(), pixelCount}, page.info.width, page.info.height);
    Threshold(rows, page);
    ReadResolution(page);
    return page;
  }

 private:
  // libpng's whole-image interface passes over this chunk.
  void ReadResolution(host::CImage& page) {
    constexpr int kSignatureSize = 8;
    constexpr int kChunkFrameSize = 12;  // Length, type and checksum.
    struct {
      png_byte length[4], type[4], xPerUnit[4], yPerUnit[4], unit;
    } chunk;
    for (int64_t offset = kSignatureSize;
         std::fseek(file_.get(), offset, SEEK_SET) == 0 && std::fread(&chunk, sizeof chunk, 1, file_.get()) == 1;
         offset += int64_t{png_get_uint_32(chunk.length)} + kChunkFrameSize) {
      if (std::memcmp(chunk.type, "pHYs", sizeof chunk.type) != 0 || chunk.unit != PNG_RESOLUTION_METER) continue;
      SetResolution(page, png_get_uint_32(chunk.xPerUnit) * kMetresPerInch,
                    png_get_uint_32(chunk.yPerUnit) * kMetresPerInch);
      return;
    }
  }

  File file_;
};

}  // namespace

std::unique_ptr<ImageFile> OpenPng(File file) { return std::make_unique<PngFile>(std::move(file)); }

}  // namespace lumorix::cli
