// Walks the word automaton of a lexicon, and adds words to it at run time.
//
// The automaton is a tree written in pre-order, with shared suffixes replaced by references. An *entry* is a letter
// byte followed by its child item: the inline list of its children, a reference or page jump to such a list, or 0 for
// none. A letter byte also says whether a word ends with it, and whether a sibling item follows the entry. An entry of
// the highest letter stands for a whole list laid out as a table of 4-byte slots. A word's categories are the children
// of letter 0 below its last letter.
//
// Walking never changes a lexicon and never leaves its memory: a byte outside the store reads as "no children".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/words/lexicon_category.h"
#include "engine/words/lexicon_file.h"

namespace lumorix {

// The low bits of a letter byte.
constexpr uint8_t kLetterEndsWord = 0x1;
constexpr uint8_t kLetterHasSibling = 0x2;

// Letter values are multiples of this, which is also the size of a slot of an indexed table.
constexpr int kLetterStep = 4;
constexpr int kCategoryListLetter = 0;
constexpr int kPageJumpSize = 3;

// Beyond every page, where all bytes read as 0.
constexpr NodeAddress kNowhere = 256 << kLexiconPageShift;

// A position in a lexicon, copied freely.
struct LexiconCursor {
  const LexiconFile* file = nullptr;
  NodeAddress address = 0;

  LexiconCursor Advanced(uint32_t bytes) const { return {file, address + bytes}; }
  bool IsAdded() const { return address >= file->store.size(); }

  uint8_t Byte() const {
    if (!IsAdded()) return file->store[address];
    const size_t offset = address - file->store.size();
    return offset < file->added.size ? file->added.bytes[offset] : 0;
  }
  uint8_t NextByte() const { return Advanced(1).Byte(); }
  uint16_t Number() const { return static_cast<uint16_t>(Byte() << 8 | NextByte()); }

  bool IsOnEntry() const { return Byte() >= file->header.letterBase; }
  // These three need the cursor on an entry.
  int Letter() const { return (Byte() - file->header.letterBase) & ~(kLetterStep - 1); }
  bool EndsWord() const { return (Byte() & kLetterEndsWord) != 0; }
  bool HasSibling() const { return (Byte() & kLetterHasSibling) != 0; }
};

struct LexiconHandle {
  LexiconFile* file = nullptr;  // Owned.
  LexiconCursor root;
  LexiconCursor secondRoot;  // Of the plausible letter sequences.
  LexiconCursor savedRoot;   // Without the added words.
  bool opened = false;
  bool wordsAdded = false;
  bool hasSecondRoot = false;
};

// Positions the handle's cursors; false when the lexicon has no root.
[[nodiscard]] bool Lex_OpenHandle(LexiconHandle& handle);
void Lex_CloseHandle(LexiconHandle& handle);
[[nodiscard]] bool Lex_PositionAtRoot(LexiconCursor& cursor, uint32_t rootIndex, const LexiconFile& file);

// Moves on by one character, or by a text. After a failure the cursor is of no further use, so walk on a copy.
[[nodiscard]] bool Lex_StepChar(uint8_t character, LexiconCursor& cursor);
[[nodiscard]] bool Lex_StepText(std::string_view text, LexiconCursor& cursor);

// The category bits of the word walked so far, negated for an added word; 0 when it is no word.
int32_t Lex_WordCategories(LexiconCursor cursor);
int32_t Lex_LookupWord(std::string_view text, LexiconCursor root);

// A character is written as some filler letters and then its own letter.
struct MappedChar {
  uint8_t letter = 0;
  uint8_t fillers = 0;
};
std::optional<MappedChar> Lex_MapChar(uint8_t character, const LexiconFile& file);

// The letters of a text, as the used part of `buffer`, where 255 follows them. Nothing when a character is not in the
// alphabet or the buffer would not keep a byte to spare.
std::optional<std::span<uint8_t>> Lex_EncodeWord(std::string_view text, const LexiconFile& file,
                                                 std::span<uint8_t> buffer);

// Follows the reference or page jump under the cursor, if there is one.
LexiconCursor Lex_Resolve(LexiconCursor cursor);
// From an entry to the first of its children; false when it has none.
[[nodiscard]] bool Lex_StepIntoChild(LexiconCursor& cursor);
LexiconCursor Lex_NextSibling(LexiconCursor entry);
// Searches the list under the cursor. After a failure the cursor stands on the last entry or slot examined.
[[nodiscard]] bool Lex_FindLetter(int letter, LexiconCursor& cursor);

// Gives a word these categories, or removes it when there are none. Returns kOk, kErrNoLexicon, or kErrOutOfMemory,
// with every word as it was, when the lexicon cannot take the word.
[[nodiscard]] int Lex_AddWord(LexiconHandle& handle, std::string_view text, WordCategories categories);
// Returns kOk or kErrNoLexicon.
int Lex_DiscardAddedWords(LexiconHandle& handle);

}  // namespace lumorix
