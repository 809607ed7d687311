#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/images/formats_internal.h"
#include "cli/images/spill_store.h"
#include "engine/core/scope_guard.h"
#include "module/engine_calls.h"

namespace lumorix::cli {
namespace {

constexpr double kCentimetresPerInch = 2.54;
// No page that the engine takes needs a larger block of libtiff's; a damaged or hostile file may ask for one.
constexpr tmsize_t kLargestLibraryBlock = tmsize_t{256} << 20;
// Beyond the samples that a pixel's colour takes: an opacity, and room for the masks and spot colours of some
// programs. Every buffer of a row is sized by the samples of a pixel, which a hostile file sets in the thousands.
constexpr int kMostExtraSamples = 8;
// The general decoder gives 4 bytes a pixel, so it is asked for a band of rows at a time.
constexpr int64_t kColourBandBytes = 16 << 20;
// A band of a whole row of tiles, so that each tile is decoded once for each pass over the page, may take this many
// times the binary page where that is more than kColourBandBytes.
constexpr int64_t kMostTileRowsPerBinaryPage = 2;
// The colours of a tile's rows that are made at a time from its decoded samples.
constexpr int64_t kTilePieceBytes = 1 << 20;

using TiffHandle = std::unique_ptr<TIFF, void (*)(TIFF*)>;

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

// libtiff's messages of a strip or tile whose data the file holds too few of, each with the piece that it names.
struct ShortRead {
  const char* format;  // Of sscanf, giving the bytes that were read and those that were expected.
  const char* piece;
};
constexpr ShortRead kShortReads[] = {
    {"Read error at scanline %*u; got %lld bytes, expected %lld", "strip"},
    {"Read error at scanline %*u, strip %*u; got %lld bytes, expected %lld", "strip"},
    {"Read error on strip %*u; got %lld bytes, expected %lld", "strip"},
    {"Read error at row %*u, col %*u, tile %*u; got %lld bytes, expected %lld", "tile"},
    {"Read error at row %*u, col %*u; got %lld bytes, expected %lld", "tile"},
};

// libtiff names the row before a strip whose data it cannot read, which for a page's first strip is 4294967295, and
// for a tile the first row and column of the page; zlib has no text for data that stop short; values of an entry
// that lie past the end of the file are an error "during reading"; and an entry of a type that TIFF does not define
// is told in libtiff's terms. Other messages are kept as they are.
std::string InPlainWords(std::string message, uint64_t fileBytes) {
  const char* const text = message.c_str();
  for (const auto& [format, piece] : kShortReads) {
    long long got = 0;
    long long expected = 0;
    if (std::sscanf(text, format, &got, &expected) == 2) {
      return std::string("the file ends before a ") + piece + "'s data (" + std::to_string(got) + " of its " +
             std::to_string(expected) + " bytes are there)";
    }
  }
  // Past any offset that a file can seek to.
  if (message.starts_with("Seek error at scanline")) return "the file ends before a strip's data";
  if (message.starts_with("Seek error at row")) return "the file ends before a tile's data";
  char tag[64] = "";
  if (std::sscanf(text, "IO error during reading of \"%63[^\"]\"", tag) == 1) {
    return std::string("the values of ") + tag + " lie past the end of the file of " + InThousands(fileBytes) +
           " bytes" + (message.ends_with("; tag ignored") ? ", and it is ignored" : "");
  }
  unsigned number = 0;
  if (std::sscanf(text, "Defined set_field_type of custom tag %u", &number) == 1)
    return "an entry of tag " + std::to_string(number) + " has a type that TIFF does not define, and it is ignored";
  if (message == "ZLib error: ") return "ZLib error: the compressed data stop short";
  return message;
}

// What libtiff has said about the page being read.
class Complaints {
 public:
  explicit Complaints(std::string fileName) : fileName_(std::move(fileName)) {}
  void SetFileBytes(uint64_t bytes) { fileBytes_ = bytes; }

  void Note(bool isError, const char* format, va_list arguments) {
    // Private tags of the programs that wrote the file, and the old-style JPEG codec's notice that it is old.
    const std::string_view pattern = format;
    if (isMuted_ || pattern.starts_with("Unknown field with tag") || pattern.starts_with("Deprecated and troublesome"))
      return;
    char text[300];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string message = InPlainWords(text, fileBytes_);
    // The caller's message names the file already.
    for (size_t at; !fileName_.empty() && (at = message.find(fileName_ + ": ")) != std::string::npos;)
      message.erase(at, fileName_.size() + 2);
    if (first_.empty()) first_ = message;
    if (isError && firstError_.empty()) firstError_ = message;
    if (isDecoding_ && firstOfRows_.empty()) firstOfRows_ = message;
    ++count_;
  }

  void Clear() {
    first_.clear();
    firstError_.clear();
    firstOfRows_.clear();
    lostRows_ = 0;
    count_ = 0;
    isMuted_ = false;
    isDecoding_ = false;
  }
  // What is said from here on is said of the page's rows.
  void StartDecoding() { isDecoding_ = true; }
  // Of the page's rows, those that could not be decoded and are left white.
  void NoteLostRows(int64_t lost, int64_t rows) {
    lostRows_ = lost;
    rows_ = rows;
  }
  // A second pass over the page decodes the same damage again.
  void Mute() { isMuted_ = true; }
  bool IsMuted() const { return isMuted_; }
  void Unmute() { isMuted_ = false; }
  bool IsEmpty() const { return count_ == 0; }
  bool HasError() const { return !firstError_.empty(); }

  // Why a read failed: libtiff's first error, else its first warning, else `otherwise`.
  std::string Reason(const char* otherwise) const {
    return !firstError_.empty() ? firstError_ : !first_.empty() ? first_ : otherwise;
  }

  // Damage to the rows matters more than a notice on the directory that came before it, and an error more than a
  // notice. Where rows are lost, how many comes first, so that a page of which little could be decoded does not pass
  // for one read with a blemish.
  std::string Warning() const {
    const std::string& first = !firstOfRows_.empty() ? firstOfRows_ : !firstError_.empty() ? firstError_ : first_;
    if (lostRows_ == 0) return DamageWarning(first, static_cast<size_t>(count_));
    const std::string lost = std::to_string(lostRows_) + " of " + std::to_string(rows_) + " rows cannot be decoded";
    return DamageWarning(lost + (first.empty() ? "" : ": " + first), static_cast<size_t>(std::max(count_, 1)));
  }

 private:
  std::string fileName_;
  uint64_t fileBytes_ = 0;
  std::string first_;
  std::string firstError_;
  std::string firstOfRows_;
  int64_t lostRows_ = 0;
  int64_t rows_ = 0;
  int count_ = 0;
  bool isMuted_ = false;
  bool isDecoding_ = false;
};

void Require(bool succeeded, const Complaints& complaints, const char* otherwise) {
  if (!succeeded) throw Failure("damaged or unsupported TIFF: " + complaints.Reason(otherwise));
}

// libtiff reads through these from the open file.
std::FILE* AsFile(thandle_t handle) { return static_cast<std::FILE*>(handle); }
tmsize_t ReadFile(thandle_t handle, void* buffer, tmsize_t size) {
  return static_cast<tmsize_t>(std::fread(buffer, 1, static_cast<size_t>(size), AsFile(handle)));
}
tmsize_t WriteFile(thandle_t /*handle*/, void* /*buffer*/, tmsize_t /*size*/) { return -1; }
toff_t SeekFile(thandle_t handle, toff_t offset, int whence) {
  if (offset > static_cast<toff_t>(INT64_MAX) || fseeko(AsFile(handle), static_cast<off_t>(offset), whence) != 0)
    return static_cast<toff_t>(-1);
  return static_cast<toff_t>(ftello(AsFile(handle)));
}
int CloseFile(thandle_t /*handle*/) { return 0; }  // The file belongs to the reader.
// By seeking, which works for files in memory too.
toff_t FileSize(thandle_t handle) {
  std::FILE* file = AsFile(handle);
  const off_t position = ftello(file);
  if (position < 0 || fseeko(file, 0, SEEK_END) != 0) return 0;
  const off_t size = ftello(file);
  return fseeko(file, position, SEEK_SET) == 0 && size > 0 ? static_cast<toff_t>(size) : 0;
}
int MapFile(thandle_t /*handle*/, void** /*base*/, toff_t* /*size*/) { return 0; }
void UnmapFile(thandle_t /*handle*/, void* /*base*/, toff_t /*size*/) {}

// The chain of directories as the file lays it out, read apart from libtiff to say why a directory cannot be read:
// each starts with a count of its entries and ends with the offset of the next.
class DirectoryChain {
 public:
  DirectoryChain(std::FILE* file, uint64_t fileBytes) : file_(file), fileBytes_(fileBytes) {
    uint64_t order = 0;
    uint64_t version = 0;
    isBigEndian_ = Read(0, 2, order) && order == ('M' << 8 | 'M');
    isBig_ = Read(2, 2, version) && version == kBigVersion;
  }

  // Where the directory numbered `index` along the chain would start; nothing where the chain ends before it.
  std::optional<uint64_t> OffsetOf(size_t index) {
    uint64_t offset = 0;
    if (offsets_.empty()) {
      if (!Read(isBig_ ? 8 : 4, LinkBytes(), offset) || offset == 0) return std::nullopt;
      offsets_.push_back(offset);
    }
    while (offsets_.size() <= index) {
      uint64_t count = 0;
      const uint64_t at = offsets_.back();
      if (!Read(at, CountBytes(), count) || count > fileBytes_ ||
          !Read(at + CountBytes() + count * EntryBytes(), LinkBytes(), offset) || offset == 0)
        return std::nullopt;
      offsets_.push_back(offset);
    }
    return offsets_[index];
  }

  bool NamesNoFirstDirectory() const {
    uint64_t offset = 0;
    return Read(isBig_ ? 8 : 4, LinkBytes(), offset) && offset == 0;
  }

  // What keeps libtiff from reading the directory at `offset`, said of `directory` ("the page's directory"); empty
  // where its count and the entries that the count promises are all in the file.
  std::string DamageAt(uint64_t offset, const std::string& directory) const {
    const std::string fileSize = "the file of " + InThousands(fileBytes_) + " bytes";
    const std::string start = InThousands(offset);
    if (offset >= fileBytes_) return directory + " would start at byte " + start + ", past the end of " + fileSize;
    const std::string cut = fileSize + " is cut short inside " + directory + ", which starts at byte " + start;
    uint64_t count = 0;
    if (!Read(offset, CountBytes(), count)) return cut;
    if (count == 0) return directory + ", at byte " + start + ", has no entries";
    if (count > kMostEntries) {
      return directory + ", at byte " + start + ", claims " + InThousands(count) + " entries, more than the " +
             InThousands(kMostEntries) + " that are read";
    }
    if (offset + CountBytes() + count * EntryBytes() + LinkBytes() > fileBytes_) return cut;
    return "";
  }

 private:
  static constexpr uint64_t kBigVersion = 43;
  static constexpr uint64_t kMostEntries = 4096;  // As libtiff reads them.

  size_t CountBytes() const { return isBig_ ? 8 : 2; }
  uint64_t EntryBytes() const { return isBig_ ? 20 : 12; }
  size_t LinkBytes() const { return isBig_ ? 8 : 4; }

  // False where the file ends before the `size` bytes at `at`.
  bool Read(uint64_t at, size_t size, uint64_t& value) const {
    uint8_t bytes[8];
    if (at > fileBytes_ || fileBytes_ - at < size || fseeko(file_, static_cast<off_t>(at), SEEK_SET) != 0 ||
        std::fread(bytes, 1, size, file_) != size)
      return false;
    value = 0;
    for (size_t index = 0; index < size; ++index) {
      const uint8_t byte = bytes[isBigEndian_ ? index : size - 1 - index];
      value = value << 8 | byte;
    }
    return true;
  }

  std::FILE* file_;
  uint64_t fileBytes_;
  bool isBigEndian_ = false;
  bool isBig_ = false;
  std::vector<uint64_t> offsets_;  // Of the directories found so far, in the order of the chain.
};

// 0 when the tag is missing and has no default.
template <typename Value>
Value Field(TIFF* tiff, uint32_t tag) {
  Value value = 0;
  TIFFGetFieldDefaulted(tiff, tag, &value);
  return value;
}

// The old-style JPEG codec ends its decoding of a strip after the first scanline that is read from it, and the rest of
// the strip is lost; it decodes a strip only to the end of the rows asked for at once.
bool DecodesScanlines(TIFF* tiff) { return Field<uint16_t>(tiff, TIFFTAG_COMPRESSION) != COMPRESSION_OJPEG; }

// Reads the scanlines of a strip image. A row that cannot be decoded loses the rest of its strip, which stays white:
// the decoder finds no way back into a strip, but the next one starts afresh. Trying each row of a lost strip instead
// would read the strip again for every row.
class StripReader {
 public:
  // `plane` is the sample's where the samples are stored in planes of their own.
  StripReader(TIFF* tiff, Complaints& complaints, int plane = 0)
      : tiff_(tiff),
        complaints_(complaints),
        rowsPerStrip_(
            static_cast<int>(std::clamp<uint32_t>(Field<uint32_t>(tiff, TIFFTAG_ROWSPERSTRIP), 1, INT32_MAX))),
        plane_(static_cast<uint16_t>(plane)) {}

  // False for a row that is lost. The rows are read in order, once for each pass over the page.
  bool Read(void* row, int y) {
    const bool isDecoded = Decode(row, y);
    if (y >= rowsTried_) {
      rowsTried_ = y + 1;
      lostRows_ += !isDecoded;
    }
    return isDecoded;
  }

  void RequireSomeRows() const { Require(decodedRows_ > 0, complaints_, "no row can be decoded"); }
  int64_t LostRows() const { return lostRows_; }

 private:
  TIFF* tiff_;
  const Complaints& complaints_;
  int rowsPerStrip_;
  uint16_t plane_;
  int lostFrom_ = 0;
  int lostUntil_ = 0;
  int64_t decodedRows_ = 0;
  int rowsTried_ = 0;
  int64_t lostRows_ = 0;  // Of the first pass.

  bool Decode(void* row, int y) {
    if (y >= lostFrom_ && y < lostUntil_) return false;
    if (TIFFReadScanline(tiff_, row, static_cast<uint32_t>(y), plane_) >= 0) {
      ++decodedRows_;
      return true;
    }
    lostFrom_ = y;
    lostUntil_ =
        static_cast<int>(std::min<int64_t>(int64_t{y} / rowsPerStrip_ * rowsPerStrip_ + rowsPerStrip_, INT32_MAX));
    return false;
  }
};

// The pixels of a strip image whose samples this reader converts to grey itself, one scanline at a time.
struct SampleLayout {
  uint16_t photometric = 0;
  int bitsPerSample = 0;
  int samplesPerPixel = 0;
  int alphaSample = -1;  // None when negative.
  bool isAlphaPremultiplied = false;
  std::vector<uint8_t> paletteGrey;

  // Nothing for a layout that only the general decoder reads.
  static std::optional<SampleLayout> Of(TIFF* tiff) {
    SampleLayout layout;
    layout.photometric = Field<uint16_t>(tiff, TIFFTAG_PHOTOMETRIC);
    layout.bitsPerSample = Field<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE);
    layout.samplesPerPixel = Field<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL);
    const bool isPlain =
        !TIFFIsTiled(tiff) && DecodesScanlines(tiff) &&
        Field<uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT) == SAMPLEFORMAT_UINT &&
        (layout.samplesPerPixel == 1 || Field<uint16_t>(tiff, TIFFTAG_PLANARCONFIG) == PLANARCONFIG_CONTIG);
    if (!isPlain) return std::nullopt;
    const auto bitsAmong = [&](std::initializer_list<int> bits) {
      return std::ranges::find(bits, layout.bitsPerSample) != bits.end();
    };
    int colourSamples = 1;
    switch (layout.photometric) {
      case PHOTOMETRIC_MINISWHITE:
      case PHOTOMETRIC_MINISBLACK:
        if (!bitsAmong({1, 2, 4, 8, 16})) return std::nullopt;
        break;
      case PHOTOMETRIC_PALETTE:
        if (!bitsAmong({1, 2, 4, 8}) || !layout.ReadPalette(tiff)) return std::nullopt;
        break;
      case PHOTOMETRIC_YCBCR:
        // The JPEG codec converts to RGB itself; other compressions of subsampled colour are left to the general one.
        if (Field<uint16_t>(tiff, TIFFTAG_COMPRESSION) != COMPRESSION_JPEG || layout.bitsPerSample != 8 ||
            !TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
          return std::nullopt;
        layout.photometric = PHOTOMETRIC_RGB;
        colourSamples = 3;
        break;
      case PHOTOMETRIC_RGB:
        if (!bitsAmong({8, 16})) return std::nullopt;
        colourSamples = 3;
        break;
      default: return std::nullopt;
    }
    if (layout.samplesPerPixel < colourSamples) return std::nullopt;
    layout.FindAlpha(tiff, colourSamples);
    return layout;
  }

  int64_t RowBytes(int width) const { return (int64_t{width} * samplesPerPixel * bitsPerSample + 7) / 8; }

  void ToGrey(std::span<const uint8_t> samples, std::span<uint8_t> grey) const {
    if (bitsPerSample == 8 && alphaSample < 0 && photometric != PHOTOMETRIC_PALETTE) {
      ToGreyFromBytes(samples, grey);
      return;
    }
    for (size_t x = 0; x < grey.size(); ++x) {
      const size_t first = x * samplesPerPixel;
      int level = 0;
      switch (photometric) {
        case PHOTOMETRIC_MINISWHITE: level = 255 - Level(samples, first); break;
        case PHOTOMETRIC_MINISBLACK: level = Level(samples, first); break;
        case PHOTOMETRIC_PALETTE: level = paletteGrey[Sample(samples, first)]; break;
        default: level = Luma(Level(samples, first), Level(samples, first + 1), Level(samples, first + 2));
      }
      if (alphaSample >= 0) level = OnWhitePaper(level, Level(samples, first + alphaSample));
      grey[x] = static_cast<uint8_t>(level);
    }
  }

 private:
  // The usual scans, without a test for each sample.
  void ToGreyFromBytes(std::span<const uint8_t> samples, std::span<uint8_t> grey) const {
    const size_t step = static_cast<size_t>(samplesPerPixel);
    const uint8_t* pixel = samples.data();
    for (uint8_t& level : grey) {
      switch (photometric) {
        case PHOTOMETRIC_MINISWHITE: level = static_cast<uint8_t>(255 - pixel[0]); break;
        case PHOTOMETRIC_MINISBLACK: level = pixel[0]; break;
        default: level = Luma(pixel[0], pixel[1], pixel[2]);
      }
      pixel += step;
    }
  }

  // libtiff hands 16-bit samples over in the machine's order.
  int Sample(std::span<const uint8_t> samples, size_t index) const {
    if (bitsPerSample == 16) {
      uint16_t sample;
      std::memcpy(&sample, &samples[2 * index], sizeof sample);
      return sample;
    }
    if (bitsPerSample == 8) return samples[index];
    const size_t bit = index * bitsPerSample;
    return samples[bit / 8] >> (8 - bitsPerSample - bit % 8) & ((1 << bitsPerSample) - 1);
  }

  int Level(std::span<const uint8_t> samples, size_t index) const {
    const int sample = Sample(samples, index);
    switch (bitsPerSample) {
      case 16: return (sample * 255 + 32767) / 65535;
      case 8: return sample;
      default: return sample * 255 / ((1 << bitsPerSample) - 1);
    }
  }

  int OnWhitePaper(int level, int opacity) const {
    if (isAlphaPremultiplied) return std::min(255, level + 255 - opacity);
    return (level * opacity + 255 * (255 - opacity) + 127) / 255;
  }

  // As the general decoder does: a colour map whose entries all stay below 256 was written with 8-bit entries.
  bool ReadPalette(TIFF* tiff) {
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue)) return false;
    const int size = 1 << bitsPerSample;
    const bool isEightBit = std::all_of(red, red + size, [](uint16_t value) { return value < 256; }) &&
                            std::all_of(green, green + size, [](uint16_t value) { return value < 256; }) &&
                            std::all_of(blue, blue + size, [](uint16_t value) { return value < 256; });
    const int shift = isEightBit ? 0 : 8;
    for (int index = 0; index < size; ++index)
      paletteGrey.push_back(Luma(red[index] >> shift, green[index] >> shift, blue[index] >> shift));
    return true;
  }

  // The first extra sample, where it is an opacity; the general decoder takes an unspecified one beside RGB for one.
  void FindAlpha(TIFF* tiff, int colourSamples) {
    uint16_t extraCount = 0;
    uint16_t* kinds = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &kinds) || extraCount == 0 ||
        samplesPerPixel <= colourSamples)
      return;
    const bool isOpacity = kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA ||
                           (kinds[0] == EXTRASAMPLE_UNSPECIFIED && samplesPerPixel > 3);
    if (!isOpacity) return;
    alphaSample = samplesPerPixel - extraCount;
    isAlphaPremultiplied = kinds[0] != EXTRASAMPLE_UNASSALPHA;
  }
};

// Decodes each scanline when it is asked for; going back to the top decodes again.
class ScanlineGreyRows final : public GreyRows {
 public:
  ScanlineGreyRows(TIFF* tiff, Complaints& complaints, SampleLayout layout, int width, int height)
      : reader_(tiff, complaints), complaints_(complaints), layout_(std::move(layout)), width_(width), height_(height) {
    const tmsize_t scanlineBytes = TIFFScanlineSize(tiff);
    Require(scanlineBytes >= layout_.RowBytes(width), complaints, "rows shorter than the image is wide");
    samples_.resize(static_cast<size_t>(scanlineBytes));
    grey_.resize(static_cast<size_t>(width));
  }

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void Rewind() override {
    if (next_ > 0) complaints_.Mute();
    next_ = 0;
  }
  std::span<const uint8_t> NextRow() override {
    if (reader_.Read(samples_.data(), next_++)) {
      layout_.ToGrey(samples_, grey_);
    } else {
      std::ranges::fill(grey_, 255);
    }
    return grey_;
  }

  void RequireSomeRows() const { reader_.RequireSomeRows(); }
  int64_t LostRows() const { return reader_.LostRows(); }

 private:
  StripReader reader_;
  Complaints& complaints_;
  SampleLayout layout_;
  int width_;
  int height_;
  int next_ = 0;
  std::vector<uint8_t> samples_;
  std::vector<uint8_t> grey_;
};

// Every other layout, through libtiff's general decoder to colours, a band of strips or tiles at a time. The rows come
// as they are stored; the page is turned upright once it is binary.
class ColourBandRows final : public GreyRows {
 public:
  using PlaneOpener = std::function<std::vector<TiffHandle>(int count)>;

  // `openPlanes` gives as many more handles of the file, each at this page's directory.
  ColourBandRows(TIFF* tiff, Complaints& complaints, int width, int height, const PlaneOpener& openPlanes)
      : complaints_(complaints), width_(width), height_(height) {
    char message[1024] = "";
    // The decoder's own reason for refusing the layout, such as samples of 32 bits, outweighs a notice on the
    // directory read before it.
    if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&image_, tiff, /*stop=*/1, message)) {
      throw Failure("damaged or unsupported TIFF: " +
                    (message[0] != '\0' ? std::string(message) : complaints.Reason("the colours cannot be decoded")));
    }
    begun_ = true;
    // Its notes on the layout are no damage.
    complaints.Clear();
    complaints.StartDecoding();
    // Asking for the stored orientation leaves the rows unflipped.
    image_.req_orientation = image_.orientation;
    if (TIFFIsTiled(tiff)) {
      UseTiles(tiff);
      return;
    }
    const int64_t fitting = std::max<int64_t>(1, kColourBandBytes / (int64_t{width} * 4));
    const int stored = static_cast<int>(std::min<uint32_t>(Field<uint32_t>(tiff, TIFFTAG_ROWSPERSTRIP), INT32_MAX));
    // A band cut from a strip decodes the strip from its start again, and into a buffer as large as the strip: a
    // page of a few strips of thousands of rows took minutes and hundreds of megabytes. Contiguous samples of strips
    // are decoded one scanline at a time instead, and coloured by the decoder's own conversion.
    // Samples in planes of their own are each read through a handle of their own, so that every plane is decoded
    // from the top once, as a single one is. Subsampled colour is decoded a block of rows at a time, where its
    // scanlines are whole parts of a block's samples and the last block is whole: no scanline past the page's last
    // can be read for the rest of it.
    const int blockRows = BlockRows();
    const bool hasWholeScanlines =
        HasWholePixels(tiff) || (image_.isContig && height % blockRows == 0 &&
                                 TIFFScanlineSize64(tiff) * static_cast<uint64_t>(blockRows) ==
                                     TIFFVStripSize64(tiff, static_cast<uint32_t>(blockRows)));
    if (stored > fitting && hasWholeScanlines && DecodesScanlines(tiff)) {
      const int planes = image_.isContig ? 1 : std::max<int>(1, image_.samplesperpixel);
      planeHandles_ = planes > 1 ? openPlanes(planes - 1) : std::vector<TiffHandle>();
      scanlineBytes_ = static_cast<size_t>(std::max<tmsize_t>(TIFFScanlineSize(tiff), 0));
      Require(scanlineBytes_ > 0, complaints, "rows of no size");
      for (int plane = 0; plane < planes; ++plane) {
        scanlines_.emplace_back(plane == 0 ? tiff : planeHandles_[plane - 1].get(), complaints, plane);
        samples_.emplace_back(scanlineBytes_ * static_cast<size_t>(blockRows));
      }
    }
    bandRows_ = !scanlines_.empty()
                    ? blockRows
                    : static_cast<int>(std::clamp<int64_t>(std::min<int64_t>(stored, fitting), 1, height));
    // A band that starts inside a block of subsampled colour garbles its rows.
    if (bandRows_ < stored) bandRows_ = std::max(BlockRows(), bandRows_ / BlockRows() * BlockRows());
    band_.resize(static_cast<size_t>(bandRows_) * width);
    grey_.resize(static_cast<size_t>(width));
  }
  ColourBandRows(const ColourBandRows&) = delete;
  ColourBandRows& operator=(const ColourBandRows&) = delete;
  ~ColourBandRows() override {
    if (begun_) TIFFRGBAImageEnd(&image_);
  }

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void Rewind() override {
    if (next_ > 0) complaints_.Mute();
    next_ = 0;
  }
  // Counted where the rows are decoded one at a time; a band or a tile that is lost may have given some of its rows.
  int64_t LostRows() const { return lostRows_; }
  void RequireSomeRows() const {
    if (!scanlines_.empty()) {
      for (const StripReader& plane : scanlines_) plane.RequireSomeRows();
    } else {
      Require(decodedBands_ > 0, complaints_, "the colours cannot be decoded");
    }
  }

  std::span<const uint8_t> NextRow() override {
    if (tiles_) return NextStoredRow();
    if (next_ < bandTop_ || next_ >= bandTop_ + bandHeight_) LoadBandOf(next_);
    const uint32_t* colours = &band_[static_cast<size_t>(next_++ - bandTop_) * width_];
    for (int x = 0; x < width_; ++x) grey_[x] = GreyOnWhitePaper(colours[x]);
    return grey_;
  }

 private:
  // Through the general decoder's own conversion of the photometric, as it is picked for the layout. Planes are
  // handed over as it hands them: grey in the first, colour in the first three, and what follows in the last.
  void PutRows(int row, int rows) {
    const auto y = static_cast<uint32_t>(row);
    const auto width = static_cast<uint32_t>(width_);
    if (scanlines_.size() == 1) {
      image_.put.contig(&image_, band_.data(), 0, y, width, static_cast<uint32_t>(rows), 0, 0, samples_[0].data());
      return;
    }
    const bool isGrey = image_.photometric == PHOTOMETRIC_MINISWHITE || image_.photometric == PHOTOMETRIC_MINISBLACK ||
                        image_.photometric == PHOTOMETRIC_PALETTE;
    const size_t colours = isGrey ? 1 : 3;
    const auto plane = [&](size_t index) { return samples_[std::min(index, samples_.size() - 1)].data(); };
    uint8_t* const last = samples_.size() > colours ? samples_[colours].data() : nullptr;
    image_.put.separate(&image_, band_.data(), 0, y, width, 1, 0, 0, plane(0), plane(isGrey ? 0 : 1),
                        plane(isGrey ? 0 : 2), last);
  }

  // A band cut from a row of tiles decodes each of its tiles whole, so that tiles as tall as the page would be decoded
  // again for every band. A band is a row of tiles instead where one fits; where none does, each tile is decoded
  // once, to grey kept apart from the page. Where that grey cannot be kept, bands are cut from the rows of tiles.
  void UseTiles(TIFF* tiff) {
    tileWidth_ = static_cast<int>(std::clamp<uint32_t>(Field<uint32_t>(tiff, TIFFTAG_TILEWIDTH), 1, width_));
    tileLength_ = static_cast<int>(std::clamp<uint32_t>(Field<uint32_t>(tiff, TIFFTAG_TILELENGTH), 1, height_));
    grey_.resize(static_cast<size_t>(width_));
    const int64_t tileRowBytes = int64_t{tileLength_} * width_ * 4;
    const int64_t binaryPageBytes = int64_t{width_} * height_ / 8;
    if (tileRowBytes <= std::max(kColourBandBytes, kMostTileRowsPerBinaryPage * binaryPageBytes)) {
      bandRows_ = tileLength_;
      band_.resize(static_cast<size_t>(bandRows_) * width_);
      if (CanHoldSubsampledTile()) tileSamples_.resize(static_cast<size_t>(TIFFTileSize(tiff)));
      return;
    }
    tiles_ = SpillStore::Make(int64_t{width_} * height_);
    if (tiles_) {
      bandRows_ = static_cast<int>(std::clamp<int64_t>(kColourBandBytes / width_, 1, tileLength_));
      greyBand_.resize(static_cast<size_t>(bandRows_) * width_);
      // What the decoder says of damage is heard once, from the decoding that gives the page.
      const Complaints before = complaints_;
      if (DecodeTiles()) return;
      complaints_ = before;
      decodedBands_ = 0;
    }
    CutBandsFromTileRows();
  }

  // Without `tiles_`, or instead of them.
  void CutBandsFromTileRows() {
    tiles_.reset();
    greyBand_ = {};
    tileRows_ = {};
    const int64_t fitting = std::max<int64_t>(1, kColourBandBytes / (int64_t{width_} * 4));
    bandRows_ = static_cast<int>(std::clamp<int64_t>(std::min<int64_t>(tileLength_, fitting), 1, height_));
    if (CanHoldSubsampledTile()) {
      tileSamples_.resize(static_cast<size_t>(TIFFTileSize(image_.tif)));
      bandRows_ = std::min(tileLength_, PieceRows(int64_t{kColourBandBytes} * tileWidth_ / width_));
    }
    band_.resize(static_cast<size_t>(bandRows_) * width_);
    bandTop_ = bandHeight_ = 0;
  }

  // The decoder's reading of tiles finds the samples of a band that starts inside a tile of subsampled colour as if
  // each row had whole pixels, and it skips the part of a tile of blocks of 4 x 4 that reaches past the page by too
  // little; both garble the page. Its bands are coloured here from their tiles' samples instead, each tile held whole.
  bool CanHoldSubsampledTile() const {
    const tmsize_t tileBytes = TIFFTileSize(image_.tif);
    return IsSubsampled() && image_.isContig && tileBytes > 0 && tileBytes <= kLargestLibraryBlock;
  }

  // The band of rows from a block at or above `row` to the end of its row of tiles at most, each of its tiles decoded
  // whole for it.
  void LoadBandFromTileSamples(int row) {
    TIFF* const tiff = image_.tif;
    const int tileTop = row / tileLength_ * tileLength_;
    bandTop_ = tileTop + (row - tileTop) / bandRows_ * bandRows_;
    bandHeight_ = std::min({bandRows_, height_ - bandTop_, tileTop + tileLength_ - bandTop_});
    const int blockRows = BlockRows();
    const auto at = static_cast<size_t>((bandTop_ - tileTop) / blockRows) *
                    static_cast<size_t>(TIFFVTileSize64(tiff, static_cast<uint32_t>(blockRows)));
    // What a damaged tile does not give stays white.
    std::ranges::fill(band_, UINT32_MAX);
    for (int left = 0; left < width_; left += tileWidth_) {
      const bool isDecoded = TIFFReadTile(tiff, tileSamples_.data(), static_cast<uint32_t>(left),
                                          static_cast<uint32_t>(tileTop), 0, 0) >= 0;
      decodedBands_ += isDecoded;
      if (isDecoded)
        PutTileRows(tileSamples_, tileSamples_.size(), at, std::min(tileWidth_, width_ - left), bandHeight_,
                    &band_[static_cast<size_t>(left)], width_);
    }
  }

  // Where a row of a tile is kept: the rows of tiles above take `width_` bytes a row, the tiles to the left in the
  // same row of tiles `left` bytes a row.
  int64_t StoredAt(int tileTop, int left, int y) const {
    const int tileHeight = std::min(tileLength_, height_ - tileTop);
    const int tileWidth = std::min(tileWidth_, width_ - left);
    return int64_t{tileTop} * width_ + int64_t{left} * tileHeight + int64_t{y - tileTop} * tileWidth;
  }

  // Each tile to grey in `tiles_`; false where the grey cannot all be kept.
  [[nodiscard]] bool DecodeTiles() {
    std::vector<uint8_t> samples;
    return CanColourTilesInPieces(samples) ? DecodeEachTileOnce(samples) : DecodeTilesABandAtATime();
  }

  // As many rows of a tile as the decoder's reading of tiles colours at a time.
  int BandRowsOfATile() const {
    return static_cast<int>(std::clamp<int64_t>(kColourBandBytes / (int64_t{tileWidth_} * 4), 1, tileLength_));
  }

  // Of a tile whose samples are stored in planes of their own, those that the decoder's conversion takes, in its
  // order: each colour's, then the opacity's (or a fourth ink's) where it reads one.
  int ColourPlanes() const {
    const bool isGrey = image_.photometric == PHOTOMETRIC_MINISWHITE || image_.photometric == PHOTOMETRIC_MINISBLACK ||
                        image_.photometric == PHOTOMETRIC_PALETTE;
    return isGrey ? 1 : 3;
  }
  bool HasOpacityPlane() const { return image_.alpha != 0; }
  int TilePlanes() const { return image_.isContig ? 1 : ColourPlanes() + (HasOpacityPlane() ? 1 : 0); }

  // The decoder decodes a tile only whole, so a tile whose colours take more than a band is decoded to its samples,
  // which are coloured a piece at a time. `samples` is sized for the tile's planes where the tile is no larger than
  // the decoder itself would take.
  bool CanColourTilesInPieces(std::vector<uint8_t>& samples) const {
    const tmsize_t tileBytes = TIFFTileSize(image_.tif);
    if ((BandRowsOfATile() == tileLength_ && !IsSubsampled()) || tileBytes <= 0 ||
        tileBytes > kLargestLibraryBlock / TilePlanes() || (IsSubsampled() && !image_.isContig))
      return false;
    samples.resize(static_cast<size_t>(tileBytes) * TilePlanes());
    return true;
  }

  // The decoder's conversion goes row by row, except for subsampled colour, whose samples come in blocks of rows
  // (JPEG's come converted). A piece of a tile starts at a block.
  int BlockRows() const { return image_.photometric == PHOTOMETRIC_YCBCR ? Subsampling(image_.tif).down : 1; }
  bool IsSubsampled() const { return image_.photometric == PHOTOMETRIC_YCBCR && !HasWholePixels(image_.tif); }

  // As many rows of a tile as are coloured at a time from its samples, whole blocks of them.
  int PieceRows(int64_t bytes) const {
    const int blockRows = BlockRows();
    const int64_t rows = std::clamp<int64_t>(bytes / (int64_t{tileWidth_} * 4), 1, tileLength_);
    return static_cast<int>(std::max<int64_t>(blockRows, rows / blockRows * blockRows));
  }

  // Each tile is decoded once to its samples, which the decoder's conversion turns into colours a few rows at a
  // time, as TIFFRGBAImageGet does for the whole tile.
  [[nodiscard]] bool DecodeEachTileOnce(std::span<uint8_t> samples) {
    TIFF* const tiff = image_.tif;
    const int planes = TilePlanes();
    const size_t planeBytes = samples.size() / planes;
    const int blockRows = BlockRows();
    // Subsampled rows share their samples, so rows are found by their block.
    const auto blockBytes = static_cast<size_t>(TIFFVTileSize64(tiff, static_cast<uint32_t>(blockRows)));
    const int pieceRows = PieceRows(kTilePieceBytes);
    std::vector<uint32_t> colours(static_cast<size_t>(tileWidth_) * pieceRows);
    std::vector<uint8_t> grey(colours.size());
    for (int tileTop = 0; tileTop < height_; tileTop += tileLength_) {
      const int tileBottom = std::min(tileTop + tileLength_, height_);
      for (int left = 0; left < width_; left += tileWidth_) {
        const int tileWidth = std::min(tileWidth_, width_ - left);
        // The decoder stops at the first plane that cannot be decoded, and the tile stays white.
        bool isDecoded = true;
        for (int plane = 0; plane < planes && isDecoded; ++plane) {
          isDecoded = TIFFReadTile(tiff, &samples[static_cast<size_t>(plane) * planeBytes], static_cast<uint32_t>(left),
                                   static_cast<uint32_t>(tileTop), 0, static_cast<uint16_t>(plane)) >= 0;
        }
        decodedBands_ += isDecoded;
        for (int top = tileTop; top < tileBottom; top += pieceRows) {
          const int rows = std::min(pieceRows, tileBottom - top);
          const size_t pixels = static_cast<size_t>(tileWidth) * rows;
          std::fill_n(colours.begin(), pixels, UINT32_MAX);
          if (isDecoded)
            PutTileRows(samples, planeBytes, static_cast<size_t>((top - tileTop) / blockRows) * blockBytes, tileWidth,
                        rows, colours.data(), tileWidth);
          for (size_t pixel = 0; pixel < pixels; ++pixel) grey[pixel] = GreyOnWhitePaper(colours[pixel]);
          if (!tiles_->Write(StoredAt(tileTop, left, top), {grey.data(), pixels})) return false;
        }
      }
    }
    return true;
  }

  // `rows` rows of `width` pixels from `at` in each plane of a tile's samples, to colours whose rows are `stride`
  // apart. Subsampled colour is coloured a block of rows at a time: the decoder's conversion of blocks 4 pixels square
  // skips too little of a tile that reaches past the page before its next block of rows.
  void PutTileRows(std::span<uint8_t> samples, size_t planeBytes, size_t at, int width, int rows, uint32_t* colours,
                   int stride) {
    const auto storedWidth = static_cast<int32_t>(Field<uint32_t>(image_.tif, TIFFTAG_TILEWIDTH));
    const auto across = static_cast<uint32_t>(width);
    if (IsSubsampled()) {
      const int blockRows = BlockRows();
      const auto blockBytes = static_cast<size_t>(TIFFVTileSize64(image_.tif, static_cast<uint32_t>(blockRows)));
      for (int top = 0; top < rows; top += blockRows) {
        image_.put.contig(&image_, colours + static_cast<size_t>(top) * stride, 0, 0, across,
                          static_cast<uint32_t>(std::min(blockRows, rows - top)), 0, stride - width,
                          &samples[at + static_cast<size_t>(top / blockRows) * blockBytes]);
      }
      return;
    }
    const int32_t skipped = storedWidth - width;
    const auto down = static_cast<uint32_t>(rows);
    if (image_.isContig) {
      image_.put.contig(&image_, colours, 0, 0, across, down, skipped, stride - width, &samples[at]);
      return;
    }
    const auto plane = [&](int index) { return &samples[static_cast<size_t>(index) * planeBytes + at]; };
    const bool isGrey = ColourPlanes() == 1;
    image_.put.separate(&image_, colours, 0, 0, across, down, skipped, stride - width, plane(0), plane(isGrey ? 0 : 1),
                        plane(isGrey ? 0 : 2), HasOpacityPlane() ? plane(ColourPlanes()) : nullptr);
  }

  // Through the decoder's own reading of tiles, a band of their rows at a time: a tile larger than a band, of
  // subsampled colour or larger than the decoder takes at once, is decoded again for each band.
  [[nodiscard]] bool DecodeTilesABandAtATime() {
    const int chunkRows = BandRowsOfATile();
    std::vector<uint32_t> colours(static_cast<size_t>(tileWidth_) * chunkRows);
    std::vector<uint8_t> grey(colours.size());
    for (int tileTop = 0; tileTop < height_; tileTop += tileLength_) {
      const int tileBottom = std::min(tileTop + tileLength_, height_);
      for (int left = 0; left < width_; left += tileWidth_) {
        const int tileWidth = std::min(tileWidth_, width_ - left);
        for (int top = tileTop; top < tileBottom; top += chunkRows) {
          const int rows = std::min(chunkRows, tileBottom - top);
          const size_t pixels = static_cast<size_t>(tileWidth) * rows;
          image_.row_offset = top;
          image_.col_offset = left;
          // What a damaged tile does not give stays white.
          std::fill_n(colours.begin(), pixels, UINT32_MAX);
          decodedBands_ += TIFFRGBAImageGet(&image_, colours.data(), static_cast<uint32_t>(tileWidth),
                                            static_cast<uint32_t>(rows)) != 0;
          for (size_t pixel = 0; pixel < pixels; ++pixel) grey[pixel] = GreyOnWhitePaper(colours[pixel]);
          if (!tiles_->Write(StoredAt(tileTop, left, top), {grey.data(), pixels})) return false;
        }
      }
    }
    return true;
  }

  // Bands are cut within a row of tiles, where each tile's part of them is one run of bytes.
  std::span<const uint8_t> NextStoredRow() {
    if ((next_ < bandTop_ || next_ >= bandTop_ + bandHeight_) && !ReadStoredBandOf(next_)) {
      // A temporary file that cannot be read back costs decoding the tiles again for each band, not the page. What
      // the decoder says of damage was heard from the decoding into the file.
      CutBandsFromTileRows();
      complaints_.Mute();
      return NextRow();
    }
    return {&greyBand_[static_cast<size_t>(next_++ - bandTop_) * width_], static_cast<size_t>(width_)};
  }

  // False where the rows cannot all be read back from `tiles_`.
  [[nodiscard]] bool ReadStoredBandOf(int row) {
    bandTop_ = row;
    const int tileTop = row / tileLength_ * tileLength_;
    bandHeight_ = std::min({bandRows_, height_ - row, tileTop + tileLength_ - row});
    for (int left = 0; left < width_; left += tileWidth_) {
      const int tileWidth = std::min(tileWidth_, width_ - left);
      tileRows_.resize(static_cast<size_t>(tileWidth) * bandHeight_);
      if (!tiles_->Read(StoredAt(tileTop, left, bandTop_), tileRows_)) return false;
      for (int y = 0; y < bandHeight_; ++y) {
        std::copy_n(&tileRows_[static_cast<size_t>(y) * tileWidth], tileWidth,
                    &greyBand_[static_cast<size_t>(y) * width_ + left]);
      }
    }
    return true;
  }

  // Of subsampled colour: each block of pixels shares its colour.
  struct Blocks {
    int across = 1;
    int down = 1;
  };
  static Blocks Subsampling(TIFF* tiff) {
    uint16_t across = 1;
    uint16_t down = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
    return {std::max<int>(across, 1), std::max<int>(down, 1)};
  }

  // Subsampled colour comes in blocks of rows, not in rows.
  static bool HasWholePixels(TIFF* tiff) {
    if (Field<uint16_t>(tiff, TIFFTAG_PHOTOMETRIC) != PHOTOMETRIC_YCBCR) return true;
    const Blocks blocks = Subsampling(tiff);
    return blocks.across == 1 && blocks.down == 1;
  }

  void LoadBandOf(int row) {
    if (!tileSamples_.empty()) {
      LoadBandFromTileSamples(row);
      return;
    }
    bandTop_ = row / bandRows_ * bandRows_;
    bandHeight_ = std::min(bandRows_, height_ - bandTop_);
    if (!scanlines_.empty()) {
      // A block of subsampled colour is lost with any of its rows.
      bool isRead = true;
      for (int y = bandTop_; y < bandTop_ + bandHeight_; ++y) {
        bool isRowRead = true;
        for (size_t plane = 0; plane < scanlines_.size(); ++plane)
          isRowRead &= scanlines_[plane].Read(&samples_[plane][static_cast<size_t>(y - bandTop_) * scanlineBytes_], y);
        if (y >= rowsTried_) {
          rowsTried_ = y + 1;
          lostRows_ += !isRowRead;
        }
        isRead &= isRowRead;
      }
      std::ranges::fill(band_, UINT32_MAX);
      if (isRead) PutRows(bandTop_, bandHeight_);
      return;
    }
    image_.row_offset = bandTop_;
    image_.col_offset = 0;
    // What a damaged band does not give stays white.
    std::ranges::fill(band_, UINT32_MAX);
    decodedBands_ +=
        TIFFRGBAImageGet(&image_, band_.data(), static_cast<uint32_t>(width_), static_cast<uint32_t>(bandHeight_)) != 0;
  }

  // The colour comes multiplied by its opacity.
  static uint8_t GreyOnWhitePaper(uint32_t colour) {
    const uint32_t luma = Luma(TIFFGetR(colour), TIFFGetG(colour), TIFFGetB(colour));
    return static_cast<uint8_t>(std::min(255u, luma + 255 - TIFFGetA(colour)));
  }

  Complaints& complaints_;
  TIFFRGBAImage image_ = {};
  bool begun_ = false;
  int width_;
  int height_;
  int bandRows_ = 1;
  int bandTop_ = 0;
  int bandHeight_ = 0;
  int next_ = 0;
  int decodedBands_ = 0;
  int rowsTried_ = 0;
  int64_t lostRows_ = 0;                       // Of the first pass.
  std::vector<TiffHandle> planeHandles_;       // For the planes after the first.
  std::vector<StripReader> scanlines_;         // Of each plane, where the rows are decoded one at a time.
  std::vector<std::vector<uint8_t>> samples_;  // Of the row, or of a block of rows, plane by plane.
  size_t scanlineBytes_ = 0;
  std::vector<uint32_t> band_;
  std::vector<uint8_t> grey_;
  int tileWidth_ = 0;
  int tileLength_ = 0;
  std::optional<SpillStore> tiles_;  // Of tiles too tall for a band of them.
  std::vector<uint8_t> greyBand_;    // Out of `tiles_`.
  std::vector<uint8_t> tileRows_;
  std::vector<uint8_t> tileSamples_;  // Of a tile of subsampled colour, where bands are cut from its rows.
};

// How a page stored in one of the eight orientations is turned upright: its rows become columns first where the
// stored rows run down the page, then it is mirrored.
struct Turn {
  bool transposes = false;
  bool mirrorsAcross = false;
  bool mirrorsDown = false;

  static Turn Of(uint16_t orientation) {
    switch (orientation) {
      case ORIENTATION_TOPRIGHT: return {.mirrorsAcross = true};
      case ORIENTATION_BOTRIGHT: return {.mirrorsAcross = true, .mirrorsDown = true};
      case ORIENTATION_BOTLEFT: return {.mirrorsDown = true};
      case ORIENTATION_LEFTTOP: return {.transposes = true};
      case ORIENTATION_RIGHTTOP: return {.transposes = true, .mirrorsAcross = true};
      case ORIENTATION_RIGHTBOT: return {.transposes = true, .mirrorsAcross = true, .mirrorsDown = true};
      case ORIENTATION_LEFTBOT: return {.transposes = true, .mirrorsDown = true};
      default: return {};
    }
  }
  bool IsNone() const { return !transposes && !mirrorsAcross && !mirrorsDown; }
};

// Eight rows of eight pixels, the first row in the high byte and the first pixel of a row in its high bit, become
// eight columns.
uint64_t TransposeBlock(uint64_t block) {
  uint64_t swapped = (block ^ block >> 7) & 0x00AA00AA00AA00AAull;
  block ^= swapped ^ swapped << 7;
  swapped = (block ^ block >> 14) & 0x0000CCCC0000CCCCull;
  block ^= swapped ^ swapped << 14;
  swapped = (block ^ block >> 28) & 0x00000000F0F0F0F0ull;
  return block ^ swapped ^ swapped << 28;
}

// `transposed` is as wide as `page` is high and as high as it is wide, and white.
void Transpose(const host::CImage& page, host::CImage& transposed) {
  const int width = page.info.width;
  const int height = page.info.height;
  const size_t rowBytes = static_cast<size_t>(page.info.bytesPerRow);
  const size_t transposedRowBytes = static_cast<size_t>(transposed.info.bytesPerRow);
  for (int top = 0; top < height; top += 8) {
    const int rows = std::min(8, height - top);
    const uint8_t* band = page.Row(top);
    uint8_t* transposedColumn = transposed.bits.data() + top / 8;
    for (int left = 0; left < width; left += 8) {
      uint64_t block = 0;
      for (int row = 0; row < rows; ++row) block |= uint64_t{band[row * rowBytes + left / 8]} << (56 - 8 * row);
      if (block == 0) continue;  // Most of a page is paper.
      block = TransposeBlock(block);
      uint8_t* first = transposedColumn + left * transposedRowBytes;
      for (int column = 0; column < std::min(8, width - left); ++column)
        first[column * transposedRowBytes] = static_cast<uint8_t>(block >> (56 - 8 * column));
    }
  }
}

void MirrorAcross(host::CImage& page) {
  static const std::array<uint8_t, 256> kReversed = [] {
    std::array<uint8_t, 256> reversed{};
    for (int byte = 0; byte < 256; ++byte) {
      for (int bit = 0; bit < 8; ++bit) reversed[byte] |= ((byte >> bit) & 1) << (7 - bit);
    }
    return reversed;
  }();
  const size_t usedBytes = (static_cast<size_t>(page.info.width) + 7) / 8;
  // Reversing whole bytes moves the last pixel this far from the left edge.
  const int shift = static_cast<int>(usedBytes * 8 - page.info.width);
  for (int y = 0; y < page.info.height; ++y) {
    const std::span<uint8_t> row(page.Row(y), usedBytes);
    std::ranges::reverse(row);
    for (uint8_t& byte : row) byte = kReversed[byte];
    if (shift == 0) continue;
    for (size_t at = 0; at < usedBytes; ++at) {
      const int next = at + 1 < usedBytes ? row[at + 1] : 0;
      row[at] = static_cast<uint8_t>(row[at] << shift | next >> (8 - shift));
    }
  }
}

void MirrorDown(host::CImage& page) {
  const size_t rowBytes = static_cast<size_t>(page.info.bytesPerRow);
  for (int top = 0, bottom = page.info.height - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(page.Row(top), page.Row(top) + rowBytes, page.Row(bottom));
}

constexpr char kChainLoops[] =
    "no page after this one can be found: the file's link to the next page leads back to one already read";

class TiffFile : public ImageFile {
 public:
  TiffFile(File file, const std::string& name)
      : file_(std::move(file)), name_(name), complaints_(name), fileBytes_(FileSize(file_.get())) {
    complaints_.SetFileBytes(fileBytes_);
    tiff_ = Open();
    if (!tiff_) RequireDirectory(0, "the first page's directory");
    Require(tiff_ != nullptr, complaints_, "no TIFF header");
    complaints_.Clear();
    FindPages();
  }

  int PageCount() const override { return static_cast<int>(pageDirectories_.size()); }

  host::CImage ReadPage(int index) override {
    // Said of the last page, even where it cannot be read.
    const std::string chainEnd = index == loopsAfterPage_ ? kChainLoops : "";
    warning_ = chainEnd;
    complaints_.Clear();
    const bool isPage = index >= 0 && static_cast<size_t>(index) < pageDirectories_.size();
    if (isPage && !OpenDirectory(pageDirectories_[index]))
      RequireDirectory(pageDirectories_[index], "the page's directory");
    Require(isPage && openDirectory_ >= 0, complaints_, "the page cannot be found");
    const auto width = Field<uint32_t>(TIFFTAG_IMAGEWIDTH);
    const auto height = Field<uint32_t>(TIFFTAG_IMAGELENGTH);
    const Turn turn = Turn::Of(Field<uint16_t>(TIFFTAG_ORIENTATION));
    // The size that the engine is to take is checked before anything is decoded.
    host::CImage page = turn.transposes ? BlankPage(height, width) : BlankPage(width, height);
    if (turn.transposes) {
      host::CImage stored = BlankPage(width, height);
      ReadStoredPage(stored);
      Transpose(stored, page);
      page.info.xDpi = stored.info.yDpi;
      page.info.yDpi = stored.info.xDpi;
    } else {
      ReadStoredPage(page);
    }
    if (turn.mirrorsAcross) MirrorAcross(page);
    if (turn.mirrorsDown) MirrorDown(page);
    if (!turn.IsNone()) ClearRowPadding(page.info, page.bits.data());
    warning_ = complaints_.Warning();
    if (!chainEnd.empty()) warning_ += (warning_.empty() ? "" : "; ") + chainEnd;
    return page;
  }

 private:
  // Every handle reads through the one file, and libtiff seeks before each read.
  TiffHandle Open() {
    const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                               TIFFOpenOptionsFree);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), NoteError, &complaints_);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), NoteWarning, &complaints_);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kLargestLibraryBlock);
    std::rewind(file_.get());
    return {TIFFClientOpenExt(name_.c_str(), "rm", file_.get(), ReadFile, WriteFile, SeekFile, CloseFile, FileSize,
                              MapFile, UnmapFile, options.get()),
            TIFFClose};
  }

  // Where the directory numbered `directory` cannot be read for what the file's layout of it says, that cause, which
  // libtiff gives in words of its own reading ("Can not read TIFF directory count").
  void RequireDirectory(int directory, const std::string& named) {
    const std::optional<uint64_t> offset = Chain().OffsetOf(static_cast<size_t>(directory));
    const std::string damage = offset ? Chain().DamageAt(*offset, named) : "";
    if (!damage.empty()) throw Failure("damaged TIFF: " + damage);
    if (directory == 0 && Chain().NamesNoFirstDirectory()) throw Failure("damaged TIFF: the header names no page");
  }

  DirectoryChain& Chain() {
    if (!chain_) chain_.emplace(file_.get(), fileBytes_);
    return *chain_;
  }

  // More handles at the open page's directory.
  std::vector<TiffHandle> OpenPlanes(int count) {
    // What these say of the directory has been heard from the first.
    const bool wasMuted = complaints_.IsMuted();
    complaints_.Mute();
    const ScopeGuard hearAgain([&] {
      if (!wasMuted) complaints_.Unmute();
    });
    std::vector<TiffHandle> handles;
    for (int plane = 0; plane < count; ++plane) {
      TiffHandle handle = Open();
      Require(handle && TIFFSetDirectory(handle.get(), static_cast<tdir_t>(openDirectory_)), complaints_,
              "the page's planes cannot be found");
      handles.push_back(std::move(handle));
    }
    return handles;
  }

  static int NoteError(TIFF* /*tiff*/, void* complaints, const char* /*module*/, const char* format,
                       va_list arguments) {
    static_cast<Complaints*>(complaints)->Note(/*isError=*/true, format, arguments);
    return 1;
  }

  static int NoteWarning(TIFF* /*tiff*/, void* complaints, const char* /*module*/, const char* format,
                         va_list arguments) {
    static_cast<Complaints*>(complaints)->Note(/*isError=*/false, format, arguments);
    return 1;
  }

  // A page is every directory but the reduced copies of another (thumbnails) and the masks over one, which readers
  // of TIFF leave out where the file has a page besides. The directories are read in order along the chain; one that
  // cannot be read stays a page, and so do those after it, so that reading it reports the damage. A chain that
  // leads back to a directory already read ends where it does, and the last page says so.
  void FindPages() {
    const tdir_t chained = TIFFNumberOfDirectories(tiff_.get());
    // Where the chain breaks off, one more page was promised.
    const bool isChainBroken = complaints_.HasError();
    tdir_t directory = 0;
    bool isRead = true;
    while (isRead && directory < chained) {
      if ((Field<uint32_t>(TIFFTAG_SUBFILETYPE) & (FILETYPE_REDUCEDIMAGE | FILETYPE_MASK)) == 0)
        pageDirectories_.push_back(static_cast<int>(directory));
      isRead = ++directory == chained || TIFFReadDirectory(tiff_.get()) != 0;
    }
    for (; directory < chained; ++directory) pageDirectories_.push_back(static_cast<int>(directory));
    // A file of nothing but thumbnails still shows them.
    if (pageDirectories_.empty()) {
      for (directory = 0; directory < chained; ++directory) pageDirectories_.push_back(static_cast<int>(directory));
    }
    if (isChainBroken) pageDirectories_.push_back(static_cast<int>(chained));
    // libtiff stops counting, with a mere warning, at a link back into the chain; the last directory then still
    // names a next one. So does the one before a directory that cannot be read, where libtiff stays.
    const bool loops = !isChainBroken && isRead && chained > 0 && !TIFFLastDirectory(tiff_.get());
    if (loops) loopsAfterPage_ = static_cast<int>(pageDirectories_.size()) - 1;
    complaints_.Clear();
  }

  // The pages are read in order, each directory from the one before: finding one from the start of the chain each
  // time would take time that grows with the square of the pages. After a directory that cannot be read, or going
  // back, the directory is found by its offset, which the chain gives once for all.
  bool OpenDirectory(int directory) {
    bool isOpen = false;
    std::optional<uint64_t> offset;
    if (openDirectory_ >= 0 && directory > openDirectory_) {
      while (openDirectory_ < directory && TIFFReadDirectory(tiff_.get()) != 0) ++openDirectory_;
      isOpen = openDirectory_ == directory;
    } else if (directory > 0 && (offset = Chain().OffsetOf(static_cast<size_t>(directory)))) {
      isOpen = TIFFSetSubDirectory(tiff_.get(), *offset) != 0;
    } else {
      isOpen = TIFFSetDirectory(tiff_.get(), static_cast<tdir_t>(directory)) != 0;
    }
    openDirectory_ = isOpen ? directory : -1;
    return isOpen;
  }

  template <typename Value>
  Value Field(uint32_t tag) const {
    return cli::Field<Value>(tiff_.get(), tag);
  }

  void ReadResolution(host::CImage& page) const {
    const auto unit = Field<uint16_t>(TIFFTAG_RESOLUTIONUNIT);
    if (unit == RESUNIT_NONE) return;
    const double scale = unit == RESUNIT_CENTIMETER ? kCentimetresPerInch : 1;
    SetResolution(page, Field<float>(TIFFTAG_XRESOLUTION) * scale, Field<float>(TIFFTAG_YRESOLUTION) * scale);
  }

  // The pixels as they are stored, row by row from the first; the resolution as the file gives it for those rows.
  void ReadStoredPage(host::CImage& page) {
    ReadResolution(page);
    RequireSensibleLayout(page);
    complaints_.StartDecoding();
    HoldsPackedRows() ? ReadPackedRows(page) : ReadThroughGrey(page);
  }

  // The samples that each pixel's colour takes, as the readers of each photometric use them; ink other than CMYK
  // and colour of kinds that neither reads are left to the decoder to refuse.
  int ColourSamples() const {
    switch (Field<uint16_t>(TIFFTAG_PHOTOMETRIC)) {
      case PHOTOMETRIC_MINISWHITE:
      case PHOTOMETRIC_MINISBLACK:
      case PHOTOMETRIC_PALETTE:
      case PHOTOMETRIC_MASK: return 1;
      case PHOTOMETRIC_SEPARATED: return 4;
      default: return 3;
    }
  }

  // Checked before any row or tile is sized, since a file of a few bytes may give a pixel tens of thousands of
  // samples, or a page of a few pixels tiles of hundreds of megabytes, which the decoder fills from its few bytes.
  void RequireSensibleLayout(const host::CImage& page) const {
    const int samples = Field<uint16_t>(TIFFTAG_SAMPLESPERPIXEL);
    if (samples > ColourSamples() + kMostExtraSamples) {
      throw Failure("damaged or unsupported TIFF: " + std::to_string(samples) +
                    " samples a pixel, where its colour takes " + std::to_string(ColourSamples()) + " and at most " +
                    std::to_string(kMostExtraSamples) + " more are read");
    }
    if (!TIFFIsTiled(tiff_.get())) return;
    // Tiles larger than the page are common where the page is small, so any tile within a band's bytes is taken.
    const uint64_t pageBytes = TIFFScanlineSize64(tiff_.get()) * static_cast<uint64_t>(page.info.height);
    if (TIFFTileSize64(tiff_.get()) <= std::max<uint64_t>(kColourBandBytes, pageBytes)) return;
    throw Failure("damaged or unsupported TIFF: tiles of " + std::to_string(Field<uint32_t>(TIFFTAG_TILEWIDTH)) +
                  " x " + std::to_string(Field<uint32_t>(TIFFTAG_TILELENGTH)) + " pixels, too large for a page of " +
                  std::to_string(page.info.width) + " x " + std::to_string(page.info.height));
  }

  bool HoldsPackedRows() const {
    const auto photometric = Field<uint16_t>(TIFFTAG_PHOTOMETRIC);
    return Field<uint16_t>(TIFFTAG_BITSPERSAMPLE) == 1 && Field<uint16_t>(TIFFTAG_SAMPLESPERPIXEL) == 1 &&
           (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) &&
           !TIFFIsTiled(tiff_.get());
  }

  void ReadPackedRows(host::CImage& page) {
    Require(TIFFScanlineSize(tiff_.get()) <= page.info.bytesPerRow, complaints_, "rows longer than the image is wide");
    const bool isInverted = Field<uint16_t>(TIFFTAG_PHOTOMETRIC) == PHOTOMETRIC_MINISBLACK;
    StripReader reader(tiff_.get(), complaints_);
    for (int y = 0; y < page.info.height; ++y) {
      // A lost row is white, whatever the decoder left in it.
      if (!reader.Read(page.Row(y), y)) std::memset(page.Row(y), isInverted ? 0xFF : 0, page.info.bytesPerRow);
    }
    reader.RequireSomeRows();
    complaints_.NoteLostRows(reader.LostRows(), page.info.height);
    if (isInverted) InvertBytes(page.bits);
    ClearRowPadding(page.info, page.bits.data());
  }

  void ReadThroughGrey(host::CImage& page) {
    if (std::optional<SampleLayout> layout = SampleLayout::Of(tiff_.get())) {
      ScanlineGreyRows rows(tiff_.get(), complaints_, std::move(*layout), page.info.width, page.info.height);
      Threshold(rows, page);
      rows.RequireSomeRows();
      complaints_.NoteLostRows(rows.LostRows(), page.info.height);
    } else {
      ColourBandRows rows(tiff_.get(), complaints_, page.info.width, page.info.height,
                          [this](int count) { return OpenPlanes(count); });
      Threshold(rows, page);
      rows.RequireSomeRows();
      complaints_.NoteLostRows(rows.LostRows(), page.info.height);
    }
  }

  File file_;
  std::string name_;
  Complaints complaints_;
  uint64_t fileBytes_;
  std::optional<DirectoryChain> chain_;  // Once a directory is not found from the one before.
  TiffHandle tiff_{nullptr, TIFFClose};
  std::vector<int> pageDirectories_;
  // None at first, so that the first page's directory is read again and its complaints are heard.
  int openDirectory_ = -1;
  int loopsAfterPage_ = -1;  // The last page, where the chain of directories links back into itself; else none.
};

}  // namespace

std::unique_ptr<ImageFile> OpenTiff(File file, const std::string& name) {
  return std::make_unique<TiffFile>(std::move(file), name);
}

}  // namespace lumorix::cli
