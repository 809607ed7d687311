#include <tiffio.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "cli/images/formats_internal.h"
#include "module/engine_calls.h"

namespace lumorix::cli {
namespace {

constexpr double kCentimetresPerInch = 2.54;

// Eight bytes at a time: a page holds megabytes.
void InvertBytes(std::span<uint8_t> bytes) {
  size_t index = 0;
  for (; index + sizeof(uint64_t) <= bytes.size(); index += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, &bytes[index], sizeof word);
    word = ~word;
    std::memcpy(&bytes[index], &word, sizeof word);
  }
  for (; index < bytes.size(); ++index) bytes[index] = static_cast<uint8_t>(~bytes[index]);
}

class TiffFile : public ImageFile {
 public:
  explicit TiffFile(const std::string& path) {
    const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                               TIFFOpenOptionsFree);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), NoteError, &error_);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), NoteWarning, &error_);
    tiff_.reset(TIFFOpenExt(path.c_str(), "rm", options.get()));
    Require(tiff_ != nullptr);
    error_.clear();
    pageCount_ = static_cast<int>(TIFFNumberOfDirectories(tiff_.get()));
    // Where the chain of pages breaks off, one more page was promised: reading it reports the damage.
    if (!error_.empty()) ++pageCount_;
  }

  int PageCount() const override { return pageCount_; }

  host::CImage ReadPage(int index) override {
    error_.clear();
    Require(TIFFSetDirectory(tiff_.get(), index) != 0);
    error_.clear();  // Complaints about single tags do not matter once the page is open.
    host::CImage page = BlankPage(Field<uint32_t>(TIFFTAG_IMAGEWIDTH), Field<uint32_t>(TIFFTAG_IMAGELENGTH));
    ReadResolution(page);
    HoldsPackedRows() ? ReadPackedRows(page) : ReadThroughGrey(page);
    Require(error_.empty());
    return page;
  }

 private:
  static int NoteError(TIFF* /*tiff*/, void* error, const char* /*module*/, const char* format, va_list arguments) {
    char message[200];
    std::vsnprintf(message, sizeof message, format, arguments);
    if (auto& first = *static_cast<std::string*>(error); first.empty()) first = message;
    return 1;
  }

  // The fax decoders only warn when their data run out.
  static int NoteWarning(TIFF* tiff, void* error, const char* module, const char* format, va_list arguments) {
    return std::string_view(format).starts_with("Premature EOF") ? NoteError(tiff, error, module, format, arguments)
                                                                 : 1;
  }

  void Require(bool succeeded) const {
    if (!succeeded) throw Failure("damaged or unsupported TIFF" + (error_.empty() ? "" : ": " + error_));
  }

  // 0 when the tag is missing and has no default.
  template <typename Value>
  Value Field(uint32_t tag) const {
    Value value = 0;
    TIFFGetFieldDefaulted(tiff_.get(), tag, &value);
    return value;
  }

  void ReadResolution(host::CImage& page) const {
    const auto unit = Field<uint16_t>(TIFFTAG_RESOLUTIONUNIT);
    if (unit == RESUNIT_NONE) return;
    const double scale = unit == RESUNIT_CENTIMETER ? kCentimetresPerInch : 1;
    SetResolution(page, Field<float>(TIFFTAG_XRESOLUTION) * scale, Field<float>(TIFFTAG_YRESOLUTION) * scale);
  }

  bool HoldsPackedRows() const {
    const auto photometric = Field<uint16_t>(TIFFTAG_PHOTOMETRIC);
    return Field<uint16_t>(TIFFTAG_BITSPERSAMPLE) == 1 && Field<uint16_t>(TIFFTAG_SAMPLESPERPIXEL) == 1 &&
           (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) &&
           Field<uint16_t>(TIFFTAG_ORIENTATION) == ORIENTATION_TOPLEFT && !TIFFIsTiled(tiff_.get());
  }

  void ReadPackedRows(host::CImage& page) {
    Require(TIFFScanlineSize(tiff_.get()) <= page.info.bytesPerRow);
    for (int y = 0; y < page.info.height; ++y) Require(TIFFReadScanline(tiff_.get(), page.Row(y), y) >= 0);
    if (Field<uint16_t>(TIFFTAG_PHOTOMETRIC) == PHOTOMETRIC_MINISBLACK) {
      InvertBytes(page.bits);
    }
    ClearRowPadding(page.info, page.bits.data());
  }

  void ReadThroughGrey(host::CImage& page) {
    const size_t pixelCount = static_cast<size_t>(page.info.width) * page.info.height;
    const auto colours = std::make_unique_for_overwrite<uint32_t[]>(pixelCount);
    Require(TIFFReadRGBAImageOriented(tiff_.get(), page.info.width, page.info.height, colours.get(),
                                      ORIENTATION_TOPLEFT,
                                      /*stop_on_error=*/1) != 0);
    // Each grey byte overwrites colours that have been read already.
    auto* grey = reinterpret_cast<uint8_t*>(colours.get());
    for (size_t i = 0; i < pixelCount; ++i) grey[i] = GreyOnWhitePaper(colours[i]);
    MemoryGreyRows rows({grey, pixelCount}, page.info.width, page.info.height);
    Threshold(rows, page);
  }

  // The colour comes multiplied by its opacity.
  static uint8_t GreyOnWhitePaper(uint32_t colour) {
    const uint32_t luma = (77 * TIFFGetR(colour) + 150 * TIFFGetG(colour) + 29 * TIFFGetB(colour)) / 256;
    return static_cast<uint8_t>(std::min(255u, luma + 255 - TIFFGetA(colour)));
  }

  std::string error_;  // libtiff's first complaint.
  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff_{nullptr, TIFFClose};
  int pageCount_ = 0;
};

}  // namespace

std::unique_ptr<ImageFile> OpenTiff(const std::string& path) { return std::make_unique<TiffFile>(path); }

}  // namespace lumorix::cli
