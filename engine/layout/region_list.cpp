#include "engine/layout/region_list.h"

#include <algorithm>
#include <iterator>

#include "engine/core/pool.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/pool_containers.h"
#include "engine/layout/region_relations.h"
#include "engine/layout/zone_exchange.h"

namespace lumorix {
namespace {

template <typename Region, typename Test>
Region* FindIf(const PtrArray<Region>& regions, Test test) {
  const auto found = std::find_if(regions.begin(), regions.end(), test);
  return found == regions.end() ? nullptr : *found;
}

template <typename Region>
Region* FindById(const PtrArray<Region>& regions, int id) {
  return FindIf(regions, [id](const Region* region) { return region->id == id; });
}

template <typename Region, typename Test>
PoolVector<Region*> Select(const PtrArray<Region>& regions, Test test) {
  PoolVector<Region*> selected;
  std::copy_if(regions.begin(), regions.end(), std::back_inserter(selected), test);
  return selected;
}

template <typename Region>
Region& AppendTo(PtrArray<Region>& regions, Region& region) {
  regions.Append(&region);
  return region;
}

bool WithinBudget(int64_t bytes) {
  return !Pool_ServesContainers() || (!Pool_IsMemoryLow() && Pool_CanAllocate(bytes));
}

// The shape and place of a scanner's shadow or a punch hole.
bool LooksLikeEdgeDirt(const LABox& box, int pageWidth) {
  constexpr int kSideMargin = 80;
  constexpr int kVeryEdge = 63;
  const int margin = pageWidth <= kSideMargin ? 0 : kSideMargin;
  if (box.left >= margin && box.right <= pageWidth - margin) return false;
  const bool atVeryEdge = box.left < kVeryEdge || box.right > pageWidth - kVeryEdge;
  return box.Height() > 3 * box.Width() || (box.Width() < 3 * box.Height() && atVeryEdge) || box.Width() < 3;
}

}  // namespace

template <typename Region, typename... Arguments>
Region& LARgnList::Make(Arguments&&... arguments) {
  owned_.push_back(Pool_MakeUnique<Region>(std::forward<Arguments>(arguments)...));
  return static_cast<Region&>(*owned_.back());
}

void LARgnList::RegisterText(LATextRgn& text) {
  text_.Append(&text);
  ++textsRegistered_;
  if (text.id <= 0) return;
  if (text.id >= std::ssize(textById_)) textById_.resize(text.id + 1);
  textById_[text.id] = &text;
}

LARgnList::LARgnList(const ZoneAccessTable* zoneTable) : zoneTable_(zoneTable) {}

LARgnList::~LARgnList() = default;

LAPicRgn& LARgnList::AddPicture(int id, const LABox& box) { return AppendTo(pictures_, Make<LAPicRgn>(id, box)); }

LATextRgn& LARgnList::AddText(int id, const LABox& box, const LATextOrigin& origin) {
  LATextRgn& text = Make<LATextRgn>(id, *this, box, origin);
  RegisterText(text);
  return text;
}

LATableRgn& LARgnList::AddTable(int id, const LABox& box) {
  LATableRgn& table = AppendTo(tables_, Make<LATableRgn>(id, *this, box));
  RegisterText(table);
  return table;
}

LAHRulingRgn& LARgnList::AddHRuling(int id, const LABox& box) {
  return AppendTo(hRulings_, Make<LAHRulingRgn>(id, box));
}

LAVRulingRgn& LARgnList::AddVRuling(int id, const LABox& box) {
  return AppendTo(vRulings_, Make<LAVRulingRgn>(id, box));
}

LAFrameRgn& LARgnList::AddFrame(int id, const LABox& box) {
  return AppendTo(frames_, Make<LAFrameRgn>(*this, id, box));
}

LACellRgn& LARgnList::AddCell(int id, const LABox& box, const ZoneBorders& borders, int tableId) {
  return AppendTo(cells_, Make<LACellRgn>(id, box, borders, tableId));
}

void LARgnList::AppendToOrder(LATextRgn& text) {
  if (text.deleted) return;
  readingOrder_.Append(&text);
  if (!text.IsTextLike()) lastOtherId_ = text.id;
}

PoolVector<LAPicRgn*> LARgnList::Pictures() const {
  return Select(pictures_, [](const LAPicRgn* picture) { return !picture->absorbed; });
}

PoolVector<LATextRgn*> LARgnList::OrderedInSection(int section) const {
  return Select(readingOrder_, [section](const LATextRgn* text) { return text->sectionIndex == section; });
}

PoolVector<LACellRgn*> LARgnList::CellsOf(int tableId) const {
  return Select(cells_, [tableId](const LACellRgn* cell) { return cell->tableId == tableId; });
}

PoolVector<LACellRgn*> LARgnList::OrderedCellsOf(int tableId) const {
  return Select(orderedCells_, [tableId](const LACellRgn* cell) { return cell->tableId == tableId; });
}

PoolVector<LARgn*> LARgnList::AllRegions() const {
  const PoolVector<LAPicRgn*> pictures = Pictures();
  PoolVector<LARgn*> all(pictures.begin(), pictures.end());
  all.insert(all.end(), text_.begin(), text_.end());
  all.insert(all.end(), hRulings_.begin(), hRulings_.end());
  all.insert(all.end(), vRulings_.begin(), vRulings_.end());
  return all;
}

LAPicRgn* LARgnList::FindPicture(int id, bool includeAbsorbed) const {
  LAPicRgn* picture = FindById(pictures_, id);
  return picture != nullptr && (includeAbsorbed || !picture->absorbed) ? picture : nullptr;
}

LATextRgn* LARgnList::FindText(int id) const { return id > 0 && id < std::ssize(textById_) ? textById_[id] : nullptr; }

LATextRgn* LARgnList::FindOrdered(int id) const { return FindById(readingOrder_, id); }

LATableRgn* LARgnList::FindTable(int id) const { return FindById(tables_, id); }

LARulingRgn* LARgnList::FindRuling(int id) const {
  if (LARulingRgn* horizontal = FindById(hRulings_, id)) return horizontal;
  return FindById(vRulings_, id);
}

LAFrameRgn* LARgnList::FindFrame(int id) const { return FindById(frames_, id); }

void LARgnList::TruncateOrder() {
  if (lastOtherId_ == 0) return readingOrder_.Clear();
  for (int index = 0; index < readingOrder_.Count(); ++index) {
    if (readingOrder_[index]->id == lastOtherId_) return readingOrder_.Truncate(index + 1);
  }
}

void LARgnList::DropReferrers() const {
  referrersKept_ = false;
  PoolVector<int>().swap(firstReferrer_);
  PoolVector<Referrer>().swap(referrers_);
}

void LARgnList::NoteReferrer(int id, LATextRgn& holder) const {
  // An id that names no text is forgotten by a walk over every text; a text's id always has its place in textById_.
  if (!referrersKept_ || id <= 0) return;
  if (id >= std::ssize(textById_)) return DropReferrers();
  if (firstReferrer_.size() < textById_.size()) {
    if (!WithinBudget(std::ssize(textById_) * static_cast<int64_t>(sizeof(int)))) return DropReferrers();
    firstReferrer_.resize(textById_.size(), -1);
  }
  if (referrers_.size() == referrers_.capacity()) {
    const size_t capacity = std::max<size_t>(64, 2 * referrers_.capacity());
    if (!WithinBudget(static_cast<int64_t>(capacity * sizeof(Referrer)))) return DropReferrers();
    referrers_.reserve(capacity);
  }
  referrers_.push_back({&holder, firstReferrer_[id]});
  firstReferrer_[id] = static_cast<int>(referrers_.size()) - 1;
}

template <typename Visit>
void LARgnList::ForEachReferrer(int id, Visit visit) {
  if (!referrersKept_ || id <= 0 || id >= std::ssize(textById_)) {
    for (LATextRgn* text : text_) {
      ++textsVisited_;
      visit(*text);
    }
    return;
  }
  if (id >= std::ssize(firstReferrer_)) return;
  for (int at = firstReferrer_[id]; at >= 0; at = referrers_[at].next) {
    LATextRgn& holder = *referrers_[at].holder;
    ++textsVisited_;
    if (!holder.deleted) visit(holder);
  }
}

void LARgnList::Stack(LATextRgn& upper, LATextRgn& lower) {
  lower.neighbours->aboveList.Append(upper.id);
  upper.neighbours->belowList.Append(lower.id);
  NoteReferrer(upper.id, lower);
  NoteReferrer(lower.id, upper);
}

void LARgnList::PlaceAbove(LATextRgn& lower, const LATextRgn& upper) {
  lower.neighbours->placedAbove.Append(upper.id);
  NoteReferrer(upper.id, lower);
}

void LARgnList::NoteNeighbourLinks(LATextRgn& text) const {
  for (LARgn* link : {text.above, text.below, text.leftNb, text.rightNb}) {
    if (const LATextRgn* linked = LA_AsText(link); linked != nullptr && linked != &text) NoteReferrer(linked->id, text);
  }
}

void LARgnList::SetLinkedId(LATextRgn& text, int id) {
  text.neighbours->linkedId = id;
  NoteReferrer(id, text);
}

void LARgnList::ForgetId(int id, bool clearLinks) {
  readingOrder_.Remove(FindText(id));
  ForEachReferrer(id, [&](LATextRgn& text) {
    if (text.neighbours) text.neighbours->Forget(id, clearLinks);
  });
}

void LARgnList::DeleteText(int id) {
  LATextRgn* victim = FindText(id);
  if (victim == nullptr) return;
  ForgetId(id, true);
  // Every neighbour pointer that names the region is cleared, so that none is left pointing at a deleted record.
  for (LARgn** link : {&victim->above, &victim->below, &victim->leftNb, &victim->rightNb}) *link = nullptr;
  ForEachReferrer(id, [&](LATextRgn& text) {
    for (LARgn** link : {&text.above, &text.below, &text.leftNb, &text.rightNb}) {
      if (*link == victim) *link = nullptr;
    }
  });
  victim->deleted = true;
  text_.Remove(victim);
  LA_NoteRegionsChanged();
  tables_.Remove(FindTable(id));
  textById_[id] = nullptr;
}

void LARgnList::DeletePicture(int id) {
  pictures_.Remove(FindPicture(id, true));
  LA_NoteRegionsChanged();
}

void LARgnList::MergePictures(int survivorId, int absorbedId) {
  LAPicRgn* survivor = FindPicture(survivorId, true);
  LAPicRgn* absorbed = FindPicture(absorbedId, true);
  if (survivor != nullptr && absorbed != nullptr) AbsorbPicture(*survivor, *absorbed);
}

void LARgnList::AbsorbPicture(LAPicRgn& survivor, LAPicRgn& absorbed) {
  survivor.Union(absorbed);
  absorbed.absorbed = true;
  LA_NoteRegionsChanged();
}

PoolVector<LATextRgn*> LARgnList::ChainAfter(const LATextRgn& text) const {
  PoolVector<LATextRgn*> chain;
  for (LATextRgn* next = LinkedRegion(text); next != nullptr && next != &text; next = LinkedRegion(*next)) {
    if (std::find(chain.begin(), chain.end(), next) != chain.end()) break;
    chain.push_back(next);
  }
  return chain;
}

LATextRgn* LARgnList::Predecessor(const LATextRgn& text) const {
  if (!text.IsAbsorbed()) return nullptr;
  return FindIf(text_, [&](const LATextRgn* other) { return other->LinkedId() == text.id; });
}

LATextRgn& LARgnList::ChainHead(LATextRgn& text) const {
  LATextRgn* head = &text;
  for (int stepsLeft = text_.Count(); stepsLeft > 0; --stepsLeft) {
    LATextRgn* previous = Predecessor(*head);
    if (previous == nullptr) break;
    head = previous;
  }
  return *head;
}

LATextRgn& LARgnList::ChainTail(LATextRgn& text) const {
  const PoolVector<LATextRgn*> chain = ChainAfter(text);
  return chain.empty() || chain.back()->LinkedId() == text.id ? text : *chain.back();
}

// Hangs the whole chain of `continuation` after that of `first`. A chain is never closed into a ring, which would have
// no head to appear in the reading order.
void LARgnList::LinkText(LATextRgn& first, LATextRgn& continuation) {
  // The continuation's whole chain is hung after the first's tail, and two regions of one chain are not linked again: a
  // ring would never end.
  LATextRgn& tail = ChainTail(first);
  LATextRgn& head = ChainHead(continuation);
  if (&ChainHead(first) == &head || !tail.neighbours || !head.neighbours) return;
  SetLinkedId(tail, head.id);
  head.neighbours->absorbed = true;
  ForgetId(head.id, false);
}

// What is left of the merged region's chain goes on from the survivor's: dropped, the rest would be lost from the
// reading order and its head exported twice.
void LARgnList::DeleteMerged(LATextRgn& survivor, LATextRgn& merged) {
  LATextRgn* previous = Predecessor(merged);
  LATextRgn* next = LinkedRegion(merged);
  if (previous != nullptr) {
    SetLinkedId(*previous, merged.LinkedId());
  } else if (next != nullptr && next->neighbours) {
    next->neighbours->absorbed = false;
  }
  DeleteText(merged.id);
  if (LATextRgn* remnant = previous != nullptr ? previous : next) LinkText(survivor, *remnant);
}

// The types are those after the merge: a continued zone that takes in body text becomes body text itself.
bool LARgnList::MergeTextAttributes(LATextRgn& survivor, LATextRgn& other) {
  ChainHead(survivor).MergeAttributes(other);
  const bool involvesTable = survivor.textType == LATextType::kTable || other.textType == LATextType::kTable;
  return !involvesTable && ZoneMerge(zoneTable_, survivor.id, other.id);
}

bool LARgnList::MergeText(LATextRgn& survivor, LATextRgn& other) {
  if (&survivor == &other || survivor.deleted || other.deleted) return false;
  if (!MergeTextAttributes(survivor, other)) {
    LinkText(survivor, other);
    return false;
  }
  DeleteMerged(survivor, other);
  return true;
}

bool LARgnList::MergeTextById(int survivorId, int otherId) {
  LATextRgn* survivor = FindText(survivorId);
  LATextRgn* other = FindText(otherId);
  return survivor != nullptr && other != nullptr && MergeText(*survivor, *other);
}

void LARgnList::MergeTextLogically(LATextRgn& survivor, LATextRgn& other) {
  if (&survivor == &other || survivor.deleted || other.deleted) return;
  ChainHead(survivor).MergeAttributes(other);
  LinkText(survivor, other);
}

void LARgnList::MergeTextList(const RgnIdList& ids) {
  const PoolVector<LATextRgn*> regions = ids.Regions();
  for (LATextRgn* other : regions) {
    if (other == regions.front() || other->deleted) continue;
    ChainHead(*regions.front()).MergeAttributes(*other);
    DeleteMerged(*regions.front(), *other);
  }
}

bool LARgnList::DropTextZone(LATextRgn& text, int pageWidth) {
  ZoneRecognitionCounts counts;
  if (!ZoneRecognizeCounts(zoneTable_, text.id, counts)) return false;
  const bool worthless = counts.characters < 1 || (counts.reliableCharacters < 2 && LooksLikeEdgeDirt(text, pageWidth));
  if (!worthless) return false;
  ZoneDemote(zoneTable_, text.id);
  DeleteText(text.id);
  return true;
}

void LARgnList::SetTextLeft(LATextRgn& text, int left) { CopyBox(text, {text.top, left, text.bottom, text.right}); }

void LARgnList::CopyBox(LATextRgn& text, const LABox& box) {
  text.SetBox(box);
  ZoneSetRect(zoneTable_, text.id, box);
}

void LARgnList::CopyBoxAndFlags(LATextRgn& text, const LABox& box) {
  CopyBox(text, box);
  ZoneSetRect16(zoneTable_, text.id, {1, 1, 1, 1});
}

}  // namespace lumorix
