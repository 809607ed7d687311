// Bitmap morphology written as expressions, for the long recipes of page segmentation:
//
//   const Mask thinLines = (OpenH(ink, 10) | OpenV(ink, 10)) - Open(ink, FixedSel::kBox2x2);
//
// Every operation leaves its operands alone and returns a new bitmap from the current pool with standard margins, as
// the operands must be. Where two sizes differ, the right operand is cut or padded with white to fit the left one. When
// memory runs out the result is null, and so is everything computed from it.
//
// A result stays in the byte order in which its operation made it, most often the image library's, so that a chain of
// library operations converts nothing between its steps. The operations read their operands in either order; any
// other reader gets a result in the engine's order, as Mask converts it the first time that it is reached.
#pragma once

#include <cstddef>
#include <utility>

#include "engine/bitmap/bitmap.h"
#include "engine/bitmap/morphology.h"
#include "engine/bitmap/reconstruction.h"
#include "engine/bitmap/run_list.h"
#include "engine/bitmap/structuring_element.h"

namespace lumorix::morph {

// A result, or none. Reached through get(), * or ->, or given up, it is in the engine's byte order.
class Mask {
 public:
  Mask() = default;
  Mask(std::nullptr_t) {}
  explicit Mask(Bitmap* bitmap) : bitmap_(bitmap) {}
  Mask(BitmapPtr bitmap) : bitmap_(std::move(bitmap)) {}

  explicit operator bool() const { return bitmap_ != nullptr; }
  Bitmap* get() const {
    if (bitmap_) Bmp_UnswapOnce(*bitmap_);
    return bitmap_.get();
  }
  Bitmap& operator*() const { return *get(); }
  Bitmap* operator->() const { return get(); }
  Bitmap* release() {
    get();
    return bitmap_.release();
  }
  void reset(Bitmap* bitmap = nullptr) { bitmap_.reset(bitmap); }
  operator BitmapPtr() && {
    get();
    return std::move(bitmap_);
  }

  // As it is, for readers that take either order; `byteOrder` says which.
  Bitmap* InEitherOrder() const { return bitmap_.get(); }

 private:
  BitmapPtr bitmap_;
};

// An operand: any bitmap, or none. Through a view a result is seen in the order that it has.
class View {
 public:
  View(const Bitmap* bitmap) : bitmap_(bitmap) {}
  View(const Bitmap& bitmap) : bitmap_(&bitmap) {}
  View(const Mask& mask) : bitmap_(mask.InEitherOrder()) {}
  View(const BitmapPtr& bitmap) : bitmap_(bitmap.get()) {}

  explicit operator bool() const { return bitmap_ != nullptr; }
  const Bitmap& operator*() const { return *bitmap_; }
  const Bitmap* operator->() const { return bitmap_; }

 private:
  const Bitmap* bitmap_;
};

// A structuring element, or the name of a fixed one.
struct Element {
  Element(StructuringElement& element) : cells(element) {}
  Element(FixedSel name) : cells(Sel_Get(name)) {}

  StructuringElement& cells;
};

Mask BlankLike(View model);
// These three also take a bitmap with other margins. What lies beyond the image is white.
Mask Copy(View image);
Mask Resized(View image, int width, int height);
// The same in a given byte order, for a reader that works in that order.
Mask Copy(View image, ByteOrder order);
Mask Resized(View image, int width, int height, ByteOrder order);
Mask Crop(View image, int x, int y, int width, int height);
// 0, or kInnerOutOfMemory for a null image; the destination then stays as it is.
int Store(View image, Bitmap& destination);

// Null counts as blank.
bool HasInk(View image);
int CountInk(View image);
// In image coordinates, clipped to the image. Any margins.
int CountInkInBox(const Bitmap& image, int x, int y, int width, int height);

Mask operator|(View left, View right);
Mask operator&(View left, View right);
Mask operator-(View left, View right);
Mask operator~(View image);
// A null right operand leaves a Bitmap as it is.
void operator|=(Bitmap& left, View right);
void operator&=(Bitmap& left, View right);
void operator-=(Bitmap& left, View right);

Mask Erode(View image, Element element);
Mask Dilate(View image, Element element);
Mask Open(View image, Element element);
Mask Close(View image, Element element);

// By horizontal and vertical lines.
Mask ErodeH(View image, int length);
Mask DilateH(View image, int length, bool anchorRight = false);
Mask OpenH(View image, int length);
Mask CloseH(View image, int length);
Mask ErodeV(View image, int length);
Mask DilateV(View image, int length);
Mask OpenV(View image, int length);
Mask CloseV(View image, int length);
// By a rectangle. The closing is done on a padded copy, so that the image's edges do not wear it away.
Mask ErodeBox(View image, int width, int height);
Mask CloseBox(View image, int width, int height);

// The black runs of at least `length` pixels.
Mask LongRunsH(View image, int length);
Mask LongRunsV(View image, int length);
// Fills the white gaps of at most `length` pixels.
Mask FillGapsH(View image, int length);
Mask FillGapsV(View image, int length, bool atEdgesToo = false);
// Shortens every run by length - 1 at its right end.
Mask TrimRuns(View image, int length);

// The parts of `mask` that hold a pixel of `marker`.
Mask Reconstruct(View marker, View mask, FillMode mode, int passLimit = 4);
// The same for operands that are no longer needed, which may serve as the filling's own copies: two bitmaps less.
Mask Reconstruct(Mask&& marker, Mask&& mask, FillMode mode, int passLimit = 4);
Mask FillHoles(View image, FillMode inkMode);
// Adds a pixel to the edges wherever that joins nothing.
Mask Thicken(View image, PatternDirections directions);

// A level says how many pixels of a 2 x 2 block make ink. Odd sizes are rounded up.
Mask Reduce2(View image, int level = 1);
Mask Reduce4(View image, int level1 = 1, int level2 = 1);
Mask Expand2(View image);
Mask Expand4(View image);
Mask Expand8(View image);

// Which pixels of a pair must be black.
enum class Pair { kEither, kBoth };
Mask HalveWidth(View image, Pair rule, int times = 1);
Mask HalveHeight(View image, Pair rule, int times = 1);
Mask DoubleWidth(View image, int times = 1);
Mask DoubleHeight(View image, int times = 1);

// The runs of an image, until the end of the scope; empty for null.
class RunsOf : public RunList {
 public:
  explicit RunsOf(View image);
  RunsOf(const RunsOf&) = delete;
  RunsOf& operator=(const RunsOf&) = delete;
  ~RunsOf() { Rect_FreeRunList(*this); }
};

}  // namespace lumorix::morph
