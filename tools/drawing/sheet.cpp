/*
 * Draws text, rectangles and halftones into one ink image and records what the text was. Callers
 * give positions on an unturned page, and `Turned` maps them to the skewed one just before inking.
 * `Line` does all the setting of text and fills `text_` and `glyphs_`; `Paragraph` only breaks
 * lines and calls it. `Scan` reads the ink without changing it, so one sheet can be scanned many
 * times.
 */
#include "tools/drawing/sheet.h"

#include <cmath>
#include <numbers>

#include "tools/common/text.h"

namespace lumorix::tools {
namespace {

constexpr float kPointsPerInch = 72;
constexpr int kHalfInked = 128;

}  // namespace

Sheet::Sheet(int width, int height, int xDpi, int yDpi, float skewDegrees)
    : ink_(0, 0, width, height), xDpi_(xDpi), yDpi_(yDpi), skew_(skewDegrees * std::numbers::pi_v<float> / 180) {}

// A turn is only rigid in equal units, so `aspect` converts between pixels across and down. At 200
// by 100 dpi it is 0.5: going 200 pixels (an inch) right moves down by 100 * sin, an inch's worth
// of rows times the sine.
Sheet::Point Sheet::Turned(float x, float y) const {
  const float aspect = static_cast<float>(yDpi_) / xDpi_;
  return {x * std::cos(skew_) - y / aspect * std::sin(skew_), y * std::cos(skew_) + x * aspect * std::sin(skew_)};
}

float Sheet::Line(std::string_view text, const TextStyle& style, float x, float baseline) {
  const Face& face = Face::Open(style.font);
  const Pen pen{.emWidth = style.points * xDpi_ / kPointsPerInch,
                .emHeight = style.points * yDpi_ / kPointsPerInch,
                .rotation = skew_};
  const std::u32string characters = FromUtf8(text);
  const std::vector<PlacedGlyph> placed = face.Shape(characters, style.feature);
  for (size_t i = 0; i < placed.size(); ++i) {
    const Point origin = Turned(x, baseline);
    const Image glyph = face.Draw(placed[i].index, pen, origin.x, origin.y);
    ink_.Overprint(glyph);
    // `x` stays in unturned coordinates and each origin is turned afresh. Tracking is added after
    // the last glyph too, as in `Measure`.
    x += (placed[i].advance + style.tracking) * pen.emWidth;

    // The box comes from the glyph alone, before neighbours can touch it. A glyph with an empty
    // box, such as a space, gets no entry in `glyphs_` but stays in `text_`.
    const Image box = glyph.Trimmed(kHalfInked);
    if (box.IsEmpty()) continue;
    // A glyph owns the characters up to the next glyph's first: with firstCharacter 3 and then 5
    // it is a ligature of characters 3 and 4.
    const size_t end = i + 1 < placed.size() ? placed[i + 1].firstCharacter : characters.size();
    glyphs_.push_back({characters.substr(placed[i].firstCharacter, end - placed[i].firstCharacter), box.left, box.top,
                       box.left + box.width - 1, box.top + box.height - 1});
  }
  text_.append(text) += '\n';
  return x;
}

float Sheet::Paragraph(std::string_view text, const TextStyle& style, float x, float baseline, float width) {
  std::string line;
  const auto endLine = [&] {
    Line(line, style, x, baseline);
    // With the default style at 300 dpi this is 1.25 * 11 * 300 / 72, about 57.3 pixels.
    baseline += style.leading * style.points * yDpi_ / kPointsPerInch;
    line.clear();
  };
  for (const std::string_view word : Split(text, " \n")) {
    // The whole candidate line is measured again, because shaping can depend on neighbouring
    // letters. A word wider than `width` still gets a line of its own, since an empty line is
    // never ended.
    if (!line.empty() && Measure(line + ' ' + std::string(word), style) > width) endLine();
    line.append(line.empty() ? "" : " ").append(word);
  }
  if (!line.empty()) endLine();
  return baseline;
}

float Sheet::Measure(std::string_view text, const TextStyle& style) const {
  float ems = 0;
  for (const PlacedGlyph& glyph : Face::Open(style.font).Shape(FromUtf8(text), style.feature)) {
    ems += glyph.advance + style.tracking;
  }
  return ems * style.points * xDpi_ / kPointsPerInch;
}

// Turning leaves holes between single pixels, so each one inks the two columns nearest to where it lands.
void Sheet::InkPixel(int x, int y) {
  const Point turned = Turned(x, y);
  const auto row = static_cast<int>(std::lround(turned.y));
  // On an unturned sheet floor and ceil agree, so a single column is inked and rectangles keep
  // their exact width.
  for (const float column : {std::floor(turned.x), std::ceil(turned.x)}) {
    if (column >= 0 && column < ink_.width && row >= 0 && row < ink_.height) {
      ink_.Row(row)[static_cast<int>(column)] = 255;
    }
  }
}

void Sheet::FillRect(int left, int top, int width, int height) {
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) InkPixel(x, y);
  }
}

void Sheet::Halftone(int left, int top, int width, int height) {
  constexpr float kScreenFrequency = 0.9f;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The tone runs from -0.25 to 0.95 and is compared with a product of sines between -1 and 1,
      // which repeats about every 7 pixels. Low tones leave separate dots, high ones nearly solid
      // ink.
      const float tone = 0.35f + 0.6f * std::sin(x / 70.0f + std::sin(y / 90.0f)) * std::cos(y / 55.0f);
      if (std::sin(x * kScreenFrequency) * std::sin(y * kScreenFrequency) < tone) InkPixel(left + x, top + y);
    }
  }
}

Image Sheet::Scan(const Scanner& scanner, uint64_t seed) const {
  // A fresh generator for each call makes the same sheet, scanner and seed give the same scan.
  Random random(seed);
  return scanner.Scan(ink_, random);
}

}  // namespace lumorix::tools
