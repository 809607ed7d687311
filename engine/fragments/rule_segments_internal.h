// What the rule lists share with the search for a rule inside a fragment.
#pragma once

namespace lumorix {

struct SpanFragment;

// In pixels.
struct RuleTolerances {
  int x = 0;  // How far an edge or a neighbouring rule may stray.
  int y = 0;
  int smallestPiece = 0;  // What sticks out of a rule by less is a burr.

  int Across(bool vertical) const { return vertical ? x : y; }
};
const RuleTolerances& Rule_Tolerances();

// Stores a rule as long as the fragment, with its flags and region. The two ends lie in the given rows or, for a
// vertical rule, columns.
void Rule_InsertFor(const SpanFragment& fragment, bool vertical, int acrossAtStart, int acrossAtEnd, int thickness);

}  // namespace lumorix
