// Adding words without writing to the loaded store, whose suffixes are shared: the path of a new word is copied into
// the added area, and each copy points back at the rest of the list that it came from.
#include <algorithm>
#include <array>
#include <bit>
#include <utility>
#include <vector>

#include "engine/core/error_codes.h"
#include "engine/core/pool.h"
#include "engine/core/pool_allocator.h"
#include "engine/words/language_memory.h"
#include "engine/words/lexicon_automaton.h"

namespace lumorix {
namespace {

constexpr uint32_t kGrowthStep = 8192;
constexpr size_t kEncodingCapacity = 160;
constexpr size_t kMaxRestJumps = 64;

// The letters before this position get a page jump for their child item, which a later word can redirect, and keep
// indexed lists indexed. Further on, where words seldom branch, they are written compactly.
constexpr size_t kBranchingDepth = 10;

using Letters = std::span<const uint8_t>;

// Makes room for `bytes` more in the added area, which the pages that a jump can name limit.
bool Lex_EnsureRoom(LexiconFile& file, uint32_t bytes) {
  AddedWordArea& area = file.added;
  const uint32_t needed = area.size + bytes;
  if (file.store.size() + needed >= static_cast<size_t>(file.header.PageSlots()) << kLexiconPageShift) return false;
  if (needed <= area.capacity) return true;

  const uint32_t capacity = std::max(needed, area.capacity + std::max(kGrowthStep, area.capacity / 2));
  auto* larger = static_cast<uint8_t*>(Pool_AllocLangData(capacity));
  if (larger == nullptr) return false;
  std::copy_n(area.bytes, area.size, larger);
  Pool_Free(area.bytes);
  area.bytes = larger;
  area.capacity = capacity;
  return true;
}

// One change of the added area. A failure is remembered rather than reported at each write, and unless Commit succeeds
// everything is undone.
class NodeWriter {
 public:
  explicit NodeWriter(LexiconFile& file) : file_(file), startSize_(file.added.size) {}
  NodeWriter(const NodeWriter&) = delete;
  NodeWriter& operator=(const NodeWriter&) = delete;
  ~NodeWriter() {
    if (committed_) return;
    for (auto old = overwritten_.rbegin(); old != overwritten_.rend(); ++old) {
      file_.added.bytes[old->first] = old->second;
    }
    file_.added.size = startSize_;
  }

  bool Commit() { return committed_ = !failed_; }
  void Fail() { failed_ = true; }

  const LexiconHeader& header() const { return file_.header; }
  LexiconCursor End() const { return {&file_, static_cast<NodeAddress>(file_.store.size() + file_.added.size)}; }

  // Appends zeros and returns where they start.
  LexiconCursor Reserve(uint32_t bytes) {
    const LexiconCursor start = End();
    if (failed_ || !Lex_EnsureRoom(file_, bytes)) {
      Fail();
    } else {
      std::fill_n(file_.added.bytes + file_.added.size, bytes, 0);
      file_.added.size += bytes;
    }
    return start;
  }

  void Set(LexiconCursor at, int byte) {
    if (!at.IsAdded() || at.address >= End().address || byte > UINT8_MAX) Fail();
    if (failed_) return;
    const size_t offset = at.address - file_.store.size();
    if (offset < startSize_) overwritten_.emplace_back(offset, at.Byte());
    file_.added.bytes[offset] = static_cast<uint8_t>(byte);
  }

  void SetJump(LexiconCursor at, LexiconCursor target) {
    const int page = static_cast<int>(target.address >> kLexiconPageShift);
    if (page >= header().PageSlots()) Fail();
    Set(at, header().pageJumpBase + page);
    Set(at.Advanced(1), target.address >> 8 & 0xFF);
    Set(at.Advanced(2), target.address & 0xFF);
  }

  LexiconCursor Write(int byte) {
    const LexiconCursor at = Reserve(1);
    Set(at, byte);
    return at;
  }

  void WriteJump(LexiconCursor target) { SetJump(Reserve(kPageJumpSize), target); }

  int LetterByte(int letter, int flags = 0) const { return header().letterBase + letter + flags; }

 private:
  LexiconFile& file_;
  const uint32_t startSize_;
  PoolVector<std::pair<size_t, uint8_t>> overwritten_;
  bool failed_ = false;
  bool committed_ = false;
};

std::optional<LexiconCursor> ChildrenOf(LexiconCursor entry) {
  return Lex_StepIntoChild(entry) ? std::optional(entry) : std::nullopt;
}

std::optional<LexiconCursor> EntryOf(int letter, LexiconCursor list) {
  return Lex_FindLetter(letter, list) ? std::optional(list) : std::nullopt;
}

std::optional<LexiconCursor> SiblingsAfter(LexiconCursor entry) {
  return entry.HasSibling() ? std::optional(Lex_NextSibling(entry)) : std::nullopt;
}

// Lays a list out as a table with a slot for every letter, and returns the table.
LexiconCursor WriteIndexedTable(NodeWriter& writer, LexiconCursor list) {
  const int indexedLetter = writer.header().indexedLetter;
  int highest = 0;
  for (int letter = 0; letter < indexedLetter; letter += kLetterStep) {
    if (EntryOf(letter, list)) highest = letter;
  }
  const LexiconCursor table = writer.End();
  for (int letter = 0; letter < indexedLetter; letter += kLetterStep) {
    const std::optional<LexiconCursor> entry = EntryOf(letter, list);
    const int byte = entry ? entry->Byte() & ~kLetterHasSibling : writer.LetterByte(indexedLetter);
    writer.Write(letter < highest ? byte | kLetterHasSibling : byte);
    const LexiconCursor childItem = writer.Reserve(kPageJumpSize);
    if (const auto children = entry ? ChildrenOf(*entry) : std::nullopt) writer.SetJump(childItem, *children);
  }
  return table;
}

bool IsEmptySlot(LexiconCursor slot) { return slot.IsOnEntry() && slot.Letter() == slot.file->header.indexedLetter; }

void ClaimSlot(NodeWriter& writer, LexiconCursor slot, int letter) {
  writer.Set(slot, writer.LetterByte(letter, slot.Byte() & kLetterHasSibling));
  for (int earlier = letter - kLetterStep; earlier > 0; earlier -= kLetterStep) {
    slot.address -= kLetterStep;
    if (slot.HasSibling()) break;
    writer.Set(slot, slot.Byte() | kLetterHasSibling);
  }
}

void FillLetterTable(std::span<uint8_t> table, LexiconCursor firstLetters) {
  const LexiconFile& file = *firstLetters.file;
  const size_t referenceWidth = file.header.referenceWidth == 2 ? 2 : 3;
  for (size_t slot = 0; slot < table.size() / 3; ++slot) {
    const std::span<uint8_t> address = table.subspan(3 * slot, 3);
    const int letter = static_cast<int>(slot) * kLetterStep;
    if (letter != file.header.indexedLetter) {
      const NodeAddress found = EntryOf(letter, firstLetters).value_or(LexiconCursor{}).address;
      for (size_t i = 0; i < 3; ++i) address[i] = static_cast<uint8_t>(found >> 8 * (2 - i));
    } else if (file.shortReferences.size() >= referenceWidth) {
      // The first short reference is the empty node.
      std::ranges::copy(file.shortReferences.first(referenceWidth), address.last(referenceWidth).begin());
    }
  }
}

// Moves the root into the added area, with its children as an indexed table.
bool PrepareForAdditions(LexiconFile& file, LexiconRoot& root) {
  if (!root.flags.Has(RootFlag::kTakesAdditions)) return false;
  NodeWriter writer(file);
  const LexiconCursor oldRoot{&file, root.address};
  const LexiconCursor oldChildren = ChildrenOf(oldRoot).value_or(LexiconCursor{&file, kNowhere});
  const LexiconCursor newRoot = writer.Write(oldRoot.Byte());
  const LexiconCursor firstLetters = writer.Write(writer.LetterByte(file.header.indexedLetter));
  WriteIndexedTable(writer, oldChildren);

  const std::span<uint8_t> letterTable = Lang_NewArray<uint8_t>(3 * file.header.letterCount);
  if (letterTable.empty() || !writer.Commit()) {
    Pool_Free(letterTable.data());
    return false;
  }
  FillLetterTable(letterTable, firstLetters);
  root.letterTable = letterTable.data();
  root.address = newRoot.address;
  root.flags.Clear(RootFlag::kHoldsEmptyWord);
  root.flags.Set(RootFlag::kIndexed);
  return true;
}

struct InsertPoint {
  LexiconCursor entry;  // In the added area, with a child item that can be redirected.
  size_t letters = 0;   // Of the word, up to and including that entry.
};

// In the added area a child item is either inline or three bytes long.
bool HasRedirectableChild(LexiconCursor entry) { return !entry.Advanced(1).IsOnEntry(); }

InsertPoint Lex_FindInsertPoint(NodeWriter& writer, LexiconCursor root, Letters letters) {
  InsertPoint point{root, 0};
  LexiconCursor cursor = root;
  for (size_t position = 0; position < letters.size() && Lex_StepIntoChild(cursor); ++position) {
    const bool found = Lex_FindLetter(letters[position], cursor);
    if (!cursor.IsAdded()) break;
    if (!found) {
      if (!IsEmptySlot(cursor)) break;
      ClaimSlot(writer, cursor, letters[position]);
      return {cursor, position + 1};
    }
    if (HasRedirectableChild(cursor)) point = {cursor, position + 1};
  }
  return point;
}

// Writes the letters of a word that follow its insert point.
class PathWriter {
 public:
  PathWriter(NodeWriter& writer, Letters letters) : writer_(writer), letters_(letters) {}

  // Returns the entry of the word's last letter, whose child item can be redirected.
  LexiconCursor Lex_AppendLetters(const InsertPoint& point) {
    std::optional<LexiconCursor> list = ChildrenOf(point.entry);
    writer_.SetJump(point.entry.Advanced(1), writer_.End());
    for (size_t position = point.letters; position < letters_.size(); ++position) {
      if (list) {
        list = CopyLetterOf(*list, position);
      } else {
        WriteNewLetter(position);
      }
    }
    const LexiconCursor lastChildItem = writer_.Reserve(kPageJumpSize);
    if (list) writer_.SetJump(lastChildItem, *list);

    if (restJumps_.size() > kMaxRestJumps) writer_.Fail();
    std::for_each(restJumps_.rbegin(), restJumps_.rend(), [&](LexiconCursor rest) { writer_.WriteJump(rest); });
    std::for_each(indexedCopies_.rbegin(), indexedCopies_.rend(), [&](const auto& copy) { CompleteIndexedCopy(copy); });
    return lastLetter_;
  }

 private:
  struct IndexedCopy {
    LexiconCursor sourceList;
    LexiconCursor tableJump;
    size_t position = 0;
  };

  bool IsLast(size_t position) const { return position + 1 == letters_.size(); }
  bool BranchesAfter(size_t position) const { return !IsLast(position) && position < kBranchingDepth; }

  // Writes the letter in front of what remains of `list`, and returns the children that it had there.
  std::optional<LexiconCursor> CopyLetterOf(LexiconCursor list, size_t position) {
    const std::optional<LexiconCursor> entry = EntryOf(letters_[position], list);
    if (entry && entry->address == list.address) {
      Lex_CopyEntry(entry->Byte(), SiblingsAfter(*entry), position);
    } else if (position < kBranchingDepth && EntryOf(writer_.header().indexedLetter, list)) {
      writer_.Write(writer_.LetterByte(writer_.header().indexedLetter));
      indexedCopies_.push_back({list, writer_.Reserve(kPageJumpSize), position});
    } else {
      // The copy shadows the entry that stays in the list.
      const int byte = entry ? entry->Byte() : writer_.LetterByte(letters_[position]);
      Lex_CopyEntry(byte | kLetterHasSibling, list, position);
    }
    return entry ? ChildrenOf(*entry) : std::nullopt;
  }

  void Lex_CopyEntry(int letterByte, std::optional<LexiconCursor> rest, size_t position) {
    lastLetter_ = writer_.Write(letterByte);
    if (!rest) return;
    if (BranchesAfter(position)) {
      writer_.WriteJump(writer_.End().Advanced(2 * kPageJumpSize));
      writer_.WriteJump(*rest);
    } else {
      restJumps_.push_back(*rest);
    }
  }

  void WriteNewLetter(size_t position) {
    lastLetter_ = writer_.Write(writer_.LetterByte(letters_[position]));
    if (BranchesAfter(position)) writer_.WriteJump(writer_.End().Advanced(kPageJumpSize));
  }

  void CompleteIndexedCopy(const IndexedCopy& copy) {
    const int letter = letters_[copy.position];
    const LexiconCursor table = WriteIndexedTable(writer_, copy.sourceList);
    writer_.SetJump(copy.tableJump, table);
    const LexiconCursor slot = table.Advanced(letter);
    if (IsEmptySlot(slot)) ClaimSlot(writer_, slot, letter);
    if (IsLast(copy.position)) {
      lastLetter_ = slot;
    } else {
      writer_.SetJump(slot.Advanced(1), copy.tableJump.Advanced(kPageJumpSize));
    }
  }

  NodeWriter& writer_;
  const Letters letters_;
  LexiconCursor lastLetter_;
  PoolVector<LexiconCursor> restJumps_;    // The sibling items still owed to entries with inline children.
  PoolVector<IndexedCopy> indexedCopies_;  // At most kBranchingDepth.
};

// Gives the word a path of its own in the added area, and returns the entry of its last letter.
LexiconCursor ClaimPath(NodeWriter& writer, LexiconCursor root, Letters letters) {
  const InsertPoint point = Lex_FindInsertPoint(writer, root, letters);
  return point.letters == letters.size() ? point.entry : PathWriter(writer, letters).Lex_AppendLetters(point);
}

void WriteCategories(NodeWriter& writer, LexiconCursor lastLetter, uint32_t categories) {
  std::optional<LexiconCursor> otherChildren = ChildrenOf(lastLetter);
  if (otherChildren && otherChildren->Letter() == kCategoryListLetter) otherChildren = SiblingsAfter(*otherChildren);

  writer.SetJump(lastLetter.Advanced(1), writer.End());
  writer.Write(writer.LetterByte(kCategoryListLetter, otherChildren ? kLetterHasSibling : 0));
  while (categories != 0) {
    const int category = std::countr_zero(categories);
    categories &= categories - 1;
    writer.Write(writer.LetterByte(category * kLetterStep, kLetterEndsWord | (categories ? kLetterHasSibling : 0)));
    writer.Write(0);
  }
  if (otherChildren) writer.WriteJump(*otherChildren);
}

// Only a word that is there is touched: a path without a category list could not be walked past.
void Lex_RemoveWord(NodeWriter& writer, LexiconCursor root, std::string_view text, Letters letters) {
  if (Lex_LookupWord(text, root) == 0) return;
  const LexiconCursor lastLetter = ClaimPath(writer, root, letters);
  writer.Set(lastLetter, lastLetter.Byte() & ~kLetterEndsWord);
}

bool Lex_TrieInsertWord(std::string_view text, WordCategories categories, LexiconFile& file, LexiconRoot& root) {
  std::array<uint8_t, kEncodingCapacity> buffer;
  const auto letters = Lex_EncodeWord(text, file, buffer);
  const auto isOrdinary = [&](uint8_t letter) {
    return letter != kCategoryListLetter && letter < file.header.indexedLetter && letter % kLetterStep == 0;
  };
  if (!letters || !std::ranges::all_of(*letters, isOrdinary)) return false;
  if (letters->empty()) {
    root.flags.Clear(RootFlag::kIndexed);
    root.flags.Assign(RootFlag::kHoldsEmptyWord, !categories.IsEmpty());
    return true;
  }

  NodeWriter writer(file);
  if (categories.IsEmpty()) {
    Lex_RemoveWord(writer, {&file, root.address}, text, *letters);
  } else {
    const LexiconCursor lastLetter = ClaimPath(writer, {&file, root.address}, *letters);
    writer.Set(lastLetter, lastLetter.Byte() | kLetterEndsWord);
    WriteCategories(writer, lastLetter, categories.bits());
  }
  return writer.Commit();
}

}  // namespace

int Lex_AddWord(LexiconHandle& handle, std::string_view text, WordCategories categories) {
  LexiconRoot* root = handle.file != nullptr ? Lex_GetRoot(0, *handle.file) : nullptr;
  if (root == nullptr) return kErrNoLexicon;
  if (!handle.wordsAdded && !PrepareForAdditions(*handle.file, *root)) return kErrOutOfMemory;
  handle.wordsAdded = true;
  handle.root = {handle.file, root->address};
  return Lex_TrieInsertWord(text, categories, *handle.file, *root) ? kOk : kErrOutOfMemory;
}

int Lex_DiscardAddedWords(LexiconHandle& handle) {
  if (handle.file == nullptr) return kErrNoLexicon;
  if (!handle.wordsAdded) return kOk;
  LexiconRoot& root = handle.file->roots[0];
  Pool_Free(std::exchange(handle.file->added, {}).bytes);
  Pool_Free(std::exchange(root.letterTable, nullptr));
  root.address = root.loadedAddress;
  handle.root = handle.savedRoot;
  handle.wordsAdded = false;
  return kOk;
}

}  // namespace lumorix
