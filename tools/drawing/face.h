// One installed typeface: turns text into glyphs (HarfBuzz) and glyphs into ink (FreeType). A Face serves one thread.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/drawing/image.h"

namespace lumorix::tools {

// How a glyph is put on paper. Lengths are in ems unless said otherwise.
struct Pen {
  float emWidth = 0;  // Pixels.
  float emHeight = 0;
  float slant = 0;     // Shift to the right for each unit of height.
  float rotation = 0;  // Radians, clockwise.
  float weight = 0;    // Added to the width of every stroke.
  // Amplitudes of gentle waves that bend the outline, so that one face stands for the many that are nearly like it.
  std::array<float, 6> warp{};
};

// What the face's own tables say of it.
struct FaceStyle {
  bool bold = false;
  bool italic = false;
  bool fixedPitch = false;
};

struct PlacedGlyph {
  unsigned index = 0;
  int firstCharacter = 0;  // Of the text; a ligature stands for those up to the next glyph's.
  float advance = 0;       // Ems.
};

class Face {
 public:
  // `fileName` is looked for in the system's font folders. Throws BuildError when it is not installed.
  explicit Face(const std::string& fileName);
  ~Face();

  // The calling thread's own face of that name, opened on first use.
  static const Face& Open(const std::string& fileName);

  bool Has(char32_t character) const;
  FaceStyle Style() const;
  std::string Family() const;  // As the face names it: one name for the regular, bold and italic faces of a family.

  // Kerned and with the usual ligatures. `feature` is one more OpenType feature, such as "smcp", "onum" or "-liga".
  std::vector<PlacedGlyph> Shape(std::u32string_view text, const char* feature = nullptr) const;

  // The glyph's ink with its origin at (x, baseline) of the sheet.
  Image Draw(unsigned glyph, const Pen& pen, float x, float baseline) const;

 private:
  struct Handles;
  std::unique_ptr<Handles> handles_;
};

}  // namespace lumorix::tools
