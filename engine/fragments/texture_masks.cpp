// The bitmap side of the texture filter: the reduced masks of a zone, and the removal of thin strokes.
#include <algorithm>

#include "engine/bitmap/bit_row.h"
#include "engine/bitmap/morphology.h"
#include "engine/bitmap/paint.h"
#include "engine/bitmap/raster_ops.h"
#include "engine/bitmap/reconstruction.h"
#include "engine/bitmap/scaling.h"
#include "engine/core/error_codes.h"
#include "engine/core/region.h"
#include "engine/fragments/fragment_builders.h"
#include "engine/fragments/texture_filter_internal.h"
#include "engine/words/band_filter.h"
#include "engine/zones/page_mask.h"
#include "engine/zones/region_painting.h"
#include "engine/zones/zone_label_map.h"

namespace lumorix {
namespace {

constexpr int kReconstructionPasses = 4;

void PaintBox(const OCR::Fragment& fragment, Bitmap& bitmap, const MaskScale& scale) {
  const int top = std::max(scale.Row(fragment.Top()), 0);
  const int bottom = std::min(scale.Row(fragment.Bottom()), bitmap.height - 1);
  const int left = std::max(scale.Column(fragment.Left()), 0);
  const int right = std::min(scale.Column(fragment.Right()), bitmap.width - 1);
  if (top <= bottom && left <= right) Bmp_FillRect(top, bottom, left, right, bitmap.ImageRow(0), bitmap.stride);
}

// Paints the boxes of the fragments whose index is accepted; false when there is none.
template <typename Filter>
bool Frag_PaintBoxes(const OCR::FragmentVector& fragments, Bitmap& bitmap, const MaskScale& scale, Filter accepts) {
  bool painted = false;
  for (int i = 0; i < fragments.Count(); ++i) {
    if (!accepts(i)) continue;
    PaintBox(*fragments.items[i], bitmap, scale);
    painted = true;
  }
  return painted;
}

// The limits of a speck: 1/100 inch each way, reckoned once for a zone.
struct SmallFragmentLimits {
  SmallFragmentLimits(int xDpi, int yDpi) : width(xDpi / 100), height(yDpi / 100) {}

  int width;
  int height;
};

bool Frag_IsSmallFragment(const OCR::Fragment& fragment, const SmallFragmentLimits& limits) {
  return fragment.pixelCount <= limits.width * limits.height && fragment.Width() <= limits.width &&
         fragment.Height() <= limits.height && fragment.MeanRunLength() <= limits.width;
}

// The pictures and screens that the page analysis has seen under the zone. Were the whole zone suspect, a few crumbs of
// hairline print would be enough to have all of it sifted.
int AddZoneImages(ZoneMask& mask, int zoneId) {
  Bitmap* content = nullptr;
  Bitmap* graphics = nullptr;
  Zone_GetZoneImages(content, graphics);
  if (!content && !graphics) return kOk;
  Bitmap& target = *mask.bitmap;
  const BitmapPtr zoneArea(Bmp_CreateLike(target));
  if (!zoneArea) return kInnerOutOfMemory;
  const MaskScale& scale = mask.scale;
  for (const Bitmap* image : {content, graphics}) {
    if (image)
      Bmp_BlitRect(*image, scale.originX, scale.originY, target.width, target.height, target, 0, 0, BlitOp::kOr);
  }
  Rgn_PaintRegion(*zoneArea, zoneId, scale.xShift, scale.yShift, scale.originX, scale.originY);
  Bmp_RasterOp(*zoneArea, target, RasterOp::kAnd);
  return kOk;
}

MaskScale TwiceAsFine(const MaskScale& scale) {
  return {scale.xShift - 1, scale.yShift - 1, 2 * scale.originX, 2 * scale.originY};
}

// Dense clusters of specks survive; single ones do not.
int AddSpeckClusters(ZoneMask& mask, const OCR::FragmentVector& fragments, int xDpi, int yDpi) {
  const MaskScale twiceAsFine = TwiceAsFine(mask.scale);
  const BitmapPtr specks(Bmp_Create(2 * mask.bitmap->width, 2 * mask.bitmap->height));
  if (!specks) return kInnerOutOfMemory;
  const SmallFragmentLimits speck(xDpi, yDpi);
  const auto isSpeck = [&](int index) { return Frag_IsSmallFragment(*fragments.items[index], speck); };
  if (!Frag_PaintBoxes(fragments, *specks, twiceAsFine, isSpeck)) return kOk;

  const BitmapPtr grown(Bmp_CreateLike(*specks));
  const BitmapPtr cores(Bmp_CreateLike(*specks));
  const BitmapPtr clusters(Bmp_CreateLike(*mask.bitmap));
  if (!grown || !cores || !clusters) return kInnerOutOfMemory;
  if (const int status = Bmp_Dilate(*specks, *grown, Sel_Get(FixedSel::kBox2x2)); status != kOk) return status;
  if (const int status = Bmp_Erode(*grown, *cores, Sel_Get(FixedSel::kBox6x6)); status != kOk) return status;
  if (const int status = Bmp_Reconstruct(*cores, *grown, *specks, FillMode::kEightConnected, kReconstructionPasses);
      status != kOk) {
    return status;
  }
  if (const int status = Bmp_Reduce2x(*specks, *clusters, 1); status != kOk) return status;
  Bmp_RasterOp(*clusters, *mask.bitmap, RasterOp::kOr);
  return kOk;
}

// The most mask pixels that the speck clusters can add: no more than the specks' boxes, painted as AddSpeckClusters
// paints them, cover once they have grown by the 2 x 2 dilation, as neither the reconstruction nor the halving adds
// any.
int64_t MostSpeckClusterPixels(const ZoneMask& mask, const OCR::FragmentVector& fragments, int xDpi, int yDpi) {
  const MaskScale twiceAsFine = TwiceAsFine(mask.scale);
  const int width = 2 * mask.bitmap->width;
  const int height = 2 * mask.bitmap->height;
  const SmallFragmentLimits speck(xDpi, yDpi);
  int64_t pixels = 0;
  for (const auto& fragment : fragments) {
    if (!Frag_IsSmallFragment(*fragment, speck)) continue;
    const int top = std::max(twiceAsFine.Row(fragment->Top()), 0);
    const int bottom = std::min(twiceAsFine.Row(fragment->Bottom()), height - 1);
    const int left = std::max(twiceAsFine.Column(fragment->Left()), 0);
    const int right = std::min(twiceAsFine.Column(fragment->Right()), width - 1);
    if (top <= bottom && left <= right) pixels += int64_t{bottom - top + 2} * (right - left + 2);
  }
  return pixels;
}

enum class RoughnessGroup { kSmooth, kUndecided, kRough, kVeryRough, kRoughest };

RoughnessGroup Frag_SortByRoughness(const FragmentFeatures& features) {
  if (features.IsSmooth()) return RoughnessGroup::kSmooth;
  if (features.roughness > 3 * features.pixelCount) return RoughnessGroup::kRoughest;
  if (features.roughness > 2 * features.pixelCount) return RoughnessGroup::kVeryRough;
  return features.IsRough() ? RoughnessGroup::kRough : RoughnessGroup::kUndecided;
}

// The work of Frag_BuildRoughMasks in three blank bitmaps of the mask's size; `smooth` ends as the area around the
// smooth fragments. 0, or the first failure, which leaves the mask half made.
int NarrowToRoughAreas(const OCR::FragmentVector& fragments, std::span<const FragmentFeatures> features, ZoneMask& mask,
                       Bitmap& seeds, Bitmap& rough, Bitmap& smooth) {
  Bitmap& area = *mask.bitmap;
  const auto paintGroup = [&](RoughnessGroup group, Bitmap& bitmap) {
    Frag_PaintBoxes(fragments, bitmap, mask.scale, [&](int i) { return Frag_SortByRoughness(features[i]) == group; });
  };
  StructuringElement& neighbourhood = Sel_Get(FixedSel::kBox6x6);
  Bitmap& scratch = smooth;

  // Seeds are where the roughest fragments lie close together in a suspect area.
  paintGroup(RoughnessGroup::kRoughest, seeds);
  paintGroup(RoughnessGroup::kVeryRough, rough);
  Bmp_RasterOp(seeds, rough, RasterOp::kOr);
  Bmp_RasterOp(area, seeds, RasterOp::kAnd);
  if (const int status = Bmp_Close(seeds, scratch, neighbourhood); status != kOk) return status;
  const FixedSel seedCore = area.height > 9 ? FixedSel::kBox5x5 : FixedSel::kBox3x3;
  if (const int status = Bmp_Open(scratch, seeds, Sel_Get(seedCore)); status != kOk) return status;

  // They spread through everything that is suspect or very rough.
  Bmp_RasterOp(rough, area, RasterOp::kOr);
  if (const int status = Bmp_Close(area, rough, neighbourhood); status != kOk) return status;
  if (const int status = Bmp_Reconstruct(seeds, rough, scratch, FillMode::kEightConnected, kReconstructionPasses);
      status != kOk) {
    return status;
  }
  if (const int status = Bmp_Dilate(scratch, area, neighbourhood); status != kOk) return status;

  Bmp_Clear(smooth);
  paintGroup(RoughnessGroup::kSmooth, smooth);
  if (const int status = Bmp_Dilate(smooth, smooth, neighbourhood); status != kOk) return status;
  return Bmp_Dilate(smooth, smooth, neighbourhood);
}

// About cut + 1 pixels wide, and as high as that is on paper.
FixedSel OpeningElement(int cut, int xDpi, int yDpi) {
  if (cut == 1) return xDpi * 3 < yDpi * 4 ? FixedSel::kBox2x2 : FixedSel::kHLine2L;
  if (yDpi * 4 >= xDpi * 3) return FixedSel::kBox3x3;
  return xDpi <= 2 * yDpi ? FixedSel::kBox3x2 : FixedSel::kHLine3C;
}

// Fragments that are opened together in one bitmap, which is kept small.
class OpeningBatch {
 public:
  static constexpr int kMaxArea = 360'000;

  OpeningBatch(const RunSource& source, StructuringElement& element, OCR::FragmentVector& destination)
      : source_(source), element_(element), destination_(destination) {}

  bool HasRoomFor(const OCR::Fragment& fragment) const {
    const Box box = BoxWith(fragment);
    return box.Width() * box.Height() <= kMaxArea;
  }

  void Add(OCR::SmartFragmentPointer fragment) {
    box_ = BoxWith(*fragment);
    members_.Add(std::move(fragment));
  }

  void Process() {
    if (members_.IsEmpty()) return;
    // Without the memory to open them, the fragments go on as they are: a refused opening may leave the ink white.
    const BitmapPtr ink{Bmp_Create(box_.Width(), box_.Height())};
    if (ink) {
      for (const auto& member : members_) Bmp_PaintRunList(Frag_GetRunData(*member), *ink, box_.left, box_.top, 0, 0);
    }
    if (ink && Bmp_Open(*ink, *ink, element_) == kOk) {
      Frag_RelabelBitmap(*ink, box_.left, box_.top, source_, /*eightConnected=*/false, destination_);
    } else {
      for (const auto& member : members_) destination_.Add(member);
    }
    members_.items.clear();
  }

 private:
  Box BoxWith(const OCR::Fragment& fragment) const {
    Box box = fragment.box;
    if (!members_.IsEmpty()) Word_UnionBox(box, box_);
    return box;
  }

  const RunSource& source_;
  StructuringElement& element_;
  OCR::FragmentVector& destination_;
  OCR::FragmentVector members_;
  Box box_;
};

}  // namespace

bool ZoneMask::CoversCentreOf(const OCR::Fragment& fragment) const {
  const int x = scale.Column(fragment.CentreColumn());
  const int y = scale.Row(fragment.CentreRow());
  return x >= 0 && y >= 0 && x < bitmap->width && y < bitmap->height && Bmp_GetPixel(*bitmap, x, y);
}

ZoneMask Frag_BuildZoneMask(const OCR::FragmentVector& fragments, int zoneId, int xDpi, int yDpi) {
  const Rect& zone = Rgn_Find(zoneId)->shape.box;
  const int xShift = std::max(Zone_LabelMapShiftX(kHalfMapLevel), 1);
  const int yShift = std::max(Zone_LabelMapShiftY(kHalfMapLevel), 1);
  const MaskScale scale{xShift, yShift, zone.left >> xShift, zone.top >> yShift};
  ZoneMask mask{scale, BitmapPtr(Bmp_Create(scale.Column(zone.right + (1 << xShift) / 2) + 1,
                                            scale.Row(zone.bottom + (1 << yShift) / 2) + 1))};
  if (!mask.bitmap) return mask;
  // A mask that lacked a part for want of memory would pass over texture that is there.
  if (AddZoneImages(mask, zoneId) != kOk) {
    mask.bitmap.reset();
    return mask;
  }
  // The clusters are the costly part; they are not made for a mask that stays too small even with all of them.
  const int64_t mostPixels = Bmp_CountBlack(*mask.bitmap) + MostSpeckClusterPixels(mask, fragments, xDpi, yDpi);
  if (!Frag_IsEnoughOfZone(mostPixels, mask.scale, zoneId) || AddSpeckClusters(mask, fragments, xDpi, yDpi) != kOk) {
    mask.bitmap.reset();
  }
  return mask;
}

bool Frag_IsEnoughOfZone(int64_t maskPixels, const MaskScale& scale, int zoneId) {
  const int64_t pagePixels = maskPixels << (scale.xShift + scale.yShift);
  return pagePixels * 25 >= Rgn_Area(zoneId);
}

int Frag_BuildRoughMasks(const OCR::FragmentVector& fragments, std::span<const FragmentFeatures> features,
                         ZoneMask& mask) {
  Bitmap& area = *mask.bitmap;
  const BitmapPtr seeds(Bmp_CreateLike(area));
  const BitmapPtr rough(Bmp_CreateLike(area));
  const BitmapPtr smooth(Bmp_CreateLike(area));
  if (!seeds || !rough || !smooth || NarrowToRoughAreas(fragments, features, mask, *seeds, *rough, *smooth) != kOk) {
    mask.bitmap.reset();
    return 0;
  }
  return Bmp_CountBlack(*smooth);
}

void Frag_RemoveThinStrokes(const RunSource& source, OCR::FragmentVector& fragments, OCR::FragmentVector& destination,
                            int cut, int xDpi, int yDpi, const ZoneMask* mask) {
  OpeningBatch batch(source, Sel_Get(OpeningElement(cut, xDpi, yDpi)), destination);
  for (OCR::SmartFragmentPointer& slot : fragments) {
    const bool isLast = &slot == &fragments.items.back();
    const bool staysAsItIs = (mask && !mask->CoversCentreOf(*slot)) ||
                             slot->Width() * slot->Height() > OpeningBatch::kMaxArea ||
                             (isLast && !batch.HasRoomFor(*slot));
    if (staysAsItIs) {
      destination.Add(std::move(slot));
      continue;
    }
    if (!batch.HasRoomFor(*slot)) batch.Process();
    batch.Add(std::move(slot));
  }
  batch.Process();
  fragments.items.clear();
}

}  // namespace lumorix
