// Damaged and hostile image files: each page is read as far as its data go, with one warning that gives the reason,
// or refused with the reason, in bounded time and memory.
#include <gmock/gmock.h>

#include <string>

#include "cli/images/image_file.h"
#include "tests/cli/image_files.h"
#include "tests/cli/image_formats.h"
#include "tests/support/scratch_folder.h"

namespace lumorix::test {
namespace {

using testing::HasSubstr;
using testing::MatchesRegex;

class DamagedImages : public testing::Test {
 protected:
  const Picture picture_ = Picture::Random(64, 40, 30, 7);
  const ScratchFolder folder_;
};

std::string FailureOf(const std::string& path) {
  try {
    cli::ImageFile::Open(path)->ReadPage(0);
  } catch (const cli::Failure& failure) {
    return failure.what();
  }
  return "";
}

// The row that the warning says the samples stop in, counted from 1; 0 where it names none.
int StoppingRow(const std::string& warning) {
  const size_t at = warning.find("stop in row ");
  return at == std::string::npos ? 0 : std::stoi(warning.substr(at + 12));
}

TEST_F(DamagedImages, ANetpbmImageCutShortKeepsTheRowsAboveTheCut) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"bitmap.pbm", PbmBytes(picture_)},
      {"digits.pbm", "P1 64 40\n" +
                         [&] {
                           std::string digits;
                           for (const uint8_t ink : picture_.pixels) digits += ink ? "1 " : "0 ";
                           return digits;
                         }()},
      {"grey.pgm", NetpbmBytes(picture_, '5')},
      {"deep.pgm", NetpbmBytes(picture_, '5', 65535)},
      {"colour.ppm", NetpbmBytes(picture_, '6')},
      {"plain.pgm", NetpbmBytes(picture_, '2')},
  };
  for (const auto& image : cases) {
    SCOPED_TRACE(image.name);
    // Cut a little past row 24, the header aside.
    const size_t cut = image.bytes.size() * 97 / 160;
    folder_.Write(image.name, image.bytes.substr(0, cut));
    const auto file = cli::ImageFile::Open(folder_.Path(image.name));
    const host::CImage page = file->ReadPage(0);
    EXPECT_THAT(file->Warning(), MatchesRegex("damaged or malformed file, read as far as it goes: the samples stop in "
                                              "row [0-9]+ of 40"));
    const int stop = StoppingRow(file->Warning());
    EXPECT_GE(stop, 23);
    EXPECT_LE(stop, 25);
    Picture kept = picture_;
    kept.Fill(0, stop - 1, kept.width, kept.height - stop + 1, false);
    int differences = 0;
    for (int y = 0; y < kept.height; ++y) {
      for (int x = 0; x < kept.width; ++x) differences += page.IsInk(x, y) != kept.At(x, y);
    }
    EXPECT_LE(differences, kept.width * kept.height / 200);
  }
}

TEST_F(DamagedImages, ANetpbmImageThatCannotBeReadSaysWhy) {
  const struct {
    const char* bytes;
    const char* reason;
  } cases[] = {
      {"P5 4 2 0\n12345678", "damaged PGM: a largest sample value of 0, where it must be from 1 to 65535"},
      {"P5 4 2 65536\n12345678", "a largest sample value of 65536"},
      {"P6 four 2 255\n", "damaged PPM: the width is missing or not a number"},
      {"P5 4 99999999999 255\n", "the height is too large"},
      {"P5 4 2 255\n12", "damaged PGM: the samples stop before the first row ends"},
      {"P4 16 2\n", "damaged PBM: the samples stop before the first row ends"},
      {"P2 2 1 15 3 16 ", "damaged PGM: a sample of 16 in row 1 is above the largest value, 15"},
  };
  for (const auto& image : cases) {
    SCOPED_TRACE(image.bytes);
    folder_.Write("image.pnm", image.bytes);
    EXPECT_THAT(FailureOf(folder_.Path("image.pnm")), HasSubstr(image.reason));
  }
}

// Each scan of a progressive image passes over the whole image: a file of thousands of scans of a few bytes each took
// minutes.
TEST_F(DamagedImages, AJpegOfMoreScansThanAnyEncoderWritesIsRefusedAtOnce) {
  WriteJpeg(folder_.Path("progressive.jpg"), picture_, {.isProgressive = true});
  const std::string jpeg = folder_.Read("progressive.jpg");
  const size_t lastScan = jpeg.rfind("\xFF\xDA");
  const std::string scan = jpeg.substr(lastScan, jpeg.size() - 2 - lastScan);
  std::string repeated = jpeg.substr(0, jpeg.size() - 2);
  for (int copy = 0; copy < 200; ++copy) repeated += scan;
  folder_.Write("scans.jpg", repeated + "\xFF\xD9");
  EXPECT_THAT(FailureOf(folder_.Path("scans.jpg")), HasSubstr("damaged or unsupported JPEG: more than 100 scans"));
  // The file as it was written reads.
  EXPECT_EQ(FailureOf(folder_.Path("progressive.jpg")), "");
}

}  // namespace
}  // namespace lumorix::test
