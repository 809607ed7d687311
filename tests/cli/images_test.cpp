#include <gtest/gtest.h>
#include <png.h>

#include "cli/images/image_file.h"
#include "tests/cli/image_files.h"
#include "tests/support/scratch_folder.h"

namespace lumorix::test {
namespace {

class Images : public testing::Test {
 protected:
  void WritePng(const char* name, const Picture& picture) {
    constexpr int kPixelsPerMetreAt200Dpi = 7874;
    std::FILE* file = std::fopen(folder_.Path(name).c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, 0, 0);
    png_set_pHYs(png, info, kPixelsPerMetreAt200Dpi, kPixelsPerMetreAt200Dpi, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    const std::vector<uint8_t> grey = PaleGrey(picture);
    for (int y = 0; y < picture.height; ++y) png_write_row(png, &grey[y * picture.width]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
  }

  host::CImage Read(const std::string& name) { return cli::ImageFile::Open(folder_.Path(name))->ReadPage(0); }

  static bool Shows(const host::CImage& image, const Picture& picture) {
    return image.info.width == picture.width && image.bits == picture.Packed(image.info.bytesPerRow);
  }

  const Picture picture_ = Picture::Random(77, 60, 30, 1);
  const ScratchFolder folder_;
};

TEST_F(Images, EveryFormatGivesThePictureAndItsResolution) {
  WriteTiff(folder_.Path("white.tif"), {picture_});
  WriteTiff(folder_.Path("black.tif"), {picture_},
            {.photometric = PHOTOMETRIC_MINISBLACK, .dotsPerCentimetre = 157.48f});
  WriteTiff(folder_.Path("grey.tif"), {picture_}, {.photometric = PHOTOMETRIC_MINISBLACK, .grey = true});
  WritePng("grey.png", picture_);
  folder_.Write("packed.pbm", PbmBytes(picture_));
  for (const auto& [name, dpi] :
       {std::pair{"white.tif", 300}, {"black.tif", 400}, {"grey.tif", 300}, {"grey.png", 200}, {"packed.pbm", 300}}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Shows(Read(name), picture_));
    EXPECT_EQ(Read(name).info.yDpi, dpi);

    const std::string bytes = folder_.Read(name);
    for (const size_t length : {size_t{1}, size_t{6}, bytes.size() / 2}) {
      folder_.Write("cut", bytes.substr(0, length));
      EXPECT_THROW(Read("cut"), cli::Failure) << length;
    }
  }
  folder_.Write("plain.pbm", "P1 3 2\n10 1\n# note\n010");
  EXPECT_TRUE(Shows(Read("plain.pbm"), Picture::FromRows({"#.#", ".#."})));
  folder_.Write("huge.pbm", "P4 40000 99999999999999999999 ");
  EXPECT_THROW(Read("huge.pbm"), cli::Failure);
}

TEST_F(Images, TheGrainOfABlankPageIsNoInk) {
  const Picture blank(50, 50);
  WritePng("blank.png", blank);
  EXPECT_TRUE(Shows(Read("blank.png"), blank));
}

TEST_F(Images, ATiffCutInItsLastPageKeepsTheOthersAndReportsThatOne) {
  const Picture second = Picture::Random(40, 90, 50, 2);
  WriteTiff(folder_.Path("three.tif"), {picture_, second, picture_});
  const std::string bytes = folder_.Read("three.tif");
  const auto file = cli::ImageFile::Open(folder_.Write("cut.tif", bytes.substr(0, bytes.size() - 300)));
  ASSERT_EQ(file->PageCount(), 3);
  EXPECT_TRUE(Shows(file->ReadPage(0), picture_));
  EXPECT_TRUE(Shows(file->ReadPage(1), second));
  EXPECT_THROW(file->ReadPage(2), cli::Failure);
}

}  // namespace
}  // namespace lumorix::test
