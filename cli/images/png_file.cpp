#include <png.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "cli/images/formats_internal.h"

namespace lumorix::cli {
namespace {

constexpr double kMetresPerInch = 0.0254;
// An interlaced image has its last rows only at the end of the file, so it is decoded once for each band of rows
// that is held: a band holds twice the binary page, and no less than this.
constexpr int64_t kLeastInterlacedBandBytes = 4 << 20;

// libpng gives up by calling this, which must not return; the exception passes through libpng's frames, which are
// built with unwind tables, and the decoder is destroyed afterwards, as after libpng's own jump.
[[noreturn]] void GiveUp(png_structp /*png*/, png_const_charp message) {
  throw Failure(std::string("damaged PNG: ") + message);
}

// What libpng reads past: a damaged optional chunk, a wrong checksum of the image data.
void NoteWarning(png_structp png, png_const_charp message) {
  static_cast<std::vector<std::string>*>(png_get_error_ptr(png))->emplace_back(message);
}

// One decoding of the file from its start, to rows of 8-bit grey with or without opacity.
class Decoder {
 public:
  // Collects libpng's warnings into `warnings`.
  Decoder(std::FILE* file, std::vector<std::string>& warnings) {
    std::rewind(file);
    handles_.png = png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &warnings, GiveUp, NoteWarning);
    if (png_ == nullptr) throw std::bad_alloc();
    handles_.info = info_ = png_create_info_struct(png_);
    if (info_ == nullptr) throw std::bad_alloc();
    // Of the optional chunks only the resolution matters (and the transparency, which is always read): the others,
    // colour profiles and texts among them, are passed over, so that what libpng says about them is not taken for
    // damage.
    static constexpr png_byte kResolutionChunk[] = "pHYs";
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_AS_DEFAULT, kResolutionChunk, 1);
    png_init_io(png_, file);
    png_read_info(png_, info_);
    png_set_expand(png_);  // Palettes to colours, fewer bits to 8, a transparent colour to opacity.
    png_set_scale_16(png_);
    if (png_get_color_type(png_, info_) & PNG_COLOR_MASK_COLOR)
      png_set_rgb_to_gray_fixed(png_, PNG_ERROR_ACTION_NONE, -1, -1);
    passes_ = png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    channels_ = png_get_channels(png_, info_);
    if (png_get_bit_depth(png_, info_) != 8 || channels_ > 2) throw Failure("unsupported PNG layout");
  }

  int Width() const { return static_cast<int>(png_get_image_width(png_, info_)); }
  int Height() const { return static_cast<int>(png_get_image_height(png_, info_)); }
  int Channels() const { return channels_; }
  bool IsInterlaced() const { return passes_ > 1; }

  // Metres to inches; nothing when the file gives no resolution.
  void ReadResolution(host::CImage& page) const {
    png_uint_32 xPerUnit = 0, yPerUnit = 0;
    int unit = 0;
    if (!png_get_pHYs(png_, info_, &xPerUnit, &yPerUnit, &unit) || unit != PNG_RESOLUTION_METER) return;
    SetResolution(page, xPerUnit * kMetresPerInch, yPerUnit * kMetresPerInch);
  }

  void ReadRow(uint8_t* row) { png_read_row(png_, row, nullptr); }

  // Decodes the whole image and keeps the rows from `top` on that fit in `band`, `rowBytes` each.
  void ReadInterlacedBand(std::span<uint8_t> band, size_t rowBytes, int top) {
    std::vector<uint8_t> elsewhere(rowBytes);
    const int bottom = top + static_cast<int>(band.size() / rowBytes);
    for (int pass = 0; pass < passes_; ++pass) {
      for (int y = 0; y < Height(); ++y) {
        const bool isKept = y >= top && y < bottom;
        png_read_row(png_, isKept ? &band[(y - top) * rowBytes] : elsewhere.data(), nullptr);
      }
    }
  }

 private:
  // Freed also when the constructor gives up.
  struct Handles {
    Handles() = default;
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;
    ~Handles() { png_destroy_read_struct(&png, &info, nullptr); }
    png_structp png = nullptr;
    png_infop info = nullptr;
  } handles_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  int passes_ = 1;
  int channels_ = 1;
};

class PngGreyRows final : public GreyRows {
 public:
  PngGreyRows(std::FILE* file, std::unique_ptr<Decoder> decoder)
      : file_(file), decoder_(std::move(decoder)), width_(decoder_->Width()), height_(decoder_->Height()) {
    rowBytes_ = static_cast<size_t>(width_) * decoder_->Channels();
    grey_.resize(width_);
    int bandRows = 1;
    if (decoder_->IsInterlaced()) {
      const int64_t bandBytes = std::max(kLeastInterlacedBandBytes, int64_t{width_} * height_ / 4);
      bandRows = static_cast<int>(std::clamp<int64_t>(bandBytes / static_cast<int64_t>(rowBytes_), 1, height_));
    }
    band_.resize(rowBytes_ * bandRows);
  }

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void Rewind() override {
    if (next_ > 0) Restart();
    next_ = 0;
    bandTop_ = bandBottom_ = 0;
  }
  std::span<const uint8_t> NextRow() override {
    const uint8_t* row = band_.data();
    if (decoder_->IsInterlaced()) {
      row = InterlacedRow(next_);
    } else {
      decoder_->ReadRow(band_.data());
    }
    ++next_;
    if (decoder_->Channels() == 1) return {row, rowBytes_};
    for (int x = 0; x < width_; ++x) {
      const int level = row[2 * x];
      const int opacity = row[2 * x + 1];
      grey_[x] = static_cast<uint8_t>((level * opacity + 255 * (255 - opacity) + 127) / 255);
    }
    return grey_;
  }

 private:
  // A decoding after the first finds the same damage again: its warnings are not kept.
  void Restart() { decoder_ = std::make_unique<Decoder>(file_, repeatedWarnings_); }

  const uint8_t* InterlacedRow(int y) {
    if (y >= bandBottom_) {
      if (bandBottom_ > 0) Restart();
      const int bandRows = static_cast<int>(band_.size() / rowBytes_);
      bandTop_ = y;
      bandBottom_ = std::min(height_, y + bandRows);
      decoder_->ReadInterlacedBand({band_.data(), rowBytes_ * (bandBottom_ - bandTop_)}, rowBytes_, bandTop_);
    }
    return &band_[(y - bandTop_) * rowBytes_];
  }

  std::FILE* file_;
  std::vector<std::string> repeatedWarnings_;
  std::unique_ptr<Decoder> decoder_;
  int width_;
  int height_;
  size_t rowBytes_ = 0;
  int next_ = 0;
  int bandTop_ = 0;
  int bandBottom_ = 0;
  std::vector<uint8_t> band_;
  std::vector<uint8_t> grey_;
};

}  // namespace

std::unique_ptr<ImageFile> OpenPng(File file) {
  return std::make_unique<DecodedFile<Decoder, PngGreyRows>>(std::move(file));
}

}  // namespace lumorix::cli
