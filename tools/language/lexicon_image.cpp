#include "tools/language/lexicon_image.h"

#include <algorithm>
#include <bit>
#include <map>

#include "tools/common/byte_writer.h"

namespace lumorix::tools {
namespace {

// The ranges of a node byte. No references are used, so nearly all bytes below the letters jump to a page.
constexpr int kShortRefBase = 1;
constexpr int kPageJumpBase = 2;
constexpr int kLetterBase = 64;
constexpr int kPageSize = 65536;

// Letter 0 marks a word's end. Symbols beyond the plain letters are spelt with filler letters in front.
constexpr int kLetterCount = 48;
constexpr int kPlainLetters = 45;
constexpr int kFillerLetter = 46;
constexpr int kIndexedLetter = 47;
constexpr int kLetterStep = 4;

constexpr int kEndsWord = 1;
constexpr int kSiblingFollows = 2;

constexpr int kHeaderLength = 92;
constexpr int kRootRecordSize = 32;
constexpr int kMapRecordSize = 16;
constexpr int kTakesAddedWords = 2;

// Turns the symbols of all edges into letters.
void SpellWithFillers(Automaton& automaton) {
  for (size_t state = 0; state < automaton.states.size(); ++state) {
    std::vector<Automaton::Edge> plain, behindFiller;
    for (const auto [symbol, target] : automaton.states[state].edges) {
      if (symbol < kPlainLetters) {
        plain.push_back({static_cast<uint8_t>(symbol + 1), target});
      } else {
        behindFiller.push_back({static_cast<uint8_t>(symbol - kPlainLetters), target});
      }
    }
    if (!behindFiller.empty()) {
      plain.push_back({kFillerLetter, automaton.AddState()});
      automaton.states.back().edges = std::move(behindFiller);
    }
    automaton.states[state].edges = std::move(plain);
  }
}

// A word's end becomes letter 0 with the categories as its children, and states that differ in nothing else share them.
void SpellCategories(Automaton& automaton) {
  const size_t wordStates = automaton.states.size();
  const int nothing = automaton.AddState();
  std::map<uint32_t, int> lists;
  for (size_t state = 0; state < wordStates; ++state) {
    const uint32_t categories = automaton.states[state].categories.bits();
    if (categories == 0) continue;
    if (!lists.contains(categories)) {
      lists[categories] = automaton.AddState();
      for (uint32_t rest = categories; rest != 0; rest &= rest - 1) {
        automaton.states.back().edges.push_back({static_cast<uint8_t>(std::countr_zero(rest)), nothing});
      }
    }
    std::vector<Automaton::Edge>& edges = automaton.states[state].edges;
    edges.insert(edges.begin(), {0, lists[categories]});
  }
}

// Lays the states out as lists of siblings. Only a list's last entry may have its children behind it, so that the
// engine steps from sibling to sibling over four bytes and never over a subtree.
class NodeStore {
 public:
  explicit NodeStore(const Automaton& automaton) : automaton_(automaton), addresses_(automaton.states.size(), -1) {
    bytes_.U8(0);  // The empty node that added words start from.
  }

  int AddRoot(int state) {
    const auto address = static_cast<int>(bytes_.size());
    bytes_.U8(kLetterBase);
    for (int next = WriteChild(state, true); next >= 0;) next = WriteList(next);
    return address;
  }

  std::string Finish() {
    for (size_t jump = 0; jump < jumps_.size(); ++jump) {
      const auto [offset, target] = jumps_[jump];
      for (int next = addresses_[target] < 0 ? target : -1; next >= 0;) next = WriteList(next);
      bytes_.Patch(offset, kPageJumpBase * kPageSize + addresses_[target], 3);
    }
    // The last page is kept free for added words.
    if (bytes_.size() >= (kLetterBase - kPageJumpBase - 1) * kPageSize) throw BuildError("the lexicon is too large");
    return bytes_.bytes();
  }

 private:
  // Both return the state whose list must be written next, or -1.
  int WriteList(int state) {
    addresses_[state] = static_cast<int>(bytes_.size());
    int next = -1;
    const std::vector<Automaton::Edge>& edges = automaton_.states[state].edges;
    for (const Automaton::Edge& edge : edges) {
      const bool isLast = &edge == &edges.back();
      const bool endsWord = !automaton_.states[edge.target].categories.IsEmpty();
      bytes_.U8(kLetterBase + edge.symbol * kLetterStep + (endsWord ? kEndsWord : 0) + (isLast ? 0 : kSiblingFollows));
      next = WriteChild(edge.target, isLast);
    }
    return next;
  }

  int WriteChild(int state, bool mayFollow) {
    if (automaton_.states[state].edges.empty()) {
      bytes_.U8(0);
    } else if (mayFollow && addresses_[state] < 0) {
      return state;
    } else {
      jumps_.emplace_back(bytes_.size(), state);
      bytes_.U24(0);
    }
    return -1;
  }

  const Automaton& automaton_;
  std::vector<int> addresses_;
  std::vector<std::pair<size_t, int>> jumps_;
  ByteWriter bytes_;
};

// Where the tables of the index block lie, from the image's first byte.
struct IndexLayout {
  int references;
  int rootOffsets;
  int roots;
  int mapRecord;
  int map;
  int end;

  explicit IndexLayout(int rootCount)
      : references(kHeaderLength),
        rootOffsets(references + 4),
        roots(rootOffsets + 2 * rootCount),
        mapRecord(roots + kRootRecordSize * rootCount),
        map(mapRecord + kMapRecordSize),
        end(map + 256) {}
};

void WriteHeader(ByteWriter& image, const IndexLayout& layout, int rootCount, size_t storeSize) {
  struct Field {
    int offset;
    int width;
    size_t value;
  };
  const auto at = [](int offset, int width, size_t value) { return Field{offset, width, value}; };
  const Field fields[] = {
      at(4, 1, kLetterCount),
      at(5, 1, 3),  // Bytes of an address.
      at(6, 1, kShortRefBase),
      at(7, 1, kPageJumpBase),  // No long references.
      at(8, 1, kPageJumpBase),
      at(9, 1, kLetterBase),
      at(12, 2, layout.references),
      at(14, 2, layout.references),
      at(18, 2, layout.end),
      at(20, 2, layout.mapRecord),
      at(23, 1, kFillerLetter * kLetterStep),
      at(32, 1, kHeaderLength),
      at(35, 1, kIndexedLetter * kLetterStep),
      at(42, 2, layout.rootOffsets),
      at(47, 1, rootCount),
      at(68, 4, storeSize),
      at(82, 1, 1),  // Character maps.
  };
  image.Zeros(kHeaderLength);
  for (const Field& field : fields) image.Patch(field.offset, static_cast<int64_t>(field.value), field.width);
}

void WriteRoot(ByteWriter& image, const IndexLayout& layout, int address) {
  image.U16(0);
  image.U16(layout.references);  // Its data block, which is empty.
  image.Zeros(5);
  image.U24(address);
  image.Zeros(7);
  image.U8(kTakesAddedWords);
  image.Zeros(12);
}

void WriteCharacterMap(ByteWriter& image, const IndexLayout& layout, const Alphabet& alphabet) {
  image.U8(kMapRecordSize);
  image.U8(255);  // The last character; the slot and the first character are 0.
  image.Zeros(4);
  image.U16(256);
  image.U16(layout.map);
  image.Zeros(6);
  for (int code = 0; code < 256; ++code) {
    const int symbol = alphabet.Symbol(static_cast<uint8_t>(code));
    image.U8(symbol == Alphabet::kNoSymbol ? symbol
                                           : (symbol % kPlainLetters + 1) * kLetterStep + symbol / kPlainLetters);
  }
}

}  // namespace

std::string EncodeLexicon(Automaton automaton, int rootCount, const Alphabet& alphabet) {
  SpellWithFillers(automaton);
  SpellCategories(automaton);
  NodeStore store(automaton);
  std::vector<int> rootAddresses;
  for (int root = 0; root < rootCount; ++root) rootAddresses.push_back(store.AddRoot(root));
  const std::string nodes = store.Finish();

  const IndexLayout layout(rootCount);
  ByteWriter image;
  WriteHeader(image, layout, rootCount, nodes.size());
  image.U32(0);  // Short reference 0: the empty node.
  for (int root = 0; root < rootCount; ++root) image.U16(layout.roots + root * kRootRecordSize);
  for (const int address : rootAddresses) WriteRoot(image, layout, address);
  WriteCharacterMap(image, layout, alphabet);
  image.Bytes(nodes);
  return image.bytes();
}

}  // namespace lumorix::tools
