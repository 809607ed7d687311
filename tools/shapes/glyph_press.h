// Prints and scans single characters at random: any listed face, bent a little, at a size and in a condition such as
// real pages have. It also makes what must not be read as one character: touching pairs and pieces of letters.
#pragma once

#include <optional>

#include "tools/drawing/face.h"
#include "tools/drawing/scanner.h"
#include "tools/language/character_set.h"
#include "tools/shapes/font_list.h"

namespace lumorix::tools {

// Which glyphs are wanted. The first three are the engine's prototype sets, by their numbers.
enum class PrintKind {
  kGeneral,   // Twelve rows or more, at 200 to 400 dpi.
  kSmall,     // Under twelve rows.
  kCoarse,    // Low resolutions and faxes.
  kOrdinary,  // Unbent 10 points at 300 dpi, for reporting accuracy.
};

struct PrintedGlyph {
  Image image;  // Black and white, trimmed.
  bool italic = false;
  bool headline = false;  // So large that the engine may compress it.
};

// Whether two glyphs set side by side touch, or all but touch, along most of the height that they share, as two bars
// of a sans face do when set close: scanned, they are one bar, as a bold l is, and no reader could tell that it was
// two.
bool AreFused(const Image& left, const Image& right);

class GlyphPress {
 public:
  GlyphPress(const CharacterSet& set, const std::vector<FontEntry>& fonts, PrintKind kind, uint64_t seed);

  // All give nothing when this attempt failed: the face lacks the character, the scan ruined it, the size is wrong.
  std::optional<PrintedGlyph> Print(const Character& character);
  std::optional<PrintedGlyph> PrintTouchingPair();
  std::optional<PrintedGlyph> PrintHalf();  // Of a letter cut straight through.
  // What lies on one side of the break when starved print has lost a letter's hairline.
  std::optional<PrintedGlyph> PrintBrokenOffPiece();

 private:
  struct Job {
    const Face* face;
    bool italic;
    Pen pen;
    Scanner scanner;
    bool halfRows;  // A fax of 98 lines to the inch.
  };

  Job NewJob(const Character& character);
  float PickEmSize(const Character& character);
  void Roughen(Job& job);
  void Starve(Job& job);
  Image Ink(const Job& job, const Character& character);
  Image InkGlyph(const Job& job, std::u32string_view text, const char* feature = nullptr);
  Image SetAgainst(const Image& first, Image second);
  std::optional<PrintedGlyph> Scan(const Job& job, const Image& ink);
  Image ScanWhole(const Job& job, const Image& ink);
  bool HasWantedSize(const Image& scan) const;

  const CharacterSet& set_;
  PrintKind kind_;
  Random random_;
  std::vector<const FontEntry*> fontUrn_;    // Each font as often as its weight.
  std::vector<const Character*> letterUrn_;  // What stands beside a letter, likewise.
};

}  // namespace lumorix::tools
