// JPEG through libjpeg, a scanline at a time, in grey (the decoder takes the luminance of colour itself).
#include <cstdio>
// Needs <cstdio> before it.
#include <jpeglib.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "cli/images/formats_internal.h"

namespace lumorix::cli {
namespace {

constexpr double kCentimetresPerInch = 2.54;
constexpr int kDotsPerInchUnit = 1;
constexpr int kDotsPerCentimetreUnit = 2;
// A progressive image is held whole as coefficients by the decoder; a file that would take more is refused.
constexpr long kMostDecoderBytes = 256L << 20;
// Each scan of a progressive image passes over all of its coefficients, and a scan may take a few bytes: a file of
// thousands of them took minutes. Encoders write about ten.
constexpr int kMostScans = 100;

// What the decoder said of damaged data: its first warning and how many it gave, which for a page cut short can be
// one for every block of the rest of it.
struct Warnings {
  std::string first;
  size_t count = 0;

  void Add(const char* message) {
    if (count++ == 0) first = message;
  }
  std::string Warning() const { return DamageWarning(first, count); }
};

// The decoder gives up by calling this, which must not return; the exception passes through libjpeg's frames, which
// are built with unwind tables, and the decoder is destroyed afterwards, as after a jump out of it.
[[noreturn]] void GiveUp(j_common_ptr decoder) {
  char message[JMSG_LENGTH_MAX];
  (*decoder->err->format_message)(decoder, message);
  throw Failure(std::string("damaged or unsupported JPEG: ") + message);
}

// One decoding of the file from its start.
class Decoder {
 public:
  // Collects the decoder's warnings on damaged data into `warnings`.
  Decoder(std::FILE* file, Warnings& warnings) : warnings_(warnings) {
    std::rewind(file);
    decoder_.err = jpeg_std_error(&errors_);
    errors_.error_exit = GiveUp;
    errors_.emit_message = NoteMessage;
    decoder_.client_data = this;
    jpeg_create_decompress(&decoder_);
    session_.isCreated = true;
    decoder_.mem->max_memory_to_use = kMostDecoderBytes;
    progress_.progress_monitor = LimitScans;
    decoder_.progress = &progress_;
    jpeg_stdio_src(&decoder_, file);
    jpeg_read_header(&decoder_, TRUE);
    isInk_ = decoder_.jpeg_color_space == JCS_CMYK || decoder_.jpeg_color_space == JCS_YCCK;
    decoder_.out_color_space = isInk_ ? JCS_CMYK : JCS_GRAYSCALE;
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  int Width() const { return static_cast<int>(decoder_.image_width); }
  int Height() const { return static_cast<int>(decoder_.image_height); }

  void ReadResolution(host::CImage& page) const {
    const double scale = decoder_.density_unit == kDotsPerCentimetreUnit ? kCentimetresPerInch : 1;
    if (decoder_.density_unit != kDotsPerInchUnit && decoder_.density_unit != kDotsPerCentimetreUnit) return;
    SetResolution(page, decoder_.X_density * scale, decoder_.Y_density * scale);
  }

  void Start() {
    jpeg_start_decompress(&decoder_);
    samples_.resize(static_cast<size_t>(decoder_.output_width) * decoder_.output_components);
  }

  void ReadRow(std::span<uint8_t> grey) {
    JSAMPROW row = samples_.data();
    if (jpeg_read_scanlines(&decoder_, &row, 1) != 1) throw Failure("damaged JPEG: a row is missing");
    if (!isInk_) {
      std::copy_n(samples_.begin(), grey.size(), grey.begin());
      return;
    }
    // Files with an Adobe marker store ink inverted, as nearly all CMYK JPEG files do.
    const bool isInverted = decoder_.saw_Adobe_marker;
    for (size_t x = 0; x < grey.size(); ++x) {
      const auto light = [&](int channel) {
        const int value = samples_[4 * x + channel];
        return isInverted ? value : 255 - value;
      };
      const int black = light(3);
      grey[x] = Luma(light(0) * black / 255, light(1) * black / 255, light(2) * black / 255);
    }
  }

 private:
  // Level -1 is a warning about damaged data; higher levels are traces.
  static void NoteMessage(j_common_ptr decoder, int level) {
    if (level >= 0) return;
    char message[JMSG_LENGTH_MAX];
    (*decoder->err->format_message)(decoder, message);
    static_cast<Decoder*>(decoder->client_data)->warnings_.Add(message);
  }

  static void LimitScans(j_common_ptr decoder) {
    if (reinterpret_cast<j_decompress_ptr>(decoder)->input_scan_number <= kMostScans) return;
    throw Failure("damaged or unsupported JPEG: more than " + std::to_string(kMostScans) + " scans");
  }

  Warnings& warnings_;
  jpeg_error_mgr errors_ = {};
  jpeg_progress_mgr progress_ = {};
  // Destroyed also when the constructor gives up.
  struct Session {
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
      if (isCreated) jpeg_destroy_decompress(&decoder);
    }
    jpeg_decompress_struct decoder = {};
    bool isCreated = false;
  } session_;
  jpeg_decompress_struct& decoder_ = session_.decoder;
  bool isInk_ = false;
  std::vector<JSAMPLE> samples_;
};

class JpegGreyRows final : public GreyRows {
 public:
  JpegGreyRows(std::FILE* file, std::unique_ptr<Decoder> decoder)
      : file_(file),
        decoder_(std::move(decoder)),
        width_(decoder_->Width()),
        height_(decoder_->Height()),
        grey_(width_) {
    decoder_->Start();
  }

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void Rewind() override {
    if (next_ == 0) return;
    // A second pass decodes the same damage again: its warnings are not kept.
    decoder_ = std::make_unique<Decoder>(file_, repeatedWarnings_);
    decoder_->Start();
    next_ = 0;
  }
  std::span<const uint8_t> NextRow() override {
    decoder_->ReadRow(grey_);
    ++next_;
    return grey_;
  }

 private:
  std::FILE* file_;
  Warnings repeatedWarnings_;
  std::unique_ptr<Decoder> decoder_;
  int width_;
  int height_;
  std::vector<uint8_t> grey_;
  int next_ = 0;
};

using JpegFile = DecodedFile<Decoder, JpegGreyRows, Warnings>;

}  // namespace

std::unique_ptr<ImageFile> OpenJpeg(File file) { return std::make_unique<JpegFile>(std::move(file)); }

}  // namespace lumorix::cli
