// Random numbers that are the same with every standard library, so that training repeats byte for byte.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace lumorix::tools {

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) { state_ = Next(); }

  // SplitMix64.
  uint64_t Next() {
    uint64_t mixed = state_ += 0x9E3779B97F4A7C15;
    mixed = (mixed ^ mixed >> 30) * 0xBF58476D1CE4E5B9;
    mixed = (mixed ^ mixed >> 27) * 0x94D049BB133111EB;
    return mixed ^ mixed >> 31;
  }

  int Below(size_t count) { return static_cast<int>(Next() % count); }
  float Between(float low, float high) { return low + (high - low) * static_cast<float>(Next() >> 40) / (1 << 24); }
  bool Chance(float probability) { return Between(0, 1) < probability; }

  // Bell-shaped with mean 0, and never beyond three deviations.
  float Spread(float deviation) {
    float sum = 0;
    for (int i = 0; i < 3; ++i) sum += Between(-1, 1);
    return sum * deviation;
  }

  template <typename Items>
  const auto& Pick(const Items& items) {
    return items[Below(items.size())];
  }

  template <typename Item>
  void Shuffle(std::vector<Item>& items) {
    for (size_t left = items.size(); left > 1; --left) std::swap(items[left - 1], items[Below(left)]);
  }

 private:
  uint64_t state_;
};

}  // namespace lumorix::tools
