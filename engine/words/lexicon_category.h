// What a lexicon says about a word that it accepts, and what the lexicon check notes about the reading.
#pragma once

#include <cstdint>

#include "engine/core/flag_set.h"

namespace lumorix {

enum class WordCategory : uint32_t {
  kWord = 0x1,
  kNumber = 0x2,
  kRomanNumeral = 0x4,
  // Patterns of digits and letters, such as dates and codes.
  kPattern = 0x8,
  kSecondPattern = 0x10,
  kUnsplitPattern = 0x20,
  kNumericPattern = 0x40,  // Corrects a word even without language lexicons.
  kUnsplitCode = 0x80,
  kAbbreviation = 0x100,  // No punctuation but a full stop may follow.
  kTown = 0x1000,
  kRegion = 0x2000,
  kNeedsCapital = 0x8000,
  kAllCapitals = 0x10000,
  kPrecedesNumber = 0x20000,
  kFollowsNumber = 0x40000,
  kPlausibleLetters = 0x80000,  // Steers the last attempt and confirms nothing.
  kPostalCode = 0x100000,
  kMailAddress = 0x200000,
  kWebAddress = 0x400000,
  kExactSpelling = 0x1000000,  // Must be spelt as in the list of exception words.

  kAnyNumber = kNumber | kRomanNumeral,
  kAnyPattern = 0xF8,
  kAnyName = 0x7C00,  // Towns, regions and the other proper names.
  kAnyAddress = kMailAddress | kWebAddress,
  kAcceptable = kWord | kAnyNumber | kAnyPattern | kPostalCode | kAnyAddress,
};
using WordCategories = FlagSet<WordCategory>;

// A lexicon's answer, which a word keeps as its lexicon category, holds the category bits of a loaded word, or their
// negation for a word added at run time. This gives the former, and nothing for the latter.
constexpr WordCategories Lex_LoadedCategories(int32_t answer) {
  return WordCategories::FromBits(answer > 0 ? static_cast<uint32_t>(answer) : 0);
}

// A word's check flags: until a reading is accepted, what its best Guesses look like; then, the doubts about it.
enum class CheckFlag : uint16_t {
  kUnsearchable = 0x1,  // The word has no Chunk, or a Chunk without Guesses.
  kNotAccepted = 0x2,
  kWrongCase = 0x4,
  kAmbiguous = 0x8,  // Another word fits too.
  kUnwantedCategory = 0x20,
  kMissingCapital = 0x40,
  kLettersAndDigits = 0x80,
  kRaisedMarks = 0x100,
  kRefused = 0x200,  // An unwanted category in a strict region.
  kMixedSlant = 0x400,
  kRuledOutShape = 0x8000,  // The reading uses a bar whose serifs speak against it.
};
using CheckFlags = FlagSet<CheckFlag>;

}  // namespace lumorix
