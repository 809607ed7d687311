// Restoring a blob: all of it is read and checked before the cache or the font table is touched.
#include <algorithm>
#include <optional>

#include "engine/core/adaptive_records.h"
#include "engine/core/error_codes.h"
#include "engine/core/pool_containers.h"
#include "engine/core/status.h"

namespace lumorix {
namespace {

struct StoredEntry {
  MpdEntry entry;
  PoolVector<MpdAlter> labels;
  std::optional<MpdTemplate> shape;
  PoolVector<uint8_t> cells;
};

struct StoredState {
  AdaptiveHeader header;
  MpdSlot slot;
  PoolVector<FontStatRecord> fonts;
  PoolVector<StoredEntry> entries;
};

bool ReadFont(XdrStream& stream, StoredState& state) {
  if (Font_FirstMeasuredIndex() + std::ssize(state.fonts) > kMaxFontIndex) return false;
  FontStatRecord& font = state.fonts.emplace_back();
  return Ad_FontRecord(stream, font) && font.link >= -1 && font.link <= kMaxFontIndex;
}

bool ReadEntry(XdrStream& stream, StoredState& state) {
  MpdEntry& entry = state.entries.emplace_back().entry;
  return Ad_EntryRecord(stream, entry) && entry.width < kMpdBucketCount * kMpdBucketWidth;
}

bool ReadLabel(XdrStream& stream, StoredEntry& stored) {
  MpdAlter& label = stored.labels.emplace_back();
  // The learner never leaves a label of spread 0, so a blob that holds one is damaged.
  return Ad_AlterRecord(stream, label) && label.spread != 0;
}

bool ReadTemplate(XdrStream& stream, StoredEntry& stored) {
  uint32_t cellCount = 0;
  if (stored.shape || !Xdr_UInt(stream, cellCount) || !Ad_TemplateHeader(stream, stored.shape.emplace())) return false;
  if (cellCount != Ad_CountCells(*stored.shape) || cellCount > stream.capacity) return false;
  stored.cells.resize(cellCount);
  return Xdr_Opaque(stream, stored.cells);
}

bool ReadRecord(XdrStream& stream, AdaptiveTag tag, StoredState& state) {
  switch (tag) {
    case AdaptiveTag::kFont: return ReadFont(stream, state);
    case AdaptiveTag::kEntry: return ReadEntry(stream, state);
    case AdaptiveTag::kLabel: return !state.entries.empty() && ReadLabel(stream, state.entries.back());
    case AdaptiveTag::kTemplate: return !state.entries.empty() && ReadTemplate(stream, state.entries.back());
    default: return false;
  }
}

bool ReadRecords(XdrStream& stream, StoredState& state) {
  for (AdaptiveTag tag = AdaptiveTag::kEnd; Xdr_Enum(stream, tag);) {
    if (tag == AdaptiveTag::kEnd) {
      // An entry without labels or without its shape could never be matched: the blob is refused.
      const auto isWhole = [](const StoredEntry& stored) { return stored.shape && !stored.labels.empty(); };
      return Xdr_GetPos(stream) == stream.capacity && std::ranges::all_of(state.entries, isWhole);
    }
    if (!ReadRecord(stream, tag, state)) break;
  }
  return false;
}

// The slot of the same resolution, else the last free one.
MpdSlot* ChooseSlot(const MpdSlot& stored) {
  MpdSlot* lastFree = nullptr;
  for (MpdSlot& slot : Mpd_Cache().slots) {
    if (slot.profile == stored.profile && slot.xResolution == stored.xResolution &&
        slot.yResolution == stored.yResolution) {
      return &slot;
    }
    if (slot.labelCount == 0) lastFree = &slot;
  }
  return lastFree;
}

// What the slot has learnt already stays. It is left unselected, so that the next image sets the stages up for it.
void Ad_InstallSlot(MpdSlot& slot, const StoredState& state) {
  const MpdSlot& stored = state.slot;
  slot.labelsCreated += stored.labelsCreated;
  slot.greatestHeight = std::max(slot.greatestHeight, stored.greatestHeight);
  slot.leastHeight = std::min(slot.leastHeight, stored.leastHeight);
  slot.greatestWidth = std::max(slot.greatestWidth, stored.greatestWidth);
  slot.leastWidth = std::min(slot.leastWidth, stored.leastWidth);
  slot.labelCount = static_cast<uint16_t>(std::clamp(slot.labelCount + stored.labelCount, 1, 0xFFFF));
  slot.inUse = 0;
  slot.profile = stored.profile;
  slot.xResolution = stored.xResolution;
  slot.yResolution = stored.yResolution;
  Mpd_Cache().current = &slot;
  Mpd_Cache().codePage = state.header.codePage;
  Prop_SetStatus(StatusField::kCodePage, static_cast<int>(state.header.codePage));
}

template <typename Node>
void Append(Node*& head, Node* node) {
  Node** link = &head;
  while (*link != nullptr) link = &(*link)->next;
  *link = node;
}

MpdTemplate* RestoreTemplate(const StoredEntry& stored) {
  MpdTemplate* shape = Mpd_NewTemplate(MpdLifetime::kPage, stored.cells.size());
  if (shape == nullptr) return nullptr;
  *shape = *stored.shape;
  uint8_t* cells = shape->Cells();
  std::ranges::copy(stored.cells, cells);
  for (MpdGrid& grid : shape->grids) {
    grid.cells = cells;
    cells += grid.rows * grid.columns;
  }
  return shape;
}

// Running out of memory here is a fatal error, after which the loose records go with their pools.
bool RestoreEntry(MpdSlot& slot, const StoredEntry& stored) {
  MpdEntry* entry = Mpd_NewEntry(MpdLifetime::kPage);
  if (entry == nullptr) return false;
  *entry = stored.entry;
  entry->stamp = Mpd_Cache().entryCount;
  for (const MpdAlter& storedLabel : stored.labels) {
    MpdAlter* label = Mpd_NewAlter(MpdLifetime::kPage);
    if (label == nullptr) return false;
    *label = storedLabel;
    Append(entry->labels, label);
  }
  entry->shape = RestoreTemplate(stored);
  if (entry->shape == nullptr) return false;
  Append(slot.buckets[entry->width / kMpdBucketWidth], entry);
  ++slot.restoredEntries;
  ++Mpd_Cache().restoredTotal;
  return true;
}

int Restore(MpdSlot& slot, const StoredState& state) {
  int index = Font_FirstMeasuredIndex();
  for (const FontStatRecord& stored : state.fonts) {
    if (FontStatRecord* font = Font_InitRecord(index++)) *font = stored;
  }
  if (!state.entries.empty()) Ad_InstallSlot(slot, state);
  for (const StoredEntry& stored : state.entries) {
    if (!RestoreEntry(slot, stored)) return kErrOutOfMemory;
  }
  return kOk;
}

}  // namespace

int Ad_ParseBlob(uint8_t* body, int length) {
  XdrStream stream;
  Xdr_Create(stream, body, length, XdrOperation::kDecode);
  StoredState state;
  if (!Ad_Header(stream, state.header)) return kErrMalformedData;
  if (!Eng_ShapeCodePageMatches(static_cast<int>(state.header.codePage))) return kErrCodePageMismatch;
  if (!Ad_SlotHeader(stream, state.slot)) return kErrMalformedData;
  if (state.header.magic != kAdaptiveMagic || state.header.version != kAdaptiveVersion) return kErrMalformedData;
  MpdSlot* slot = ChooseSlot(state.slot);
  if (slot == nullptr) return kErrNoResolutionSlot;
  return ReadRecords(stream, state) ? Restore(*slot, state) : kErrMalformedData;
}

}  // namespace lumorix
