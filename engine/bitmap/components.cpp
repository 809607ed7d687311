/*
 * Extracts connected components by presenting a bitmap as a run source, restricting that source to
 * a box or to runs, and passing it to the fragment extractor with the caller's container, mode and
 * filter. The whole-image form only works out a box and hands over to the region form. Each call
 * that extracts builds its own source and tears it down on return.
 */
#include "engine/bitmap/components.h"

namespace lumorix {
namespace {

// A labelling source over a bitmap's image, torn down on every way out.
class BitmapSource {
 public:
  // The allocator is set up first, because the run source is initialised with it. The bitmap's
  // byte order is passed along as a flag, so the pixels are not converted here.
  BitmapSource(const Bitmap& bitmap, bool eightConnected) {
    Frag_InitSpanAllocator(allocator_, /*noPool=*/true);
    Frag_InitRunSource(source_, allocator_, eightConnected, nullptr);
    Frag_SetAllocatorImage(allocator_, bitmap.ImageRow(0), bitmap.stride, bitmap.width, bitmap.height, 0, 0,
                           bitmap.byteOrder == ByteOrder::kLibrary);
  }
  BitmapSource(const BitmapSource&) = delete;
  BitmapSource& operator=(const BitmapSource&) = delete;
  // Undoes the constructor in reverse: the source goes before the allocator it was given.
  ~BitmapSource() {
    Frag_ClearRunSource(source_);
    Frag_FreeSpanAllocator(allocator_);
  }

  RunSource& get() { return source_; }

 private:
  SpanAllocator allocator_;
  RunSource source_;
};

}  // namespace

void Bmp_ExtractFragments(const Bitmap& bitmap, OCR::FragmentContainer& container, bool eightConnected,
                          LabellingMode mode, FragmentFilter filter, void* filterContext) {
  // Box edges are inclusive, so a 100 by 50 image gives rows 0 to 49 and columns 0 to 99. A size
  // of 0 would give an edge of -1, hence the separate constant.
  const bool isEmpty = bitmap.width == 0 || bitmap.height == 0;
  const Box box = isEmpty ? kEmptyFragmentBox : Box::FromEdges(0, bitmap.height - 1, 0, bitmap.width - 1);
  Bmp_ExtractFragmentsRegion(bitmap, box, container, eightConnected, mode, filter, filterContext);
}

void Bmp_ExtractFragmentsRegion(const Bitmap& bitmap, Box box, OCR::FragmentContainer& container, bool eightConnected,
                                LabellingMode mode, FragmentFilter filter, void* filterContext) {
  BitmapSource source(bitmap, eightConnected);
  Frag_SetRunSourceBox(source.get(), box, 0, 0);
  Frag_ExtractComponents(source.get(), container, mode, filter, filterContext);
}

void Bmp_ExtractFragmentsInRuns(const Bitmap& bitmap, const RunList& runs, int xShift, int yShift, int dx, int dy,
                                OCR::FragmentContainer& container, bool eightConnected, LabellingMode mode,
                                FragmentFilter filter, void* filterContext) {
  BitmapSource source(bitmap, eightConnected);
  // The list stays the caller's property, so tearing down the source must not free it.
  Frag_SetRunSourceRuns(source.get(), &runs, /*ownsRunList=*/false, xShift, yShift, dx, dy);
  Frag_ExtractComponents(source.get(), container, mode, filter, filterContext);
}

}  // namespace lumorix
