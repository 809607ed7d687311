#include <png.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/images/formats_internal.h"
#include "cli/images/spill_store.h"

namespace lumorix::cli {
namespace {

constexpr double kMetresPerInch = 0.0254;
// Where the decoded grey of an interlaced image cannot be kept, the image is decoded once for each band of rows
// that is held: a band holds twice the binary page, and no less than this.
constexpr int64_t kLeastInterlacedBandBytes = 4 << 20;
constexpr int kInterlacePasses = 7;

// What libpng said of a file while it read it: its first warning and how many it gave, which for a file of many
// damaged chunks can be one for every few bytes; and why the image data stop before the last row, where they do.
struct Warnings {
  std::string first;
  size_t count = 0;
  std::string stop;

  void Add(const char* message) {
    if (count++ == 0) first = message;
  }
  void Stop(std::string reason) { stop = std::move(reason); }
  std::string Warning() const { return stop.empty() ? DamageWarning(first, count) : DamageWarning(stop, count + 1); }
};

// Where libpng gives up: `reason` is its own words.
struct Stopped : Failure {
  explicit Stopped(const std::string& message) : Failure("damaged PNG: " + message), reason(message) {}
  std::string reason;
};

// libpng gives up by calling this, which must not return; the exception passes through libpng's frames, which are
// built with unwind tables, and the decoder is destroyed afterwards, as after libpng's own jump.
[[noreturn]] void GiveUp(png_structp /*png*/, png_const_charp message) { throw Stopped(message); }

// What libpng reads past: a damaged optional chunk, a wrong checksum of the image data.
void NoteWarning(png_structp png, png_const_charp message) {
  static_cast<Warnings*>(png_get_error_ptr(png))->Add(message);
}

// libpng's own reader says only "Read Error" where the file ends.
void ReadBytes(png_structp png, png_bytep bytes, size_t length) {
  std::FILE* file = static_cast<std::FILE*>(png_get_io_ptr(png));
  if (std::fread(bytes, 1, length, file) == length) return;
  png_error(png, std::ferror(file) ? "the file cannot be read" : "the file ends early");
}

// Where the image data stop before any row of the image is whole, nothing of the page is read.
[[noreturn]] void FailBeforeTheFirstRow(const std::string& reason) {
  throw Failure("damaged PNG: the image data stop before the first row ends: " + reason);
}

// 8-bit grey, with an opacity after each level where `channels` is 2, as grey on white paper.
void ToGrey(std::span<const uint8_t> samples, int channels, std::span<uint8_t> grey) {
  if (channels == 1) {
    std::ranges::copy(samples.first(grey.size()), grey.begin());
    return;
  }
  for (size_t x = 0; x < grey.size(); ++x) {
    const int level = samples[2 * x];
    const int opacity = samples[2 * x + 1];
    grey[x] = static_cast<uint8_t>((level * opacity + 255 * (255 - opacity) + 127) / 255);
  }
}

// Where the pixels of one of the seven passes of an interlaced image lie: every `1 << rowShift`-th row from
// `firstRow`, and in it every `1 << columnShift`-th pixel from `firstColumn`. A pass of no rows or no columns is not
// in the file.
struct Pass {
  int firstRow = 0;
  int firstColumn = 0;
  int rowShift = 0;
  int columnShift = 0;
  int rows = 0;
  int columns = 0;
  int64_t offset = 0;  // Of its first row among the decoded passes, each row `columns` bytes.

  bool IsEmpty() const { return rows == 0 || columns == 0; }
  bool Holds(int y) const { return !IsEmpty() && y >= firstRow && ((y - firstRow) & ((1 << rowShift) - 1)) == 0; }
};

std::array<Pass, kInterlacePasses> PassesOf(int width, int height) {
  std::array<Pass, kInterlacePasses> passes;
  int64_t offset = 0;
  for (int index = 0; index < kInterlacePasses; ++index) {
    Pass& pass = passes[index];
    pass.firstRow = PNG_PASS_START_ROW(index);
    pass.firstColumn = PNG_PASS_START_COL(index);
    pass.rowShift = PNG_PASS_ROW_SHIFT(index);
    pass.columnShift = PNG_PASS_COL_SHIFT(index);
    pass.rows = static_cast<int>(PNG_PASS_ROWS(static_cast<png_uint_32>(height), index));
    pass.columns = static_cast<int>(PNG_PASS_COLS(static_cast<png_uint_32>(width), index));
    pass.offset = offset;
    if (!pass.IsEmpty()) offset += int64_t{pass.rows} * pass.columns;
  }
  return passes;
}

// One decoding of the file from its start, to rows of 8-bit grey with or without opacity. An interlaced image comes
// pass by pass, each pass a smaller image of its own, unless `combinesPasses`: then each pass comes as whole rows of
// the image, each on top of what the passes before it gave.
class Decoder {
 public:
  // Collects libpng's warnings into `warnings`.
  Decoder(std::FILE* file, Warnings& warnings, bool combinesPasses = false) {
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
    png_set_read_fn(png_, file, ReadBytes);
    png_read_info(png_, info_);
    png_set_expand(png_);  // Palettes to colours, fewer bits to 8, a transparent colour to opacity.
    png_set_scale_16(png_);
    if (png_get_color_type(png_, info_) & PNG_COLOR_MASK_COLOR)
      png_set_rgb_to_gray_fixed(png_, PNG_ERROR_ACTION_NONE, -1, -1);
    isInterlaced_ = png_get_interlace_type(png_, info_) == PNG_INTERLACE_ADAM7;
    if (combinesPasses) png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    channels_ = png_get_channels(png_, info_);
    if (png_get_bit_depth(png_, info_) != 8 || channels_ > 2) throw Failure("unsupported PNG layout");
  }

  int Width() const { return static_cast<int>(png_get_image_width(png_, info_)); }
  int Height() const { return static_cast<int>(png_get_image_height(png_, info_)); }
  int Channels() const { return channels_; }
  bool IsInterlaced() const { return isInterlaced_; }

  // Metres to inches; nothing when the file gives no resolution.
  void ReadResolution(host::CImage& page) const {
    png_uint_32 xPerUnit = 0, yPerUnit = 0;
    int unit = 0;
    if (!png_get_pHYs(png_, info_, &xPerUnit, &yPerUnit, &unit) || unit != PNG_RESOLUTION_METER) return;
    SetResolution(page, xPerUnit * kMetresPerInch, yPerUnit * kMetresPerInch);
  }

  // The next row of the image, or of the pass, `Width()` pixels or fewer; false, and the row untouched, where the
  // image data stop before it ends. libpng cannot go on after it has given up, so every row after that is false too.
  [[nodiscard]] bool ReadRow(uint8_t* row) {
    if (!stopReason_.empty()) return false;
    try {
      png_read_row(png_, row, nullptr);
      return true;
    } catch (const Stopped& stopped) {
      stopReason_ = stopped.reason.empty() ? "the image data are damaged" : stopped.reason;
      return false;
    }
  }
  const std::string& StopReason() const { return stopReason_; }

  Warnings& Heard() const { return *static_cast<Warnings*>(png_get_error_ptr(png_)); }

  // Every pass of an interlaced image, as grey, to `store` at the passes' offsets; false where the store cannot take
  // them. Where the image data stop, the rest of the passes is white.
  [[nodiscard]] bool ReadPasses(std::span<const Pass> passes, SpillStore& store) {
    std::vector<uint8_t> samples(static_cast<size_t>(Width()) * channels_);
    std::vector<uint8_t> grey(static_cast<size_t>(Width()));
    for (size_t index = 0; index < passes.size(); ++index) {
      const Pass& pass = passes[index];
      // libpng passes over the passes that are not in the file.
      if (pass.IsEmpty()) continue;
      const std::span<uint8_t> passRow(grey.data(), static_cast<size_t>(pass.columns));
      for (int row = 0; row < pass.rows; ++row) {
        if (ReadRow(samples.data())) {
          ToGrey(samples, channels_, passRow);
        } else {
          if (index == 0 && row == 0) FailBeforeTheFirstRow(stopReason_);
          NoteStopInPass(static_cast<int>(index));
          std::ranges::fill(passRow, 255);
        }
        if (!store.Write(pass.offset + int64_t{row} * pass.columns, passRow)) return false;
      }
    }
    return true;
  }

  // Decodes the whole image, its passes combined, and keeps the rows from `top` on that fit in `band`, `rowBytes`
  // each. Pixels of the passes after the image data stop are white.
  void ReadInterlacedBand(std::span<uint8_t> band, size_t rowBytes, int top) {
    std::ranges::fill(band, 255);
    std::vector<uint8_t> elsewhere(rowBytes);
    const int bottom = top + static_cast<int>(band.size() / rowBytes);
    for (int pass = 0; pass < kInterlacePasses; ++pass) {
      for (int y = 0; y < Height(); ++y) {
        const bool isKept = y >= top && y < bottom;
        if (ReadRow(isKept ? &band[(y - top) * rowBytes] : elsewhere.data())) continue;
        // The first row of the first pass is the image's first row.
        if (pass == 0 && y == 0) FailBeforeTheFirstRow(stopReason_);
        NoteStopInPass(png_get_current_pass_number(png_));
        return;
      }
    }
  }

 private:
  void NoteStopInPass(int pass) {
    if (!Heard().stop.empty()) return;
    Heard().Stop("the image data stop in pass " + std::to_string(pass + 1) + " of " + std::to_string(kInterlacePasses) +
                 ": " + stopReason_);
  }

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
  bool isInterlaced_ = false;
  int channels_ = 1;
  std::string stopReason_;  // libpng's, once it has given up.
};

// The rows of a plain image are decoded as they are asked for, and again from the top for another pass over the page.
// An interlaced image has its last rows only at the end of the file: it is decoded once, to grey that is kept apart
// from the page, and its rows are put together from the passes. Where that grey cannot be kept, the image is decoded
// again for each band of rows.
class PngGreyRows final : public GreyRows {
 public:
  PngGreyRows(std::FILE* file, std::unique_ptr<Decoder> decoder)
      : file_(file),
        decoder_(std::move(decoder)),
        width_(decoder_->Width()),
        height_(decoder_->Height()),
        passes_(PassesOf(width_, height_)) {
    grey_.resize(width_);
    rowBytes_ = static_cast<size_t>(width_) * decoder_->Channels();
    if (!decoder_->IsInterlaced()) {
      samples_.resize(rowBytes_);
      return;
    }
    const Pass& last = passes_.back();
    store_ = SpillStore::Make(last.offset + int64_t{last.rows} * last.columns);
    if (store_ && decoder_->ReadPasses(passes_, *store_)) {
      decoder_.reset();
      return;
    }
    // A full or unwritable temporary folder costs time, not the page. The decoding starts over, so that its warnings
    // are heard once, as they are from a decoding to the end.
    Warnings& warnings = decoder_->Heard();
    decoder_.reset();
    warnings = {};
    DecodeByBands(warnings);
  }

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void Rewind() override {
    if (next_ > 0 && !store_) Restart();
    next_ = 0;
    bandTop_ = bandBottom_ = 0;
  }
  std::span<const uint8_t> NextRow() override {
    if (store_) {
      if (AssembleRow(next_)) {
        ++next_;
        return grey_;
      }
      // A temporary file that cannot be read back costs time as well. Its decoding has given the warnings.
      DecodeByBands(repeatedWarnings_);
    }
    const uint8_t* row = samples_.data();
    if (isBanded_) {
      row = InterlacedRow(next_);
    } else if (!decoder_->ReadRow(samples_.data())) {
      if (next_ == 0) FailBeforeTheFirstRow(decoder_->StopReason());
      if (decoder_->Heard().stop.empty())
        decoder_->Heard().Stop("the image data stop in row " + std::to_string(next_ + 1) + " of " +
                               std::to_string(height_) + ": " + decoder_->StopReason());
      std::ranges::fill(samples_, 255);
    }
    ++next_;
    if (decoder_->Channels() == 1) return {row, rowBytes_};
    ToGrey({row, rowBytes_}, decoder_->Channels(), grey_);
    return grey_;
  }

 private:
  // A decoding after the first finds the same damage again: its warnings are not kept.
  void Restart() { decoder_ = std::make_unique<Decoder>(file_, repeatedWarnings_, isBanded_); }

  // Without `store_`, from the decoding of the file to the row that is asked for next; its warnings go to `warnings`.
  void DecodeByBands(Warnings& warnings) {
    store_.reset();
    isBanded_ = true;
    decoder_ = std::make_unique<Decoder>(file_, warnings, isBanded_);
    const int64_t bandBytes = std::max(kLeastInterlacedBandBytes, int64_t{width_} * height_ / 4);
    const int bandRows = static_cast<int>(std::clamp<int64_t>(bandBytes / static_cast<int64_t>(rowBytes_), 1, height_));
    samples_.resize(rowBytes_ * bandRows);
    bandTop_ = bandBottom_ = 0;
  }

  // Each pixel of the image is in exactly one pass. False where the row cannot be read back from `store_`.
  [[nodiscard]] bool AssembleRow(int y) {
    for (const Pass& pass : passes_) {
      if (!pass.Holds(y)) continue;
      passRow_.resize(static_cast<size_t>(pass.columns));
      if (!store_->Read(pass.offset + int64_t{(y - pass.firstRow) >> pass.rowShift} * pass.columns, passRow_))
        return false;
      for (int column = 0; column < pass.columns; ++column)
        grey_[pass.firstColumn + (column << pass.columnShift)] = passRow_[column];
    }
    return true;
  }

  const uint8_t* InterlacedRow(int y) {
    if (y >= bandBottom_) {
      if (bandBottom_ > 0) Restart();
      const int bandRows = static_cast<int>(samples_.size() / rowBytes_);
      bandTop_ = y;
      bandBottom_ = std::min(height_, y + bandRows);
      decoder_->ReadInterlacedBand({samples_.data(), rowBytes_ * (bandBottom_ - bandTop_)}, rowBytes_, bandTop_);
    }
    return &samples_[(y - bandTop_) * rowBytes_];
  }

  std::FILE* file_;
  Warnings repeatedWarnings_;
  std::unique_ptr<Decoder> decoder_;
  int width_;
  int height_;
  std::array<Pass, kInterlacePasses> passes_;
  size_t rowBytes_ = 0;
  std::optional<SpillStore> store_;  // Of an interlaced image.
  bool isBanded_ = false;            // An interlaced image whose grey could not be kept.
  int next_ = 0;
  int bandTop_ = 0;
  int bandBottom_ = 0;
  std::vector<uint8_t> samples_;  // Of the row, or of the band of an interlaced image.
  std::vector<uint8_t> passRow_;
  std::vector<uint8_t> grey_;
};

using PngFile = DecodedFile<Decoder, PngGreyRows, Warnings>;

}  // namespace

std::unique_ptr<ImageFile> OpenPng(File file) { return std::make_unique<PngFile>(std::move(file)); }

}  // namespace lumorix::cli
