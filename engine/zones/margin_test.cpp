/*
 * Judges the text zones one side at a time by how much of their height has ink past the margin
 * line, and writes the outcome to the region table. Zone_ClassifyTextZones gathers the page's
 * measures in one MarginPage that the helpers share. For each zone and side FillsMargin lays
 * strips towards the page's edge, collects the zone's components in them and weighs the rows they
 * take up against the height of the text. Columns are tried as they are and as they lay before the
 * page was turned.
 */
#include "engine/zones/margin_test.h"

#include <algorithm>
#include <array>

#include "engine/bitmap/paint.h"
#include "engine/core/image_library.h"
#include "engine/core/pool_containers.h"
#include "engine/page/component_set.h"
#include "engine/page/mask_algebra.h"
#include "engine/page/page_rows.h"
#include "engine/zones/region_painting.h"
#include "engine/zones/text_measures.h"
#include "engine/zones/zone_label_map.h"
#include "engine/zones/zone_shapes.h"
#include "ipshared/src/fxpmath.h"

namespace lumorix {
namespace {

using namespace morph;

// The values add up to RegionAttr::kMarginSide.
enum Side { kLeftSide = 1, kRightSide = 2 };

using Components = PoolVector<CcrRecord*>;
using Strip = std::array<Vertex, 4>;

struct MarginPage {
  const Bitmap& image;
  int skew;
  // Columns per row, signed so as to undo the turn: at -0.02 a row 1000 above the centre lay 20
  // columns further left.
  float shear;
  int xDpi;
  int yDpi = Img_State().yDpi;
  int centreX = image.width / 2;
  int centreY = image.height / 2;
  int shiftX = Zone_LabelMapShiftX(kMapLevel);
  int shiftY = Zone_LabelMapShiftY(kMapLevel);

  // How far to the side the row lay before the page was turned.
  float Drift(int y) const { return static_cast<float>(centreY - y) * shear; }
};

struct Margin {
  Side side;
  int line;
  int innerLine;

  bool IsOutside(int x, int column) const { return side == kLeftSide ? x < column : x > column; }
};

// The sizes of the components that count in a zone, and of those that are taken for letters.
struct ZoneLimits {
  int textHeight = 0;
  int maxHeight = 0;
  int minHeight = 0;
  int minWidth = 0;
  // A component that exceeds either of the two big limits is big; it need not exceed both.
  int bigHeight = 0;
  int bigWidth = 0;
};

// One component may be on several lists. They hold pointers into the component set, which must
// outlive them.
struct MarginComponents {
  Components beyond;  // Of the margin line.
  Components near;    // Big, and beyond the inner line.
  Components big;
};

ZoneLimits LimitsFor(const Region& zone, const MarginPage& page) {
  const int width = zone.shape.box.Width();
  const int height = zone.shape.box.Height();
  int lineHeight = Zone_MeasureLineHeight(zone.id);
  int lineCount = Zone_MeasureLineCount(zone.id);
  ZoneLimits limits;
  // Without a usable measurement, lines of a sixth of an inch with equal gaps are assumed: at 300
  // dpi a zone 600 high gets line height 50, 6 lines and text height 300. The count stays at 1 or
  // more because the height is divided by it below.
  if (lineHeight < 1 || lineCount < 1) {
    limits.textHeight = height / 2;
    lineHeight = page.yDpi / 6;
    lineCount = std::max(1, height / std::max(2 * lineHeight, 1));
  } else {
    // Multiplied in 64 bits and capped at the zone's height, so a large measurement neither
    // overflows nor asks for more rows than the zone has.
    limits.textHeight = static_cast<int>(std::min<int64_t>(height, int64_t{lineCount} * lineHeight));
  }

  const int strokeWidth = Zone_MeasureStroke(zone.id);
  const int strokeHeight = strokeWidth * page.yDpi / page.xDpi;
  const bool wide = width >= 3 * page.xDpi;
  limits.minHeight = wide ? 2 * strokeHeight : strokeHeight;
  limits.minWidth = wide ? 2 * strokeWidth : strokeWidth;
  if (width < page.xDpi) {
    limits.maxHeight = 2 * page.yDpi;
    limits.bigHeight = std::max(page.yDpi / 24, strokeHeight);
    limits.bigWidth = std::max(page.xDpi / 24, strokeWidth);
  } else {
    const int perInch = wide ? 20 : 24;
    limits.maxHeight = std::max({page.yDpi / 4, lineHeight, height / lineCount});
    // In a wide zone at 300 dpi with a stroke of 4 and lines of 50, this is max(15, min(20, 25)) =
    // 20.
    limits.bigHeight = std::max(page.yDpi / perInch, std::min(5 * strokeHeight, lineHeight / (wide ? 2 : 4)));
    limits.bigWidth = std::max(page.xDpi / perInch, std::min(5 * strokeWidth, lineHeight / 5));
  }
  return limits;
}

// The inch along the page's edge beside a zone that passes the margin line: as the page is, and as it was scanned.
PoolVector<Strip> StripsBeside(const Rect& zone, const Margin& margin, const MarginPage& page) {
  const bool onLeft = margin.side == kLeftSide;
  const int lastColumn = page.image.width - 1;
  const int edge = onLeft ? zone.left : zone.right;
  PoolVector<Strip> strips;
  const auto addStrip = [&](int outer, int innerAtTop, int innerAtBottom) {
    strips.push_back({Vertex::At(outer, zone.top), Vertex::At(innerAtTop, zone.top),
                      Vertex::At(innerAtBottom, zone.bottom), Vertex::At(outer, zone.bottom)});
  };
  if (margin.IsOutside(edge, margin.line)) {
    const int inner = onLeft ? page.xDpi : page.image.width - page.xDpi;
    addStrip(edge, inner, inner);
  }
  if (page.skew == 0) return strips;

  // Takes the end of the zone that drifts furthest outwards. With a positive sine the shear is
  // negative, so the top goes furthest left and the bottom furthest right.
  const float drift = page.Drift((page.skew > 0) == onLeft ? zone.top : zone.bottom);
  const int turnedEdge =
      static_cast<int>(static_cast<float>(edge - page.centreX) + drift + static_cast<float>(page.centreX));
  if (margin.IsOutside(turnedEdge, margin.line)) {
    // A column that was straight in the scan is slanted now. Its present place is the old one less
    // the row's drift, hence the subtraction where turnedEdge adds.
    const auto fromCentre = static_cast<float>((onLeft ? page.xDpi : lastColumn - page.xDpi) - page.centreX);
    const auto innerAt = [&](int y) { return static_cast<int>(fromCentre - page.Drift(y)) + page.centreX; };
    addStrip(onLeft ? 0 : lastColumn, innerAt(zone.top), innerAt(zone.bottom));
  }
  return strips;
}

Polygon OutlineOf(Strip& strip) {
  // The outline borrows the strip's vertices, so the strip must outlive it.
  Polygon outline = {static_cast<int>(strip.size()), {}, strip.data()};
  Poly_UpdateBounds(&outline);
  return outline;
}

// `window` is the strips' box in the label map.
OwnedCcrSet ComponentsInStrips(const Region& zone, std::span<Strip> strips, const Rect& window,
                               const MarginPage& page) {
  const Mask inStrips(Bmp_Create(window.Width(), window.Height()));
  const Mask inZone = BlankLike(inStrips);
  if (!inZone) return nullptr;
  for (Strip& strip : strips)
    Bmp_FillPolygon(OutlineOf(strip), *inStrips, page.shiftX, page.shiftY, window.left, window.top);
  // The strips are united first and then cut down to the zone, which leaves out a neighbour's ink
  // in the same inch.
  Rgn_PaintRegion(*inZone, zone.id, page.shiftX, page.shiftY, window.left, window.top);
  *inStrips &= inZone;
  const CcrWindowOptions placement = {.xShift = page.shiftX,
                                      .yShift = page.shiftY,
                                      .xOffset = window.left,
                                      .rowOffset = window.top,
                                      .whiteRuns = zone.contentMask == ContentMask::kBuilt};
  return OwnedCcrSet(Ccr_BuildRecordsFromMask(page.image, *inStrips, placement, {}));
}

// Components that are too tall, too low or too narrow are dropped at once. A small one that passes
// can still mark rows through the beyond list, but is not used as a letter.
void Zone_ClassifyMarginComponent(CcrRecord& component, MarginComponents& lists, const ZoneLimits& limits,
                                  const Margin& margin, const MarginPage& page) {
  if (component.height > limits.maxHeight || component.height < limits.minHeight) return;
  if (component.width < limits.minWidth) return;
  // The outermost column is tested where it is or where it was, whichever lies further out: a left
  // edge at 60 with a drift of -20 is tested as 40.
  const int column = margin.side == kLeftSide ? component.x : component.Right();
  const int turned = static_cast<int>(static_cast<float>(column) + page.Drift(component.y + component.height / 2));
  const int edge = margin.IsOutside(turned, column) ? turned : column;
  if (margin.IsOutside(edge, margin.line)) lists.beyond.push_back(&component);
  if (component.height <= limits.bigHeight && component.width <= limits.bigWidth) return;
  lists.big.push_back(&component);
  if (margin.IsOutside(edge, margin.innerLine)) lists.near.push_back(&component);
}

// By page row; only the rows of `box` are ever marked.
PoolVector<bool> Zone_MarkComponentRows(const Components& components, const Rect& box) {
  PoolVector<bool> marked(box.bottom + 1);
  for (const CcrRecord* component : components) {
    for (int y = std::max<int>(component->y, box.top); y <= std::min<int>(component->Bottom(), box.bottom); ++y) {
      marked[y] = true;
    }
  }
  return marked;
}

// Keeps a component if at least one of its rows is marked. A big one between the two lines
// therefore counts only if something passes the margin line in the same rows.
Components Zone_SelectRowTouching(Components components, const PoolVector<bool>& marked) {
  std::erase_if(components, [&](const CcrRecord* component) {
    for (int y = component->y; y <= component->Bottom() && y < std::ssize(marked); ++y) {
      if (marked[y]) return false;
    }
    return true;
  });
  return components;
}

int Zone_CountMarkedRows(const PoolVector<bool>& marked) {
  return static_cast<int>(std::count(marked.begin(), marked.end(), true));
}

// Taken by value because nth_element reorders the vector. An even count gives the upper middle:
// widths 10, 12, 14 and 30 yield 14.
int MedianWidth(Components components) {
  if (components.empty()) return 0;
  const auto middle = components.begin() + std::ssize(components) / 2;
  std::ranges::nth_element(components, middle, {}, &CcrRecord::width);
  return (*middle)->width;
}

// The page rows of the words, made of `letters`, that hold one of the `seeds`.
int CountRowsOfWords(const Components& seeds, const Components& letters, const Rect& window, const MarginPage& page) {
  const auto boxesOf = [&](const Components& components) {
    Mask boxes(Bmp_Create(window.Width(), window.Height()));
    if (boxes) Bmp_FillRectPtrs(components, *boxes, window.left, window.top, -page.shiftX, -page.shiftY);
    return boxes;
  };
  const int letterWidth = MedianWidth(letters);
  // Three median letters or an eighth of an inch, in map columns: a median of 24 at 300 dpi with a
  // shift of 2 gives max(18, 9) = 18.
  const int widestGap = std::max((3 * letterWidth) >> page.shiftX, page.xDpi >> (page.shiftX + 3));
  const int longestScrap = std::min(window.Width() / 2, (4 * letterWidth) >> page.shiftX);
  // The inner call joins letters into words. The outer one works on the inverted image, where
  // short black runs are the gaps, and so removes scraps.
  const Mask words = ~FillGapsH(~FillGapsH(boxesOf(letters), widestGap), longestScrap);
  const Mask reached = Reconstruct(boxesOf(seeds), words, FillMode::kEightConnected);
  int rows = 0;
  for (int y = 0; reached && y < reached->height; ++y) {
    if (Bmp_CountRowBlack(*reached, reached->frame.topMargin + y) > 0) ++rows;
  }
  // A map row stands for 1 << shiftY page rows: 5 rows at a shift of 2 make 20.
  return rows << page.shiftY;
}

int Zone_CountMarginRows(const Region& zone, std::span<Strip> strips, const ZoneLimits& limits, const Margin& margin,
                         const MarginPage& page) {
  // There are at most two strips, so the first and the last cover them all.
  Rect box = Rect_Union(OutlineOf(strips.front()).box, OutlineOf(strips.back()).box);
  if (box.left >= box.right || box.top >= box.bottom) return 0;
  box = Rect_Intersection(box, Zone_PageRect());
  if (!box.IsWellFormed()) return 0;
  const Rect window = Zone_Reduced(box, page.shiftX, page.shiftY);
  const OwnedCcrSet components = ComponentsInStrips(zone, strips, window, page);

  MarginComponents lists;
  for (CcrRecord* component : Ccr_GetRecordArray(components.get())) {
    Zone_ClassifyMarginComponent(*component, lists, limits, margin, page);
  }
  const Components selected = Zone_SelectRowTouching(lists.near, Zone_MarkComponentRows(lists.beyond, box));
  if (zone.shape.box.Width() > 2 * page.xDpi) return CountRowsOfWords(selected, lists.big, window, page);
  return Zone_CountMarkedRows(Zone_MarkComponentRows(selected, box));
}

bool FillsMargin(const Region& zone, const Margin& margin, const MarginPage& page) {
  if (zone.shape.Vertices().empty()) return false;
  PoolVector<Strip> strips = StripsBeside(zone.shape.box, margin, page);
  if (strips.empty()) return false;
  const ZoneLimits limits = LimitsFor(zone, page);
  // The wider the zone, the larger the share of rows it needs: an eighth of the text height up to
  // three inches, a third from eight inches. At four inches the weight is 6, so text 600 high
  // needs more than 100 rows.
  const int weight = std::clamp(24 * page.xDpi / zone.shape.box.Width(), 3, 8);
  return Zone_CountMarginRows(zone, strips, limits, margin, page) * weight > limits.textHeight;
}

}  // namespace

void Zone_ClassifyTextZones(int skew, int leftMarginLine, int rightMarginLine, int xDpi) {
  const BitmapPtr image = Page_WrapImage();
  if (!image || xDpi < 1) return;
  int sine = 0;
  ipSineQ15(Eng_IpContext(), skew, sine);
  const MarginPage page = {*image, skew, static_cast<float>(-sine) / kIpOneQ15, xDpi};
  const Margin margins[] = {{kLeftSide, leftMarginLine, leftMarginLine + xDpi / 6},
                            {kRightSide, rightMarginLine, rightMarginLine - xDpi / 6}};
  for (const int zone : Rgn_Collect(kTextZones)) {
    int sides = 0;
    for (const Margin& margin : margins) sides += FillsMargin(*Rgn_Find(zone), margin, page) ? margin.side : 0;
    // Written even when 0, so that a value from an earlier pass does not stay; 3 means both sides.
    Rgn_SetAttr(zone, RegionAttr::kMarginSide, sides);
    if (sides != 0) Rgn_SetAttr(zone, RegionAttr::kList, kSecondaryZones);
  }
}

}  // namespace lumorix
