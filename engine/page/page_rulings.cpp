/*
 * Finds the components of each rule mask, gathers the page components under each one and condenses
 * them into a single ruling. The same code serves both directions: a RuleDirection says which axis
 * runs along the rule, which across it, and which store receives the result. Lengthwise ends come
 * from the mask, while centre and thickness come from the finer page pixels.
 */
#include "engine/page/page_rulings.h"

#include "engine/bitmap/components.h"
#include "engine/core/page_image.h"
#include "engine/fragments/fragment_container.h"
#include "engine/zones/rulings.h"

namespace lumorix {
namespace {

// A box's extent along one axis, inclusive.
struct Extent {
  int first = 0;
  int last = 0;

  int Length() const { return last - first + 1; }
};

Extent Columns(const OCR::Fragment& fragment) { return {fragment.Left(), fragment.Right()}; }
Extent Rows(const OCR::Fragment& fragment) { return {fragment.Top(), fragment.Bottom()}; }

struct Axis {
  Extent (*extentOf)(const OCR::Fragment&);
  int shift;
  int dpi;
};

struct RuleDirection {
  Axis along;
  Axis across;
  int (*allocateStore)(int capacity);
  int (*addRuling)(int first, int last, int centre, int thickness);
};

void AddRuling(const OCR::Fragment& rule, const OCR::FragmentVector& pagePieces, const RuleDirection& direction) {
  const auto& [along, across, allocateStore, addRuling] = direction;
  int64_t pixels = 0;
  int64_t length = 0;
  int64_t edgeMoment = 0;
  for (const OCR::SmartFragmentPointer& piece : pagePieces) {
    const Extent lengthwise = along.extentOf(*piece);
    const Extent crosswise = across.extentOf(*piece);
    // Counts only pieces more than five times as long as they are thick, so that letters touching
    // the rule do not distort it. Each side is multiplied by the other axis's dpi to compare true
    // lengths. At equal dpi, a piece 100 long counts when 19 thick but not when 20.
    if (int64_t{5} * crosswise.Length() * along.dpi >= int64_t{lengthwise.Length()} * across.dpi) continue;
    pixels += piece->pixelCount;
    length += lengthwise.Length();
    edgeMoment += int64_t{crosswise.first + crosswise.last} * piece->pixelCount;
  }

  const Extent ends = along.extentOf(rule);
  const Extent sides = across.extentOf(rule);
  // The mean of the pieces' middles, weighted by pixels and rounded. One piece on rows 10 to 12
  // with 300 pixels gives (300 + 6600) / 600 = 11. Without a usable piece, the mask's own middle
  // is scaled up.
  const int64_t centre =
      pixels > 0 ? (pixels + edgeMoment) / (2 * pixels) : (sides.first + sides.last) / 2 << across.shift;
  // Pixels per unit of length, rounded: 300 pixels over a length of 100 give 3.
  const int64_t thickness = pixels > 0 ? (length / 2 + pixels) / length : 1;
  // The end is put half a mask pixel further on: with a shift of 2, last column 10 becomes 42.
  addRuling(ends.first << along.shift, (ends.last << along.shift) + (1 << along.shift) / 2, static_cast<int>(centre),
            static_cast<int>(thickness));
}

// The page's components under the area of a rule's runs, which are at the mask's scale.
void Bmp_ExtractFragmentsInRect(const Bitmap& page, const RunList& runs, int xShift, int yShift,
                                OCR::FragmentVector& pieces) {
  Bmp_ExtractFragmentsInRuns(page, runs, xShift, yShift, 0, 0, pieces, true, LabellingMode::kBoxesOnly);
}

int ExtractRulings(const Bitmap& page, const Bitmap* mask, int xShift, int yShift, const RuleDirection& direction) {
  OCR::FragmentVector rules;
  if (mask != nullptr) Bmp_ExtractFragments(*mask, rules, true, LabellingMode::kWithRuns);
  direction.allocateStore(rules.Count());
  for (const OCR::SmartFragmentPointer& rule : rules) {
    OCR::FragmentVector pagePieces;
    // A rule without runs keeps an empty piece list and is still added, with the mask's centre and
    // thickness 1.
    if (const RunList* const runs = Frag_GetRunData(*rule)) {
      Bmp_ExtractFragmentsInRect(page, *runs, xShift, yShift, pagePieces);
    }
    AddRuling(*rule, pagePieces, direction);
  }
  return rules.Count();
}

}  // namespace

int Page_ExtractRulings(const Bitmap& page, const Bitmap* vRules, const Bitmap* hRules, int xShift, int yShift) {
  const Axis x = {Columns, xShift, Img_State().xDpi};
  const Axis y = {Rows, yShift, Img_State().yDpi};
  const int vertical = ExtractRulings(page, vRules, xShift, yShift, {y, x, Rgn_AllocVRulings, Rgn_AddVRuling});
  return vertical + ExtractRulings(page, hRules, xShift, yShift, {x, y, Rgn_AllocHRulings, Rgn_AddHRuling});
}

}  // namespace lumorix
