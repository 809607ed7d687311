// A sheet of paper to set text on, for pages whose true text and letter boxes are known: the tests, the accuracy
// report and the training of the context networks all read such pages.
#pragma once

#include <string>
#include <vector>

#include "tools/drawing/face.h"
#include "tools/drawing/scanner.h"

namespace lumorix::tools {

struct TextStyle {
  std::string font = "LiberationSerif-Regular.ttf";
  float points = 11;
  float tracking = 0;             // Ems added between letters.
  float leading = 1.25f;          // Ems from baseline to baseline.
  const char* feature = nullptr;  // See Face::Shape.
};

// One glyph as it was set; a ligature has several characters.
struct SetGlyph {
  std::u32string text;
  int left = 0;  // The inclusive pixel box of its ink.
  int top = 0;
  int right = 0;
  int bottom = 0;
};

class Sheet {
 public:
  // Sizes and all positions are in pixels. Everything set is turned by `skewDegrees` about the top left corner, so
  // that lines fall to the right.
  Sheet(int width, int height, int xDpi = 300, int yDpi = 300, float skewDegrees = 0);

  // Sets UTF-8 text and returns the x at which it ends.
  float Line(std::string_view text, const TextStyle& style, float x, float baseline);

  // Sets text ragged right in lines of at most `width` and returns the baseline of the line that would follow.
  float Paragraph(std::string_view text, const TextStyle& style, float x, float baseline, float width);

  float Measure(std::string_view text, const TextStyle& style) const;
  void FillRect(int left, int top, int width, int height);
  // A stand-in for a photograph: a halftone screen of smoothly changing tone.
  void Halftone(int left, int top, int width, int height);

  Image Scan(const Scanner& scanner = {}, uint64_t seed = 1) const;

  // All lines in the order set, each ended by '\n'.
  const std::string& text() const { return text_; }
  const std::vector<SetGlyph>& glyphs() const { return glyphs_; }
  int xDpi() const { return xDpi_; }
  int yDpi() const { return yDpi_; }

 private:
  struct Point {
    float x;
    float y;
  };

  Point Turned(float x, float y) const;
  void InkPixel(int x, int y);

  Image ink_;
  int xDpi_;
  int yDpi_;
  float skew_;  // Radians.
  std::string text_;
  std::vector<SetGlyph> glyphs_;
};

}  // namespace lumorix::tools
