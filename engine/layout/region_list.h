// The store of all regions of one layout page, with the merges and chains of text regions, which it passes on to the
// engine's zones. A deleted region leaves every array but keeps its memory until the list goes, so a pointer never
// dangles; whoever holds one across a merge looks at LATextRgn::deleted.
//
// The list keeps, for each text id, the texts that have been given it: in a neighbour list, as the link of a chain, or
// as a neighbour pointer to the region. Forgetting or deleting a region then visits only those, so a page's deletions
// cost in proportion to its links and not to its texts times its deletions. Those lists and pointers are therefore
// written through Stack, PlaceAbove and NoteNeighbourLinks. Where memory is short the index is given up and every text
// is walked, with the same result.
//
// The walks over the arrays are ranges, so the cursor pairs are these:
//   FirstAny, NextAny: AllRegions; FirstCellOf, NextCellOf: CellsOf; FirstOrderedCellOf, NextOrderedCellOf:
//   OrderedCellsOf; NextOrderedInSection: OrderedInSection; TextCount and the other counts: Count of the arrays
//   IsNotTable: FindTable answers null; SetZoneTable: the constructor
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "engine/core/pool_allocator.h"
#include "engine/core/pool_containers.h"
#include "engine/layout/layout_region.h"

namespace lumorix {

class LANeighbourIndex;

class LARgnList {
 public:
  explicit LARgnList(const ZoneAccessTable* zoneTable);
  ~LARgnList();
  LARgnList(const LARgnList&) = delete;
  LARgnList& operator=(const LARgnList&) = delete;

  const ZoneAccessTable* ZoneTable() const { return zoneTable_; }  // May be null.

  LAPicRgn& AddPicture(int id, const LABox& box);
  LATextRgn& AddText(int id, const LABox& box, const LATextOrigin& origin = {});
  LATableRgn& AddTable(int id, const LABox& box);  // It is a text region too.
  LAHRulingRgn& AddHRuling(int id, const LABox& box);
  LAVRulingRgn& AddVRuling(int id, const LABox& box);
  LAFrameRgn& AddFrame(int id, const LABox& box);
  LACellRgn& AddCell(int id, const LABox& box, const ZoneBorders& borders, int tableId);
  void AppendToOrder(LATextRgn& text);
  void AddOrderedCell(LACellRgn& cell) { orderedCells_.Append(&cell); }

  // A merge or a deletion changes Texts and ReadingOrder: walk a copy, or use their cursors, when the loop merges.
  const PtrArray<LATextRgn>& Texts() const { return text_; }
  int TextsRegistered() const { return textsRegistered_; }  // Ever, deleted ones included: it only grows.
  const PtrArray<LATextRgn>& ReadingOrder() const { return readingOrder_; }
  const PtrArray<LATableRgn>& Tables() const { return tables_; }
  const PtrArray<LAHRulingRgn>& HRulings() const { return hRulings_; }
  const PtrArray<LAVRulingRgn>& VRulings() const { return vRulings_; }
  const PtrArray<LAFrameRgn>& Frames() const { return frames_; }
  const PtrArray<LAPicRgn>& AllPictures() const { return pictures_; }
  PoolVector<LAPicRgn*> Pictures() const;  // Without the absorbed ones.
  PoolVector<LATextRgn*> OrderedInSection(int section) const;
  PoolVector<LACellRgn*> CellsOf(int tableId) const;
  PoolVector<LACellRgn*> OrderedCellsOf(int tableId) const;
  PoolVector<LARgn*> AllRegions() const;  // Pictures(), the text, the horizontal and the vertical rulings.

  LAPicRgn* FindPicture(int id, bool includeAbsorbed) const;
  LATextRgn* FindText(int id) const;
  LATextRgn* FindOrdered(int id) const;
  LATableRgn* FindTable(int id) const;
  LARulingRgn* FindRuling(int id) const;
  LAFrameRgn* FindFrame(int id) const;
  LATextRgn* LinkedRegion(const LATextRgn& text) const { return FindText(text.LinkedId()); }

  // `upper` goes into the above list of `lower`, and `lower` into the below list of `upper`; both have neighbours.
  void Stack(LATextRgn& upper, LATextRgn& lower);
  void PlaceAbove(LATextRgn& lower, const LATextRgn& upper);  // Into the placed list of `lower`, which has neighbours.
  // After the four neighbour pointers of `text` have been set. The index is bookkeeping, hence const.
  void NoteNeighbourLinks(LATextRgn& text) const;
  // Where the neighbour search keeps its index of the regions' boxes (region_relations.h); bookkeeping, hence const.
  PoolPtr<LANeighbourIndex>& NeighbourIndex() const { return neighbourIndex_; }
  // The texts that forgetting and deleting have looked at, over the list's life; for measuring.
  int64_t TextsVisitedForgetting() const { return textsVisited_; }

  void RemoveFromOrder(LATextRgn& text) { readingOrder_.Remove(&text); }
  void TruncateOrder();  // After the last region appended that is not text-like.
  void ForgetId(int id, bool clearLinks);
  void DeleteText(int id);
  void DeletePicture(int id);
  void MergePictures(int survivorId, int absorbedId);
  static void AbsorbPicture(LAPicRgn& survivor, LAPicRgn& absorbed);

  // The regions that continue `text`, in order and each once, even if the chain is broken or comes back to itself.
  PoolVector<LATextRgn*> ChainAfter(const LATextRgn& text) const;
  LATextRgn& ChainHead(LATextRgn& text) const;
  LATextRgn& ChainTail(LATextRgn& text) const;

  // True when the zones were merged too.
  bool MergeTextAttributes(LATextRgn& survivor, LATextRgn& other);
  void LinkText(LATextRgn& first, LATextRgn& continuation);
  // True when the zones merged and `other` was deleted. If the zones refuse, `other` stays as a continuation in the
  // survivor's chain. Nothing happens when the two are the same or either is deleted.
  bool MergeText(LATextRgn& survivor, LATextRgn& other);
  bool MergeTextById(int survivorId, int otherId);
  void MergeTextLogically(LATextRgn& survivor, LATextRgn& other);  // Chains them; the zones stay apart.
  void MergeTextList(const RgnIdList& ids);                        // Into the first. The caller has merged the zones.

  // Recognises the zone alone and drops it if it yields nothing, or only doubtful marks at a side of the page.
  bool DropTextZone(LATextRgn& text, int pageWidth);

  // These three write the new box through to the zone.
  void SetTextLeft(LATextRgn& text, int left);
  void CopyBox(LATextRgn& text, const LABox& box);
  void CopyBoxAndFlags(LATextRgn& text, const LABox& box);  // The zone also gets a border on every side.

 private:
  template <typename Region, typename... Arguments>
  Region& Make(Arguments&&... arguments);
  void RegisterText(LATextRgn& text);
  LATextRgn* Predecessor(const LATextRgn& text) const;
  void DeleteMerged(LATextRgn& survivor, LATextRgn& merged);
  void SetLinkedId(LATextRgn& text, int id);  // Text with neighbours.
  void NoteReferrer(int id, LATextRgn& holder) const;
  void DropReferrers() const;
  // Calls `visit` with every live text that may name `id`: through the index, or every text when there is none.
  template <typename Visit>
  void ForEachReferrer(int id, Visit visit);

  const ZoneAccessTable* zoneTable_;
  PoolVector<PoolPtr<LARgn>> owned_;
  PoolVector<LATextRgn*> textById_;
  int lastOtherId_ = 0;
  PtrArray<LAPicRgn> pictures_;
  PtrArray<LATextRgn> text_;
  int textsRegistered_ = 0;
  PtrArray<LATextRgn> readingOrder_;
  PtrArray<LATableRgn> tables_;
  PtrArray<LAHRulingRgn> hRulings_;
  PtrArray<LAVRulingRgn> vRulings_;
  PtrArray<LAFrameRgn> frames_;
  PtrArray<LACellRgn> cells_;
  PtrArray<LACellRgn> orderedCells_;

  // Each text that has been given an id, chained from firstReferrer_[id] through `next`: a holder may appear more than
  // once, and may have let the id go since.
  struct Referrer {
    LATextRgn* holder;
    int next;
  };
  mutable bool referrersKept_ = true;      // False once memory was short for a note: every text is then walked.
  mutable PoolVector<int> firstReferrer_;  // By id, as textById_; -1 for none.
  mutable PoolVector<Referrer> referrers_;
  int64_t textsVisited_ = 0;
  mutable PoolPtr<LANeighbourIndex> neighbourIndex_;
};

}  // namespace lumorix
