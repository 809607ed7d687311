/*
 * Builds the binary input that the tests feed to the engine: character set records, lexicon images
 * and the sections that wrap them. For a lexicon, BuildTrie turns the words into a tree of letter
 * values, StoreWriter serialises the tree and collects two reference tables beside the store, and
 * LexiconImage puts a header with their offsets in front. MapEntry serves both the tree and the
 * character map written into the image, so the two agree on the letter values.
 */
#include "tests/words/language_data.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace lumorix::test {
namespace {

bool In(std::string_view set, int code) { return code < 256 && set.find(static_cast<char>(code)) != set.npos; }
bool IsSmall(int code) { return (code < 128 && std::islower(code)) || code == kEAcute || code == kFiLigature; }
bool IsCapital(int code) { return code < 128 && std::isupper(code); }
bool IsDigit(int code) { return code < 128 && std::isdigit(code); }

CharClasses ClassesOf(int code) {
  using enum CharClass;
  CharClasses classes = IsSmall(code) ? kLower : IsCapital(code) ? kUpper : IsDigit(code) ? kDigit : kPunctuation;
  classes.Set(kDefined);
  classes.Assign(kNumeric, IsDigit(code));
  classes.Assign(kRaisable, IsDigit(code) || In("TM", code));
  classes.Assign(kOpensWord, In("([\"'\x91\x93", code));
  classes.Assign(kClosesWord, In(")].,;:!?\"'\x92\x94", code));
  classes.Assign(kInsideWord, In("'-/.,", code));
  classes.Assign(kHyphen, In("-\xAD", code));
  classes.Assign(kSymbol, In("&+=%$", code));
  classes.Assign(kJoinsDigits, In(".,:/-", code));
  classes.Assign(kEndsSentence, In(".!?", code));
  classes.Assign(kBullet, In("*\x95", code));
  classes.Assign(kLeader, In(".-_", code));
  return classes;
}

std::string CharRecord(int code, bool foreign) {
  // Indices into the three four-byte texts that CharsetSection writes, so both must keep the order
  // fi, rn, e. A character without such a text gets -1 and a record of 41 bytes instead of 44.
  constexpr int kTextFi = 0, kTextRn = 1, kTextE = 2;
  const int text = code == kFiLigature ? kTextFi : code == 'm' ? kTextRn : code == kEAcute ? kTextE : -1;
  const int alias = text == kTextFi ? 0x2 : text == kTextRn ? 0x20 : text == kTextE ? 0x82 : 0;
  const int partner = IsCapital(code) ? code + 32 : code < 128 && IsSmall(code) ? code - 32 : 0;
  // The order matters: 'i', 'l', 'm' and 'w' are small letters too and must be caught before the
  // general 0x10.
  const int shape = In("il1I", code)   ? 0x208
                    : In("mwMW", code) ? 0x20
                    : IsSmall(code)    ? 0x10
                    : In(".-", code)   ? 0x4
                                       : 0;
  const CharClasses classes = foreign ? ClassesOf(code) | CharClass::kForeign : ClassesOf(code);
  const int key = code == kEAcute ? 'e' : IsCapital(code) ? partner : code;

  std::string record = BigEndian(code, 2) + BigEndian(0, 4) + BigEndian(partner, 1) + BigEndian(0, 2) +
                       BigEndian(code == kEAcute ? 'e' : 0, 1) + std::string(15, '\0') + BigEndian(shape, 2) +
                       BigEndian(0, 2) + BigEndian(PositionOfCharacter(code).bits(), 2) + BigEndian(alias, 2) +
                       BigEndian(classes.bits(), 4) + BigEndian(text >= 0, 1);
  if (text >= 0) record += BigEndian(text, 1) + BigEndian(alias, 2);
  return record + BigEndian(0, 1) + BigEndian(key, 1) + BigEndian(1, 1);
}

// The first byte of an item tells its kind: 0 is empty, 1 to 15 a short reference, 16 to 23 a long
// one, 24 to 63 a page jump, and from 64 on a letter. Letter values are multiples of 4, which
// leaves the two low bits for flags. kFiller and kIndexed lie above the highest mapped letter,
// 120.
constexpr int kLongRefBase = 16, kPageJumpBase = 24, kLetterBase = 64, kFiller = 184, kIndexed = 188;

// The entry of the character map: a letter value plus a count of fillers.
int MapEntry(int code) {
  code = IsCapital(code) ? code + 32 : IsDigit(code) ? '0' : code;
  // 'x' becomes 5, which BuildTrie splits into one filler and the value 4 that 'a' has too; 'y'
  // and 'z' take two and three fillers. Unmapped characters give 255, so words for BuildTrie must
  // avoid them.
  if (code >= 'x' && code <= 'z') return 4 + (code - 'w');
  const size_t index = std::string_view("abcdefghijklmnopqrstuvw0(.,-'@").find(static_cast<char>(code));
  return index != std::string_view::npos ? 4 * (static_cast<int>(index) + 1) : 255;
}

struct TrieNode {
  bool endsWord = false;
  std::map<int, TrieNode> children;
};

// Takes turns through all the ways in which a child list can be reached.
struct StoreWriter {
  bool jumpsCarryValues = false;
  std::string store = std::string(1, '\0');  // Starts with the empty node.
  std::string shortReferences = BigEndian(0, 3);
  std::string longReferences{};
  int turn = 0;

  uint32_t Place(const std::string& bytes) {
    store += bytes;
    return static_cast<uint32_t>(store.size() - bytes.size());
  }
  // The top byte holds 24 plus the 64K page: address 0x12345 becomes the bytes 19 23 45. Addresses
  // must stay below page 40, or the first byte would reach the letters.
  static std::string BareJump(uint32_t address) { return BigEndian(address + (kPageJumpBase << 16), 3); }
  std::string Jump(uint32_t address) {
    const std::string values[] = {"\7", std::string("\0\7\0", 3), std::string("\0\0\0\7\0", 5)};
    return BareJump(address) + (jumpsCarryValues ? values[address % 3] : "");
  }

  std::string List(const TrieNode& node) {
    std::string list;
    for (const auto& [letter, child] : node.children) {
      // Adds 2 for every child but the last: a 'b' (8) that ends a word and has a later sibling is
      // written as 64 + 8 + 1 + 2 = 75.
      const bool hasSibling = letter != node.children.rbegin()->first;
      list += BigEndian(kLetterBase + letter + child.endsWord + 2 * hasSibling, 1) + ChildItem(child);
    }
    return list;
  }

  std::string IndexedList(const TrieNode& node) {
    std::string table;
    // Absent letters get a slot too. With 47 slots of four bytes, a letter's value is also its
    // offset in the table.
    for (int letter = 0; letter < kIndexed; letter += 4) {
      const auto found = node.children.find(letter);
      table += found == node.children.end()
                   ? BigEndian(kLetterBase + kIndexed, 1) + BigEndian(0, 3)
                   : BigEndian(kLetterBase + letter + found->second.endsWord, 1) + BareJump(Place(List(found->second)));
    }
    return BigEndian(kLetterBase + kIndexed, 1) + Jump(Place(table));
  }

  std::string ChildItem(const TrieNode& node) {
    if (node.children.empty()) return BigEndian(0, 1);
    const int way = turn++ % 7;
    // Category lists consist of leaves, and the look at the first child keeps them out of the
    // indexed form. There, a leaf's empty list would leave a jump to whatever is stored next.
    if (way < 2 && node.children.size() > 4 && !node.children.begin()->second.children.empty())
      return IndexedList(node);
    // Must come before the two indices are read, because the recursion inside List appends
    // references of its own.
    const std::string list = List(node);
    const auto shortIndex = static_cast<uint32_t>(shortReferences.size() / 3);
    const auto longIndex = static_cast<uint32_t>(longReferences.size() / 3);
    // Byte 1 means entry 0, the zero address set up at the start, so the first reference added
    // here is entry 1 and written as 2. Once byte 15 is used, the list goes inline instead.
    if (way == 2 && 1 + shortIndex < kLongRefBase) {
      shortReferences += BigEndian(Place(list), 3);
      return BigEndian(1 + shortIndex, 1);
    }
    if (way == 3 && longIndex < 256 * (kPageJumpBase - kLongRefBase)) {
      longReferences += BigEndian(Place(list), 3);
      return BigEndian((kLongRefBase << 8) + longIndex, 2);
    }
    return way == 4 ? Jump(Place(list)) : list;
  }
};

TrieNode BuildTrie(const WordMap& words) {
  TrieNode root;
  for (const auto& [word, categories] : words) {
    TrieNode* node = &root;
    for (uint8_t code : word) {
      for (int filler = 0; filler < MapEntry(code) % 4; ++filler) node = &node->children[kFiller];
      node = &node->children[MapEntry(code) & ~3];
    }
    node->endsWord = true;
    for (int bit = 0; bit < 32; ++bit) {
      // No character has the value 0, so child 0 is free to hold the categories: bits 0 and 15
      // become the values 0 and 60 below it.
      if (categories >> bit & 1) node->children[0].children[4 * bit].endsWord = true;
    }
  }
  return root;
}

std::string Decimal(size_t number, size_t width) {
  const std::string digits = std::to_string(number);
  // The number must fit the width; otherwise the unsigned subtraction wraps and the string
  // constructor throws.
  return std::string(width - digits.size(), ' ') + digits;
}

}  // namespace

std::string BigEndian(uint32_t number, int bytes) {
  std::string text;
  while (bytes-- > 0) text += static_cast<char>(number >> 8 * bytes);
  return text;
}

PositionFlags PositionOfCharacter(int code) {
  constexpr std::pair<std::string_view, uint16_t> kPositions[] = {{"acemnorsuvwxz:", 36},
                                                                  {"it\xE9", 37},
                                                                  {"gpqy", 68},
                                                                  {"QJfj()[]/$", 97},
                                                                  {".", 40},
                                                                  {",\x82\x84", 104},
                                                                  {"_", 112},
                                                                  {"-=\x95\x97\xAD", 136},
                                                                  {"'\"*\x91\x92\x93\x94", 129}};
  for (const auto& [codes, position] : kPositions) {
    if (In(codes, code)) return PositionFlags::FromBits(position);
  }
  return PositionFlags::FromBits(33);
}

std::string CharsetSection(std::string_view without, bool acuteIsForeign) {
  std::string records;
  int count = 0;
  for (int code = '!'; code <= kFiLigature; ++code) {
    const bool known =
        code < 127 || code == kFiLigature || In("\x82\x84\x91\x92\x93\x94\x95\x97\xAB\xAD\xBB\xE9", code);
    // With the defaults 107 codes remain: 94 from ASCII, 12 from the list and the ligature.
    // `without` cannot remove the ligature, since In rejects 256.
    if (!known || In(without, code)) continue;
    records += CharRecord(code, acuteIsForeign && code == kEAcute);
    ++count;
  }
  const std::string texts("fi\0\0rn\0\0e\0\0\0", 12);
  const std::string group = std::string("e\0\xE9", 3) + std::string(13, '\0');
  return "\2\3" + texts + "\1" + group + BigEndian(count, 2) + records;
}

std::string LexiconImage(const WordMap& words, bool jumpsCarryValues) {
  StoreWriter writer{jumpsCarryValues};
  const uint32_t rootAddress = writer.Place(BigEndian(kLetterBase, 1) + writer.ChildItem(BuildTrie(words)));

  std::string image(92 + 16 + 2 + 32, '\0');
  const auto put = [&](size_t offset, size_t number, int bytes) {
    image.replace(offset, bytes, BigEndian(static_cast<uint32_t>(number), bytes));
  };
  constexpr int kMapRecord = 92, kRootTable = 108, kRootRecord = 110;
  put(4, 48 << 8 | 3, 2);
  put(6, 1 << 24 | kLongRefBase << 16 | kPageJumpBase << 8 | kLetterBase, 4);
  put(20, kMapRecord, 2);
  put(23, kFiller, 1);
  put(32, 92 << 24 | jumpsCarryValues << 8 | kIndexed, 4);
  put(42, kRootTable, 2);
  put(47, 1, 1);
  put(68, writer.store.size(), 4);
  put(82, 1, 1);
  put(kRootTable, kRootRecord, 2);
  put(kRootRecord + 9, rootAddress, 3);
  put(kRootRecord + 19, 2, 1);
  put(kMapRecord, 16, 1);
  put(kMapRecord + 6, 128, 2);
  put(kMapRecord + 8, image.size(), 2);
  for (int code = 0; code < 128; ++code) image += static_cast<char>(MapEntry(code));
  // An offset is the image size just before its part is appended, so each put must stay in front
  // of its append. Two bytes suffice: the map ends at 270, and the references add at most 45 and
  // 6144 bytes.
  put(12, image.size(), 2);
  image += writer.shortReferences;
  put(14, image.size(), 2);
  image += writer.longReferences;
  put(18, image.size(), 2);
  return image + writer.store;
}

std::string SearchParameters(std::initializer_list<int> firstValues) {
  std::string fields;
  for (int value : firstValues) fields += Decimal(value, 16);
  fields.resize(23 * 16, ' ');
  return fields;
}

std::string LexiconSection(int language, const WordMap& words, std::string_view exceptionLines) {
  // Two images, each behind a four-byte number, then the exception text behind its length and line
  // count. Lines are counted by '\n', so the last one needs it too.
  return BigEndian(language, 4) + LexiconImage(words) + BigEndian(12, 4) + LexiconImage({{"a@b", 0x200000}}) +
         Decimal(exceptionLines.size(), 9) + Decimal(std::ranges::count(exceptionLines, '\n'), 9) +
         std::string(exceptionLines);
}

}  // namespace lumorix::test
