// The pictures of documents as the command writes them, judged by other programs: libjpeg decodes the HTML page's
// pictures, pdftoppm draws the PDF and Ghostscript the PostScript. Each must show the page's own pixels in its box.
#include <gmock/gmock.h>

#include <cstdio>
#include <sstream>

// It needs <cstdio> before it.
#include <jpeglib.h>

#include "cli/images/image_file.h"
#include "engine/core/scope_guard.h"
#include "tests/cli/image_files.h"
#include "tests/support/drawn_page.h"
#include "tests/support/scratch_folder.h"

namespace lumorix::test {
namespace {

constexpr int kTenthsOfMmPerInch = 254;
constexpr int kRenderDpi = 100;

// Darkness from 0 (white) to 1 (black), row by row.
struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<double> darkness;

  // Outside the image, white.
  double At(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height ? darkness[static_cast<size_t>(y) * width + x] : 0;
  }
};

struct Box {
  int left, top, right, bottom;  // Page pixels; right and bottom exclusive.
};

std::string RunIn(const ScratchFolder& folder, const std::string& command) {
  const int status = std::system(("cd " + folder.Path() + " && " + command + " >out 2>err").c_str());
  EXPECT_EQ(status, 0) << command << ": " << folder.Read("err");
  return folder.Read("out");
}

GreyImage ReadPgm(const std::string& bytes) {
  std::istringstream in(bytes);
  std::string line;
  std::getline(in, line);  // P5
  while (in.peek() == '#') std::getline(in, line);
  GreyImage image;
  int white = 0;
  in >> image.width >> image.height >> white;
  in.ignore();
  for (int i = 0; i < image.width * image.height; ++i) image.darkness.push_back(1 - in.get() / double(white));
  return image;
}

GreyImage DecodeJpeg(const std::string& bytes) {
  jpeg_error_mgr errors;
  jpeg_decompress_struct jpeg;
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&jpeg);
  const ScopeGuard release([&] { jpeg_destroy_decompress(&jpeg); });
  jpeg_mem_src(&jpeg, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&jpeg, TRUE);
  jpeg.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&jpeg);
  GreyImage image = {static_cast<int>(jpeg.output_width), static_cast<int>(jpeg.output_height), {}};
  std::vector<JSAMPLE> row(jpeg.output_width);
  while (jpeg.output_scanline < jpeg.output_height) {
    JSAMPROW rows[] = {row.data()};
    jpeg_read_scanlines(&jpeg, rows, 1);
    for (const JSAMPLE sample : row) image.darkness.push_back(1 - sample / 255.0);
  }
  jpeg_finish_decompress(&jpeg);
  return image;
}

std::vector<std::string> Fields(const std::string& record) {
  std::vector<std::string> fields;
  std::istringstream in(record);
  for (std::string field; std::getline(in, field, ';');) fields.push_back(field);
  return fields;
}

// The boxes of the pictures that the engine finds, as its markup gives them in tenths of a millimetre:
// [x;id;order;coder;left;top;right;bottom;...].
std::vector<Box> PictureBoxes(const std::string& trov, int dpi) {
  std::vector<Box> boxes;
  for (size_t at = 0; (at = trov.find("\n[x;", at)) != std::string::npos; ++at) {
    const std::vector<std::string> fields = Fields(trov.substr(at + 2, trov.find(']', at) - at - 2));
    const auto pixels = [&](int field) { return std::stoi(fields.at(field)) * dpi / kTenthsOfMmPerInch; };
    boxes.push_back({pixels(4), pixels(5), pixels(6) + 1, pixels(7) + 1});
  }
  return boxes;
}

// The share of the page's ink in a block of its pixels.
double InkOf(const host::CImage& page, int left, int top, int width, int height) {
  int ink = 0;
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) ink += page.IsInk(x, y);
  }
  return ink / double(width * height);
}

struct Agreement {
  double written = 0;  // The share of cells whose darkness is the page's, within a quarter.
  double blank = 0;    // What a white picture would have scored.
};

// Where a page pixel lands in the written image: at (x, y) * scale + offset.
struct Placement {
  double scale = 1;
  double offsetX = 0;
  double offsetY = 0;
};

double MeanDarkness(const GreyImage& image, double left, double top, double right, double bottom) {
  double dark = 0;
  int count = 0;
  for (int y = static_cast<int>(top); y < static_cast<int>(bottom); ++y) {
    for (int x = static_cast<int>(left); x < static_cast<int>(right); ++x, ++count) dark += image.At(x, y);
  }
  return dark / std::max(count, 1);
}

// Compares 2 mm cells of the written picture with the page's own pixels. Cells at the edge of the box are left out:
// there the marks of the PostScript proof lie, and there the box may be a pixel off.
Agreement Compare(const host::CImage& page, const Box& box, const GreyImage& written, const Placement& placement) {
  const int cell = page.info.xDpi / 12;
  int cells = 0, agreeing = 0, agreeingWithBlank = 0;
  for (int top = box.top + cell; top + 2 * cell <= box.bottom; top += cell) {
    for (int left = box.left + cell; left + 2 * cell <= box.right; left += cell) {
      const double ink = InkOf(page, left, top, cell, cell);
      const auto x = [&](int pageX) { return pageX * placement.scale + placement.offsetX; };
      const auto y = [&](int pageY) { return pageY * placement.scale + placement.offsetY; };
      const double dark = MeanDarkness(written, x(left), y(top), x(left + cell), y(top + cell));
      ++cells;
      agreeing += std::abs(dark - ink) <= 0.25;
      agreeingWithBlank += ink <= 0.25;
    }
  }
  return {agreeing / double(std::max(cells, 1)), agreeingWithBlank / double(std::max(cells, 1))};
}

class DocumentPictures : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "drawn") {
      tools::Sheet sheet(2400, 1800);
      sheet.Paragraph("The harbour at dawn, before the boats went out, as the photographer saw it from the hill.",
                      {.points = 12}, 150, 150, 2100);
      sheet.Halftone(300, 400, 1500, 900);
      sheet.Paragraph("Below the picture the story goes on, with the names of the boats and of their crews.",
                      {.points = 12}, 150, 1450, 2100);
      image_ = folder_.Write("page.pbm", PbmBytes(Scanned(sheet)));
    } else {
      image_ = LUMORIX_SAMPLES_DIR "/" + GetParam();
    }
    page_ = cli::ImageFile::Open(image_)->ReadPage(0);
    boxes_ = PictureBoxes(RunIn(folder_, LUMORIX_COMMAND " --format trov " + image_), page_.info.xDpi);
    ASSERT_FALSE(boxes_.empty());
  }

  void ExpectShows(const GreyImage& written, const Box& box, const Placement& placement) {
    const Agreement agreement = Compare(page_, box, written, placement);
    EXPECT_LT(agreement.blank, 0.6) << "the page has too little ink in the picture to judge it";
    EXPECT_GE(agreement.written, 0.9);
    RecordProperty("agreement", std::to_string(agreement.written));
  }

  const ScratchFolder folder_;
  std::string image_;
  host::CImage page_;
  std::vector<Box> boxes_;
};

TEST_P(DocumentPictures, HtmlPicturesAreThePagesPixels) {
  RunIn(folder_, LUMORIX_COMMAND " --format html -o site " + image_);
  const int step = page_.info.xDpi / 96;  // The JPEG's resolution is about a screen's.
  for (size_t i = 0; i < boxes_.size(); ++i) {
    SCOPED_TRACE(i);
    const GreyImage picture = DecodeJpeg(folder_.Read("site/page-1-picture-" + std::to_string(i + 1) + ".jpg"));
    ExpectShows(picture, boxes_[i], {1.0 / step, -boxes_[i].left / double(step), -boxes_[i].top / double(step)});
  }
}

TEST_P(DocumentPictures, PdfPicturesAreThePagesPixels) {
  RunIn(folder_, LUMORIX_COMMAND " --format pdf -o page.pdf " + image_);
  RunIn(folder_, "pdftoppm -gray -singlefile -r " + std::to_string(kRenderDpi) + " page.pdf drawn");
  const GreyImage drawn = ReadPgm(folder_.Read("drawn.pgm"));
  for (const Box& box : boxes_) ExpectShows(drawn, box, {kRenderDpi / double(page_.info.xDpi)});
}

TEST_P(DocumentPictures, PostScriptPicturesAreThePagesPixels) {
  RunIn(folder_, LUMORIX_COMMAND " --format ps -o page.ps " + image_);
  // A fine halftone drawn as a mask at a low resolution comes out as a moire pattern.
  constexpr int kFineDpi = 300;
  RunIn(folder_, "gs -q -dSAFER -dBATCH -dNOPAUSE -sPAPERSIZE=a4 -sDEVICE=pgmraw -r" + std::to_string(kFineDpi) +
                     " -o drawn.pgm page.ps");
  const GreyImage drawn = ReadPgm(folder_.Read("drawn.pgm"));
  // The proof draws the page reduced, within a margin, from the paper's lower left corner.
  const std::string postScript = folder_.Read("page.ps");
  const size_t scale = postScript.find(" scale\n", postScript.find("%%Page:"));
  ASSERT_NE(scale, std::string::npos);
  std::istringstream frame(postScript.substr(postScript.rfind('\n', scale) + 1));
  double reduction = 0, margin = 0;
  std::string word;
  frame >> reduction >> word >> word >> margin;  // R R scale M M translate
  const double pointsPerPixel = 72.0 / page_.info.xDpi;
  const double pixelsPerPoint = kFineDpi / 72.0;
  const double pageHeight = page_.info.height * pointsPerPixel;
  const Placement placement = {reduction * pointsPerPixel * pixelsPerPoint, reduction * margin * pixelsPerPoint,
                               drawn.height - reduction * (pageHeight + margin) * pixelsPerPoint};
  for (const Box& box : boxes_) ExpectShows(drawn, box, placement);
}

// An HTML page has its picture where it stands among the text, not after all of it.
TEST(DocumentPictureOrder, HtmlPictureStandsBetweenTheParagraphsAroundIt) {
  const ScratchFolder folder;
  tools::Sheet sheet(2400, 2600);
  sheet.Paragraph("The harbour at dawn, before the boats went out, as the photographer saw it from the hill.",
                  {.points = 12}, 150, 150, 2100);
  sheet.Halftone(300, 400, 1500, 900);
  sheet.Paragraph("Below the picture the story goes on, with the names of the boats and of their crews.",
                  {.points = 12}, 150, 1500, 2100);
  folder.Write("page.pbm", PbmBytes(Scanned(sheet)));
  RunIn(folder, LUMORIX_COMMAND " --format html -o site page.pbm");
  const std::string html = folder.Read("site/page-1.html");
  const size_t picture = html.find("page-1-picture-1.jpg");
  ASSERT_NE(picture, std::string::npos);
  EXPECT_LT(html.find("photographer"), picture);
  EXPECT_GT(html.find("crews"), picture);
}

INSTANTIATE_TEST_SUITE_P(Pages, DocumentPictures, testing::Values("newsletter.tif", "drawn"),
                         [](const auto& info) { return info.param == "drawn" ? "Drawn" : "Newsletter"; });

}  // namespace
}  // namespace lumorix::test
