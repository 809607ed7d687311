// Bullets and numbering: the words that open the items of a list.
#pragma once

#include <span>

namespace lumorix {

struct DocCell;
struct DocLine;

enum class ListMarker {
  kNone = 0,
  kDash = 1,  // These two go by the first character alone, so text may follow without a space.
  kLeadingBullet = 2,
  kAsterisks = 3,
  kPlusSigns = 4,
  kBullet = 5,
  kEnumerator = 6,
  kNumeric = 8,  // With separators, as in "2.1".
  kLabel = 9,    // Ends in a colon.
};

ListMarker FA_ClassifyListMarker(std::span<const DocCell> word);
// kDash, kLeadingBullet or kNone.
ListMarker FA_DashOrBulletKind(std::span<const DocCell> word);
// Made of the letters of small Roman numbers only; true for an empty word.
bool FA_IsRomanNumeral(std::span<const DocCell> word);

// Of the line's first word, by either test; kNone for null.
ListMarker FA_LineMarkerKind(const DocLine* line);
bool FA_LineStartsWithListMarker(const DocLine& line);

}  // namespace lumorix
