// Lines up the characters that were read with those that were set, as an edit of the fewest steps, so that each
// letter read can be judged against the glyph that it stands on. The page trial and its tests use it.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace lumorix::tools {

// One step of the edit: both sides for a match or a misread character, one side for a character read from nothing
// or one lost.
struct AlignedPair {
  static constexpr int kNone = -1;

  int read = kNone;  // Indices into the two texts.
  int truth = kNone;
};

// In the order of both texts. Where edits are equally short, each step, traced back from the ends, is a match or a
// misread character before a loss, and a loss before a gain.
std::vector<AlignedPair> AlignCharacters(std::u32string_view read, std::u32string_view truth);

// The steps of that edit that are not matches.
int CountEdits(std::span<const AlignedPair> alignment, std::u32string_view read, std::u32string_view truth);

}  // namespace lumorix::tools
