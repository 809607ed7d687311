#include "engine/chars/cell_vectors.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace lumorix::test {
namespace {

using cell_vectors::CellWindow;

#ifdef LUMORIX_VECTOR_CELLS
// Each run sits at the very end of its own allocation, so that the sanitizer sees any byte read past it.
std::unique_ptr<uint8_t[]> RandomRun(std::mt19937& random, int count, int kind) {
  auto run = std::make_unique<uint8_t[]>(count);
  for (int i = 0; i < count; ++i) {
    // Extremes, small values, or anything.
    run[i] = kind == 0 ? (random() % 2 ? 255 : 0) : kind == 1 ? random() % 4 : random() % 256;
  }
  return run;
}

TEST(CellVectorsTest, SquaredDifferencesMatchThePortableLoop) {
  std::mt19937 random(7);
  for (int count = 0; count <= 53; ++count) {
    for (int kind = 0; kind < 3; ++kind) {
      for (int trial = 0; trial < 4; ++trial) {
        const auto a = RandomRun(random, count, kind);
        const auto b = RandomRun(random, count, (kind + trial) % 3);
        ASSERT_EQ(cell_vectors::SquaredDifferenceVector(a.get(), b.get(), count),
                  cell_vectors::SquaredDifference(a.get(), b.get(), count))
            << count << " cells, kind " << kind << ", trial " << trial;
      }
    }
  }
}

TEST(CellVectorsTest, CoveredCellsMatchThePortableLoop) {
  std::mt19937 random(11);
  // Small weights, as in a glyph; and weights and sums at the bounds, whose totals come near 2^31.
  for (const uint32_t mostWeight : {24u, 32767u}) {
    for (int count = 0; count <= 13; ++count) {
      for (int trial = 0; trial < 20; ++trial) {
        std::vector<CellWindow> windows(count);
        uint32_t lastFirst = 0;
        for (CellWindow& window : windows) {
          window.first = lastFirst + random() % 3;
          lastFirst = window.first;
          for (uint16_t& weight : window.weights) {
            weight = static_cast<uint16_t>(random() % 3 == 0 ? 0 : random() % (mostWeight + 1));
          }
        }
        // The column sums end exactly where the last window reads its last.
        const size_t inkCount = lastFirst + cell_vectors::kWindowPixels;
        const auto inks = std::make_unique<uint16_t[]>(inkCount);
        for (size_t i = 0; i < inkCount; ++i) inks[i] = trial % 2 ? 8191 - random() % 8 : random() % 200;
        // A threshold at one window's exact sum, or just past it, tells >= from >.
        uint32_t threshold = random();
        if (count > 0 && trial % 3 != 0) {
          uint32_t sum = 0;
          const CellWindow& window = windows[random() % count];
          for (int pixel = 0; pixel < cell_vectors::kWindowPixels; ++pixel) {
            sum += uint32_t{window.weights[pixel]} * inks[window.first + pixel];
          }
          threshold = sum + trial % 3 - 1;
        }
        std::vector<uint8_t> expected(count + 1, 0xA5);
        std::vector<uint8_t> marked(count + 1, 0xA5);
        cell_vectors::MarkCoveredCells(windows, inks.get(), threshold, expected.data());
        cell_vectors::MarkCoveredCellsVector(windows, inks.get(), threshold, marked.data());
        ASSERT_EQ(marked, expected) << count << " windows, trial " << trial << ", weights to " << mostWeight;
        EXPECT_EQ(marked.back(), 0xA5);
      }
    }
  }
}
#endif

}  // namespace
}  // namespace lumorix::test
