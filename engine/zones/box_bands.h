// Small keys (zone ids, or places in a list of zones) filed by where their boxes lie, for the zone passes that would
// otherwise try every zone against every other. The page is cut into bands across and bands down, and a key is filed
// in every band that its box crosses. Two boxes meet only where both their spans meet, so the keys of the bands that
// a box crosses both ways hold every key whose box meets it, and a few more: a query costs the bands it crosses and
// the keys it finds, not the keys filed. The sets are words of bits, read in rising order of key; the owner keeps
// the boxes. A fixed record, with no memory of its own.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "engine/bitmap/rect.h"
#include "engine/core/region.h"

namespace lumorix {

class BoxBands {
 public:
  static constexpr int kLastKey = kLastRegionId;
  using KeySet = std::array<uint64_t, (kLastKey + 64) / 64>;

  // Empties the bands and fits them to `page`; boxes beyond it fall into its outermost bands.
  void Reset(const Rect& page) {
    page_ = page;
    across_.fill({});
    down_.fill({});
    anywhere_ = {};
    bandHeight_ = std::max(1, (page.Height() + kBands - 1) / kBands);
    bandWidth_ = std::max(1, (page.Width() + kBands - 1) / kBands);
  }

  const Rect& Page() const { return page_; }

  // A box that is not well formed is found by every query.
  void File(int key, const Rect& box) { Mark(key, box, true); }
  void Unfile(int key, const Rect& box) { Mark(key, box, false); }

  // The keys that may have a box meeting the one of these edges, which need not be well formed.
  KeySet Near(int left, int top, int right, int bottom) const {
    KeySet rows = anywhere_;
    KeySet columns = anywhere_;
    for (int band = Row(top); band <= Row(bottom); ++band) Add(rows, across_[band]);
    for (int band = Column(left); band <= Column(right); ++band) Add(columns, down_[band]);
    for (size_t word = 0; word < rows.size(); ++word) rows[word] &= columns[word];
    return rows;
  }

  static void Set(KeySet& set, int key, bool on) {
    const uint64_t bit = uint64_t{1} << (key % 64);
    set[key / 64] = on ? set[key / 64] | bit : set[key / 64] & ~bit;
  }

  // `visit(key)` for each key of `set` from `first` on, in rising order, until it returns false.
  template <typename Visit>
  static void ForEach(const KeySet& set, int first, Visit visit) {
    for (size_t word = static_cast<size_t>(std::max(first, 0)) / 64; word < set.size(); ++word) {
      uint64_t bits = set[word];
      if (word == static_cast<size_t>(first) / 64 && first > 0) bits &= ~uint64_t{0} << (first % 64);
      for (; bits != 0; bits &= bits - 1) {
        if (!visit(static_cast<int>(word * 64) + std::countr_zero(bits))) return;
      }
    }
  }

 private:
  static constexpr int kBands = 32;  // Each way.

  static void Add(KeySet& into, const KeySet& from) {
    for (size_t word = 0; word < into.size(); ++word) into[word] |= from[word];
  }

  int Row(int y) const { return std::clamp(y, 0, std::max<int>(page_.bottom, 0)) / bandHeight_; }
  int Column(int x) const { return std::clamp(x, 0, std::max<int>(page_.right, 0)) / bandWidth_; }

  void Mark(int key, const Rect& box, bool on) {
    if (!box.IsWellFormed()) {
      Set(anywhere_, key, on);
      return;
    }
    for (int band = Row(box.top); band <= Row(box.bottom); ++band) Set(across_[band], key, on);
    for (int band = Column(box.left); band <= Column(box.right); ++band) Set(down_[band], key, on);
  }

  Rect page_;
  int bandHeight_ = 1;
  int bandWidth_ = 1;
  std::array<KeySet, kBands> across_ = {};  // The bands across the page, from its top.
  std::array<KeySet, kBands> down_ = {};    // The bands down the page, from its left.
  KeySet anywhere_ = {};
};

}  // namespace lumorix
