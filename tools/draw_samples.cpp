// lumorix-draw-samples FOLDER
//
// Draws the sample pages of samples/ into FOLDER: each NAME.tif (1 bit, 300 dpi, Group 4) beside its true text
// NAME.txt. The pages are set with the installed fonts and scanned with fixed seeds, so that the same packages
// draw the same bytes.
#include <tiffio.h>

#include <cstdio>
#include <memory>

#include "tools/common/text.h"
#include "tools/drawing/sheet.h"

namespace lumorix::tools {
namespace {

constexpr int kDpi = 300;
// Paper sizes in pixels at kDpi: A4 is 210 mm wide, and 210 / 25.4 * 300 gives 2480. A change of
// kDpi needs new values here, and the fixed pixel positions in the drawing functions would have to
// move too.
constexpr int kA4Width = 2480;
constexpr int kA4Height = 3508;
constexpr int kA5Width = 1748;
constexpr int kA5Height = 2480;

// A sheet and the text that a reader should take from it, in reading order with a blank line between blocks.
struct SamplePage {
  // What is drawn on the sheet directly, and not through the methods below, leaves no trace in
  // `text`. The picture, the ruled lines, the table cells and the list numbers are drawn that way,
  // and the last two add their text by hand.
  Sheet sheet;
  std::string text;

  // Line has already ended its own line, so this second newline makes the blank line between
  // blocks.
  void EndBlock() { text += '\n'; }

  float Line(std::string_view line, const TextStyle& style, float x, float baseline) {
    text.append(line) += '\n';
    return sheet.Line(line, style, x, baseline);
  }

  // Right-aligned at `right`.
  void LineEndingAt(std::string_view line, const TextStyle& style, float right, float baseline) {
    // The style must be the one that the line was measured in, or its end would miss the margin.
    Line(line, style, right - sheet.Measure(line, style), baseline);
  }

  // The sheet breaks the paragraph into lines and records them in its own text. Only what it
  // recorded during this call is copied, so the true text follows the page's layout and not the
  // string passed in. The result is the baseline from which the callers go on.
  float Paragraph(std::string_view paragraph, const TextStyle& style, float x, float baseline, float width) {
    const size_t before = sheet.text().size();
    const float next = sheet.Paragraph(paragraph, style, x, baseline, width);
    text += sheet.text().substr(before);
    return next;
  }
};

// A point is 1/72 inch, so 11 points make 11 * 300 / 72 = 45.8 pixels.
float Pixels(float points) { return points * kDpi / 72; }

void WriteGroup4Tiff(const std::filesystem::path& path, const Image& scan) {
  // The deleter closes the file on every way out, also when a row fails and the loop below throws.
  // It is not called for a null handle.
  const std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(path.c_str(), "w"), TIFFClose);
  if (!tiff) throw BuildError(path.string() + ": cannot be written");
  TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(scan.width));
  TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(scan.height));
  TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  // A zero bit is white, which agrees with Packed, where black is 1. With the other setting the
  // page would show as a negative.
  TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  // Packed puts the leftmost pixel in the top bit, and this tag tells readers the same.
  TIFFSetField(tiff.get(), TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  // The whole page is one strip, so the rows must be written in order from the top, as the loop
  // does.
  TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(scan.height));
  TIFFSetField(tiff.get(), TIFFTAG_XRESOLUTION, static_cast<float>(kDpi));
  TIFFSetField(tiff.get(), TIFFTAG_YRESOLUTION, static_cast<float>(kDpi));
  TIFFSetField(tiff.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  std::vector<uint8_t> rows = scan.Packed();
  // Must round up just as Packed does, or each row would start a little further off than the last.
  // An A5 page of 1748 pixels takes 219 bytes a row, with four unused bits at the end.
  const size_t stride = (scan.width + 7) / 8;
  for (int y = 0; y < scan.height; ++y) {
    if (TIFFWriteScanline(tiff.get(), rows.data() + y * stride, static_cast<uint32_t>(y)) < 0) {
      throw BuildError(path.string() + ": cannot be written");
    }
  }
}

void Save(const SamplePage& page, const Scanner& scanner, uint64_t seed, const std::filesystem::path& folder,
          const std::string& name) {
  // The image goes first. If it cannot be written, the exception leaves before the text is
  // touched.
  WriteGroup4Tiff(folder / (name + ".tif"), page.sheet.Scan(scanner, seed));
  WriteFile(folder / (name + ".txt"), page.text);
}

// A business letter: addresses, a date, three paragraphs and a signature, in one serif face.
void DrawLetter(const std::filesystem::path& folder) {
  SamplePage page{Sheet(kA4Width, kA4Height, kDpi, kDpi, /*skewDegrees=*/0.15f), {}};
  const TextStyle body = {.font = "LiberationSerif-Regular.ttf", .points = 11};
  // The distance between two lines of body text, in pixels. The gaps in the letter are multiples
  // of it, so another type size moves the whole letter in step.
  const float lineStep = Pixels(body.points * body.leading);
  const float left = 280;
  const float right = kA4Width - 280;

  float baseline = 330;
  for (const char* line : {"Harrow & Finch Bookbinders", "14 Tanner's Yard", "Norwich NR3 1HQ"}) {
    page.LineEndingAt(line, body, right, baseline);
    // Line does not move `baseline`, so each single line has to be followed by its own step.
    // Paragraph differs: its result already lies below the lines it has set.
    baseline += lineStep;
  }
  page.EndBlock();
  baseline += lineStep;
  for (const char* line : {"Ms Adaeze Okafor", "The Reading Room Library", "27 Castle Meadow", "Norwich NR1 3DH"}) {
    page.Line(line, body, left, baseline);
    baseline += lineStep;
  }
  page.EndBlock();
  baseline += lineStep;
  page.LineEndingAt("3 March 2024", body, right, baseline);
  page.EndBlock();
  baseline += 2 * lineStep;
  page.Line("Dear Ms Okafor,", body, left, baseline);
  page.EndBlock();
  baseline += 2 * lineStep;

  const char* const paragraphs[] = {
      "Thank you for your letter of 19 February and for sending the six volumes of parish records. We have now "
      "examined each of them, and I am glad to say that the paper is in better condition than the covers suggest.",
      "Four of the volumes need new spines and corners in calf leather; the other two have loose sections that must "
      "be sewn again before they can be rebound. We would also wash the stained pages of the register for 1851, "
      "which will take about three weeks.",
      "Our estimate for the whole work is 486 pounds, with the return delivery included. If you agree, please sign "
      "the enclosed form and we shall begin on 18 March. Should you wish to visit the workshop while the books are "
      "with us, you would be most welcome.",
  };
  for (const char* paragraph : paragraphs) {
    baseline = page.Paragraph(paragraph, body, left, baseline, right - left) + lineStep;
    page.EndBlock();
  }
  baseline += lineStep;
  page.Line("Yours sincerely,", body, left, baseline);
  page.EndBlock();
  // No EndBlock follows the last line, so the text file ends with a single newline and no blank
  // line.
  page.Line("Thomas Finch", body, left, baseline + 4 * lineStep);

  Save(page, {.blur = 0.6f, .grain = 0.04f, .threshold = 0.5f}, /*seed=*/11, folder, "letter");
}

// A newsletter: a heading across the page, two columns with a photograph and its caption in the second, and a ruled
// table beneath.
void DrawNewsletter(const std::filesystem::path& folder) {
  SamplePage page{Sheet(kA4Width, kA4Height, kDpi, kDpi, /*skewDegrees=*/-0.2f), {}};
  const TextStyle heading = {.font = "LiberationSans-Bold.ttf", .points = 20};
  const TextStyle subheading = {.font = "LiberationSans-Bold.ttf", .points = 12};
  const TextStyle body = {.font = "NimbusRoman-Regular.otf", .points = 10.5f};
  const TextStyle caption = {.font = "NimbusRoman-Italic.otf", .points = 9.5f};
  const TextStyle cell = {.font = "LiberationSans-Regular.ttf", .points = 10};
  const float left = 240;
  const float right = kA4Width - 240;
  const float gutter = 90;
  // The text is 2480 - 480 = 2000 pixels wide. Without the gutter of 90 that leaves 955 for each
  // column, and the second column starts at 240 + 955 + 90 = 1285.
  const float columnWidth = (right - left - gutter) / 2;
  const float secondColumn = left + columnWidth + gutter;

  page.Line("Riverside Allotment Society: Spring Newsletter", heading, left, 330);
  page.EndBlock();

  float baseline = 500;
  // Sets a title and its paragraphs, and moves the shared `baseline` down past them. Calls for one
  // column therefore stack up in the order they are made, and `baseline` must be set anew before
  // the other column begins.
  const auto section = [&](float x, const char* title, std::initializer_list<const char*> paragraphs) {
    page.Line(title, subheading, x, baseline);
    page.EndBlock();
    // The title's own size sets the step to the first paragraph: 12 * 1.6 = 19.2 points, or 80
    // pixels.
    baseline += Pixels(subheading.points * 1.6f);
    for (const char* paragraph : paragraphs) {
      baseline = page.Paragraph(paragraph, body, x, baseline, columnWidth) + Pixels(body.points * 0.6f);
      page.EndBlock();
    }
    baseline += Pixels(body.points);
  };

  // The left column is finished before anything of the right one is set, because the true text
  // follows the order of the calls and has to be read column by column.
  section(left, "The water supply",
          {"The pipes along the eastern path froze twice in January, and the society paid for a plumber to lag "
           "them. Members are asked to close the valves at the troughs whenever frost is forecast, and to report any "
           "leak to the committee at once.",
           "A second tank will be fitted beside the tool shed before the summer. It will collect rain from the shed "
           "roof and should hold enough for the beds near the gate through a dry month."});
  section(left, "Seeds and swaps",
          {"The seed swap is held on the first Saturday of April in the hall of the primary school, from ten until "
           "noon. Bring seeds in labelled envelopes; spare seedlings and cuttings are welcome too.",
           "Last year more than forty members took part, and the beans grown from swapped seed won two prizes at the "
           "county show."});

  const float pictureTop = 440;
  const int pictureHeight = 620;
  // The picture carries no words, so it goes to the sheet alone and the true text passes from the
  // left column straight to the caption.
  page.sheet.Halftone(static_cast<int>(secondColumn), static_cast<int>(pictureTop), static_cast<int>(columnWidth),
                      pictureHeight);
  // Starts the right column below the picture: its lower edge is at 440 + 620 = 1060, and 1.6
  // times the caption's size adds 63 pixels.
  baseline = pictureTop + pictureHeight + Pixels(caption.points * 1.6f);
  baseline = page.Paragraph("The new greenhouse on plot 12, built by volunteers over four weekends.", caption,
                            secondColumn, baseline, columnWidth) +
             Pixels(body.points * 1.5f);
  page.EndBlock();
  section(secondColumn, "Work days",
          {"Thanks to everyone who came to the work days in February. The hedge by the car park has been cut back, "
           "the compost bays have been rebuilt with old pallets, and the paths have fresh bark.",
           "The next work day is on 23 March. Gloves and tea are provided."});

  // A fixed place that does not follow `baseline`. Both columns have to end above it, which
  // matters when their text is made longer or larger.
  const float tableTop = 1850;
  const float columnLefts[] = {left, left + 320, left + 1020, left + 1620};
  const char* const rows[][4] = {{"Plot", "Holder", "Main crop", "Yield in kg"},
                                 {"4", "Grace Mbeki", "Potatoes", "212"},
                                 {"9", "Tomasz Nowak", "Onions and leeks", "87"},
                                 {"12", "Ruth Ellison", "Tomatoes", "145"},
                                 {"17", "Sam O'Brien", "Runner beans", "64"}};
  const int rowHeight = 96;
  const int tableRows = static_cast<int>(std::size(rows));
  const int tableHeight = tableRows * rowHeight;
  for (int line = 0; line <= tableRows; ++line) {
    page.sheet.FillRect(static_cast<int>(left), static_cast<int>(tableTop) + line * rowHeight,
                        static_cast<int>(right - left), line == 1 ? 5 : 3);
  }
  // The last line starts 3 pixels before the right edge so that it ends flush with the horizontal
  // ones. The extra 3 pixels of height carry the vertical lines through the thickness of the
  // bottom line, which closes the corners.
  for (const float x : {left, columnLefts[1], columnLefts[2], columnLefts[3], right - 3}) {
    page.sheet.FillRect(static_cast<int>(x), static_cast<int>(tableTop), 3, tableHeight + 3);
  }
  for (int row = 0; row < tableRows; ++row) {
    // The baseline lies 0.68 of the way down the row, about 65 of its 96 pixels.
    const float cellBaseline = tableTop + row * rowHeight + rowHeight * 0.68f;
    std::string line;
    for (int column = 0; column < 4; ++column) {
      // Drawn on the sheet directly, since page.Line would put each cell on a line of its own in
      // the true text. The cells of a row are joined by blanks instead, so the first row reads
      // "Plot Holder Main crop Yield in kg".
      page.sheet.Line(rows[row][column], row == 0 ? subheading : cell, columnLefts[column] + 30, cellBaseline);
      line.append(column == 0 ? "" : " ").append(rows[row][column]);
    }
    page.text += line + '\n';
  }

  Save(page, {.blur = 0.7f, .grain = 0.06f, .mottle = 0.03f, .threshold = 0.5f}, /*seed=*/23, folder, "newsletter");
}

// A notice in German, for reading with its language: a heading, a numbered list and a closing line, on A5.
void DrawNotice(const std::filesystem::path& folder) {
  SamplePage page{Sheet(kA5Width, kA5Height, kDpi, kDpi, /*skewDegrees=*/0.3f), {}};
  const TextStyle heading = {.font = "DejaVuSans-Bold.ttf", .points = 16};
  const TextStyle body = {.font = "DejaVuSans.ttf", .points = 11};
  const float left = 200;
  const float width = kA5Width - 2 * left;
  const float paragraphGap = Pixels(body.points * 0.8f);

  page.Line("Hausordnung für den Fahrradkeller", heading, left, 320);
  page.EndBlock();
  float baseline = page.Paragraph(
                       "Liebe Nachbarinnen und Nachbarn, im Keller ist zurzeit kaum noch Platz. Bitte beachten Sie "
                       "deshalb die folgenden Regeln:",
                       body, left, 480, width) +
                   paragraphGap;
  page.EndBlock();
  const char* const rules[] = {
      "Fahrräder werden nur in den Ständern abgestellt, nicht im Gang vor der Waschküche.",
      "Alte oder kaputte Räder, die bis zum 30. April kein Schild mit dem Namen tragen, werden entfernt.",
      "Die Tür zum Hof bleibt abends ab 22 Uhr verschlossen.",
  };
  // The rules hang to the right of their numbers by 19.8 points, or 82.5 pixels. Their width
  // shrinks by as much below, so they keep to the same right margin as the opening paragraph.
  const float indent = Pixels(body.points * 1.8f);
  for (int rule = 0; rule < static_cast<int>(std::size(rules)); ++rule) {
    const std::string number = std::to_string(rule + 1) + ".";
    page.sheet.Line(number, body, left, baseline);
    // The number is added without a newline, and before the paragraph, so that the rule's first
    // line follows it on the same line of the true text.
    page.text += number + ' ';
    baseline = page.Paragraph(rules[rule], body, left + indent, baseline, width - indent) + paragraphGap;
    page.EndBlock();
  }
  baseline += paragraphGap;
  page.Line("Vielen Dank für Ihr Verständnis!", body, left, baseline);
  page.EndBlock();
  page.Line("Die Hausverwaltung, Telefon 0341 556 2870", body, left, baseline + 3 * paragraphGap);

  Save(page, {.blur = 0.55f, .grain = 0.05f, .threshold = 0.48f}, /*seed=*/37, folder, "notice");
}

}  // namespace
}  // namespace lumorix::tools

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: lumorix-draw-samples FOLDER\n", stderr);
    return 2;
  }
  try {
    // Silences libtiff's warnings only; its error handler stays in place.
    TIFFSetWarningHandler(nullptr);
    lumorix::tools::DrawLetter(argv[1]);
    lumorix::tools::DrawNewsletter(argv[1]);
    lumorix::tools::DrawNotice(argv[1]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "lumorix-draw-samples: %s\n", error.what());
    return 1;
  }
}
