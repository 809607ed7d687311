/*
 * Answers which type an argument of a tag has, from a list of rows that is spread at compile time
 * into a table indexed by letter. Both lookups go through TypesOf, where an empty result means
 * that the tag has no row.
 */
#include "engine/result/trov_tags.h"

#include <array>
#include <string_view>

#include "engine/core/error_codes.h"

namespace lumorix {
namespace {

constexpr int kTypedPositions = 10;  // All further arguments are integers.

struct TagRow {
  char letter;
  std::string_view types;  // String, Integer or Character.
};

// One type letter for each argument, in the order written. Rows stop at ten: the eleventh argument
// of 'f', at position 10, is covered by kTypedPositions.
constexpr TagRow kTagRows[] = {
    {'l', "SIIIII"},     {'c', "I"},          {'e', "I"},          {'f', "ISCCICIIII"}, {'r', "IICICIIICI"},
    {'h', "IIIII"},      {'a', "SCS"},        {'d', "S"},          {'p', "ICICIIIIII"}, {'g', "IIIIIC"},
    {'t', "IIIICSSSII"}, {'x', "IIIIIIISII"}, {'b', "IIIIII"},     {'Y', "IIII"},       {'X', "I"},
    {'w', "I"},          {'v', "I"},          {'q', "I"},          {'R', "I"},          {'u', "IIIIII"},
    {'k', "CIIIIIIIII"}, {'s', "IIIIICIII"},  {'y', "IIIIC"},      {'i', "S"},          {'j', "IIIIIIIIII"},
    {'o', "IIIIIIIIII"}, {'n', "IIIIIIII"},   {'G', "IIIIIIIIII"}, {'O', "IIIIIIIIII"}, {'D', "IIIIIIIIII"},
    {'m', "IIIIIIIIII"}, {'V', "II"},         {'N', "C"},          {'P', "I"},          {'C', "II"},
};

// By letter; empty for a letter without a row.
constexpr auto kTrovTagTable = [] {
  std::array<std::string_view, 128> table{};
  // A letter outside the table would break the build, as this is a constant expression; a second
  // row for a letter would replace the first.
  for (const TagRow& row : kTagRows) table[row.letter] = row.types;
  return table;
}();

std::string_view TypesOf(int letter) {
  // A negative letter becomes a huge size_t and fails the same test as one past the end.
  return static_cast<size_t>(letter) < kTrovTagTable.size() ? kTrovTagTable[letter] : std::string_view();
}

}  // namespace

TrovArgType Trov_TagArgType(TrovTag tag, int position) {
  const std::string_view types = TypesOf(static_cast<int>(tag));
  if (types.empty()) return TrovArgType::kNone;
  // Must precede the length check, which would report kNone for position 10 of a full row.
  if (position >= kTypedPositions) return TrovArgType::kInteger;
  if (static_cast<size_t>(position) >= types.size()) return TrovArgType::kNone;
  if (types[position] == 'S') return TrovArgType::kString;
  return types[position] == 'C' ? TrovArgType::kCharacter : TrovArgType::kInteger;
}

int Trov_GetArgType(int tagLetter, int position, TrovArgType& type) {
  const bool known = !TypesOf(tagLetter).empty();
  // The full int is looked up before the cast, which keeps 8 bits: 353 would otherwise turn into
  // 97, the letter 'a'. A known tag with no argument at the position still returns kOk, with kNone
  // as the type.
  type = known ? Trov_TagArgType(static_cast<TrovTag>(tagLetter), position) : TrovArgType::kNone;
  return known ? kOk : kErrUnknownMarkupTag;
}

}  // namespace lumorix
