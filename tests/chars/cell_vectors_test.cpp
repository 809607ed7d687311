#include "engine/chars/cell_vectors.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace lumorix::test {
namespace {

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

#endif

}  // namespace
}  // namespace lumorix::test
