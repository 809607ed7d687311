/*
 * Turns text into a path through the node bytes and reads a word's categories where the path ends.
 * Lex_LookupWord passes each character through Lex_MapChar, and each letter that results costs one
 * descent into a child list and one search along it. Lex_Resolve runs after every descent and
 * sibling step, so a search meets entries rather than references. The functions share nothing but
 * the cursor and the file it points to, and a handle's roots are usable only once Lex_OpenHandle
 * has succeeded.
 */
#include "engine/words/lexicon_automaton.h"

#include <algorithm>

#include "engine/words/big_endian.h"

namespace lumorix {
namespace {

constexpr uint8_t kNotInAlphabet = 255;
constexpr uint8_t kEndOfLetters = 255;

// A damaged image can link a list into a ring, so every walk along siblings is cut off at a length that no sound list
// has. Added words may put shadowing copies in front of the 64 letters.
uint32_t MaxSiblings(const LexiconFile& file) { return 256 + file.added.size; }

// An index past the table gives kNowhere, which reads as no children. With 3-byte references,
// index 2 takes bytes 6 to 8 and needs a table of at least 9.
NodeAddress ReferencedAddress(const LexiconFile& file, std::span<const uint8_t> table, size_t index) {
  const size_t width = file.header.referenceWidth == 2 ? 2 : 3;
  if ((index + 1) * width > table.size()) return kNowhere;
  return Lang_DecodeBE(table.subspan(index * width, width));
}

// Leading zero bytes announce a longer number: 07 is complete in 1 byte, 00 07 begins one of 3
// bytes, and 00 00 one of 5.
uint32_t JumpValueLength(LexiconCursor value) {
  if (value.Byte() != 0) return 1;
  return value.NextByte() != 0 ? 3 : 5;
}

// Of an item that is not an entry.
uint32_t ItemLength(LexiconCursor item) {
  const LexiconHeader& header = item.file->header;
  const uint8_t byte = item.Byte();
  // A short reference holds its index in the byte itself, so it is no longer than an empty item.
  if (byte == 0 || byte < header.longRefBase) return 1;
  if (byte < header.pageJumpBase) return 2;
  // Additions write their jumps bare.
  const bool hasValue = header.flags.Has(LexiconFlag::kJumpsCarryValues) && !item.IsAdded();
  return kPageJumpSize + (hasValue ? JumpValueLength(item.Advanced(kPageJumpSize)) : 0);
}

// Nearly every entry is a letter and a bare page jump, with its sibling right behind. Passes over those of them that
// cannot end a search for `letter`, several times faster than Lex_NextSibling would.
void SkipPlainEntries(int letter, LexiconCursor& entry) {
  constexpr size_t kPlainEntrySize = 1 + kPageJumpSize;
  const LexiconHeader& header = entry.file->header;
  // Values behind the jumps would break the fixed stride of 4 bytes, and with a base of 0 the
  // 1-byte empty item would pass for a page jump.
  if (header.flags.Has(LexiconFlag::kJumpsCarryValues) || header.pageJumpBase == 0) return;
  const std::span<const uint8_t> store = entry.file->store;
  const auto isPageJump = [&](uint8_t byte) { return byte >= header.pageJumpBase && byte < header.letterBase; };
  size_t at = entry.address;
  // The bound keeps the next entry's first byte inside the store. A cursor among the added words
  // fails it at once and stays put.
  for (; at + kPlainEntrySize < store.size(); at += kPlainEntrySize) {
    const int entryLetter = (store[at] - header.letterBase) & ~(kLetterStep - 1);
    if (entryLetter == letter || entryLetter == header.indexedLetter || (store[at] & kLetterHasSibling) == 0) break;
    // The sibling may itself be a reference, which only Lex_NextSibling follows, so the skip stops
    // short of it and leaves the cursor on an entry.
    if (!isPageJump(store[at + 1]) || store[at + kPlainEntrySize] < header.letterBase) break;
  }
  entry.address = static_cast<NodeAddress>(at);
}

// The cursor must be on an entry. A root's dummy letter counts as one, so first letters need no
// special case.
bool StepLetter(int letter, LexiconCursor& cursor) {
  return Lex_StepIntoChild(cursor) && Lex_FindLetter(letter, cursor);
}

}  // namespace

bool Lex_PositionAtRoot(LexiconCursor& cursor, uint32_t rootIndex, const LexiconFile& file) {
  const LexiconRoot* root = Lex_GetRoot(rootIndex, file);
  if (root != nullptr) cursor = {&file, root->address};
  return root != nullptr;
}

bool Lex_OpenHandle(LexiconHandle& handle) {
  if (handle.opened) return true;
  if (handle.file == nullptr || !Lex_PositionAtRoot(handle.root, 0, *handle.file)) return false;
  handle.savedRoot = handle.root;
  // Only root 0 is required; without root 1 the handle still opens.
  handle.hasSecondRoot = Lex_PositionAtRoot(handle.secondRoot, 1, *handle.file);
  handle.opened = true;
  return true;
}

void Lex_CloseHandle(LexiconHandle& handle) {
  Lex_FreeFile(handle.file);
  // The cursors point to the file just freed, so they are cleared with it.
  handle = {};
}

LexiconCursor Lex_Resolve(LexiconCursor cursor) {
  const LexiconFile& file = *cursor.file;
  const LexiconHeader& header = file.header;
  const uint8_t byte = cursor.Byte();
  if (byte >= header.letterBase || byte == 0 || byte < header.shortRefBase) return cursor;

  NodeAddress target = 0;
  if (byte >= header.pageJumpBase) {
    // pageJumpBase + 2 followed by 01 40 leads to address 0x20140.
    target = (byte - header.pageJumpBase) << kLexiconPageShift | cursor.Advanced(1).Number();
  } else if (byte >= header.longRefBase) {
    // longRefBase + 1 followed by 05 is index 261.
    target = ReferencedAddress(file, file.longReferences, (byte - header.longRefBase) << 8 | cursor.NextByte());
  } else {
    target = ReferencedAddress(file, file.shortReferences, byte - header.shortRefBase);
  }
  // Addresses past the store belong to the added words. Only an added node may lead there; the
  // same target in a loaded node counts as no children.
  const bool leavesImage = !cursor.IsAdded() && target >= file.store.size();
  return {&file, leavesImage ? kNowhere : target};
}

bool Lex_StepIntoChild(LexiconCursor& cursor) {
  cursor = Lex_Resolve(cursor.Advanced(1));
  return cursor.IsOnEntry();
}

// Needs an entry that has a sibling. The subtree in between is passed by counting items still to
// come: an entry is replaced by its child item, plus one more if a sibling follows, and any other
// item completes one. For a child list of two childless entries the count runs 1, 2, 1, 1, 0, and
// the cursor is then on the sibling item.
LexiconCursor Lex_NextSibling(LexiconCursor entry) {
  LexiconCursor cursor = entry.Advanced(1);
  for (int pendingItems = 1; pendingItems > 0;) {
    if (cursor.IsOnEntry()) {
      if (cursor.HasSibling()) ++pendingItems;
      ++cursor.address;
    } else {
      cursor.address += ItemLength(cursor);
      --pendingItems;
    }
  }
  return Lex_Resolve(cursor);
}

bool Lex_FindLetter(int letter, LexiconCursor& cursor) {
  for (uint32_t budget = MaxSiblings(*cursor.file); budget > 0 && cursor.IsOnEntry(); --budget) {
    SkipPlainEntries(letter, cursor);
    const int entryLetter = cursor.Letter();
    if (entryLetter == letter) return true;
    if (entryLetter == cursor.file->header.indexedLetter) {
      // Letters are multiples of the slot size, so the letter is also the byte offset: letter 12
      // is slot 3. An unused slot is recognised by not holding the letter sought.
      cursor = Lex_Resolve(cursor.Advanced(1)).Advanced(letter);
      return cursor.IsOnEntry() && cursor.Letter() == letter;
    }
    if (!cursor.HasSibling()) return false;
    cursor = Lex_NextSibling(cursor);
  }
  return false;
}

std::optional<MappedChar> Lex_MapChar(uint8_t character, const LexiconFile& file) {
  const LexiconCharMap& map = file.charMaps[0];
  if (character < map.first || character > map.last) return std::nullopt;
  const bool wide = file.header.flags.Has(LexiconFlag::kWideCharMaps);
  const uint8_t* entry = map.entries + (character - map.first) * (wide ? 2 : 1);
  if (entry[0] == kNotInAlphabet) return std::nullopt;
  if (wide) return MappedChar{entry[0], entry[1]};
  // A narrow entry packs both values: 0x2D is letter 0x2C after 1 filler.
  return MappedChar{static_cast<uint8_t>(entry[0] & 0xFC), static_cast<uint8_t>(entry[0] & 0x03)};
}

std::optional<std::span<uint8_t>> Lex_EncodeWord(std::string_view text, const LexiconFile& file,
                                                 std::span<uint8_t> buffer) {
  size_t length = 0;
  // Counts the closing 255 and the spare byte, so a buffer of 10 takes at most 8 letters.
  const auto fits = [&](size_t letters) { return letters + 1 < buffer.size(); };
  if (!fits(0)) return std::nullopt;
  for (char character : text) {
    const std::optional<MappedChar> mapped = Lex_MapChar(static_cast<uint8_t>(character), file);
    // Room for the fillers and the letter is checked before either is written.
    if (!mapped || !fits(length + mapped->fillers + 1)) return std::nullopt;
    std::fill_n(&buffer[length], mapped->fillers, file.header.fillerLetter);
    length += mapped->fillers;
    buffer[length++] = mapped->letter;
  }
  buffer[length] = kEndOfLetters;
  return buffer.first(length);
}

// Each filler is a tree level of its own, so a character with 2 fillers descends 3 levels.
bool Lex_StepChar(uint8_t character, LexiconCursor& cursor) {
  const std::optional<MappedChar> mapped = Lex_MapChar(character, *cursor.file);
  if (!mapped) return false;
  for (int filler = 0; filler < mapped->fillers; ++filler) {
    if (!StepLetter(cursor.file->header.fillerLetter, cursor)) return false;
  }
  return StepLetter(mapped->letter, cursor);
}

bool Lex_StepText(std::string_view text, LexiconCursor& cursor) {
  return std::ranges::all_of(text, [&](char character) { return Lex_StepChar(character, cursor); });
}

int32_t Lex_WordCategories(LexiconCursor cursor) {
  if (!cursor.EndsWord() || !StepLetter(kCategoryListLetter, cursor) || !Lex_StepIntoChild(cursor)) return 0;
  uint32_t categories = 0;
  for (uint32_t budget = MaxSiblings(*cursor.file); budget > 0; --budget) {
    // Each child's letter gives a bit number: letter 48 is bit 12, or 0x1000. The remainder keeps
    // the shift below 32, since letter numbers can reach 63.
    categories |= 1u << (cursor.Letter() / kLetterStep % 32);
    if (!cursor.HasSibling()) break;
    cursor = Lex_NextSibling(cursor);
    // A promised sibling that is missing voids the whole answer, not just the rest of the list.
    if (!cursor.IsOnEntry()) return 0;
  }
  // The sign depends on where the last category entry lies, so bits 0x3 from an added list give
  // -3.
  return static_cast<int32_t>(cursor.IsAdded() ? 0 - categories : categories);
}

int32_t Lex_LookupWord(std::string_view text, LexiconCursor root) {
  return Lex_StepText(text, root) ? Lex_WordCategories(root) : 0;
}

}  // namespace lumorix
