/*
 * Makes the buttons and pictures for HTML pages as bytes in memory. The buttons are drawn by small
 * functions that say whether a pixel is ink, and are packed into GIF by hand. Pictures are
 * averaged down from the engine's current page image, so PictureAsJpeg has to be called while that
 * page is still loaded.
 */
#include "cli/web_images.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// It needs <cstdio> before it.
#include <jpeglib.h>

#include "engine/bitmap/bit_row.h"
#include "engine/core/page_image.h"
#include "engine/core/scope_guard.h"
#include "engine/zones/zone_access.h"

namespace lumorix::cli {
namespace {

constexpr int kButtonSide = 15;
constexpr int kScreenDpi = 96;

// A GIF without compression: with 128 colours every code is one byte, and a clear code before each row keeps it so.
std::string ButtonGif(bool (*isInk)(int x, int y)) {
  constexpr char kClear = '\x80';
  constexpr char kEnd = '\x81';
  constexpr int kColours = 128;
  // Width and height as 16-bit numbers, low byte first.
  const std::string size = {kButtonSide, 0, kButtonSide, 0};
  std::string gif = "GIF87a" + size + std::string{'\xF6', 0, 0};
  gif += std::string(3, '\xFF') + std::string(3 * (kColours - 1), '\0');  // White, then black.
  gif += std::string{',', 0, 0, 0, 0} + size + std::string{0, 7};
  for (int y = 0; y < kButtonSide; ++y) {
    // A block's length, then its bytes: the clear code and 15 pixels make 16. So few codes after a
    // clear never fill the table far enough to widen the codes beyond eight bits.
    gif += {kButtonSide + 1, kClear};
    // False and true serve as colour numbers 0 and 1, white and black in the table above.
    for (int x = 0; x < kButtonSide; ++x) gif += static_cast<char>(isInk(x, y));
  }
  return gif + std::string{1, kEnd, 0, ';'};
}

// The arrow points right and is widest in the middle: row 7 has ink from x = 2 to 13, rows 2 and
// 12 only at 2 and 3.
bool InRightArrow(int x, int y) { return x >= 2 && x + 2 * std::abs(y - kButtonSide / 2) < kButtonSide - 1; }

// The mean of a block of the page; what lies outside the page is white.
JSAMPLE GreyOf(int left, int top, int width, int height) {
  const PageImageState& image = Img_State();
  int ink = 0;
  for (int y = std::max(top, 0); y < std::min(top + height, image.height); ++y) {
    const uint8_t* row = image.page.data + ptrdiff_t{y} * image.page.bytesPerRow;
    for (int x = std::max(left, 0); x < std::min(left + width, image.page.width); ++x) ink += Bmp_GetRowBit(row, x);
  }
  // Divides by the full block, so that pixels beyond the page count as white. Three black pixels
  // in a block of 3 by 3 give 255 - 85 = 170.
  return static_cast<JSAMPLE>(MAXJSAMPLE - ink * MAXJSAMPLE / (width * height));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> NavigationButtons() {
  return {
      {"index.gif", ButtonGif([](int x, int y) { return x > 0 && x < kButtonSide - 1 && y % 4 >= 2 && y < 12; })},
      {"but-prev.gif", ButtonGif([](int x, int y) { return InRightArrow(kButtonSide - 1 - x, y); })},
      {"but-next.gif", ButtonGif(InRightArrow)},
      {"but-blank.gif", ButtonGif([](int, int) { return false; })},
  };
}

std::string PictureAsJpeg(const DocRect& tenthsOfMm) {
  const PageImageState& image = Img_State();
  // Whole steps only: 300 dpi gives 3, so about 100 dpi remain, and a page below 96 dpi keeps its
  // own resolution.
  const int xStep = std::max(image.xDpi / kScreenDpi, 1);
  const int yStep = std::max(image.yDpi / kScreenDpi, 1);
  const int left = Zat_01mmToPx(tenthsOfMm.left, image.xDpi);
  const int top = Zat_01mmToPx(tenthsOfMm.top, image.yDpi);
  // At least 1 even for an empty or reversed rectangle, as JPEG has no images without width or
  // height.
  const int width = std::max(Zat_01mmToPx(tenthsOfMm.right, image.xDpi) - left, 0) / xStep + 1;
  const int height = std::max(Zat_01mmToPx(tenthsOfMm.bottom, image.yDpi) - top, 0) / yStep + 1;

  jpeg_error_mgr errors;
  jpeg_compress_struct jpeg;
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_compress(&jpeg);
  unsigned char* bytes = nullptr;
  unsigned long byteCount = 0;  // The library's type.
  // The library allocates the output buffer but leaves it to the caller to free. The guard runs
  // after the returned string has copied the bytes.
  const ScopeGuard release([&] {
    jpeg_destroy_compress(&jpeg);
    std::free(bytes);
  });
  jpeg_mem_dest(&jpeg, &bytes, &byteCount);
  jpeg.image_width = width;
  jpeg.image_height = height;
  jpeg.input_components = 1;
  jpeg.in_color_space = JCS_GRAYSCALE;
  // The defaults depend on the input colour space, which therefore has to be set before.
  jpeg_set_defaults(&jpeg);

  jpeg_start_compress(&jpeg, TRUE);
  std::vector<JSAMPLE> row(width);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) row[x] = GreyOf(left + x * xStep, top + y * yStep, xStep, yStep);
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&jpeg, rows, 1);
  }
  jpeg_finish_compress(&jpeg);
  return {bytes, bytes + byteCount};
}

}  // namespace lumorix::cli
