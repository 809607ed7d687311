/*
 * Checks how AlignCharacters pairs the characters read with the true ones, and how many edits
 * CountEdits finds in those pairs. Each case aligns twice, once for the pairs written out as a
 * string and once for the count.
 */
#include "tools/measure/alignment.h"

#include <gtest/gtest.h>

#include <string>

namespace lumorix::tools {
namespace {

// Each pair as the two characters, '-' for the side that has none.
std::string Pairs(std::u32string_view read, std::u32string_view truth) {
  std::string pairs;
  for (const AlignedPair& pair : AlignCharacters(read, truth)) {
    // The cast keeps one byte of each character, enough for the ASCII letters used here.
    pairs += pair.read == AlignedPair::kNone ? '-' : static_cast<char>(read[pair.read]);
    pairs += pair.truth == AlignedPair::kNone ? '-' : static_cast<char>(truth[pair.truth]);
    pairs += ' ';
  }
  return pairs;
}

struct AlignmentCase {
  std::u32string_view read;
  std::u32string_view truth;
  const char* pairs;
  // A missing, extra or differing character costs one each, so "-r mn" makes 2.
  int edits;
};

TEST(CharacterAlignment, PairsEachLetterReadWithTheGlyphUnderIt) {
  const AlignmentCase cases[] = {
      {U"", U"", "", 0},
      {U"word", U"word", "ww oo rr dd ", 0},
      {U"wcrd", U"word", "ww co rr dd ", 1},
      {U"modern", U"rnodern", "-r mn oo dd ee rr nn ", 2},  // rn read as m
      {U"clear", U"dear", "c- ld ee aa rr ", 2},            // cl read for d
      {U"", U"ab", "-a -b ", 2},
      {U"ab", U"", "a- b- ", 2},
      {U"aXb", U"ab", "aa X- bb ", 1},
  };
  for (const AlignmentCase& test : cases) {
    SCOPED_TRACE(std::string(test.read.begin(), test.read.end()));
    EXPECT_EQ(Pairs(test.read, test.truth), test.pairs);
    EXPECT_EQ(CountEdits(AlignCharacters(test.read, test.truth), test.read, test.truth), test.edits);
  }
}

}  // namespace
}  // namespace lumorix::tools
