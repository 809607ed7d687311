// Image files as the command reads them: TIFF, PNG, JPEG and the Netpbm formats, each through its reader whatever
// the first bytes say, every page of a file to the binary page.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "cli/images/formats_internal.h"
#include "engine/core/scope_guard.h"
#include "host/settings.h"
#include "tests/cli/image_files.h"
#include "tests/cli/image_formats.h"
#include "tests/fuzz/harness.h"
#include "tests/support/scratch_folder.h"

namespace lumorix::fuzz {
namespace {

using test::Picture;
using OpenReader = std::unique_ptr<cli::ImageFile> (*)(cli::File file);

// A small budget keeps the pages that a few bytes can describe small enough to read thousands a second.
constexpr char kSmallBudget[] = "8388608";
// Limits the time spent on a file that claims a great many pages.
constexpr int kMostPagesRead = 4;

// A run ends well if the file is read or refused with a Failure or for lack of memory. An abort
// marks a broken promise of the reader, and an exception of another type passes through to the
// fuzzer.
void ReadEveryPage(std::string_view input, OpenReader open) {
  if (host::HostSetSetting("Kernel.Ocr.Lrx.Memorysize", kSmallBudget) != host::kSuccess) std::abort();
  // Runs on every way out, exceptions included, so that the small budget does not leak into
  // whatever runs next in this process.
  const ScopeGuard restoreBudget([] { std::ignore = host::HostSetSetting("Kernel.Ocr.Lrx.Memorysize", "0"); });
  // An empty buffer is no stream; a byte that is not read stands in for it.
  const std::string bytes = input.empty() ? std::string(1, '\0') : std::string(input);
  // The stream reads straight from the buffer of bytes, which is declared earlier and so outlives
  // both the stream and the reader that takes it over.
  cli::File file(fmemopen(const_cast<char*>(bytes.data()), input.empty() ? 1 : bytes.size(), "rb"), std::fclose);
  if (!file) std::abort();
  try {
    const std::unique_ptr<cli::ImageFile> image = open(std::move(file));
    const int pageCount = image->PageCount();
    // Of ten pages, 0 to 3 are read, then index 4 becomes 9 and the loop ends. With five pages the
    // jump goes from 4 to 4, and with fewer it is not reached.
    for (int index = 0; index < pageCount; ++index) {
      // The first pages, and the last one, which is found from the start.
      if (index == kMostPagesRead) index = pageCount - 1;
      // A page that fails is skipped and the next one is still tried, whereas a failure to open
      // the file, or a lack of memory on some page, ends the whole run.
      try {
        const host::CImage page = image->ReadPage(index);
        // What each page that was read must keep to: at least one pixel across, and exactly as
        // many bytes as its row length times its height.
        if (page.info.width < 1 || page.bits.size() != static_cast<size_t>(page.info.bytesPerRow) * page.info.height)
          std::abort();
        std::ignore = image->Warning();
      } catch (const cli::Failure&) {
      }
    }
  } catch (const cli::Failure&) {
  } catch (const std::bad_alloc&) {
  }
}

// Sound files of the format, as the test writers make them.
template <typename Write>
Inputs Files(Write write) {
  // Lives only for this call; the seeds are read back into memory before it goes.
  const test::ScratchFolder folder;
  Inputs inputs;
  const Picture page = Picture::Random(40, 30, 30, 7);
  // Has no end of its own: write must return false for the first index it has no file for, or the
  // loop never stops.
  for (int index = 0;; ++index) {
    const std::string path = folder.Path(std::to_string(index));
    if (!write(index, page, path)) return inputs;
    inputs.push_back(folder.Read(std::to_string(index)));
  }
}

// A reduced copy before the page, which is not a page of its own.
void WriteThumbnailAndPage(const std::string& path, const Picture& thumbnail, const Picture& page) {
  // Both pictures go through the same steps and differ only in the subfile type, by which a reader
  // can tell the reduced copy from the page.
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (tiff == nullptr) std::abort();
  for (const auto& [picture, subfileType] :
       {std::pair{&thumbnail, uint32_t{FILETYPE_REDUCEDIMAGE}}, std::pair{&page, uint32_t{FILETYPE_PAGE}}}) {
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, subfileType);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, picture->width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, picture->height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // Rows are rounded up to whole bytes: 10 pixels take 2 bytes and 40 take 5.
    std::vector<uint8_t> rows = picture->Packed((picture->width + 7) / 8);
    // No rows per strip are set, so strip 0 holds the whole picture.
    TIFFWriteEncodedStrip(tiff, 0, rows.data(), std::ssize(rows));
    // Ends this picture's directory and begins an empty one, which is why all the tags are set
    // again for the next picture.
    TIFFWriteDirectory(tiff);
  }
  TIFFClose(tiff);
}

Inputs TiffSeeds() {
  return Files([](int index, const Picture& page, const std::string& path) {
    using test::ColourTiff;
    const ColourTiff layouts[] = {
        {.photometric = PHOTOMETRIC_MINISWHITE, .bits = 1, .compression = COMPRESSION_CCITTFAX3, .rowsPerStrip = 8},
        {.photometric = PHOTOMETRIC_MINISWHITE, .bits = 1, .compression = COMPRESSION_CCITTRLE},
        {.photometric = PHOTOMETRIC_MINISBLACK, .bits = 1, .compression = COMPRESSION_PACKBITS},
        {.bits = 4, .compression = COMPRESSION_NONE},
        {.photometric = PHOTOMETRIC_PALETTE},
        {.photometric = PHOTOMETRIC_RGB, .channels = 4, .compression = COMPRESSION_ADOBE_DEFLATE},
        {.photometric = PHOTOMETRIC_RGB, .bits = 16, .channels = 3, .rowsPerStrip = 5, .isPlanar = true},
        {.bits = 8, .channels = 2, .tileSide = 16},
        {.orientation = ORIENTATION_BOTLEFT},
        {.photometric = PHOTOMETRIC_MINISWHITE,
         .bits = 1,
         .compression = COMPRESSION_CCITTFAX4,
         .orientation = ORIENTATION_RIGHTTOP},
        {.photometric = PHOTOMETRIC_RGB, .channels = 3, .orientation = ORIENTATION_LEFTBOT},
        {.photometric = PHOTOMETRIC_YCBCR, .channels = 3, .compression = COMPRESSION_JPEG, .rowsPerStrip = 16},
    };
    // The indices 0 to 11 are the twelve layouts, 12 is the file of several pages, 13 the one with
    // a thumbnail, and 14 ends the seeds. Both special cases have to return before the layouts are
    // indexed below.
    if (index == std::ssize(layouts)) {
      test::WriteTiff(path, {page, Picture::Random(20, 10, 50, 8), page});  // Three pages in G4.
      return true;
    }
    if (index == std::ssize(layouts) + 1) {
      WriteThumbnailAndPage(path, Picture::Random(10, 8, 50, 3), page);
      return true;
    }
    if (index > std::ssize(layouts)) return false;
    test::WriteColourTiff(path, page, layouts[index]);
    return true;
  });
}

Inputs PngSeeds() {
  return Files([](int index, const Picture& page, const std::string& path) {
    using test::ColourPng;
    const ColourPng layouts[] = {
        {.bits = 1},
        {.colourType = PNG_COLOR_TYPE_GRAY_ALPHA},
        {.colourType = PNG_COLOR_TYPE_RGB, .bits = 16},
        {.colourType = PNG_COLOR_TYPE_PALETTE, .bits = 4},
        {.colourType = PNG_COLOR_TYPE_RGB_ALPHA, .isInterlaced = true},
    };
    // Comes before the layout is looked up, since Files always asks for one index more than there
    // are layouts.
    if (index >= std::ssize(layouts)) return false;
    test::WriteColourPng(path, page, layouts[index]);
    return true;
  });
}

Inputs JpegSeeds() {
  return Files([](int index, const Picture& page, const std::string& path) {
    using test::ColourJpeg;
    const ColourJpeg layouts[] = {
        {.dotsPerInch = 200}, {.colours = JCS_RGB}, {.colours = JCS_CMYK}, {.isProgressive = true}};
    if (index >= std::ssize(layouts)) return false;
    test::WriteJpeg(path, page, layouts[index]);
    return true;
  });
}

// These need no scratch folder, as their bytes are made in memory. The second is written by hand
// in the plain text form, 3 pixels across and 2 down.
Inputs NetpbmSeeds() {
  const Picture page = Picture::Random(20, 12, 30, 9);
  return {test::PbmBytes(page),         "P1 3 2\n1 0 1\n0 1 0\n",     test::NetpbmBytes(page, '2', 15),
          test::NetpbmBytes(page, '3'), test::NetpbmBytes(page, '5'), test::NetpbmBytes(page, '5', 4000),
          test::NetpbmBytes(page, '6')};
}

}  // namespace

// OpenTiff wants a name beside the stream, so a lambda without captures brings it to the shape of
// OpenReader; the other three readers fit as they are.
const Target kTiffFileTarget = {"tiff-file",
                                [](std::string_view input) {
                                  ReadEveryPage(
                                      input, [](cli::File file) { return cli::OpenTiff(std::move(file), "fuzz.tif"); });
                                },
                                TiffSeeds};
const Target kPngFileTarget = {"png-file", [](std::string_view input) { ReadEveryPage(input, cli::OpenPng); },
                               PngSeeds};
const Target kJpegFileTarget = {"jpeg-file", [](std::string_view input) { ReadEveryPage(input, cli::OpenJpeg); },
                                JpegSeeds};
const Target kNetpbmFileTarget = {"netpbm-file", [](std::string_view input) { ReadEveryPage(input, cli::OpenNetpbm); },
                                  NetpbmSeeds};

}  // namespace lumorix::fuzz
