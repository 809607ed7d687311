// Bullets and numbering: the words that open the items of a list.
#pragma once

#include <span>

namespace lumorix {

struct DocCell;

enum class ListMarker {
  kNone = 0,
  kAsterisks = 3,
  kPlusSigns = 4,
  kBullet = 5,
  kEnumerator = 6,
  kNumeric = 8,  // With separators, as in "2.1".
  kLabel = 9,    // Ends in a colon.
};

ListMarker FA_ClassifyListMarker(std::span<const DocCell> word);

}  // namespace lumorix
