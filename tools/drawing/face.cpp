/*
 * Finds installed fonts by file name, shapes text with HarfBuzz and renders glyphs with FreeType.
 * Shape yields glyph indices and advances in ems; Draw takes such an index, bends and places the
 * outline as the pen says, and returns its ink in sheet coordinates. Both libraries open the same
 * font file, so an index from one holds for the other. Draw works in the face's single glyph slot
 * and alters the outline there, which is why threads may not share a Face.
 */
#include "tools/drawing/face.h"

#include <freetype/freetype.h>
#include <freetype/ftoutln.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <span>

#include "tools/common/text.h"

namespace lumorix::tools {
namespace {

// FreeType renders outlines whose coordinates count 64ths of a pixel.
constexpr float kUnitsPerPixel = 64;

// Blanks in a file's name are written as '_', since the tables part their fields by blanks.
std::map<std::string, std::filesystem::path> ListInstalledFonts() {
  std::map<std::string, std::filesystem::path> fonts;
  for (const char* folder : {"/usr/share/fonts", "/usr/share/texmf/fonts/opentype"}) {
    std::error_code missing;
    // With an error code the constructor gives an end iterator for a folder that does not exist,
    // so the loop is skipped and nothing is thrown.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, missing)) {
      std::string name = entry.path().filename().string();
      std::ranges::replace(name, ' ', '_');
      std::filesystem::path& known = fonts[name];
      // Of files of one name the first path in order serves, whatever order the folders are listed in.
      if (known.empty() || entry.path() < known) known = entry.path();
    }
  }
  return fonts;
}

struct Point {
  float x;
  float y;
};

// At y = 0 every term added to y vanishes, the cosine one because of its - 1. Points on the
// baseline thus stay on it whatever the amplitudes, and warped glyphs still stand in line.
Point Warp(Point point, const std::array<float, 6>& warp) {
  constexpr float kTurn = 2 * std::numbers::pi_v<float>;
  const auto [x, y] = point;
  return {x + warp[0] * std::sin(x * kTurn * 1.6f) + warp[1] * std::cos(x * kTurn * 1.6f) +
              warp[2] * std::sin(y * kTurn * 1.2f) * std::sin(x * kTurn),
          y + warp[3] * std::sin(y * kTurn * 0.7f) + warp[4] * std::sin(y * kTurn * 1.9f) +
              warp[5] * (std::cos(y * kTurn * 1.9f) - 1)};
}

// From ems above the baseline to pixels above it.
Point Place(Point point, const Pen& pen) {
  // The order matters: the slant acts on the bent outline, then the whole is turned, and only then
  // scaled to pixels, so unequal emWidth and emHeight stretch the turned shape.
  auto [x, y] = Warp(point, pen.warp);
  x += pen.slant * y;
  const float sine = std::sin(pen.rotation), cosine = std::cos(pen.rotation);
  return {(x * cosine + y * sine) * pen.emWidth, (y * cosine - x * sine) * pen.emHeight};
}

}  // namespace

struct Face::Handles {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  hb_font_t* shaper = nullptr;

  // FT_Done_FreeType also frees the faces opened from the library, so `face` is not released by
  // itself. This runs too when the Face constructor throws halfway, with `shaper` still null,
  // which HarfBuzz accepts.
  ~Handles() {
    hb_font_destroy(shaper);
    FT_Done_FreeType(library);
  }
};

Face::Face(const std::string& fileName) : handles_(std::make_unique<Handles>()) {
  static const std::map<std::string, std::filesystem::path> installed = ListInstalledFonts();
  const auto found = installed.find(fileName);
  if (found == installed.end()) throw BuildError("the font " + fileName + " is not installed");
  const char* path = found->second.c_str();
  if (FT_Init_FreeType(&handles_->library) != 0 || FT_New_Face(handles_->library, path, 0, &handles_->face) != 0) {
    throw BuildError("cannot open the font " + found->second.string());
  }
  hb_blob_t* blob = hb_blob_create_from_file(path);
  hb_face_t* face = hb_face_create(blob, 0);
  // Each HarfBuzz object holds a reference to the one it was made from, so the local references
  // can be dropped at once.
  handles_->shaper = hb_font_create(face);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
}

// Defined here because unique_ptr can delete Handles only where the type is complete.
Face::~Face() = default;

const Face& Face::Open(const std::string& fileName) {
  thread_local std::map<std::string, Face> faces;
  // A map never moves its elements, so the reference stays good until the thread ends. If the font
  // cannot be opened, the exception leaves no entry behind.
  return faces.try_emplace(fileName, fileName).first->second;
}

bool Face::Has(char32_t character) const { return FT_Get_Char_Index(handles_->face, character) != 0; }

FaceStyle Face::Style() const {
  const FT_Face face = handles_->face;
  return {.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0,
          .italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0,
          .fixedPitch = FT_IS_FIXED_WIDTH(face)};
}

std::string Face::Family() const { return handles_->face->family_name ? handles_->face->family_name : ""; }

std::vector<PlacedGlyph> Face::Shape(std::u32string_view text, const char* feature) const {
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(text.data()), static_cast<int>(text.size()), 0, -1);
  hb_buffer_guess_segment_properties(buffer);
  hb_feature_t extra;
  // A feature that HarfBuzz cannot parse is passed over without an error.
  const bool hasExtra = feature != nullptr && hb_feature_from_string(feature, -1, &extra);
  hb_shape(handles_->shaper, buffer, hasExtra ? &extra : nullptr, hasExtra ? 1 : 0);

  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
  std::vector<PlacedGlyph> glyphs;
  for (unsigned i = 0; i < count; ++i) {
    // After shaping, `codepoint` holds the glyph's index and no longer a character.
    glyphs.push_back({infos[i].codepoint, static_cast<int>(infos[i].cluster),
                      static_cast<float>(positions[i].x_advance) / handles_->face->units_per_EM});
  }
  hb_buffer_destroy(buffer);
  return glyphs;
}

Image Face::Draw(unsigned glyph, const Pen& pen, float x, float baseline) const {
  const FT_Face face = handles_->face;
  // Unscaled loading keeps the outline in font units, free of hinting. A glyph without points,
  // such as a blank, gives an empty image.
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) != 0 || face->glyph->outline.n_points == 0) return {};
  FT_Outline& outline = face->glyph->outline;
  const float em = face->units_per_EM;
  if (pen.weight != 0) FT_Outline_Embolden(&outline, std::lround(pen.weight * em));

  // Whole pixels go into the image's position and only the fraction into the outline. For x =
  // 100.25 the origin is 100 and the points shift by 16 of 64 units.
  const int originX = static_cast<int>(std::floor(x)), originY = static_cast<int>(std::floor(baseline));
  for (FT_Vector& point : std::span(outline.points, outline.n_points)) {
    const Point placed = Place({point.x / em, point.y / em}, pen);
    point = {std::lround((placed.x + x - originX) * kUnitsPerPixel),
             std::lround((placed.y - (baseline - originY)) * kUnitsPerPixel)};
  }
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return {};

  const FT_Bitmap& bitmap = face->glyph->bitmap;
  Image ink(originX + face->glyph->bitmap_left, originY - face->glyph->bitmap_top, static_cast<int>(bitmap.width),
            static_cast<int>(bitmap.rows));
  for (int y = 0; y < ink.height; ++y) std::copy_n(bitmap.buffer + y * bitmap.pitch, ink.width, ink.Row(y));
  return ink;
}

}  // namespace lumorix::tools
