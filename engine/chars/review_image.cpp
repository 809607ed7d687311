/*
 * Draws one word of a page into a bitmap of one bit per pixel, with the focus framed and, on
 * request, a ruler at the left. Review_DrawWord picks the page area with ShownBox, lays out the
 * rows with MakeHeader, chooses a scale and hands all of it to the drawing functions in a Canvas,
 * which converts page positions to image positions. Pixels are only ever switched on, so the ink,
 * the frame and the ruler may overlap in any order.
 */
#include "engine/chars/review_image.h"

#include <algorithm>
#include <optional>

#include "engine/chars/line_estimate.h"
#include "engine/chars/text_line.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/error_codes.h"
#include "engine/core/page_image.h"
#include "engine/core/parameters.h"
#include "engine/core/pool.h"
#include "engine/fragments/span.h"
#include "engine/words/band_filter.h"

namespace lumorix {
namespace {

constexpr int kRulerWidth = 14;
constexpr int kLifeSize = 16;  // Scales are in sixteenths.
constexpr int kLargestScale = 5 * kLifeSize;
constexpr uint8_t kSolid = 0xFF;

struct Scale {
  int x = kLifeSize;
  int y = kLifeSize;
};

// A page box as it appears in the image, right of the ruler. Whatever falls outside is clipped.
struct Canvas {
  const ReviewImageHeader& header;
  uint8_t* pixels;
  Box shown;
  int margin;
  Scale scale;

  int Column(int pageColumn) const { return margin + (pageColumn - shown.left) * scale.x / kLifeSize; }
  int Row(int pageRow) const { return (pageRow - shown.top) * scale.y / kLifeSize; }

  // The leftmost pixel of a byte is its highest bit. The pattern is tied to image columns and not
  // to `first`, so hatching lines up across neighbouring runs. Rows and the right end are clipped
  // here, but `first` must not be negative.
  void FillRow(int y, int first, int last, uint8_t pattern) const {
    if (y < 0 || y >= header.rows) return;
    uint8_t* row = pixels + static_cast<size_t>(y) * header.bytesPerRow;
    for (int x = first; x <= std::min(last, header.width - 1); ++x) row[x >> 3] |= pattern & (0x80 >> (x & 7));
  }

  // At least one pixel, however small the scale.
  void FillPageBox(const Box& pageBox, ReviewFill fill) const {
    const Box box = Word_IntersectBoxes(pageBox, shown);
    if (fill == ReviewFill::kNone || box.Width() < 1 || box.Height() < 1) return;
    const int first = Column(box.left);
    // Ending just before the next page column's start makes neighbours meet without gaps. With a
    // margin of 14 and a scale of 24, the column 3 right of the shown edge starts at 14 + 72 / 16
    // = 18 and the next at 20, so it fills 18 and 19.
    const int last = std::max(first, Column(box.right + 1) - 1);
    for (int y = Row(box.top); y <= std::max(Row(box.top), Row(box.bottom + 1) - 1); ++y) {
      // The hatch sets every fourth pixel of a row and moves two columns sideways after every two
      // rows.
      FillRow(y, first, last, fill == ReviewFill::kSolid ? kSolid : y % 4 < 2 ? 0x88 : 0x22);
    }
  }
};

// Empty when the word has no line, the line has no estimate, or the estimate carries no weight at
// the word's left edge; callers then fall back on a box edge.
std::optional<int> ReferenceRow(const WordChunk& word, EstimateBand band) {
  if (!word.line || !word.line->estimate) return std::nullopt;
  int weight = 0;
  const int row = Est_ValueAt(band, *word.line->estimate, word.box.left, weight);
  return weight > 0 ? std::optional(row) : std::nullopt;
}

Box ShownBox(const WordChunk& word, const Box& focus, const ReviewImageRequest& request) {
  // The focus alone is shown only if the rest of the word is neither filled nor asked for. The
  // line's bands can then extend the area up or down, but never shrink it.
  const Box& box = request.fill == ReviewFill::kNone && !request.wholeWord ? focus : word.box;
  return Box::FromEdges(
      std::min<int>(box.top, ReferenceRow(word, EstimateBand::kTopLine).value_or(box.top)),
      std::max<int>(box.bottom, ReferenceRow(word, EstimateBand::kDescenderLine).value_or(box.bottom)), box.left,
      box.right);
}

// The largest that fits and shows the page's pixels in their true proportions.
Scale FittedScale(const Box& shown, int columns, int rows) {
  const int64_t xDpi = std::max<int>(Eng_PageGeometry().xDpi, 1);
  const int64_t yDpi = std::max<int>(Eng_PageGeometry().yDpi, 1);
  const int widest = std::min(columns * kLifeSize / shown.Width(), kLargestScale);
  const int tallest = std::min(rows * kLifeSize / shown.Height(), kLargestScale);
  // Equal proportions need x * xDpi == y * yDpi, so the tighter direction sets the other. At 200
  // by 100 dpi, with limits of 64 across and 80 down, 80 * 100 <= 64 * 200 gives {40, 80}.
  if (tallest * yDpi <= widest * xDpi) return {static_cast<int>(tallest * yDpi / xDpi), tallest};
  return {widest, static_cast<int>(widest * xDpi / yDpi)};
}

void DrawInk(const Canvas& canvas, const WordChunk& word, const Box& focus, ReviewFill outsideFocus) {
  for (const SpanFragment* fragment = word.fragments; fragment; fragment = fragment->next) {
    for (const Span& span : fragment->Spans()) {
      const Box run = {span.row, span.row, span.first, span.last};
      // A run that crosses the focus edge is drawn twice: whole in the outside fill, then its part
      // within the focus in solid.
      canvas.FillPageBox(run, outsideFocus);
      canvas.FillPageBox(Word_IntersectBoxes(run, focus), ReviewFill::kSolid);
    }
  }
}

// Just outside the focus where there is room, and as high as the drawing.
void DrawFrame(const Canvas& canvas, const Box& focus) {
  const int left = std::max(canvas.Column(focus.left) - 1, canvas.margin);
  const int right = std::max(left, std::min(canvas.Column(focus.right + 1), canvas.Column(canvas.shown.right + 1) - 1));
  const int bottom = canvas.Row(canvas.shown.bottom + 1) - 1;
  for (int y = 0; y <= bottom; ++y) {
    // The first and last rows join the two sides; the rows between get only the side pixels.
    canvas.FillRow(y, left, y == 0 || y == bottom ? right : left, kSolid);
    canvas.FillRow(y, right, right, kSolid);
  }
}

void DrawRuler(const Canvas& canvas, int baseline) {
  const int pointInSixteenths = std::max(Eng_PageGeometry().yDpi * kLifeSize / 72, 1);
  const int baselineInSixteenths = (baseline - canvas.shown.top) * kLifeSize;
  // Ticks lie one point apart, counted from the baseline, which gets the longest. At 300 dpi a
  // point is 66 sixteenths of a row; with the baseline 20 rows down, at 320, the first tick is -4,
  // at 56.
  for (int tick = -baselineInSixteenths / pointInSixteenths;; ++tick) {
    const int position = baselineInSixteenths + tick * pointInSixteenths;
    if (position >= canvas.shown.Height() * kLifeSize) return;
    const int length = canvas.margin / (tick == 0 ? 1 : tick % 5 == 0 ? 2 : 4);
    canvas.FillRow(position * canvas.scale.y / (kLifeSize * kLifeSize), 0, length - 1, kSolid);
  }
}

ReviewImageHeader MakeHeader(int width, int rows) {
  const int64_t alignment = std::clamp(Prop_GetEngineParam(EngineParam::kReviewImageRowAlignment), 1, kMaxImageSide);
  // Rows are padded to a multiple of the alignment in bits: width 50 with alignment 32 gives 64
  // bits, or 8 bytes. The header keeps the width of 50, so FillRow leaves the padding alone.
  const int64_t rowBits = (width + alignment - 1) / alignment * alignment;
  return {.rows = rows,
          .width = width,
          .optionA = Prop_GetEngineParam(EngineParam::kReviewImageOptionA),
          .optionB = Prop_GetEngineParam(EngineParam::kReviewImageOptionB),
          .bytesPerRow = static_cast<int>((rowBits + 7) / 8)};
}

}  // namespace

// On kOk the pixel buffer is left to the caller. A bad argument leaves `header` and `pixels` as
// they were; a failed allocation leaves the header filled in and `pixels` null.
int Review_DrawWord(const WordChunk& word, const Box& focus, const ReviewImageRequest& request,
                    ReviewImageHeader& header, uint8_t*& pixels) {
  const Box shown = ShownBox(word, focus, request);
  const int margin = request.withRuler ? kRulerWidth : 0;
  const bool isLifeSize = request.width == 0 && request.height == 0;
  const bool isUsableSize =
      request.width > margin && request.height > 0 && std::max(request.width, request.height) <= kMaxImageSide;
  // The empty-area test must precede FittedScale, which divides by the shown width and height.
  if (!(isLifeSize || isUsableSize) || shown.Width() < 1 || shown.Height() < 1) return kErrBadArgument;

  header = isLifeSize ? MakeHeader(shown.Width() + margin, shown.Height()) : MakeHeader(request.width, request.height);
  pixels = static_cast<uint8_t*>(Pool_AllocNoAbort(static_cast<PoolSize>(header.Bytes())));
  if (!pixels) return kErrOutOfMemory;
  const Scale scale = isLifeSize ? Scale{} : FittedScale(shown, header.width - margin, header.rows);
  const Canvas canvas = {header, pixels, shown, margin, scale};
  DrawInk(canvas, word, focus, request.fill);
  DrawFrame(canvas, focus);
  if (request.withRuler) DrawRuler(canvas, ReferenceRow(word, EstimateBand::kBaseline).value_or(word.box.bottom));
  return kOk;
}

}  // namespace lumorix
