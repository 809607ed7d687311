// Images in the library's word order, read and written one pixel at a time, and a context that audits its memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "ipshared/src/i_utils.h"
#include "tests/support/picture.h"

namespace lumorix::test {

// Widths on either side of one and two 32-bit words, where partial words at a row's end begin and
// vanish.
inline constexpr int kWidths[] = {1, 7, 31, 32, 33, 63, 64, 65, 97, 200};

// Has no slack beyond its margin, so that the sanitizer sees a stray access.
struct Raster {
  int width;
  int height;
  int depth;
  int margin;
  // Counted in bytes, though rows are made of whole 32-bit words; Index divides it by 4.
  int stride;
  std::vector<uint32_t> words;

  // Rows are rounded up to whole words: width 33 with no margin at depth 1 gives (33 + 31) / 32 *
  // 4 = 8 bytes. The member stride must stay declared before words, whose size is computed from
  // it. All words start at zero, which tests use as a blank image.
  Raster(int width, int height, int depth = 1, int margin = kIpMargin)
      : width(width),
        height(height),
        depth(depth),
        margin(margin),
        stride(((width + 2 * margin) * depth + 31) / 32 * 4),
        words(static_cast<size_t>(stride / 4) * (height + 2 * margin)) {}

  explicit Raster(const Picture& picture, int margin = kIpMargin) : Raster(picture.width, picture.height, 1, margin) {
    Assign([&](int x, int y) { return picture.At(x, y); });
  }

  // Margins and padding are noise too.
  static Raster Noise(int width, int height, int depth, int margin, unsigned seed) {
    Raster raster(width, height, depth, margin);
    std::mt19937 random(seed);
    for (uint32_t& word : raster.words) word = random();
    return raster;
  }

  uint32_t* data() { return words.data(); }
  const uint32_t* data() const { return words.data(); }
  // Adds kIpFrame whatever margin this raster has, because the library calls that use it take
  // framed sizes.
  int framedWidth() const { return width + kIpFrame; }
  int framedHeight() const { return height + kIpFrame; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }

  // Coordinates are not checked. Negative ones reach into the margin, down to -margin.
  uint32_t At(int x, int y) const { return words[Index(x, y)] >> Shift(x) & Largest(); }
  void Set(int x, int y, uint32_t value) {
    words[Index(x, y)] = (words[Index(x, y)] & ~(Largest() << Shift(x))) | (value & Largest()) << Shift(x);
  }

  template <typename Model>
  void Assign(Model model) {
    for (int y = 0; y < height; ++y) {
      // The model may read this same raster at (x, y), since that pixel is read before it is
      // overwritten.
      for (int x = 0; x < width; ++x) Set(x, y, model(x, y));
    }
  }

  template <typename Model>
  testing::AssertionResult Matches(Model model) const {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const auto expected = static_cast<uint32_t>(model(x, y));
        if (At(x, y) == expected) continue;
        return testing::AssertionFailure() << width << " x " << height << " x " << depth << ": pixel " << x << ", " << y
                                           << " is " << At(x, y) << ", not " << expected;
      }
    }
    return testing::AssertionSuccess();
  }

  bool PaddingIsClear() const {
    for (int y = 0; y < height; ++y) {
      // Looks from the right edge to the end of the word, such as x from 41 to 63 for width 41 at
      // depth 1. This fits the word bounds as long as margin * depth is a multiple of 32.
      for (int x = width; x * depth % 32 != 0; ++x) {
        if (At(x, y) != 0) return false;
      }
    }
    return true;
  }

 private:
  size_t Index(int x, int y) const {
    return static_cast<size_t>(y + margin) * (stride / 4) + (x + margin) * depth / 32;
  }
  // The leftmost pixel sits in the highest bits: at depth 8 without a margin, pixel 0 is shifted
  // by 24 and pixel 3 by 0. The depth has to divide 32, or a pixel would straddle two words.
  int Shift(int x) const { return 32 - depth - (x + margin) * depth % 32; }
  uint32_t Largest() const { return (1U << depth) - 1; }
};

// Fails the test if a block is still out at its end.
class IpTest : public testing::Test {
 protected:
  IpTest() {
    const IpAllocator memory{.alloc = Alloc, .calloc = Calloc, .free = Free, .user = this};
    // Hands this object to the callbacks as their user pointer, so each one finds the counters of
    // its own test.
    ipInitContext(&record_, {}, memory, {}, {Poll, this});
  }
  ~IpTest() override { EXPECT_EQ(liveBlocks, 0); }

  const IpContext* const context = &record_;
  int liveBlocks = 0;
  int allocationsLeft = INT32_MAX;
  bool cancels = false;

 private:
  static void* Alloc(size_t bytes, int, void* user) {
    auto& test = *static_cast<IpTest*>(user);
    // Counts refused requests too, so once the budget is spent each later request fails until a
    // test sets it again.
    if (test.allocationsLeft-- <= 0) return nullptr;
    ++test.liveBlocks;
    return std::malloc(bytes);
  }
  static void* Calloc(size_t count, size_t size, int, void* user) {
    // Goes through Alloc, so zeroed blocks draw on the same budget and the same live count.
    auto* const block = static_cast<uint8_t*>(Alloc(count * size, 0, user));
    if (block != nullptr) std::fill_n(block, count * size, 0);
    return block;
  }
  static void Free(void* block, int, void* user) {
    --static_cast<IpTest*>(user)->liveBlocks;
    std::free(block);
  }
  static int Poll(void* user) { return static_cast<IpTest*>(user)->cancels; }

  IpContext record_;
};

// Blobs and specks: runs both shorter and longer than a word.
inline Picture Blobs(int width, int height, unsigned seed) {
  Picture picture = Picture::Random(width, height, seed % 3 * 20, seed);
  std::mt19937 random(seed);
  const auto below = [&random](int limit) { return static_cast<int>(random() % limit); };
  for (int blob = 0; blob < 6; ++blob) {
    // Boxes may start up to 8 pixels left of the picture and 2 above it. A braced list is
    // evaluated from left to right, so the draws keep their order and a seed gives the same boxes
    // each time.
    const int box[] = {below(width + 8) - 8, below(height + 2) - 2, below(150), below(12)};
    // Boxes 0 and 3 erase and the others ink, so white runs get long as well.
    picture.Fill(box[0], box[1], box[2], box[3], blob % 3 != 0);
  }
  return picture;
}

}  // namespace lumorix::test
