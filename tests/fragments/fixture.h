// What the tests of fragments share: a naive model of connected components, and ways to see fragments as pictures.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/chars/text_line.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/page_image.h"
#include "engine/fragments/fragment_builders.h"
#include "engine/fragments/fragment_runs.h"
#include "engine/fragments/span.h"
#include "tests/support/bitmaps.h"
#include "tests/support/engine_fixture.h"

namespace lumorix::test {

// (y, x) pairs in reading order.
using Pixels = std::vector<std::pair<int, int>>;

// The list of found pixels is also the queue of those whose neighbours are still to be visited.
// Each pixel is erased from the picture when it is found, so it cannot be added twice, and the
// caller's picture loses the component.
inline Pixels FloodFrom(Picture& picture, int x, int y, bool eightConnected) {
  Pixels found{{y, x}};
  picture.Set(x, y, false);
  for (size_t i = 0; i < found.size(); ++i) {
    // A copy, not a reference: emplace_back below may move the vector's storage while row and
    // column are still in use.
    const auto [row, column] = found[i];
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        // At the edges this asks for positions outside the picture, such as column -1, so At has
        // to answer false for them. The pixel itself needs no exception, as it is already erased.
        if ((dx != 0 && dy != 0 && !eightConnected) || !picture.At(column + dx, row + dy)) continue;
        picture.Set(column + dx, row + dy, false);
        found.emplace_back(row + dy, column + dx);
      }
    }
  }
  // Pixels are found in the order of the search. BoxOf and the comparisons need them by row and
  // then by column.
  std::sort(found.begin(), found.end());
  return found;
}

// In the order of their first pixels.
inline std::vector<Pixels> FloodFill(Picture picture, bool eightConnected) {
  // Works on its own copy of the picture, because FloodFrom erases what it finds.
  std::vector<Pixels> components;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (picture.At(x, y)) components.push_back(FloodFrom(picture, x, y, eightConnected));
    }
  }
  return components;
}

// The pixels must be sorted and not empty: the first and last give the top and bottom rows, while
// the columns have to be searched. Box takes its edges as top, bottom, left, right.
inline Box BoxOf(const Pixels& pixels) {
  const auto [left, right] = std::ranges::minmax(pixels, {}, &Pixels::value_type::second);
  return Box::FromEdges(pixels.front().first, pixels.back().first, left.second, right.second);
}

// Both keep the order in which the runs are stored.
inline Pixels PixelsOf(OCR::Fragment& fragment) {
  Pixels pixels;
  const FragmentRowRange rows = Frag_GetRowRange(fragment);
  for (int index = 0; index < rows.RowCount(); ++index) {
    // Rows are counted from the top of the fragment, while the columns of a run are those of the
    // picture, and its end is included.
    for (const PixelRun& run : rows.Row(index)) {
      for (int x = run.start; x <= run.end; ++x) pixels.emplace_back(fragment.Top() + index, x);
    }
  }
  return pixels;
}

inline Pixels PixelsOf(const SpanFragment& fragment) {
  Pixels pixels;
  for (const Span& span : fragment.Spans()) {
    for (int x = span.first; x <= span.last; ++x) pixels.emplace_back(span.row, x);
  }
  return pixels;
}

inline void Paint(const Pixels& pixels, Picture& picture) {
  for (const auto& [y, x] : pixels) picture.Set(x, y);
}

// The elements are dereferenced, so the container has to hold pointers of some kind. The result
// has the size of the picture it will be compared with.
template <typename Container>
Picture Repaint(const Container& fragments, const Picture& like) {
  Picture picture(like.width, like.height);
  for (const auto& fragment : fragments) Paint(PixelsOf(*fragment), picture);
  return picture;
}

inline Picture RepaintWords(const TextLine& line, const Picture& like) {
  Picture picture(like.width, like.height);
  for (const WordChunk* word = line.firstWord; word; word = word->next) {
    for (const SpanFragment* fragment = word->fragments; fragment; fragment = fragment->next) {
      Paint(PixelsOf(*fragment), picture);
    }
  }
  return picture;
}

// Needs at least one layer, and all must be as large as the first, whose pixel count drives the
// loop.
inline Picture Overlay(const std::vector<Picture>& layers) {
  Picture page(layers.front().width, layers.front().height);
  for (const Picture& layer : layers) {
    for (size_t i = 0; i < page.pixels.size(); ++i) page.pixels[i] |= layer.pixels[i];
  }
  return page;
}

// Preparing a noisy page takes specks out of the engine's image; this puts them back.
inline void UndoSpeckleFilter(const Picture& page) {
  const ImageBlock& image = Img_State().page;
  // Packed with the row length of the engine's image, so the rows fall into place. The page must
  // be the one that was loaded.
  std::ranges::copy(page.Packed(image.bytesPerRow), image.data);
}

// Hollow letters of 20 x 30 pixels, 26 apart.
inline void DrawLetters(Picture& page, int left, int top, int count) {
  for (int x = left; x < left + 26 * count; x += 26) {
    // The inner white box leaves walls of 4 pixels: 20 - 8 = 12 wide and 30 - 8 = 22 high. Between
    // two letters 6 white columns remain.
    page.Fill(x, top, 20, 30);
    page.Fill(x + 4, top + 4, 12, 22, false);
  }
}

// A picture at 300 dpi, ready to be labelled. Declare it before the containers of its fragments.
struct LabellingSource {
  explicit LabellingSource(const Picture& picture, bool eightConnected = true) : bitmap(ToBitmap(picture)) {
    Frag_InitSpanAllocator(allocator, /*noPool=*/false);
    Frag_SetAllocatorImage(allocator, bitmap->ImageRow(0), bitmap->stride, picture.width, picture.height, 300, 300,
                           false);
    Frag_InitRunSource(source, allocator, eightConnected, nullptr);
    Frag_SetRunSourceBox(source, Box::FromEdges(0, picture.height - 1, 0, picture.width - 1), 0, 0);
  }
  // The body of a destructor runs before the members are destroyed, so the bitmap still exists
  // here. Containers declared after this object are destroyed before it, and so before their
  // allocator is freed.
  ~LabellingSource() { Frag_FreeSpanAllocator(allocator); }

  OCR::FragmentVector Label(LabellingMode mode = LabellingMode::kWithRuns) const {
    OCR::FragmentVector fragments;
    EXPECT_EQ(Frag_ExtractComponents(source, fragments, mode), 0);
    return fragments;
  }

  // Must outlive the allocator's use of it, since the allocator was given a pointer to its first
  // row.
  BitmapPtr bitmap;
  SpanAllocator allocator;
  RunSource source;
};

}  // namespace lumorix::test
