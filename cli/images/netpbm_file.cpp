// The Netpbm formats: PBM (bitmaps), PGM (grey) and PPM (colour), each as digits (P1, P2, P3) or as bytes (P4, P5, P6).
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/images/formats_internal.h"
#include "module/engine_calls.h"

namespace lumorix::cli {
namespace {

constexpr int kLargestMaximum = 65535;

enum class Kind { kBitmap, kGrey, kColour };

// Where the samples of an image stop before its last row, or one of them is not a number: the rows above are read, the
// rest is white, and the page says so.
struct Damage {
  std::string reason;    // Empty while the samples are whole.
  bool isMuted = false;  // On another pass over the same rows.

  void Note(int row, int height) {
    if (!isMuted) reason = "the samples stop in row " + std::to_string(row + 1) + " of " + std::to_string(height);
  }
  std::string Warning() const { return DamageWarning(reason, reason.empty() ? 0 : 1); }
};

// The samples of one file, read from where the header ends.
class NetpbmReader {
 public:
  NetpbmReader(std::FILE* file, const char* formatName) : file_(file), formatName_(formatName) {}

  [[noreturn]] void Fail(const std::string& reason) const {
    throw Failure(std::string("damaged ") + formatName_ + ": " + reason);
  }
  void Require(bool succeeded, const char* reason) const {
    if (!succeeded) Fail(reason);
  }

  // A comment counts as the line end that closes it.
  int NextCharacter() {
    int character = std::fgetc(file_);
    if (character != '#') return character;
    while (character != '\n' && character != EOF) character = std::fgetc(file_);
    return character;
  }

  int NextVisibleCharacter() {
    int character = NextCharacter();
    while (std::isspace(character)) character = NextCharacter();
    return character;
  }

  // A number of the header, which is `what` in the message where it is missing or too large. Takes the one blank
  // after it too.
  int64_t ReadHeaderNumber(const char* what) {
    const std::optional<int64_t> number = ReadNumber();
    if (!number) Fail(std::string("the ") + what + " is missing or not a number");
    if (*number > INT32_MAX) Fail(std::string("the ") + what + " is too large");
    return *number;
  }

  // A sample written as digits; none where the file ends or holds something else. A number ends at a blank or, among
  // digits, at the end of the file.
  std::optional<int64_t> ReadNumber() {
    int64_t number = 0;
    int character = NextVisibleCharacter();
    if (!std::isdigit(character)) return std::nullopt;
    for (; std::isdigit(character); character = NextCharacter())
      number = std::min<int64_t>(number * 10 + character - '0', int64_t{INT32_MAX} + 1);
    if (!std::isspace(character) && character != EOF) return std::nullopt;
    return number;
  }

  std::FILE* file() const { return file_; }

 private:
  std::FILE* file_;
  const char* formatName_;
};

// Grey and colour rows, scaled to 8 bits; going back to the top reads the file again from the first row.
class NetpbmGreyRows final : public GreyRows {
 public:
  NetpbmGreyRows(NetpbmReader& reader, Damage& damage, Kind kind, bool isBinary, int width, int height, int maximum)
      : reader_(reader),
        damage_(damage),
        kind_(kind),
        isBinary_(isBinary),
        width_(width),
        height_(height),
        maximum_(maximum),
        firstRow_(std::ftell(reader.file())) {
    reader.Require(firstRow_ >= 0, "its samples cannot be found");
    samples_.resize(static_cast<size_t>(width) * SamplesPerPixel() * (maximum > 255 ? 2 : 1));
    grey_.resize(width);
  }

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void Rewind() override {
    reader_.Require(std::fseek(reader_.file(), firstRow_, SEEK_SET) == 0, "its samples cannot be read again");
    if (next_ > 0) damage_.isMuted = true;
    next_ = 0;
    isCut_ = false;
  }
  std::span<const uint8_t> NextRow() override {
    const int row = next_++;
    if (!isCut_ && !ReadRow()) {
      damage_.Note(row, height_);
      isCut_ = true;
    }
    if (isCut_)
      std::ranges::fill(grey_, 255);
    else
      ++readRows_;
    return grey_;
  }

  // Where not even the first row is there, nothing of the page is.
  void RequireSomeRows() const { reader_.Require(readRows_ > 0, "the samples stop before the first row ends"); }

 private:
  int SamplesPerPixel() const { return kind_ == Kind::kColour ? 3 : 1; }

  // False where the samples stop within the row.
  bool ReadRow() {
    const int perPixel = SamplesPerPixel();
    std::array<int, 3> levels = {};
    if (isBinary_ && std::fread(samples_.data(), samples_.size(), 1, reader_.file()) != 1) return false;
    for (int x = 0; x < width_; ++x) {
      for (int channel = 0; channel < perPixel; ++channel) {
        const int index = x * perPixel + channel;
        const std::optional<int64_t> sample = isBinary_ ? BinarySample(index) : reader_.ReadNumber();
        if (!sample) return false;
        if (*sample > maximum_) {
          reader_.Fail("a sample of " + std::to_string(*sample) + " in row " + std::to_string(next_) +
                       " is above the largest value, " + std::to_string(maximum_));
        }
        levels[channel] = static_cast<int>((*sample * 255 + maximum_ / 2) / maximum_);
      }
      grey_[x] = kind_ == Kind::kColour ? Luma(levels[0], levels[1], levels[2]) : static_cast<uint8_t>(levels[0]);
    }
    return true;
  }

  // Two bytes a sample, the more significant first, where the maximum needs them.
  int BinarySample(int index) const {
    if (maximum_ <= 255) return samples_[index];
    return samples_[2 * index] << 8 | samples_[2 * index + 1];
  }

  NetpbmReader& reader_;
  Damage& damage_;
  Kind kind_;
  bool isBinary_;
  int width_;
  int height_;
  int maximum_;
  long firstRow_;
  int next_ = 0;
  bool isCut_ = false;  // On this pass.
  int64_t readRows_ = 0;
  std::vector<uint8_t> samples_;
  std::vector<uint8_t> grey_;
};

struct Header {
  Kind kind = Kind::kBitmap;
  bool isBinary = false;
  int64_t width = 0;
  int64_t height = 0;
  int64_t maximum = 1;

  const char* FormatName() const { return kind == Kind::kBitmap ? "PBM" : kind == Kind::kGrey ? "PGM" : "PPM"; }
  int SamplesPerPixel() const { return kind == Kind::kColour ? 3 : 1; }
};

// From the magic number on, which the file is at.
Header ReadHeader(std::FILE* file) {
  std::fgetc(file);
  const int type = std::fgetc(file) - '0';
  if (type < 1 || type > 6) throw Failure("not a PBM, PGM or PPM image");
  Header header = {.kind = type % 3 == 1   ? Kind::kBitmap
                           : type % 3 == 2 ? Kind::kGrey
                                           : Kind::kColour,
                   .isBinary = type > 3};
  NetpbmReader reader(file, header.FormatName());
  header.width = reader.ReadHeaderNumber("width");
  header.height = reader.ReadHeaderNumber("height");
  header.maximum = header.kind == Kind::kBitmap ? 1 : reader.ReadHeaderNumber("largest sample value");
  if (header.maximum < 1 || header.maximum > kLargestMaximum) {
    reader.Fail("a largest sample value of " + std::to_string(header.maximum) + ", where it must be from 1 to " +
                std::to_string(kLargestMaximum));
  }
  return header;
}

// A file may hold several images one after the other, and each is a page.
class NetpbmFile : public ImageFile {
 public:
  explicit NetpbmFile(File file) : file_(std::move(file)) { FindImages(); }

  int PageCount() const override { return static_cast<int>(starts_.size()); }

  host::CImage ReadPage(int index) override {
    warning_.clear();
    const bool isPage = index >= 0 && index < PageCount();
    if (!isPage || std::fseek(file_.get(), starts_[index], SEEK_SET) != 0) throw Failure("the page cannot be found");
    const Header header = ReadHeader(file_.get());
    NetpbmReader reader(file_.get(), header.FormatName());
    host::CImage page = BlankPage(header.width, header.height);
    Damage damage;
    if (header.kind != Kind::kBitmap) {
      NetpbmGreyRows rows(reader, damage, header.kind, header.isBinary, page.info.width, page.info.height,
                          static_cast<int>(header.maximum));
      Threshold(rows, page);
      rows.RequireSomeRows();
    } else {
      const int rows = header.isBinary ? ReadPackedRows(reader, page) : ReadDigits(reader, page);
      reader.Require(rows > 0, "the samples stop before the first row ends");
      if (rows < page.info.height) damage.Note(rows, page.info.height);
    }
    warning_ = damage.Warning();
    return page;
  }

 private:
  // An image whose header or samples cannot be read ends the search: it is the last page, which fails when read.
  // What follows the last image and is no header is left alone, as Netpbm's own programs leave it.
  void FindImages() {
    for (long start = 0;;) {
      starts_.push_back(start);
      if (std::fseek(file_.get(), start, SEEK_SET) != 0 || !PassImage()) return;
      int character;
      while ((character = std::fgetc(file_.get())) != EOF && std::isspace(character)) {
      }
      const int type = std::fgetc(file_.get());
      if (character != 'P' || type < '1' || type > '6') return;
      start = std::ftell(file_.get()) - 2;
      if (start < 0) return;
    }
  }

  // Past the image that starts here; false where it cannot be read to its end.
  bool PassImage() {
    try {
      const Header header = ReadHeader(file_.get());
      if (header.width < 1 || header.height < 1 || header.width > kMaxImageSide || header.height > kMaxImageSide)
        return false;
      const int64_t samples = header.width * header.height * header.SamplesPerPixel();
      if (header.isBinary) {
        const int64_t bytes = header.kind == Kind::kBitmap ? (header.width + 7) / 8 * header.height
                                                           : samples * (header.maximum > 255 ? 2 : 1);
        return std::fseek(file_.get(), static_cast<long>(bytes), SEEK_CUR) == 0;
      }
      NetpbmReader reader(file_.get(), header.FormatName());
      for (int64_t sample = 0; sample < samples; ++sample) {
        if (header.kind == Kind::kBitmap) {
          const int digit = reader.NextVisibleCharacter();
          if (digit != '0' && digit != '1') return false;
        } else if (!reader.ReadNumber()) {
          return false;
        }
      }
      return true;
    } catch (const Failure&) {
      return false;
    }
  }

  // Each returns how many rows it has read whole; those below stay white.
  static int ReadPackedRows(const NetpbmReader& reader, host::CImage& page) {
    int y = 0;
    for (; y < page.info.height; ++y) {
      if (std::fread(page.Row(y), (page.info.width + 7) / 8, 1, reader.file()) != 1) {
        std::memset(page.Row(y), 0, page.info.bytesPerRow);
        break;
      }
    }
    ClearRowPadding(page.info, page.bits.data());
    return y;
  }

  static int ReadDigits(NetpbmReader& reader, host::CImage& page) {
    for (int y = 0; y < page.info.height; ++y) {
      for (int x = 0; x < page.info.width; ++x) {
        const int digit = reader.NextVisibleCharacter();
        if (digit != '0' && digit != '1') {
          std::memset(page.Row(y), 0, page.info.bytesPerRow);
          return y;
        }
        if (digit == '1') page.SetInk(x, y);
      }
    }
    return page.info.height;
  }

  File file_;
  std::vector<long> starts_;  // Of each image, at its magic number.
};

}  // namespace

std::unique_ptr<ImageFile> OpenNetpbm(File file) { return std::make_unique<NetpbmFile>(std::move(file)); }

}  // namespace lumorix::cli
