// Grey and colour pages become the binary pages that the engine reads. The readers hand over a page's rows as 8-bit
// grey, one row at a time and from the top, as often as the thresholder asks, so that no whole grey page is ever held.
#pragma once

#include <cstdint>
#include <span>

#include "host/image.h"

namespace lumorix::cli {

// A grey page's rows, 0 for black and 255 for white.
class GreyRows {
 public:
  virtual ~GreyRows() = default;

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Back to the top row, for another pass over the page.
  virtual void Rewind() = 0;
  // The next row, `Width()` bytes that stay valid until the next call.
  virtual std::span<const uint8_t> NextRow() = 0;
};

// The rows of a grey page held in memory, `width` bytes a row.
class MemoryGreyRows final : public GreyRows {
 public:
  MemoryGreyRows(std::span<const uint8_t> pixels, int width, int height)
      : pixels_(pixels), width_(width), height_(height) {}

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void Rewind() override { next_ = 0; }
  std::span<const uint8_t> NextRow() override { return pixels_.subspan(static_cast<size_t>(next_++) * width_, width_); }

 private:
  std::span<const uint8_t> pixels_;
  int width_;
  int height_;
  int next_ = 0;
};

// Inks `page`, as large as the rows, where the grey page is darker than the light around it, so that a page lit
// unevenly reads as one lit evenly; blank paper stays white and solid dark areas stay dark. The light around a pixel
// is measured over about a sixth of an inch, by the resolution in `page.info`. A page stored with four bits a sample
// or fewer is cut as it would be at 8 bits, each of its levels standing for those half-way to its neighbours; a page
// of two levels, as a binary page saved as grey, has the darker for ink. Reads the rows twice and holds a band of a
// few dozen of them.
void Threshold(GreyRows& rows, host::CImage& page);

}  // namespace lumorix::cli
