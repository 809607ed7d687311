/*
 * Allocates and fills label rasters and, where zones overlap in the page's map, gives the overlap
 * a label of its own. Ccr_PaintLabel writes one cell; in kCombine mode a cell that is already
 * labelled goes through Ccr_CombineLabels, which finds or opens an entry of map.combinations and
 * links the labels involved through map.partners. Both arrays grow on demand, which moves their
 * slots but not the lists that the slots point to. Ccr_CreateLabelMap leaves the map without
 * cells, so Ccr_ResetLabelMap has to succeed before anything is painted.
 */
#include "engine/page/label_map.h"

#include <algorithm>

#include "engine/core/pool.h"
#include "engine/words/code_list.h"

namespace lumorix {
namespace {

constexpr int kFirstListCapacity = 5;
// The key under which a label's partner list names a combination that the label belongs to.
constexpr uint16_t kMemberOf = 0;

bool IsKnownType(LabelType type) {
  return type == LabelType::kBytes || type == LabelType::kWords || type == LabelType::kZoneWords;
}

// Calls `action` with the cells, typed by their width.
template <typename Action>
void WithCells(LabelImage& image, Action action) {
  if (image.type == LabelType::kBytes) {
    action(static_cast<uint8_t*>(image.labels));
  } else {
    action(static_cast<uint16_t*>(image.labels));
  }
}

// The labels that a combination joins, and the partners of a direct label.
CodeList* Set_NewU16Set() { return Code_ListNew(kFirstListCapacity); }
CodePairList* Set_NewPairList() { return Code_PairListNew(kFirstListCapacity); }
// Appends all labels of `source`, which may be null, to `set`.
[[nodiscard]] int Set_AppendU16Set(const CodeList* source, CodeList& set) { return Code_ListMerge(source, set); }

// Whether a new label image starts at 0 or is left for its caller to fill whole.
enum class CellFill { kZeros, kNone };

// Null for arguments out of range as well as for lack of memory, so a caller cannot tell the two
// apart.
LabelImage* NewLabelImage(int width, int height, int border, LabelType type, bool flag, int alignment, CellFill fill) {
  if (width < 1 || height < 1 || alignment < 1 || border < 0 || !IsKnownType(type)) return nullptr;
  // Rounds up in 64 bits, so that a huge border cannot overflow. Width 10, border 1 and alignment
  // 8 give 19 / 8 * 8 = 16 labels, and the 4 left over pad the row behind its right border.
  const int64_t stride = (width + 2 * int64_t{border} + alignment - 1) / alignment * alignment;
  // The stride is at least the width plus both borders, so this check also covers the narrowing of
  // width and border below.
  if (stride > UINT16_MAX || height > UINT16_MAX) return nullptr;

  auto* image = Pool_New<LabelImage>();
  if (image == nullptr) return nullptr;
  *image = {.width = static_cast<uint16_t>(width),
            .height = static_cast<uint16_t>(height),
            .border = static_cast<uint16_t>(border),
            .stride = static_cast<uint16_t>(stride),
            .type = type,
            .flag = flag};
  const PoolSize cellBytes = type == LabelType::kBytes ? 1 : 2;
  const auto cells = static_cast<PoolSize>(image->CellCount());
  image->labels = fill == CellFill::kZeros ? Pool_Calloc(cells, cellBytes) : Pool_AllocUnfilled(cells * cellBytes);
  // Freeing sets `image` to null, which is then what the function returns.
  if (image->labels == nullptr) Ccr_FreeLabelImage(image);
  return image;
}

// Every reset fills the whole image, border included, before anything reads it.
LabelImage* CreateZoneLabels(const LabelMap& map) {
  return NewLabelImage(map.width, map.height, 1, LabelType::kZoneWords, false, 1, CellFill::kNone);
}

// Moves the list pointers into a larger array. The old array goes only after the copy, so a
// failure leaves `lists` as it was.
template <typename List>
bool GrowLists(List**& lists, int entriesInUse, int newEntryCount) {
  // The entries beyond those copied must read as null: PartnersOf and Ccr_FreeLabelMap recognise a
  // missing list by that.
  List** const grown = Pool_New<List*>(newEntryCount);
  if (grown == nullptr) return false;
  std::copy_n(lists, entriesInUse, grown);
  Pool_Free(lists);
  lists = grown;
  return true;
}

// The label's partner list, made when missing; null without memory.
CodePairList* PartnersOf(LabelMap& map, uint16_t label) {
  if (label > map.partnerCapacity && Ccr_GrowRegionArray1(map, label) != 0) return nullptr;
  // The slot is looked up after the growth, which replaces the array.
  CodePairList*& list = map.partners[label];
  if (list == nullptr) list = Set_NewPairList();
  return list;
}

// Opens the next combination with an empty set and returns its label; 0 without memory.
uint16_t NewCombination(LabelMap& map) {
  // Numbering starts at 1, so slot 0 stays unused and the first combination is labelled 0x1001. A
  // valid result has kIndirectLabel set and cannot be mistaken for the 0 of a failure.
  const int index = map.highestCombination + 1;
  // The index has 12 bits in the label, so 4095 combinations are the limit, and running out of
  // them looks like running out of memory.
  if (index > kIndirectIndexMask) return 0;
  if (index > map.combinationCapacity && Ccr_GrowRegionArray2(map) != 0) return 0;
  map.highestCombination = static_cast<int16_t>(index);
  // A slot that a reset left behind gets a fresh set: its old one holds the labels of an earlier labelling.
  Code_ListFree(map.combinations[index]);
  map.combinations[index] = Set_NewU16Set();
  return map.combinations[index] != nullptr ? static_cast<uint16_t>(index | kIndirectLabel) : 0;
}

// Records in `list` that its label and `other` make `combined`.
bool NoteCombination(CodePairList& list, uint16_t other, uint16_t combined) {
  // NoteRelation may have entered the pair without a combined label. It is completed in place, so
  // that `other` keeps a single entry.
  CodePair* const known = Code_PairListFind(&list, other);
  if (known == nullptr) return Code_PairListAppend(list, {other, combined}) == 0;
  known->partner = combined;
  ++list.partnerCount;
  return true;
}

// Enters `other` as overlapping without a label for just the two; a pair already listed keeps its
// label.
bool NoteRelation(CodePairList& list, uint16_t other) {
  return Code_PairListFind(&list, other) != nullptr || Code_PairListAppend(list, {other, CodePair::kNoPartner}) == 0;
}

// Painting 3 over 5 opens 0x1001 with the set {5, 3} and enters (3, 0x1001) in the list of 5 and
// (5, 0x1001) in the list of 3. The next cell with this pair gets 0x1001 from the lookup instead
// of using up another combination.
uint16_t CombineWithDirectLabel(uint16_t painted, uint16_t held, LabelMap& map) {
  CodePairList* const heldPartners = PartnersOf(map, held);
  if (heldPartners == nullptr) return 0;
  const CodePair* const known = Code_PairListFind(heldPartners, painted);
  if (known != nullptr && known->partner != CodePair::kNoPartner) return known->partner;

  // This may replace map.partners, but heldPartners points to the list itself and stays valid.
  CodePairList* const paintedPartners = PartnersOf(map, painted);
  const uint16_t combined = paintedPartners != nullptr ? NewCombination(map) : 0;
  if (combined == 0) return 0;
  CodeList& members = *map.combinations[combined & kIndirectIndexMask];
  const bool stored = Code_ListAppend(members, held) == 0 && Code_ListAppend(members, painted) == 0 &&
                      NoteCombination(*heldPartners, painted, combined) &&
                      NoteCombination(*paintedPartners, held, combined);
  return stored ? combined : 0;
}

// Painting 7 over 0x1001 = {5, 3} opens a new set of 7, 5 and 3, say 0x1002, and leaves 0x1001 as
// it is for the cells that still hold it.
uint16_t CombineWithCombination(uint16_t painted, uint16_t held, LabelMap& map) {
  const int heldIndex = held & kIndirectIndexMask;
  // An index above the highest one belongs to an earlier labelling and is refused.
  const CodeList* const heldMembers = heldIndex <= map.highestCombination ? map.combinations[heldIndex] : nullptr;
  if (heldMembers == nullptr) return 0;
  if (Code_ListContains(heldMembers, painted)) return held;

  // heldMembers survives the next two calls: growth moves only the slots, and the set that
  // NewCombination frees lies above highestCombination, never at heldIndex.
  CodePairList* const paintedPartners = PartnersOf(map, painted);
  const uint16_t combined = paintedPartners != nullptr ? NewCombination(map) : 0;
  if (combined == 0) return 0;
  CodeList& members = *map.combinations[combined & kIndirectIndexMask];
  if (Code_ListAppend(members, painted) != 0 || Set_AppendU16Set(heldMembers, members) != 0) return 0;

  // 7 and 5 alone do not make 0x1002, so their pair is noted without a label. Membership goes
  // under kMemberOf instead, appended without a lookup because a label can belong to several
  // combinations.
  for (const uint16_t member : heldMembers->Codes()) {
    CodePairList* const memberPartners = PartnersOf(map, member);
    const bool stored = memberPartners != nullptr && NoteRelation(*paintedPartners, member) &&
                        NoteRelation(*memberPartners, painted) &&
                        Code_PairListAppend(*memberPartners, {kMemberOf, combined}) == 0;
    if (!stored) return 0;
  }
  return Code_PairListAppend(*paintedPartners, {kMemberOf, combined}) == 0 ? combined : 0;
}

}  // namespace

LabelImage* Ccr_CreateLabelImage(int width, int height, int border, LabelType type, bool flag, int alignment) {
  return NewLabelImage(width, height, border, type, flag, alignment, CellFill::kZeros);
}

void Ccr_FreeLabelImage(LabelImage*& image) {
  if (image == nullptr) return;
  Pool_Free(image->labels);
  Pool_Free(image);
  image = nullptr;
}

// The label is cut to the cell width: 257 fills a byte image with 1.
void Ccr_FillLabelImage(LabelImage& image, int label) {
  WithCells(image, [&]<typename Label>(Label* cells) { std::fill_n(cells, image.CellCount(), Label(label)); });
}

int Ccr_FillLabelBorder(LabelImage& image, int label) {
  if (!IsKnownType(image.type)) return kLabelBadArgument;
  const size_t borderCells = static_cast<size_t>(image.border) * image.stride;
  // In byte images the right border takes in the row padding, in 16-bit ones it does not: width
  // 10, border 1 and stride 16 give 5 cells or 1. The rows above and below are filled over the
  // whole stride in both.
  const int rightCells = image.type == LabelType::kBytes ? image.stride - image.width - image.border : image.border;
  WithCells(image, [&]<typename Label>(Label* cells) {
    std::fill_n(cells, borderCells, Label(label));
    std::fill_n(cells + image.CellCount() - borderCells, borderCells, Label(label));
    for (int y = 0; y < image.height; ++y) {
      std::fill_n(image.Row<Label>(y) - image.border, image.border, Label(label));
      std::fill_n(image.Row<Label>(y) + image.width, rightCells, Label(label));
    }
  });
  return 0;
}

void Ccr_ReplaceLabel(LabelImage& image, int from, int into) {
  WithCells(image, [&]<typename Label>(Label* cells) {
    std::replace(cells, cells + image.CellCount(), Label(from), Label(into));
  });
}

LabelMap* Ccr_CreateLabelMap(int width, int height, int xShift, int yShift, int partnerCapacity,
                             int combinationCapacity) {
  if (width < 1 || height < 1 || width > UINT16_MAX || height > UINT16_MAX) return nullptr;
  if (xShift < 0 || yShift < 0 || partnerCapacity < 0 || combinationCapacity < 0) return nullptr;
  auto* map = Pool_New<LabelMap>();
  if (map == nullptr) return nullptr;
  map->width = static_cast<uint16_t>(width);
  map->height = static_cast<uint16_t>(height);
  map->xShift = static_cast<int16_t>(xShift);
  map->yShift = static_cast<int16_t>(yShift);
  map->partnerCapacity = static_cast<uint16_t>(partnerCapacity);
  map->combinationCapacity = static_cast<uint16_t>(combinationCapacity);
  // The cells wait for the first reset, which every painting of the map begins with: until then the map is blank,
  // and the page's analysis does not hold them beside its own images.
  map->partners = Pool_New<CodePairList*>(map->partnerCapacity + 1);
  // The capacity is the highest usable index, hence one entry more.
  map->combinations = Pool_New<CodeList*>(map->combinationCapacity + 1);
  // Ccr_FreeLabelMap copes with either array missing and sets `map` to null for the return.
  if (map->partners == nullptr || map->combinations == nullptr) Ccr_FreeLabelMap(map);
  return map;
}

int Ccr_ResetLabelMap(LabelMap& map, int label) {
  if (map.image == nullptr) map.image = CreateZoneLabels(map);
  // Returns before the extents and indices are touched, so a failed reset changes nothing in the
  // map.
  if (map.image == nullptr) return kLabelOutOfMemory;
  map.zoneExtent = {};
  map.textExtent = {};
  map.highestLabel = 0;
  map.highestCombination = 0;
  Ccr_FillLabelImage(*map.image, label);
  return 0;
}

// Walks the whole arrays: a reset lowers the highest indices but leaves the lists in place.
void Ccr_FreeLabelMap(LabelMap*& map) {
  if (map == nullptr) return;
  Ccr_FreeLabelImage(map->image);
  for (int i = 0; map->partners != nullptr && i <= map->partnerCapacity; ++i) {
    if (map->partners[i] != nullptr) Code_PairListFree(map->partners[i]);
  }
  for (int i = 0; map->combinations != nullptr && i <= map->combinationCapacity; ++i) {
    if (map->combinations[i] != nullptr) Code_ListFree(map->combinations[i]);
  }
  Pool_Free(map->partners);
  Pool_Free(map->combinations);
  Pool_Free(map);
  map = nullptr;
}

// Only kCombine looks at what the cell holds, and an empty cell simply takes the label.
// kEmptyCells and kLabelledCells write just as kEveryCell does, while kMarkOnly leaves the cell
// alone.
bool Ccr_PaintLabel(uint16_t& cell, uint16_t label, LabelMap& map, LabelMode mode) {
  if (mode == LabelMode::kCombine && cell != 0) {
    cell = Ccr_CombineLabels(label, cell, map, nullptr);
    return cell != 0;
  }
  if (mode >= LabelMode::kEveryCell && mode <= LabelMode::kCombine && mode != LabelMode::kMarkOnly) cell = label;
  return true;
}

// Only `held` is tested for kIndirectLabel. `painted` is expected to be a direct label, below
// 0x1000 and not 0, which is the key kMemberOf in the partner lists.
uint16_t Ccr_CombineLabels(uint16_t painted, uint16_t held, LabelMap& map, uint16_t* remap) {
  if (held == painted) return held;
  const uint16_t combined = (held & kIndirectLabel) != 0 ? CombineWithCombination(painted, held, map)
                                                         : CombineWithDirectLabel(painted, held, map);
  // The index drops the indirect bit, so 4096 entries are enough for whatever `held` is.
  if (remap != nullptr && combined != 0) remap[held & kIndirectIndexMask] = combined;
  return combined;
}

// Makes `label` usable with room to spare, or doubles the array if that is more: capacity 10 and
// label 12 give 112 entries and capacity 111. The limit of 65536 entries keeps the capacity within
// 16 bits and still covers every 16-bit label.
int Ccr_GrowRegionArray1(LabelMap& map, int label) {
  const int entries = std::min(std::max(label + 100, 2 * map.partnerCapacity + 2), UINT16_MAX + 1);
  if (!GrowLists(map.partners, map.partnerCapacity + 1, entries)) return kLabelOutOfMemory;
  map.partnerCapacity = static_cast<uint16_t>(entries - 1);
  return 0;
}

// Capacity 10 becomes 19 in an array of 22 entries. NewCombination asks for one index past the
// capacity at most, so a single growth is enough, and as it stops at 4095 the doubled value fits
// 16 bits.
int Ccr_GrowRegionArray2(LabelMap& map) {
  const int oldCapacity = map.combinationCapacity;
  if (!GrowLists(map.combinations, oldCapacity + 1, 2 * oldCapacity + 2)) return kLabelOutOfMemory;
  // At least one more slot, also from a capacity of 1, where doubling less one would stay at 1.
  map.combinationCapacity = static_cast<uint16_t>(std::max(2 * oldCapacity - 1, oldCapacity + 1));
  return 0;
}

}  // namespace lumorix
