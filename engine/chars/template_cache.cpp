// The records of the template cache and their life from page to page. Look-ups are in template_matching.cpp, learning
// is in template_learning.cpp.
#include "engine/chars/template_cache.h"

#include <algorithm>
#include <span>
#include <utility>

#include "engine/chars/glyph_template.h"
#include "engine/chars/template_cache_internal.h"
#include "engine/core/error_codes.h"
#include "engine/core/pool.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/status.h"
#include "engine/format/font_table.h"

namespace lumorix {
namespace {

constexpr uint32_t kPurgeFromEntries = 800;
constexpr int kRecordsPerBlock = 100;

struct CachePools {
  RecordPool<MpdAlter> labels;
  RecordPool<MpdOrigin> origins;
  PoolId templates = kNoPool;
  RecordPool<MpdEntry> entries;
};

struct CacheModule {
  MpdCache cache;
  CachePools pagePools;
  CachePools documentPools;
};
CacheModule state;

const CachePools& PoolsOf(MpdLifetime lifetime) {
  return lifetime == MpdLifetime::kDocument ? state.documentPools : state.pagePools;
}

void CountEntries(int change) {
  state.cache.entryCount += change;
  Prop_SetStatus(StatusField::kTemplateCacheEntries, change);
}

// Leaves the slot's labelCount alone, unlike Mpd_DropFirstAlter.
void FreeLabelAt(MpdAlter*& link) { Pool_Free(std::exchange(link, link->next)); }

void FreeLabels(MpdEntry& entry) {
  while (entry.labels) FreeLabelAt(entry.labels);
}

// `visit` may put another entry in the link; an entry that it leaves without labels is freed.
template <typename Visit>
void ReviseEntries(std::span<MpdSlot> slots, Visit visit) {
  // The index links entries that may be freed or replaced below.
  Mpd_ForgetHeightIndex();
  for (MpdSlot& slot : slots) {
    for (MpdEntry*& bucket : slot.buckets) {
      for (MpdEntry** link = &bucket; *link;) {
        // The link is read again afterwards, since the visit may have replaced or emptied the
        // entry.
        visit(*link);
        if ((*link)->labels) {
          link = &(*link)->next;
        } else {
          Mpd_FreeEntry(std::exchange(*link, (*link)->next));
        }
      }
    }
  }
}

void FreeUnlabelledEntries() {
  // An empty visit is enough, as the walk itself frees the entries without labels.
  ReviseEntries(state.cache.slots, [](MpdEntry*) {});
}

// Holds bare pointers, so entries emptied by Remove stay in their buckets until the whole
// comparison is over.
struct PlacedLabel {
  MpdEntry* entry = nullptr;
  MpdAlter* label = nullptr;  // Null once removed.

  bool IsDiscredited() const { return label->reliability < kFreshReliability; }

  void Remove() {
    MpdAlter** link = &entry->labels;
    while (*link != label) link = &(*link)->next;
    Mpd_DropFirstAlter(*link);
    label = nullptr;
  }
};

// Every label of the slot, in the order of its buckets and lists.
PoolVector<PlacedLabel> ListLabels(MpdSlot& slot) {
  PoolVector<PlacedLabel> labels;
  ReviseEntries({&slot, 1}, [&](MpdEntry* entry) {
    for (MpdAlter* label = entry->labels; label; label = label->next) labels.push_back({entry, label});
  });
  return labels;
}

// Lets the first label meet the later ones of its reading; whichever survives a meeting goes on to the next.
// Returns how many labels it removed.
int RemoveDiscreditedTwins(std::span<PlacedLabel> labels) {
  int removed = 0;
  PlacedLabel* holder = &labels.front();
  for (PlacedLabel& other : labels.subspan(1)) {
    // Labels of the first label's own shape are passed over, as only another shape can stand in
    // for it.
    if (!other.label || other.entry == labels.front().entry) continue;
    const bool otherIsBetter = other.label->reliability > holder->label->reliability;
    PlacedLabel& loser = otherIsBetter ? *holder : other;
    // The weaker of the two goes only if it is below 30: 20 against 50 is removed, 40 against 50
    // stays. At equal reliability the later one counts as the weaker.
    if (!loser.IsDiscredited()) continue;
    if (other.label->style != holder->label->style || other.label->Text() != holder->label->Text()) continue;
    loser.Remove();
    ++removed;
    if (otherIsBetter) holder = &other;
  }
  return removed;
}

// A label that has been contradicted more often than confirmed goes when another shape stands for the same reading.
// Returns how many labels went.
int Mpd_ConsolidateSlot(MpdSlot& slot) {
  PoolVector<PlacedLabel> labels = ListLabels(slot);
  // Twins have texts that start with the same byte, so bytes without a discredited label drop out
  // before the pairwise comparison.
  std::array<bool, 256> hasDiscredited = {};
  const auto initial = [](const PlacedLabel& placed) { return static_cast<uint8_t>(placed.label->text[0]); };
  for (const PlacedLabel& placed : labels) hasDiscredited[initial(placed)] |= placed.IsDiscredited();
  std::erase_if(labels, [&](const PlacedLabel& placed) { return !hasDiscredited[initial(placed)]; });

  int removed = 0;
  for (size_t first = 0; first < labels.size(); ++first) {
    if (labels[first].label) removed += RemoveDiscreditedTwins(std::span(labels).subspan(first));
  }
  // Waits until here because the listed labels still point to their entries.
  FreeUnlabelledEntries();
  return removed;
}

// The least recently used entries go, but trusted ones only when no others are left. Returns how many went.
int Mpd_PurgeEntries() {
  if (state.cache.entryCount < kPurgeFromEntries) return 0;
  PoolVector<MpdEntry*> entries;
  ReviseEntries(state.cache.slots, [&](MpdEntry* entry) {
    // Entries that are already empty are freed by the walk right after this visit, so they must
    // stay out of the list.
    if (entry->labels) entries.push_back(entry);
  });
  // Untrusted entries sort first, then the lowest stamp. The first label alone speaks for an
  // entry.
  const auto worth = [](const MpdEntry* entry) {
    return std::pair(entry->labels->reliability >= kTrustedReliability, entry->stamp);
  };
  std::stable_sort(entries.begin(), entries.end(), [&](MpdEntry* a, MpdEntry* b) { return worth(a) < worth(b); });
  int freed = 0;
  // Stops at one below the threshold: of 850 entries 51 go and 799 stay.
  for (size_t i = 0; i + kPurgeFromEntries <= entries.size(); ++i, ++freed) FreeLabels(*entries[i]);
  FreeUnlabelledEntries();
  return freed;
}

// What cannot be copied for want of memory is forgotten, here and in PromoteEntry.
void PromoteLabels(MpdEntry& entry) {
  for (MpdAlter** link = &entry.labels; *link;) {
    if ((*link)->lifetime == MpdLifetime::kDocument) {
      link = &(*link)->next;
      continue;
    }
    // The copy takes over the original's successor and is linked in behind it, so freeing the
    // original puts the copy in its place.
    if (MpdAlter* copy = Mpd_NewAlter(MpdLifetime::kDocument)) {
      *copy = **link;
      // The assignment above has overwritten it with the page lifetime.
      copy->lifetime = MpdLifetime::kDocument;
      (*link)->next = copy;
    }
    FreeLabelAt(*link);
  }
}

void PromoteEntry(MpdEntry*& link) {
  MpdTemplate* shape = Mpd_CopyTemplate(*link->shape, MpdLifetime::kDocument);
  MpdEntry* copy = shape ? Mpd_NewEntry(MpdLifetime::kDocument) : nullptr;
  if (!copy) {
    Mpd_FreeTemplate(shape);
    // Without labels the entry is freed by ReviseEntries, once its visit returns.
    FreeLabels(*link);
    return;
  }
  *copy = *link;
  copy->lifetime = MpdLifetime::kDocument;
  copy->shape = shape;
  // The copy owns the labels now; Mpd_FreeEntry would free them with the page entry.
  link->labels = nullptr;
  Mpd_FreeEntry(std::exchange(link, copy));
}

void Mpd_PromotePage() {
  ReviseEntries(state.cache.slots, [](MpdEntry*& link) {
    // The entry goes first, as the link then holds the document copy, whose labels are handled
    // next. A document entry may have page labels as well.
    if (link->lifetime == MpdLifetime::kPage) PromoteEntry(link);
    PromoteLabels(*link);
  });
}

}  // namespace

MpdCache& Mpd_Cache() { return state.cache; }

uint32_t Mpd_LearnStamp() { return state.cache.learnStamp; }

int Mpd_CreatePools() {
  Mpd_ResetSlots();
  Mpd_SetupGridCells();
  Mpd_SetupMatchSizes();
  CachePools& page = state.pagePools;
  CachePools& document = state.documentPools;
  page.labels.Create("page alter", kPagePoolFlags, kRecordsPerBlock);
  document.labels.Create("document alter", kDocumentPoolFlags, kRecordsPerBlock);
  page.origins.Create("page mpd origin", kPagePoolFlags, kRecordsPerBlock);
  document.origins.Create("document mpd origin", kDocumentPoolFlags, kRecordsPerBlock);
  page.templates = Pool_CreateVariable("page mpd template", kPagePoolFlags);
  document.templates = Pool_CreateVariable("doc mpd template", kDocumentPoolFlags);
  page.entries.Create("page mpd", kPagePoolFlags, kRecordsPerBlock);
  document.entries.Create("document mpd", kDocumentPoolFlags, kRecordsPerBlock);
  return kOk;
}

// Forgets the entries without freeing them, which is why Mpd_ClearCache frees them first. No slot
// is current afterwards.
void Mpd_ResetSlots() {
  Font_ClearTables();
  Mpd_ForgetHeightIndex();
  MpdCache empty;
  for (int i = 0; i < kMpdSlotCount; ++i) {
    // A slot keeps its in-use mark and profile; a new resolution looks for a slot without labels instead.
    empty.slots[i].inUse = state.cache.slots[i].inUse;
    empty.slots[i].profile = state.cache.slots[i].profile;
  }
  state.cache = empty;
}

void Mpd_EndPage() {
  // Saved even when the cache is empty.
  Font_SaveTable();
  if (state.cache.entryCount == 0) return;
  // Weeding comes before the promotion, so that what is about to go is not copied to the document
  // pools.
  if (state.cache.current) Mpd_ConsolidateSlot(*state.cache.current);
  Mpd_PurgeEntries();
  Mpd_PromotePage();
}

void Mpd_DropPageEntries() {
  Font_RestoreTable();
  ReviseEntries(state.cache.slots, [](MpdEntry* entry) {
    for (MpdAlter** link = &entry->labels; *link;) {
      // A page entry loses all its labels and is then freed by the walk; a document entry loses
      // just those of the page.
      if (entry->lifetime == MpdLifetime::kPage || (*link)->lifetime == MpdLifetime::kPage) {
        FreeLabelAt(*link);
      } else {
        link = &(*link)->next;
      }
    }
  });
}

void Mpd_ClearCache() {
  ReviseEntries(state.cache.slots, [](MpdEntry* entry) { FreeLabels(*entry); });
  Mpd_ResetSlots();
}

MpdEntry* Mpd_NewEntry(MpdLifetime lifetime) {
  MpdEntry* entry = PoolsOf(lifetime).entries.New();
  if (!entry) return nullptr;
  entry->lifetime = lifetime;
  // Mpd_FreeEntry takes this back, so a promotion, which makes one entry and frees another, leaves
  // the count as it was.
  CountEntries(1);
  return entry;
}

MpdAlter* Mpd_NewAlter(MpdLifetime lifetime) {
  MpdAlter* label = PoolsOf(lifetime).labels.New();
  if (label) label->lifetime = lifetime;
  return label;
}

// The record and its cells share one block, so Mpd_FreeTemplate releases both.
MpdTemplate* Mpd_NewTemplate(MpdLifetime lifetime, size_t cellBytes) {
  const auto bytes = static_cast<PoolSize>(sizeof(MpdTemplate) + cellBytes);
  MpdTemplate* shape = Pool_Construct<MpdTemplate>(Pool_AllocSize(PoolsOf(lifetime).templates, bytes));
  if (shape) shape->lifetime = lifetime;
  return shape;
}

MpdOrigin* Mpd_NewOrigin() { return state.pagePools.origins.New(); }

void Mpd_FreeTemplate(MpdTemplate* shape) { Pool_Free(shape); }

// The entry must already be out of its bucket; its labels and shape go with it.
void Mpd_FreeEntry(MpdEntry* entry) {
  FreeLabels(*entry);
  Mpd_FreeTemplate(entry->shape);
  Pool_Free(entry);
  CountEntries(-1);
}

int Mpd_DropFirstAlter(MpdAlter*& link) {
  constexpr int kDropped = 2;
  FreeLabelAt(link);
  MpdSlot* slot = state.cache.current;
  // The counter is unsigned and would wrap below 0.
  if (slot && slot->labelCount > 0) --slot->labelCount;
  return kDropped;
}

MpdAlter* Mpd_FindLabel(const MpdEntry* entry, const Guess& guess) {
  MpdAlter* label = entry ? entry->labels : nullptr;
  while (label && (label->style != guess.style || label->Text() != guess.Text())) label = label->next;
  return label;
}

MpdEntry* Mpd_FindEntryByText(std::string_view text, bool mostReliable, int leastWidth, int greatestWidth) {
  if (!state.cache.current) return nullptr;
  // The search ends at this many matching labels: at the first, or with the best of up to 100.
  int labelsToSee = mostReliable ? 100 : 1;
  MpdEntry* best = nullptr;
  // Lower than a reliability can be, so that a label at 0 is still found.
  int bestReliability = -1;
  const int lastBucket = std::min(greatestWidth / kMpdBucketWidth, kMpdBucketCount - 1);
  // Whole buckets are searched, so widths may miss the range a little: a least width of 30 starts
  // at bucket 7, which holds 28 to 31.
  for (int bucket = std::max(leastWidth, 0) / kMpdBucketWidth; bucket <= lastBucket; ++bucket) {
    for (MpdEntry* entry = state.cache.current->buckets[bucket]; entry; entry = entry->next) {
      for (const MpdAlter* label = entry->labels; label; label = label->next) {
        if (label->Text() != text) continue;
        if (label->reliability > bestReliability) {
          best = entry;
          bestReliability = label->reliability;
        }
        if (--labelsToSee == 0) return best;
      }
    }
  }
  return best;
}

}  // namespace lumorix
