#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <thread>

#include "cli/images/formats_internal.h"
#include "cli/images/image_file.h"
#include "host/settings.h"
#include "tests/cli/image_files.h"
#include "tests/cli/image_formats.h"
#include "tests/support/scratch_folder.h"

namespace lumorix::test {
namespace {

using testing::HasSubstr;
using testing::Not;

using Writer = std::function<void(const std::string& path)>;

struct FormatCase {
  const char* name;
  Writer write;
  int dpi = 300;
};

class Images : public testing::Test {
 protected:
  host::CImage Read(const std::string& name) { return cli::ImageFile::Open(folder_.Path(name))->ReadPage(0); }

  // A grey page may differ from its drawing in a pixel here and there, as thresholds go.
  static bool Shows(const host::CImage& image, const Picture& picture, double mostDifferent = 0.01) {
    if (image.info.width != picture.width || image.info.height != picture.height) return false;
    int differences = 0;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) differences += image.IsInk(x, y) != picture.At(x, y);
    }
    return differences <= mostDifferent * picture.width * picture.height;
  }

  std::string FailureOf(const std::string& name) {
    try {
      Read(name);
    } catch (const cli::Failure& failure) {
      return failure.what();
    }
    return "";
  }

  // Blocks of four pixels, which JPEG keeps as they are.
  const Picture picture_ = [] {
    const Picture cells = Picture::Random(20, 15, 30, 1);
    Picture picture(80, 60);
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) picture.Set(x, y, cells.At(x / 4, y / 4));
    }
    return picture;
  }();
  const ScratchFolder folder_;
};

std::vector<FormatCase> EveryFormat(const Picture& picture) {
  const auto tiff = [&](ColourTiff form) {
    return [&picture, form](const std::string& path) { WriteColourTiff(path, picture, form); };
  };
  const auto png = [&](ColourPng form) {
    return [&picture, form](const std::string& path) { WriteColourPng(path, picture, form); };
  };
  const auto jpeg = [&](ColourJpeg form) {
    return [&picture, form](const std::string& path) { WriteJpeg(path, picture, form); };
  };
  const auto netpbm = [&](char type, int largest = 255) {
    return
        [&picture, type, largest](const std::string& path) { WriteBytes(path, NetpbmBytes(picture, type, largest)); };
  };
  return {
      {"white.tif", [&](const std::string& path) { WriteTiff(path, {picture}); }},
      {"black.tif",
       [&](const std::string& path) {
         WriteTiff(path, {picture}, {.photometric = PHOTOMETRIC_MINISBLACK, .dotsPerCentimetre = 157.48f});
       },
       400},
      {"packed.pbm", [&](const std::string& path) { WriteBytes(path, PbmBytes(picture)); }},
      {"grey.tif", tiff({})},
      {"grey-16.tif", tiff({.bits = 16, .compression = COMPRESSION_ADOBE_DEFLATE})},
      {"grey-4.tif", tiff({.bits = 4})},
      {"grey-2.tif", tiff({.bits = 2, .compression = COMPRESSION_NONE})},
      {"white-is-zero.tif", tiff({.photometric = PHOTOMETRIC_MINISWHITE})},
      {"grey-opacity.tif", tiff({.channels = 2})},
      {"palette.tif", tiff({.photometric = PHOTOMETRIC_PALETTE})},
      {"palette-4.tif", tiff({.photometric = PHOTOMETRIC_PALETTE, .bits = 4})},
      {"rgb.tif", tiff({.photometric = PHOTOMETRIC_RGB, .channels = 3, .rowsPerStrip = 7})},
      {"rgb-16.tif", tiff({.photometric = PHOTOMETRIC_RGB, .bits = 16, .channels = 3})},
      {"rgba.tif", tiff({.photometric = PHOTOMETRIC_RGB, .channels = 4, .compression = COMPRESSION_PACKBITS})},
      {"rgb-planes.tif", tiff({.photometric = PHOTOMETRIC_RGB, .channels = 3, .rowsPerStrip = 16, .isPlanar = true})},
      {"grey-tiles.tif", tiff({.tileSide = 16})},
      {"rgb-tiles.tif", tiff({.photometric = PHOTOMETRIC_RGB, .channels = 3, .tileSide = 32})},
      {"from-bottom.tif", tiff({.orientation = ORIENTATION_BOTLEFT, .rowsPerStrip = 16})},
      {"ycbcr-jpeg.tif",
       tiff({.photometric = PHOTOMETRIC_YCBCR, .channels = 3, .compression = COMPRESSION_JPEG, .rowsPerStrip = 16})},
      {"grey.png", png({}), 200},
      {"grey-1.png", png({.bits = 1}), 200},
      {"grey-4.png", png({.bits = 4}), 200},
      {"grey-16.png", png({.bits = 16}), 200},
      {"grey-opacity.png", png({.colourType = PNG_COLOR_TYPE_GRAY_ALPHA}), 200},
      {"rgb.png", png({.colourType = PNG_COLOR_TYPE_RGB}), 200},
      {"rgba-16.png", png({.colourType = PNG_COLOR_TYPE_RGB_ALPHA, .bits = 16}), 200},
      {"palette.png", png({.colourType = PNG_COLOR_TYPE_PALETTE}), 200},
      {"interlaced.png", png({.isInterlaced = true}), 200},
      {"interlaced-rgb.png", png({.colourType = PNG_COLOR_TYPE_RGB, .isInterlaced = true}), 200},
      {"grey.jpg", jpeg({.dotsPerInch = 150}), 150},
      {"rgb.jpg", jpeg({.colours = JCS_RGB})},
      {"cmyk.jpg", jpeg({.colours = JCS_CMYK})},
      {"progressive.jpg", jpeg({.isProgressive = true})},
      {"grey.pgm", netpbm('5')},
      {"grey-16.pgm", netpbm('5', 1000)},
      {"digits.pgm", netpbm('2', 15)},
      {"rgb.ppm", netpbm('6')},
      {"digits.ppm", netpbm('3', 65535)},
  };
}

TEST_F(Images, EveryFormatAndLayoutGivesThePictureAndItsResolution) {
  for (const FormatCase& format : EveryFormat(picture_)) {
    SCOPED_TRACE(format.name);
    format.write(folder_.Path(format.name));
    const auto file = cli::ImageFile::Open(folder_.Path(format.name));
    const host::CImage page = file->ReadPage(0);
    EXPECT_TRUE(Shows(page, picture_));
    EXPECT_EQ(page.info.yDpi, format.dpi);
    EXPECT_EQ(file->Warning(), "");
    // A file that is cut short fails, or is read as far as it goes with a warning.
    const std::string bytes = folder_.Read(format.name);
    for (const size_t length : {size_t{0}, size_t{1}, size_t{6}, bytes.size() / 2}) {
      folder_.Write("cut", bytes.substr(0, length));
      std::string warning;
      try {
        const auto cut = cli::ImageFile::Open(folder_.Path("cut"));
        cut->ReadPage(0);
        warning = cut->Warning();
      } catch (const cli::Failure& failure) {
        warning = failure.what();
      }
      EXPECT_NE(warning, "") << length;
    }
  }
}

// An odd size, so that no row ends on a whole byte either way, and resolutions that tell the axes apart.
TEST_F(Images, EveryOrientationIsReadUprightWithItsResolution) {
  const Picture cells = Picture::Random(21, 15, 30, 4);
  Picture upright(83, 61);
  for (int y = 0; y < upright.height; ++y) {
    for (int x = 0; x < upright.width; ++x) upright.Set(x, y, cells.At(x / 4, y / 4));
  }
  const ColourTiff forms[] = {
      {.bits = 1, .compression = COMPRESSION_NONE, .rowsPerStrip = 16},
      {.rowsPerStrip = 16},
      {.photometric = PHOTOMETRIC_RGB, .channels = 3, .tileSide = 32},
      {.photometric = PHOTOMETRIC_RGB, .channels = 3, .rowsPerStrip = 16, .isPlanar = true},
  };
  for (const ColourTiff& form : forms) {
    for (int orientation = ORIENTATION_TOPLEFT; orientation <= ORIENTATION_LEFTBOT; ++orientation) {
      SCOPED_TRACE(testing::Message() << "form " << &form - forms << ", orientation " << orientation);
      ColourTiff turned = form;
      turned.orientation = orientation;
      turned.xDpi = 200;
      turned.yDpi = 100;
      WriteColourTiff(folder_.Path("turned.tif"), upright, turned);
      const host::CImage page = Read("turned.tif");
      EXPECT_TRUE(Shows(page, upright, form.bits == 1 ? 0 : 0.01));
      const bool isTransposed = orientation >= ORIENTATION_LEFTTOP;
      EXPECT_EQ(page.info.xDpi, isTransposed ? 100 : 200);
      EXPECT_EQ(page.info.yDpi, isTransposed ? 200 : 100);
    }
  }
}

// Thumbnails and masks go with a page; they are no pages of their own.
TEST_F(Images, ReducedCopiesAndMasksAreNoPages) {
  const auto write = [&](const std::string& name, std::span<const std::pair<const Picture*, uint32_t>> directories) {
    TIFF* tiff = TIFFOpen(folder_.Path(name).c_str(), "w");
    for (const auto& [picture, subfileType] : directories) {
      TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, subfileType);
      TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, picture->width);
      TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, picture->height);
      TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
      TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
      std::vector<uint8_t> rows = picture->Packed((picture->width + 7) / 8);
      TIFFWriteEncodedStrip(tiff, 0, rows.data(), std::ssize(rows));
      TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return cli::ImageFile::Open(folder_.Path(name));
  };
  const Picture first = Picture::Random(77, 60, 30, 1);
  const Picture second = Picture::Random(40, 90, 50, 2);
  const Picture thumbnail = Picture::Random(10, 8, 50, 3);
  const std::pair<const Picture*, uint32_t> directories[] = {
      {&thumbnail, FILETYPE_REDUCEDIMAGE},
      {&first, FILETYPE_PAGE},
      {&thumbnail, FILETYPE_MASK},
      {&second, 0},
      {&thumbnail, FILETYPE_REDUCEDIMAGE | FILETYPE_PAGE},
  };
  const auto file = write("pages.tif", directories);
  ASSERT_EQ(file->PageCount(), 2);
  EXPECT_TRUE(Shows(file->ReadPage(0), first, 0));
  EXPECT_TRUE(Shows(file->ReadPage(1), second, 0));
  EXPECT_TRUE(Shows(file->ReadPage(0), first, 0));
  EXPECT_THROW(file->ReadPage(2), cli::Failure);

  // Where there is nothing else, the thumbnail is what the file shows.
  const std::pair<const Picture*, uint32_t> alone[] = {{&thumbnail, FILETYPE_REDUCEDIMAGE}};
  const auto thumbnailOnly = write("thumbnail.tif", alone);
  ASSERT_EQ(thumbnailOnly->PageCount(), 1);
  EXPECT_TRUE(Shows(thumbnailOnly->ReadPage(0), thumbnail, 0));
}

TEST_F(Images, ReadsDigitsOfBitmapsAndRefusesAnImpossibleSize) {
  folder_.Write("plain.pbm", "P1 3 2\n10 1\n# note\n010");
  EXPECT_TRUE(Shows(Read("plain.pbm"), Picture::FromRows({"#.#", ".#."}), 0));
  folder_.Write("huge.pbm", "P4 40000 99999999999999999999 ");
  EXPECT_THROW(Read("huge.pbm"), cli::Failure);
  // A tall strip fits the budget but not the engine's positions; the refusal says how long a side may be.
  folder_.Write("strip.pbm", "P4 300 60000\n");
  EXPECT_THAT(FailureOf("strip.pbm"), HasSubstr("300 x 60000 pixels: each side must be from 1 to 32767"));
  folder_.Write("beyond.pgm", "P2 2 1 15 3 16 ");
  EXPECT_THAT(FailureOf("beyond.pgm"), HasSubstr("PGM"));
}

// Netpbm images may follow one another in a file, raw and plain ones alike, with or without blanks between them.
TEST_F(Images, EachImageOfANetpbmFileIsAPage) {
  const Picture second = Picture::Random(40, 90, 50, 2);
  const std::string first = NetpbmBytes(picture_, '5', 65535);
  folder_.Write("pages.pnm", first + NetpbmBytes(second, '2') + "\n" + NetpbmBytes(picture_, '6') + PbmBytes(second) +
                                 NetpbmBytes(picture_, '5').substr(0, 40));
  const auto file = cli::ImageFile::Open(folder_.Path("pages.pnm"));
  ASSERT_EQ(file->PageCount(), 5);
  for (const int page : {0, 2}) EXPECT_TRUE(Shows(file->ReadPage(page), picture_)) << page;
  for (const int page : {1, 3}) EXPECT_TRUE(Shows(file->ReadPage(page), second)) << page;
  EXPECT_THROW(file->ReadPage(4), cli::Failure);
  // What follows the last image and is no image is no page.
  folder_.Write("followed.pgm", first + "\nwritten by hand\n");
  EXPECT_EQ(cli::ImageFile::Open(folder_.Path("followed.pgm"))->PageCount(), 1);
}

TEST_F(Images, TheGrainOfABlankPageIsNoInk) {
  const Picture blank(50, 50);
  WriteColourPng(folder_.Path("blank.png"), blank);
  EXPECT_TRUE(Shows(Read("blank.png"), blank, 0));
}

// Larger than the grey that is held in memory once decoded.
TEST_F(Images, AnInterlacedImageLargerThanABandIsReadWhole) {
  Picture large(3000, 3000);
  for (int y = 0; y < large.height; y += 300) large.Fill(y % 2800, y, 150, 120);
  WriteColourPng(folder_.Path("large.png"), large, {.isInterlaced = true});
  EXPECT_TRUE(Shows(Read("large.png"), large, 0));
}

// A file whose reads are counted, to tell how many times a reader decodes it.
class CountedFile {
 public:
  explicit CountedFile(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
    std::fseek(file_, 0, SEEK_END);
    size_ = std::ftell(file_);
    std::rewind(file_);
  }

  // The first page, read from the file through the reader of its format.
  host::CImage ReadPage() {
    const cookie_io_functions_t calls = {.read = Read, .write = nullptr, .seek = Seek, .close = Close};
    cli::File file(fopencookie(this, "rb", calls), std::fclose);
    // Unbuffered, so that only what the reader asks for is counted.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    return cli::OpenImage(std::move(file), "counted")->ReadPage(0);
  }
  double Decodings() const { return static_cast<double>(bytesRead_) / static_cast<double>(size_); }
  // Called once, when the first half of the file has been read.
  void HalfwayThrough(std::function<void()> call) { halfway_ = std::move(call); }

 private:
  static ssize_t Read(void* cookie, char* buffer, size_t size) {
    auto* counted = static_cast<CountedFile*>(cookie);
    const size_t read = std::fread(buffer, 1, size, counted->file_);
    counted->bytesRead_ += static_cast<int64_t>(read);
    if (counted->halfway_ && counted->bytesRead_ * 2 >= counted->size_) std::exchange(counted->halfway_, nullptr)();
    return static_cast<ssize_t>(read);
  }
  static int Seek(void* cookie, off64_t* offset, int whence) {
    std::FILE* file = static_cast<CountedFile*>(cookie)->file_;
    if (fseeko(file, *offset, whence) != 0) return -1;
    *offset = ftello(file);
    return 0;
  }
  static int Close(void* cookie) { return std::fclose(static_cast<CountedFile*>(cookie)->file_); }

  std::FILE* file_;
  int64_t size_ = 0;
  int64_t bytesRead_ = 0;
  std::function<void()> halfway_;
};

bool HaveTheSamePixels(const host::CImage& page, const host::CImage& other) {
  return page.info.width == other.info.width && page.info.height == other.info.height && page.bits == other.bits;
}

// An interlaced image has its last rows only at the end of the file; every pixel of it is in exactly one of seven
// passes, which for the smallest images hold nothing at all. The largest here is kept in a file once decoded.
TEST_F(Images, AnInterlacedPngIsDecodedOnceAndReadsAsItsPlainTwin) {
  struct Size {
    int width;
    int height;
  };
  for (const Size size : {Size{1, 1}, Size{2, 3}, Size{5, 1}, Size{9, 17}, Size{2501, 1803}}) {
    const Picture picture = Picture::Random(size.width, size.height, 30, 7);
    for (const int colourType : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA}) {
      SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + ", colour type " +
                   std::to_string(colourType));
      WriteColourPng(folder_.Path("plain.png"), picture, {.colourType = colourType});
      WriteColourPng(folder_.Path("interlaced.png"), picture, {.colourType = colourType, .isInterlaced = true});
      CountedFile interlaced(folder_.Path("interlaced.png"));
      const host::CImage page = interlaced.ReadPage();
      EXPECT_TRUE(HaveTheSamePixels(page, Read("plain.png")));
      EXPECT_LT(interlaced.Decodings(), 1.5);
    }
  }
}

// 8-bit grey, or black and white, in tiles that reach past the page at its right and bottom edges. The tile `cutTile`
// (counted across the rows of tiles), or every tile, is stored with half its bytes only.
constexpr int kEveryTile = -2;

struct Tiling {
  int width = 0;
  int length = 0;
  int compression = COMPRESSION_ADOBE_DEFLATE;
  int cutTile = -1;
  int bits = 8;  // Or 1.
};

void WriteTiles(const std::string& path, const Picture& picture, const Tiling& tiling) {
  const std::vector<uint8_t> grey = GreySamples(picture, 8, 1);
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, picture.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, picture.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, tiling.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, tiling.compression);
  TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tiling.width);
  TIFFSetField(tiff, TIFFTAG_TILELENGTH, tiling.length);
  const size_t tileRowBytes = (static_cast<size_t>(tiling.width) * tiling.bits + 7) / 8;
  std::vector<uint8_t> tile(tileRowBytes * tiling.length);
  for (int top = 0; top < picture.height; top += tiling.length) {
    for (int left = 0; left < picture.width; left += tiling.width) {
      std::ranges::fill(tile, 0);
      for (int y = 0; y < tiling.length && top + y < picture.height; ++y) {
        for (int x = 0; x < tiling.width && left + x < picture.width; ++x) {
          const uint8_t level = grey[static_cast<size_t>(top + y) * picture.width + left + x];
          if (tiling.bits == 8) {
            tile[y * tileRowBytes + x] = level;
          } else if (level >= 128) {
            tile[y * tileRowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> x % 8);
          }
        }
      }
      const auto index = TIFFComputeTile(tiff, left, top, 0, 0);
      if (static_cast<int>(index) == tiling.cutTile || tiling.cutTile == kEveryTile) {
        TIFFWriteRawTile(tiff, index, tile.data(), static_cast<tmsize_t>(tile.size() / 2));
      } else {
        TIFFWriteTile(tiff, tile.data(), left, top, 0, 0);
      }
    }
  }
  TIFFClose(tiff);
}

// Tiles 16 pixels wide as tall as the page or nearly, and tiles of 256 on a page so wide that a band of 16 MiB holds
// less than a row of them: a band cut from a row of tiles decodes its tiles whole. The edge tiles reach past the page.
TEST_F(Images, TilesAreDecodedOnceAndReadAsTheSamePageInStrips) {
  struct Case {
    int width;
    int height;
    int tileWidth;
    int tileLength;
    double mostDecodings;  // Once for each pass over the page where a row of tiles fits a band; else once.
  };
  for (const Case tiling :
       {Case{2403, 2110, 16, 2112, 1.5}, Case{2403, 3600, 16, 1792, 1.5}, Case{16'400, 520, 256, 256, 2.5}}) {
    SCOPED_TRACE(std::to_string(tiling.tileWidth) + " x " + std::to_string(tiling.tileLength));
    Picture picture = Picture::Random(tiling.width, tiling.height, 2, 3);
    for (int y = 0; y < picture.height; y += 97) picture.Fill(y % 700, y, 1500, 40);
    WriteColourTiff(folder_.Path("strips.tif"), picture, {});
    WriteTiles(folder_.Path("tiles.tif"), picture, {.width = tiling.tileWidth, .length = tiling.tileLength});

    CountedFile tiles(folder_.Path("tiles.tif"));
    EXPECT_TRUE(HaveTheSamePixels(tiles.ReadPage(), Read("strips.tif")));
    EXPECT_LT(tiles.Decodings(), tiling.mostDecodings);
  }
}

// Tiles whose colours take more than a band of 16 MiB, on a page too wide for a row of them to fit a band either:
// each is decoded once, whole, and its grey kept apart from the page. The tiles at the right and bottom edges reach
// past the page; in black and white, their rows end within a byte.
TEST_F(Images, ATileLargerThanABandIsDecodedOnceAndReadsAsItsTwinInStrips) {
  Picture picture = Picture::Random(2403, 2403, 2, 11);
  for (int y = 0; y < picture.height; y += 97) picture.Fill(y % 700, y, 1500, 40);
  constexpr int kSide = 2304;
  const auto colour = [&](ColourTiff form) {
    return [&picture, form](const std::string& path) { WriteColourTiff(path, picture, form); };
  };
  const auto tiles = [&](Tiling tiling) {
    return [&picture, tiling](const std::string& path) { WriteTiles(path, picture, tiling); };
  };
  const struct {
    const char* name;
    Writer tiles;
    Writer twin;
  } cases[] = {
      {"grey", tiles({.width = kSide, .length = kSide}), colour({})},
      {"grey in tiles as tall as the page", tiles({.width = 2048, .length = 2416}), colour({})},
      {"black and white", tiles({.width = kSide, .length = kSide, .compression = COMPRESSION_NONE, .bits = 1}),
       colour({.bits = 1, .compression = COMPRESSION_NONE})},
      {"colour with opacity in planes",
       colour({.photometric = PHOTOMETRIC_RGB, .channels = 4, .tileSide = kSide, .isPlanar = true}),
       colour({.photometric = PHOTOMETRIC_RGB, .channels = 4, .isPlanar = true})},
      // JPEG codes the edges of tiles otherwise than those of strips: no twin, only the picture.
      {"JPEG",
       colour({.photometric = PHOTOMETRIC_YCBCR, .channels = 3, .compression = COMPRESSION_JPEG, .tileSide = kSide}),
       nullptr},
  };
  for (const auto& form : cases) {
    SCOPED_TRACE(form.name);
    form.tiles(folder_.Path("tiles.tif"));
    CountedFile counted(folder_.Path("tiles.tif"));
    const host::CImage page = counted.ReadPage();
    if (form.twin) {
      form.twin(folder_.Path("strips.tif"));
      EXPECT_TRUE(HaveTheSamePixels(page, Read("strips.tif")));
    } else {
      EXPECT_TRUE(Shows(page, picture));
    }
    EXPECT_LT(counted.Decodings(), 1.2);
  }
}

// Sets an environment variable, or unsets it where `value` is null, for as long as it lives.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value != nullptr ? setenv(name, value, 1) : unsetenv(name);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The files of the process may grow no larger than `bytes` while it lives, as on a disk that is full: a write past
// that fails.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : oldHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_ = {};
  void (*oldHandler_)(int);
};

// What the process holds open in `folder` that has no name there, by descriptor.
std::map<int, std::string> UnnamedFilesIn(const std::string& folder) {
  std::map<int, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target.starts_with(folder) && target.ends_with(" (deleted)"))
      files.emplace(std::stoi(entry.path().filename().string()), target);
  }
  return files;
}

// Puts what `open` gives in place of each file that the process holds open in `folder` with no name there, which is
// closed thereby.
void ReplaceUnnamedFilesIn(const std::string& folder, const std::function<int()>& open) {
  const std::map<int, std::string> files = UnnamedFilesIn(folder);
  const int replacement = open();
  ASSERT_GE(replacement, 0) << std::strerror(errno);
  for (const auto& [descriptor, target] : files) dup2(replacement, descriptor);
  close(replacement);
}

// An interlaced PNG and tiles as tall as the page, each too large for its decoded grey to be held in memory, and
// each with a plain twin in strips.
class LargeImages : public Images {
 protected:
  LargeImages() {
    Picture page = Picture::Random(2403, 2110, 2, 5);
    for (int y = 0; y < page.height; y += 97) page.Fill(y % 700, y, 1500, 40);
    WriteColourPng(folder_.Path("interlaced.png"), page, {.isInterlaced = true});
    WriteColourPng(folder_.Path("interlaced-opacity.png"), page,
                   {.colourType = PNG_COLOR_TYPE_GRAY_ALPHA, .isInterlaced = true});
    WriteColourPng(folder_.Path("plain-opacity.png"), page, {.colourType = PNG_COLOR_TYPE_GRAY_ALPHA});
    WriteTiles(folder_.Path("tiles.tif"), page, {.width = 16, .length = 2112});
    WriteColourTiff(folder_.Path("strips.tif"), page, {});
    std::filesystem::create_directory(folder_.Path("spill"));
  }

  struct Twins {
    const char* name;
    const char* twin;
  };
  static constexpr Twins kTwins[] = {
      {"interlaced.png", "strips.tif"}, {"interlaced-opacity.png", "plain-opacity.png"}, {"tiles.tif", "strips.tif"}};
};

// In the folder that TMPDIR names, else in /tmp, and with no name there while it is written and read.
TEST_F(LargeImages, TheDecodedGreyIsKeptInTheTemporaryFolderWithoutAName) {
  const std::string spill = folder_.Path("spill");
  const struct {
    const char* variable;
    std::string folder;
  } places[] = {{spill.c_str(), spill + "/"}, {nullptr, "/tmp/"}, {"", "/tmp/"}};
  for (const auto& place : places) {
    const ScopedVariable temporary("TMPDIR", place.variable);
    for (const Twins& image : kTwins) {
      SCOPED_TRACE(std::string(image.name) + " with TMPDIR " + (place.variable ? place.variable : "unset"));
      CountedFile counted(folder_.Path(image.name));
      std::map<int, std::string> spilled;
      counted.HalfwayThrough([&] { spilled = UnnamedFilesIn(place.folder); });
      EXPECT_TRUE(HaveTheSamePixels(counted.ReadPage(), Read(image.twin)));
      EXPECT_EQ(spilled.size(), 1u);
      EXPECT_LT(counted.Decodings(), 1.5);
      EXPECT_TRUE(std::filesystem::is_empty(spill));
    }
  }
}

// A temporary folder that is not there, a disk that fills up while the grey is written, and a file whose reads fail or
// come up short where the grey is read back: each costs decoding the image again for each band of rows, and the page
// is the same.
TEST_F(LargeImages, WhereTheDecodedGreyCannotBeKeptThePageIsTheSame) {
  enum class Loss { kNoFolder, kFullDisk, kFailingReads, kShortReads };
  const std::string spill = folder_.Path("spill");
  const std::string none = folder_.Path("none");
  const struct {
    Loss loss;
    const char* name;
  } losses[] = {{Loss::kNoFolder, "without a temporary folder"},
                {Loss::kFullDisk, "on a full disk"},
                {Loss::kFailingReads, "whose temporary file cannot be read"},
                {Loss::kShortReads, "whose temporary file is read short"}};
  for (const auto& [loss, name] : losses) {
    const ScopedVariable temporary("TMPDIR", loss == Loss::kNoFolder ? none.c_str() : spill.c_str());
    for (const Twins& image : kTwins) {
      SCOPED_TRACE(std::string(image.name) + " " + name);
      const host::CImage twin = Read(image.twin);
      CountedFile counted(folder_.Path(image.name));
      std::optional<FileSizeLimit> limit;
      if (loss == Loss::kFullDisk) limit.emplace(1 << 20);
      // The grey still goes where it is written, but a file open only for writing cannot be read, and the empty
      // device reads as nothing.
      if (loss == Loss::kFailingReads || loss == Loss::kShortReads) {
        counted.HalfwayThrough([&, loss = loss] {
          ReplaceUnnamedFilesIn(spill + "/", [&] {
            return loss == Loss::kFailingReads ? open(spill.c_str(), O_TMPFILE | O_WRONLY, 0600)
                                               : open("/dev/null", O_RDWR);
          });
        });
      }
      EXPECT_TRUE(HaveTheSamePixels(counted.ReadPage(), twin));
      EXPECT_GT(counted.Decodings(), 1.5);
      limit.reset();
      EXPECT_TRUE(UnnamedFilesIn(spill + "/").empty());
      EXPECT_TRUE(std::filesystem::is_empty(spill));
    }
  }
}

// Grey as subsampled colour in one strip or in tiles of `tileSide`: each block of `across` x `down` pixels is their
// levels, then the two colour differences, which are none. Blocks reach past the page at its right and bottom edges.
void WriteSubsampledTiff(const std::string& path, const Picture& picture, int tileSide, int across, int down) {
  const std::vector<uint8_t> grey = GreySamples(picture, 8, 1);
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, picture.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, picture.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
  TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, across, down);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  const int width = tileSide > 0 ? tileSide : picture.width;
  const int length = tileSide > 0 ? tileSide : picture.height;
  if (tileSide > 0) {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tileSide);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, tileSide);
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, picture.height);
  }
  std::vector<uint8_t> blocks;
  for (int top = 0; top < picture.height; top += length) {
    for (int left = 0; left < picture.width; left += width) {
      blocks.clear();
      for (int blockTop = 0; blockTop < length; blockTop += down) {
        for (int blockLeft = 0; blockLeft < width; blockLeft += across) {
          for (int y = top + blockTop; y < top + blockTop + down; ++y) {
            for (int x = left + blockLeft; x < left + blockLeft + across; ++x) {
              const bool isOnPage = x < picture.width && y < picture.height;
              blocks.push_back(isOnPage ? grey[static_cast<size_t>(y) * picture.width + x] : 255);
            }
          }
          blocks.insert(blocks.end(), {128, 128});
        }
      }
      if (tileSide > 0) {
        TIFFWriteEncodedTile(tiff, TIFFComputeTile(tiff, left, top, 0, 0), blocks.data(), std::ssize(blocks));
      } else {
        TIFFWriteEncodedStrip(tiff, 0, blocks.data(), std::ssize(blocks));
      }
    }
  }
  TIFFClose(tiff);
}

// The decoder's reading of a band that starts inside a tile or strip of subsampled colour takes its rows for rows of
// whole pixels, and it misplaces the rows of a tile of blocks 4 pixels square that reaches past the page. Tiles whose
// colours take more than a band of 16 MiB, on a page too wide for a row of them, are decoded once each, their grey
// kept apart from the page, or, where it cannot be kept, cut into bands that start at a block. A strip is decoded a
// block of rows at a time, or, where its last block reaches past the page, cut into bands of 1,396 rows where 1,397
// fit.
TEST_F(LargeImages, SubsampledColourLargerThanABandReadsAsItsGreyTwin) {
  Picture picture = Picture::Random(3002, 2403, 2, 11);
  for (int y = 0; y < picture.height; y += 97) picture.Fill(y % 700, y, 1500, 40);
  Picture even = picture;
  even.height = 2402;
  even.pixels.resize(static_cast<size_t>(even.width) * even.height);
  WriteColourTiff(folder_.Path("grey.tif"), picture, {});
  WriteColourTiff(folder_.Path("even-grey.tif"), even, {});
  const host::CImage twin = Read("grey.tif");
  const host::CImage evenTwin = Read("even-grey.tif");
  const std::string spill = folder_.Path("spill");
  const std::string none = folder_.Path("none");
  const struct {
    const char* name;
    int tileSide;
    int across;
    int down;
    const char* temporaryFolder;
    double mostDecodings;  // Once where the grey is kept, else once for each pass or band.
    bool isEven = false;   // Of 2402 rows, not 2403.
  } cases[] = {
      {"2 x 2 in tiles, kept", 2304, 2, 2, spill.c_str(), 1.2},
      {"4 x 4 in tiles, kept", 2304, 4, 4, spill.c_str(), 1.2},
      {"2 x 1 in tiles, kept", 2304, 2, 1, spill.c_str(), 1.2},
      {"2 x 2 in tiles, by bands", 2304, 2, 2, none.c_str(), 4.5},
      {"4 x 4 in tiles of 64", 64, 4, 4, spill.c_str(), 2.5},
      {"4 x 2 in tiles of 64", 64, 4, 2, spill.c_str(), 2.5},
      {"2 x 2 in a strip", 0, 2, 2, spill.c_str(), 2.2, true},
      {"2 x 2 in a strip whose last block reaches past the page", 0, 2, 2, spill.c_str(), 4.5},
  };
  for (const auto& form : cases) {
    SCOPED_TRACE(form.name);
    const ScopedVariable temporary("TMPDIR", form.temporaryFolder);
    WriteSubsampledTiff(folder_.Path("subsampled.tif"), form.isEven ? even : picture, form.tileSide, form.across,
                        form.down);
    CountedFile counted(folder_.Path("subsampled.tif"));
    EXPECT_TRUE(HaveTheSamePixels(counted.ReadPage(), form.isEven ? evenTwin : twin));
    EXPECT_LT(counted.Decodings(), form.mostDecodings);
  }
}

// A tile kept in the temporary file that cannot be decoded, cut short or garbled, stays white, and the page says so;
// the other tiles are read as they are. A page none of whose tiles can be decoded is refused.
TEST_F(Images, ADamagedTileAmongThoseKeptInATemporaryFileIsReadWithAWarning) {
  const Picture page = Picture::Random(2403, 2110, 10, 9);
  constexpr int kTileWidth = 16;
  constexpr int kDamagedTile = 50;
  WriteColourTiff(folder_.Path("strips.tif"), page, {});
  WriteTiles(folder_.Path("cut.tif"), page,
             {.width = kTileWidth, .length = 2112, .compression = COMPRESSION_NONE, .cutTile = kDamagedTile});
  WriteTiles(folder_.Path("tiles.tif"), page, {.width = kTileWidth, .length = 2112});
  TIFF* tiff = TIFFOpen(folder_.Path("tiles.tif").c_str(), "r");
  const uint64_t* offsets = nullptr;
  TIFFGetField(tiff, TIFFTAG_TILEOFFSETS, &offsets);
  const size_t damagedAt = offsets[kDamagedTile] + 40;
  TIFFClose(tiff);
  std::string garbled = folder_.Read("tiles.tif");
  for (size_t at = damagedAt; at < damagedAt + 64; ++at) garbled[at] = static_cast<char>(at * 37);
  folder_.Write("garbled.tif", garbled);
  const host::CImage whole = Read("strips.tif");

  const struct {
    const char* name;
    const char* reason;
  } cases[] = {{"cut.tif", "Not enough data"}, {"garbled.tif", "Decoding error"}};
  for (const auto& damaged : cases) {
    SCOPED_TRACE(damaged.name);
    const auto file = cli::ImageFile::Open(folder_.Path(damaged.name));
    const host::CImage image = file->ReadPage(0);
    EXPECT_THAT(file->Warning(), HasSubstr(damaged.reason));
    int differences = 0;
    for (int y = 0; y < page.height; ++y) {
      for (int x = 0; x < page.width; ++x) {
        const bool isDamaged = x / kTileWidth == kDamagedTile;
        differences += image.IsInk(x, y) != (isDamaged ? false : whole.IsInk(x, y));
      }
    }
    EXPECT_EQ(differences, 0);
  }

  WriteTiles(folder_.Path("all-cut.tif"), page,
             {.width = kTileWidth, .length = 2112, .compression = COMPRESSION_NONE, .cutTile = kEveryTile});
  EXPECT_THAT(FailureOf("all-cut.tif"), HasSubstr("damaged or unsupported TIFF: Invalid tile byte count for tile 0"));
}

TEST_F(Images, ATiffCutInItsLastPageKeepsTheOthersAndReportsThatOne) {
  const Picture first = Picture::Random(77, 60, 30, 1);
  const Picture second = Picture::Random(40, 90, 50, 2);
  WriteTiff(folder_.Path("three.tif"), {first, second, first});
  const std::string bytes = folder_.Read("three.tif");
  const auto file = cli::ImageFile::Open(folder_.Write("cut.tif", bytes.substr(0, bytes.size() - 300)));
  ASSERT_EQ(file->PageCount(), 3);
  EXPECT_TRUE(Shows(file->ReadPage(0), first, 0));
  EXPECT_TRUE(Shows(file->ReadPage(1), second, 0));
  EXPECT_TRUE(Shows(file->ReadPage(0), first, 0));
  EXPECT_TRUE(Shows(file->ReadPage(1), second, 0));
  try {
    file->ReadPage(2);
    ADD_FAILURE() << "The cut page was read";
  } catch (const cli::Failure& failure) {
    EXPECT_THAT(failure.what(), HasSubstr("TIFF: "));
    EXPECT_THAT(failure.what(), Not(HasSubstr(folder_.Path())));
  }
  // Back to a page after the last, the same page again, and the page after it.
  const auto whole = cli::ImageFile::Open(folder_.Path("three.tif"));
  for (const int page : {2, 1, 1, 2}) EXPECT_TRUE(Shows(whole->ReadPage(page), page == 1 ? second : first, 0)) << page;
}

TEST_F(Images, ThousandsOfPagesAreReadInLinearTime) {
  constexpr int kPages = 20'000;
  TIFF* tiff = TIFFOpen(folder_.Path("many.tif").c_str(), "w");
  const uint8_t row = 0x81;
  for (int page = 0; page < kPages; ++page) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 8);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFWriteEncodedStrip(tiff, 0, const_cast<uint8_t*>(&row), 1);
    TIFFWriteDirectory(tiff);
  }
  TIFFClose(tiff);

  const auto start = std::chrono::steady_clock::now();
  const auto file = cli::ImageFile::Open(folder_.Path("many.tif"));
  ASSERT_EQ(file->PageCount(), kPages);
  int inked = 0;
  for (int page = 0; page < kPages; ++page) inked += file->ReadPage(page).IsInk(7, 0);
  EXPECT_EQ(inked, kPages);
  // Reading each directory from the start of the chain took minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// A page whose entries cannot be read leaves libtiff at no directory at all, and the next page was found from the
// start of the chain again: 20,000 pages of which every other one is damaged took minutes.
TEST_F(Images, ThousandsOfPagesAmongDamagedOnesAreReadInLinearTime) {
  constexpr int kPages = 20'000;
  TIFF* tiff = TIFFOpen(folder_.Path("many.tif").c_str(), "w");
  uint8_t row = 0x81;
  for (int page = 0; page < kPages; ++page) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 8);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
    TIFFWriteEncodedStrip(tiff, 0, &row, 1);
    TIFFWriteEncodedStrip(tiff, 1, &row, 1);
    TIFFWriteDirectory(tiff);
  }
  TIFFClose(tiff);
  // The two offsets of the strips of every second page are said to lie past the end of the file.
  std::string bytes = folder_.Read("many.tif");
  const auto longAt = [&bytes](size_t at) {
    uint32_t value;
    std::memcpy(&value, &bytes[at], sizeof value);
    return value;
  };
  const auto pastTheEnd = static_cast<uint32_t>(bytes.size() + 1000);
  int page = 0;
  for (uint32_t at = longAt(4); at != 0; ++page) {
    uint16_t entries;
    std::memcpy(&entries, &bytes[at], sizeof entries);
    for (uint16_t entry = 0; entry < entries && page % 2 == 1; ++entry) {
      const size_t entryAt = at + 2 + 12 * size_t{entry};
      if (static_cast<uint8_t>(bytes[entryAt]) == (TIFFTAG_STRIPOFFSETS & 0xFF) && bytes[entryAt + 1] == 1)
        std::memcpy(&bytes[entryAt + 8], &pastTheEnd, sizeof pastTheEnd);
    }
    at = longAt(at + 2 + 12 * size_t{entries});
  }
  ASSERT_EQ(page, kPages);
  folder_.Write("many.tif", bytes);

  const auto start = std::chrono::steady_clock::now();
  const auto file = cli::ImageFile::Open(folder_.Path("many.tif"));
  ASSERT_EQ(file->PageCount(), kPages);
  int inked = 0;
  int failed = 0;
  for (int index = 0; index < kPages; ++index) {
    try {
      inked += file->ReadPage(index).IsInk(7, 1);
    } catch (const cli::Failure& failure) {
      failed += std::string_view(failure.what()).find("StripOffsets") != std::string_view::npos;
    }
  }
  EXPECT_EQ(inked, kPages / 2);
  EXPECT_EQ(failed, kPages / 2);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// The image says how large it is; its data would take a thousand times the file to decode.
TEST_F(Images, AnImageTooLargeForTheBudgetIsRefusedBeforeItIsDecoded) {
  WriteTiffBomb(folder_.Path("bomb.tif"));
  WritePngBomb(folder_.Path("bomb.png"));
  WriteJpeg(folder_.Path("small.jpg"), Picture(8, 8));
  std::string jpeg = folder_.Read("small.jpg");
  const size_t frame = jpeg.find("\xFF\xC0");
  jpeg.replace(frame + 5, 4, "\x7F\xFF\x7F\xFF");
  folder_.Write("bomb.jpg", jpeg);
  folder_.Write("bomb.pgm", "P5 32767 32767 255\n");

  for (const char* name : {"bomb.tif", "bomb.png", "bomb.jpg", "bomb.pgm"}) {
    SCOPED_TRACE(name);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THAT(FailureOf(name), HasSubstr("32767 x 32767 pixels is too large for the memory budget of 150 MiB"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
}

TEST_F(Images, TheLimitFollowsTheModulesMemoryBudget) {
  folder_.Write("page.pbm", "P4 6000 6000\n" + std::string(750 * 6000, '\0'));
  EXPECT_EQ(Read("page.pbm").info.width, 6000);
  ASSERT_EQ(host::HostSetSetting("Kernel.Ocr.Lrx.Memorysize", std::to_string(10 << 20)), host::kSuccess);
  const std::string failure = FailureOf("page.pbm");
  host::HostResetSettings();
  EXPECT_THAT(failure, HasSubstr("memory budget of 10 MiB, which takes at most about"));

  // -1 leaves the engine without a budget, so only the data, missing here, stops a page too large for the default.
  folder_.Write("beyond-default.pbm", "P4 26000 26000\n");
  EXPECT_THAT(FailureOf("beyond-default.pbm"), HasSubstr("too large for the memory budget of 150 MiB"));
  ASSERT_EQ(host::HostSetSetting("Kernel.Ocr.Lrx.Memorysize", "-1"), host::kSuccess);
  const std::string unbounded = FailureOf("beyond-default.pbm");
  host::HostResetSettings();
  EXPECT_THAT(unbounded, Not(HasSubstr("memory budget")));
  EXPECT_NE(unbounded, "");
}

// Where a decoder reads past damaged data, the page is kept with one line that gives the decoder's reason. A fax
// decoder loses its way in a damaged strip, but the strips after it are whole.
TEST_F(Images, DamagedDataIsReadWithAWarningThatGivesTheReason) {
  const Picture page = Picture::Random(300, 200, 10, 3);
  const auto garble = [](std::string bytes, size_t from) {
    for (size_t at = from; at < from + 6; ++at) bytes[at] = static_cast<char>(~bytes[at]);
    return bytes;
  };
  // Rows of 20 in strips of 20 rows.
  WriteColourTiff(
      folder_.Path("fax.tif"), page,
      {.photometric = PHOTOMETRIC_MINISWHITE, .bits = 1, .compression = COMPRESSION_CCITTFAX3, .rowsPerStrip = 20});
  TIFF* tiff = TIFFOpen(folder_.Path("fax.tif").c_str(), "r");
  const uint64_t* offsets = nullptr;
  TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets);
  const size_t fifthStrip = offsets[4];
  TIFFClose(tiff);
  folder_.Write("fax-strip.tif", garble(folder_.Read("fax.tif"), fifthStrip + 20));
  WriteColourPng(folder_.Path("page.png"), page);
  // The resolution's chunk has a wrong checksum: the resolution is lost, the page is not.
  std::string png = folder_.Read("page.png");
  const size_t resolutionChecksum = png.find("pHYs") + 4 + 9;
  png[resolutionChecksum] = static_cast<char>(~png[resolutionChecksum]);
  folder_.Write("checksum.png", png);
  WriteJpeg(folder_.Path("page.jpg"), page);
  const std::string jpeg = folder_.Read("page.jpg");
  folder_.Write("cut.jpg", jpeg.substr(0, jpeg.size() * 2 / 3));

  const struct {
    const char* name;
    const char* reason;
    int firstLostRow;  // The rows above it are read as they are.
    int lastLostRow;   // And those below it.
  } cases[] = {
      {"fax-strip.tif", "line", 80, 99},
      {"checksum.png", "pHYs: CRC error", page.height, page.height},
      {"cut.jpg", "Premature end of JPEG file", page.height / 2, page.height},
  };
  for (const auto& damaged : cases) {
    SCOPED_TRACE(damaged.name);
    const auto file = cli::ImageFile::Open(folder_.Path(damaged.name));
    const host::CImage image = file->ReadPage(0);
    EXPECT_THAT(file->Warning(), HasSubstr(damaged.reason));
    EXPECT_THAT(file->Warning(), Not(HasSubstr(folder_.Path())));
    Picture kept = page;
    for (int y = damaged.firstLostRow; y <= damaged.lastLostRow && y < page.height; ++y) {
      for (int x = 0; x < page.width; ++x) kept.Set(x, y, image.IsInk(x, y));
    }
    EXPECT_TRUE(Shows(image, kept, 0.002));
  }
}

// The directories of a TIFF that libtiff wrote on this machine, in the order of their chain, with the value of an
// entry that fits in its four bytes.
class TiffBytes {
 public:
  explicit TiffBytes(std::string bytes) : bytes_(std::move(bytes)) {
    for (uint32_t at = Long(4); at != 0 && directories_.size() < 10; at = Long(at + 2 + 12 * Short(at)))
      directories_.push_back(at);
  }

  const std::string& Bytes() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }
  uint32_t Directory(size_t directory) const { return directories_.at(directory); }
  // The link of `directory` to the one after it leads to `next` instead.
  void LinkTo(size_t directory, size_t next) { SetLong(NextLink(directory), directories_[next]); }
  void SetLink(size_t directory, uint32_t offset) { SetLong(NextLink(directory), offset); }
  void SetEntryCount(size_t directory, uint16_t count) {
    bytes_.replace(Directory(directory), sizeof count, reinterpret_cast<char*>(&count), sizeof count);
  }
  void SetFirstLink(uint32_t offset) { SetLong(4, offset); }
  // The entry of `tag` in `directory` holds `count` values at `offset`.
  void SetValues(uint16_t tag, uint32_t count, uint32_t offset, size_t directory) {
    SetLong(Entry(tag, directory) + 4, count);
    SetLong(Entry(tag, directory) + 8, offset);
  }
  uint32_t Value(uint16_t tag) const { return Long(Entry(tag) + 8); }
  void SetValue(uint16_t tag, uint32_t value) { SetLong(Entry(tag) + 8, value); }
  // Of an entry of SHORT or LONG values, in its four bytes or where they point.
  void SetElement(uint16_t tag, size_t index, uint32_t value) {
    const size_t entry = Entry(tag);
    const size_t size = Short(entry + 2) == TIFF_SHORT ? 2 : 4;
    const size_t at = (Long(entry + 4) * size <= 4 ? entry + 8 : Long(entry + 8)) + index * size;
    bytes_.replace(at, size, reinterpret_cast<char*>(&value), size);
  }
  void Retag(uint16_t tag, uint16_t newTag) { std::memcpy(&bytes_[Entry(tag)], &newTag, sizeof newTag); }
  void SetType(uint16_t tag, uint16_t type) { std::memcpy(&bytes_[Entry(tag) + 2], &type, sizeof type); }

 private:
  // In the machine's order, which is the file's; `at` is checked against the file's end.
  template <typename Value>
  Value At(size_t at) const {
    const std::string piece = bytes_.substr(at, sizeof(Value));
    if (piece.size() < sizeof(Value)) throw std::out_of_range("past the end of the file");
    Value value;
    std::memcpy(&value, piece.data(), sizeof value);
    return value;
  }
  uint16_t Short(size_t at) const { return At<uint16_t>(at); }
  uint32_t Long(size_t at) const { return At<uint32_t>(at); }
  void SetLong(size_t at, uint32_t value) {
    bytes_.replace(at, sizeof value, reinterpret_cast<char*>(&value), sizeof value);
  }
  size_t NextLink(size_t directory) const {
    const uint32_t at = directories_.at(directory);
    return at + 2 + 12 * Short(at);
  }
  size_t Entry(uint16_t tag, size_t directory = 0) const {
    const uint32_t at = directories_.at(directory);
    for (int entry = 0; entry < Short(at); ++entry) {
      if (Short(at + 2 + 12 * entry) == tag) return at + 2 + 12 * entry;
    }
    throw std::out_of_range("no entry of tag " + std::to_string(tag));
  }

  std::string bytes_;
  std::vector<uint32_t> directories_;
};

// libtiff stops at a link back into the chain of pages with no more than a notice; the pages before it are all read,
// and the last of them says why no more follow.
TEST_F(Images, AChainOfPagesThatLoopsKeepsItsPagesAndSaysWhereItStops) {
  const Picture first = Picture::Random(77, 60, 30, 1);
  const Picture second = Picture::Random(40, 90, 50, 2);
  WriteTiff(folder_.Path("three.tif"), {first, second, first});
  const struct {
    const char* name;
    size_t from;
    size_t to;
  } loops[] = {{"second-to-itself.tif", 1, 1}, {"second-to-first.tif", 1, 0}, {"first-to-itself.tif", 0, 0}};
  for (const auto& loop : loops) {
    SCOPED_TRACE(loop.name);
    TiffBytes tiff(folder_.Read("three.tif"));
    tiff.LinkTo(loop.from, loop.to);
    const auto file = cli::ImageFile::Open(folder_.Write(loop.name, tiff.Bytes()));
    ASSERT_EQ(file->PageCount(), static_cast<int>(loop.from) + 1);
    for (int page = 0; page < file->PageCount(); ++page) {
      EXPECT_TRUE(Shows(file->ReadPage(page), page == 0 ? first : second, 0));
      const bool isLast = page + 1 == file->PageCount();
      EXPECT_EQ(file->Warning().find("no page after this one can be found") == 0, isLast) << file->Warning();
    }
  }
  const auto whole = cli::ImageFile::Open(folder_.Path("three.tif"));
  ASSERT_EQ(whole->PageCount(), 3);
  whole->ReadPage(2);
  EXPECT_EQ(whole->Warning(), "");
}

// Thousands marked, as in "1,258".
std::string Marked(size_t number) {
  const std::string digits = std::to_string(number);
  std::string marked;
  for (size_t at = 0; at < digits.size(); ++at) {
    if (at > 0 && (digits.size() - at) % 3 == 0) marked += ',';
    marked += digits[at];
  }
  return marked;
}

// Where the file's chain of pages or an entry's values lead past what it holds, the page that cannot be read says so
// in terms of the file's own bytes, where libtiff says only that it "can not read TIFF directory count"; the pages
// before it are read, and a page whose entries cannot be read leaves the pages after it readable and whole.
TEST_F(Images, APageWhoseDirectoryCannotBeReadSaysWhatTheFileHolds) {
  const Picture first = Picture::Random(77, 60, 30, 1);
  const Picture second = Picture::Random(40, 90, 50, 2);
  WriteTiff(folder_.Path("three.tif"), {first, second, first});
  const TiffBytes whole(folder_.Read("three.tif"));
  const std::string fileOfItsSize = "the file of " + Marked(whole.Size()) + " bytes";
  const auto edited = [&whole](const std::function<void(TiffBytes&)>& edit) {
    TiffBytes bytes = whole;
    edit(bytes);
    return bytes.Bytes();
  };
  const uint32_t second_ = whole.Directory(1);
  const uint32_t pastTheEnd = static_cast<uint32_t>(whole.Size() + 100);
  const std::string atTheSecond = "the page's directory, at byte " + Marked(second_);
  const struct {
    const char* name;
    std::string bytes;
    int failingPage;  // Counted from 0; every other page is read as it was written, without a warning.
    std::string failure;
    std::string nextFailure = "";  // Of the page after it.
  } cases[] = {
      {"a link past the end", edited([&](TiffBytes& tiff) { tiff.SetLink(1, pastTheEnd); }), 2,
       "damaged TIFF: the page's directory would start at byte " + Marked(pastTheEnd) + ", past the end of " +
           fileOfItsSize},
      {"cut inside a directory", whole.Bytes().substr(0, second_ + 30), 1,
       "damaged TIFF: the file of " + Marked(second_ + 30) +
           " bytes is cut short inside the page's directory, which "
           "starts at byte " +
           Marked(second_)},
      {"cut inside a count", whole.Bytes().substr(0, second_ + 1), 1,
       "damaged TIFF: the file of " + Marked(second_ + 1) +
           " bytes is cut short inside the page's directory, which "
           "starts at byte " +
           Marked(second_)},
      {"a count of 0xFFFF", edited([](TiffBytes& tiff) { tiff.SetEntryCount(1, 0xFFFF); }), 1,
       "damaged TIFF: " + atTheSecond + ", claims 65,535 entries, more than the 4,096 that are read"},
      // Its link is read from where its first entry, of the width as a SHORT, is.
      {"a count of 0", edited([](TiffBytes& tiff) { tiff.SetEntryCount(1, 0); }), 1,
       "damaged TIFF: " + atTheSecond + ", has no entries",
       "damaged TIFF: the page's directory would start at byte " + Marked(TIFFTAG_IMAGEWIDTH | TIFF_SHORT << 16) +
           ", past the end of " + fileOfItsSize},
      {"the strips' offsets past the end",
       edited([&](TiffBytes& tiff) { tiff.SetValues(TIFFTAG_STRIPOFFSETS, 2, pastTheEnd, 1); }), 1,
       "damaged or unsupported TIFF: the values of StripOffsets lie past the end of " + fileOfItsSize},
  };
  for (const auto& damaged : cases) {
    SCOPED_TRACE(damaged.name);
    const auto file = cli::ImageFile::Open(folder_.Write("damaged.tif", damaged.bytes));
    ASSERT_GT(file->PageCount(), damaged.failingPage);
    for (int page = 0; page < file->PageCount(); ++page) {
      std::string failure;
      try {
        EXPECT_TRUE(Shows(file->ReadPage(page), page == 1 ? second : first, 0)) << page;
        EXPECT_EQ(file->Warning(), "") << page;
      } catch (const cli::Failure& caught) {
        failure = caught.what();
      }
      EXPECT_EQ(failure, page == damaged.failingPage       ? damaged.failure
                         : page == damaged.failingPage + 1 ? damaged.nextFailure
                                                           : "")
          << page;
    }
  }

  folder_.Write("header.tif", edited([&](TiffBytes& tiff) { tiff.SetFirstLink(pastTheEnd); }));
  EXPECT_EQ(FailureOf("header.tif"), "damaged TIFF: the first page's directory would start at byte " +
                                         Marked(pastTheEnd) + ", past the end of " + fileOfItsSize);
  folder_.Write("no-first.tif", edited([](TiffBytes& tiff) { tiff.SetFirstLink(0); }));
  EXPECT_EQ(FailureOf("no-first.tif"), "damaged TIFF: the header names no page");
}

// An old-style JPEG page: the stream of a JPEG file, which the directory names as its one strip.
std::string OldStyleJpegTiff(const std::string& jpeg, const Picture& picture) {
  constexpr uint32_t kShort = 3;
  constexpr uint32_t kLong = 4;
  const uint32_t size = static_cast<uint32_t>(jpeg.size());
  const auto width = static_cast<uint32_t>(picture.width);
  const auto height = static_cast<uint32_t>(picture.height);
  const uint32_t entries[][3] = {
      {TIFFTAG_IMAGEWIDTH, kLong, width},
      {TIFFTAG_IMAGELENGTH, kLong, height},
      {TIFFTAG_BITSPERSAMPLE, kShort, 8},
      {TIFFTAG_COMPRESSION, kShort, COMPRESSION_OJPEG},
      {TIFFTAG_PHOTOMETRIC, kShort, PHOTOMETRIC_MINISBLACK},
      {TIFFTAG_STRIPOFFSETS, kLong, 8},
      {TIFFTAG_SAMPLESPERPIXEL, kShort, 1},
      {TIFFTAG_ROWSPERSTRIP, kLong, height},
      {TIFFTAG_STRIPBYTECOUNTS, kLong, size},
      {TIFFTAG_JPEGIFOFFSET, kLong, 8},
      {TIFFTAG_JPEGIFBYTECOUNT, kLong, size},
  };
  std::string bytes = "II*";
  bytes.push_back('\0');
  const auto put = [&bytes](uint32_t value, size_t length) {
    for (size_t byte = 0; byte < length; ++byte) bytes.push_back(static_cast<char>(value >> (8 * byte)));
  };
  const uint32_t directory = 8 + size + size % 2;
  put(directory, 4);
  bytes += jpeg;
  if (size % 2 != 0) bytes.push_back('\0');
  put(std::size(entries), 2);
  for (const auto& [tag, type, value] : entries) {
    put(tag, 2);
    put(type, 2);
    put(1, 4);
    put(value, 4);
  }
  put(0, 4);
  return bytes;
}

// Pages whose damage, or whose layout that is not read, is told in words that a user can follow, with what matters
// most first; and an old-style JPEG page, whose codec decodes whole strips only, read whole and without a warning.
TEST_F(Images, DamageIsToldInPlainWordsWithTheErrorBeforeANotice) {
  WriteJpeg(folder_.Path("page.jpg"), picture_);
  folder_.Write("old-style-jpeg.tif", OldStyleJpegTiff(folder_.Read("page.jpg"), picture_));

  WriteColourTiff(folder_.Path("deflate.tif"), picture_, {.compression = COMPRESSION_ADOBE_DEFLATE});
  TiffBytes beyond(folder_.Read("deflate.tif"));
  beyond.SetValue(TIFFTAG_STRIPOFFSETS, static_cast<uint32_t>(beyond.Size() + 1000));
  folder_.Write("strip-beyond.tif", beyond.Bytes());
  TiffBytes cut(folder_.Read("deflate.tif"));
  cut.SetValue(TIFFTAG_STRIPBYTECOUNTS, cut.Value(TIFFTAG_STRIPBYTECOUNTS) / 3);
  folder_.Write("short-strip.tif", cut.Bytes());
  // A SHORT where a tag of text is expected is a notice on reading the directory, before any row is decoded.
  cut.Retag(TIFFTAG_PHOTOMETRIC, TIFFTAG_DOCUMENTNAME);
  folder_.Write("notice-then-short-strip.tif", cut.Bytes());
  WriteColourTiff(folder_.Path("strips.tif"), picture_, {.compression = COMPRESSION_ADOBE_DEFLATE, .rowsPerStrip = 10});
  TiffBytes strips(folder_.Read("strips.tif"));
  strips.SetElement(TIFFTAG_STRIPOFFSETS, 2, static_cast<uint32_t>(strips.Size() + 1000));
  folder_.Write("third-strip-beyond.tif", strips.Bytes());

  WriteColourTiff(folder_.Path("tiles.tif"), picture_, {.tileSide = 16});
  TiffBytes tiles(folder_.Read("tiles.tif"));
  tiles.SetElement(TIFFTAG_TILEOFFSETS, 2, static_cast<uint32_t>(tiles.Size() + 1000));
  folder_.Write("third-tile-beyond.tif", tiles.Bytes());
  TiffBytes strange(folder_.Read("deflate.tif"));
  strange.Retag(TIFFTAG_PLANARCONFIG, 65000);
  strange.SetType(65000, 99);
  folder_.Write("entry-of-no-type.tif", strange.Bytes());
  TiffBytes pastTheEnd(folder_.Read("strips.tif"));
  pastTheEnd.SetValue(TIFFTAG_STRIPBYTECOUNTS, static_cast<uint32_t>(pastTheEnd.Size() + 1000));
  folder_.Write("counts-beyond.tif", pastTheEnd.Bytes());

  // Uncompressed, and with too few bytes for its one strip: libtiff notes that it counts them itself.
  TIFF* tiff = TIFFOpen(folder_.Path("grey-32.tif").c_str(), "w");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 8);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 4);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 32);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 4);
  std::vector<uint32_t> samples(8 * 4, UINT32_MAX);
  TIFFWriteEncodedStrip(tiff, 0, samples.data(), std::ssize(samples) * 4);
  TIFFClose(tiff);
  TiffBytes grey32(folder_.Read("grey-32.tif"));
  grey32.SetValue(TIFFTAG_STRIPBYTECOUNTS, 40);
  folder_.Write("grey-32-short-strip.tif", grey32.Bytes());

  const struct {
    const char* name;
    bool isRead;
    const char* says;  // In the warning of a page that is read, in the failure of one that is not.
    const char* saysNot;
  } cases[] = {
      {"old-style-jpeg.tif", true, "", "JPEG"},
      {"strip-beyond.tif", false, "the file ends before a strip's data (0 of its", "4294967295"},
      {"third-strip-beyond.tif", true, ": 10 of 60 rows cannot be decoded: the file ends before a strip's data (0 of",
       "4294967295"},
      {"short-strip.tif", true, " of 60 rows cannot be decoded: ZLib error: the compressed data stop short", "(and"},
      {"notice-then-short-strip.tif", true, " of 60 rows cannot be decoded: ZLib error: the compressed data stop short",
       "DocumentName"},
      {"grey-32-short-strip.tif", false, "can not handle images with 32-bit samples", "StripByteCounts"},
      {"third-tile-beyond.tif", true, "read as far as it goes: the file ends before a tile's data (0 of its ",
       "Read error"},
      {"entry-of-no-type.tif", true, "an entry of tag 65000 has a type that TIFF does not define, and it is ignored",
       "TIFF_SETGET"},
      {"counts-beyond.tif", false, "TIFF: the values of StripByteCounts lie past the end of the file of", "IO error"},
  };
  for (const auto& page : cases) {
    SCOPED_TRACE(page.name);
    std::string said;
    try {
      const auto file = cli::ImageFile::Open(folder_.Path(page.name));
      const host::CImage image = file->ReadPage(0);
      EXPECT_TRUE(page.isRead);
      said = file->Warning();
      if (*page.says == '\0') {
        EXPECT_EQ(said, "");
        EXPECT_TRUE(Shows(image, picture_));
      }
    } catch (const cli::Failure& failure) {
      EXPECT_FALSE(page.isRead);
      said = failure.what();
    }
    EXPECT_THAT(said, HasSubstr(page.says));
    EXPECT_THAT(said, Not(HasSubstr(page.saysNot)));
  }
}

// Standard input is a pipe here, as in `convert page.png - | lumorix -`, or a file that it has been redirected from.
TEST_F(Images, ReadsEveryFormatFromStandardInput) {
  const int savedInput = dup(STDIN_FILENO);
  for (const FormatCase& format : EveryFormat(picture_)) {
    SCOPED_TRACE(format.name);
    format.write(folder_.Path(format.name));
    const std::string bytes = folder_.Read(format.name);
    for (const bool isPipe : {true, false}) {
      std::thread writer;
      if (isPipe) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        dup2(ends[0], STDIN_FILENO);
        close(ends[0]);
        writer = std::thread([&bytes, in = ends[1]] {
          EXPECT_EQ(write(in, bytes.data(), bytes.size()), std::ssize(bytes));
          close(in);
        });
      } else {
        const int file = open(folder_.Path(format.name).c_str(), O_RDONLY);
        dup2(file, STDIN_FILENO);
        close(file);
      }
      std::unique_ptr<cli::ImageFile> image;
      EXPECT_NO_THROW(image = cli::ImageFile::Open("-"));
      if (writer.joinable()) writer.join();
      if (image) {
        EXPECT_TRUE(Shows(image->ReadPage(0), picture_));
      }
    }
  }
  dup2(savedInput, STDIN_FILENO);
  close(savedInput);
}

// A pipe's copy is kept in the folder that TMPDIR names, with no name there; where that folder is missing there is no
// copy, and the message says why.
TEST_F(Images, StandardInputIsCopiedIntoTheTemporaryFolder) {
  const std::string spill = folder_.Path("spill");
  std::filesystem::create_directory(spill);
  const int savedInput = dup(STDIN_FILENO);
  const auto pipeIn = [](std::string_view bytes) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), std::ssize(bytes));  // Within what a pipe holds.
    close(ends[1]);
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
  };
  constexpr std::string_view kDot = "P1\n1 1\n1\n";
  {
    const ScopedVariable temporary("TMPDIR", spill.c_str());
    pipeIn(kDot);
    std::unique_ptr<cli::ImageFile> image;
    EXPECT_NO_THROW(image = cli::ImageFile::Open("-"));
    EXPECT_EQ(UnnamedFilesIn(spill + "/").size(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(spill));
    if (image) {
      EXPECT_TRUE(image->ReadPage(0).IsInk(0, 0));
    }
  }
  {
    const ScopedVariable temporary("TMPDIR", folder_.Path("none").c_str());
    pipeIn(kDot);
    try {
      cli::ImageFile::Open("-");
      ADD_FAILURE() << "standard input was read without a temporary folder";
    } catch (const cli::Failure& failure) {
      EXPECT_THAT(failure.what(), HasSubstr(std::strerror(ENOENT)));
      EXPECT_THAT(failure.what(), HasSubstr(folder_.Path("none")));
    }
  }
  dup2(savedInput, STDIN_FILENO);
  close(savedInput);
}

}  // namespace
}  // namespace lumorix::test
