// Layout analysis works on light copies of the engine's zones: one region for each picture, text zone, table, cell,
// ruling and frame. The page's LARgnList owns them. Boxes are inclusive, in tenths of a millimetre.
//
// The records are classes with public fields, so most of their small operations are the fields themselves:
//   InitPicture, InitSimple, InitTable, InitCell, InitFrame: the constructors of LAPicRgn, LATextRgn, LATableRgn,
//     LACellRgn and LAFrameRgn
//   SetHRange2, SetVRange2: LARgn::Union, which widens left2, right2, top2 and bottom2
//   FrameId, SetFrameId, SetPosition, SetClosed: the fields frameId, position and closed
//   SetAbsorbed, SetLinkedId, ClearLinkIf: the fields absorbed and linkedId of LANeighbours, and its Forget
//   AddAbove, AddPlacedAbove, AddBelow: LARgnList::Stack and PlaceAbove, which keep the list's index of who names whom
//   RemoveAbove, RemoveBelow, HasAbove, HasBelow, CopyAboveTo, CopyBelowTo: Remove, Contains and AssignFrom on
//     aboveList, placedAbove and belowList
//   SoleBelowIsType8: LANeighbours::SoleBelowIsHeadline
//   SetType10: LATextRgn::SetFrameText
//   AddText, FirstTextId, NextTextId, LargestTextId, IsSingleTextFrame: a frame lists its pictures, so AddPicture,
//     pictures, largestPictureId and IsMostlyPicture
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/core/pool_allocator.h"
#include "engine/layout/layout_units.h"
#include "engine/layout/region_arrays.h"
#include "engine/zones/zone_access.h"

namespace lumorix {

struct LABox {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;

  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
  int64_t Area() const { return int64_t{Height()} * Width(); }
  int TwiceCentreX() const { return left + right; }
  int TwiceCentreY() const { return top + bottom; }
  int TwiceCentreSum() const { return TwiceCentreX() + TwiceCentreY(); }

  void SetBox(const LABox& box) { *this = box; }
  void ExtendBox(const LABox& other);  // To the hull of both.

  friend bool operator==(const LABox&, const LABox&) = default;
};

enum class LARgnKind { kOther = 0, kPicture = 1, kText = 2, kHorizontalRuling = 3, kVerticalRuling = 4 };

struct LARgn : LABox {
  LARgn(LARgnKind regionKind, int regionId, const LABox& box);
  LARgn(const LARgn&) = delete;
  LARgn& operator=(const LARgn&) = delete;
  virtual ~LARgn() = default;

  const LARgnKind kind;
  const int id;  // The zone's. Unique within one kind only: compare addresses across kinds.

  // The second box starts as the box and is grown into the free space around the region.
  int left2;
  int right2;
  int top2;
  int bottom2;

  int Width2() const { return right2 - left2 + 1; }
  void Union(const LARgn& other);  // Of both boxes.

  // Write a region's box only through these (and Union): they move LA_RegionsRevision, which the neighbour index of
  // region_relations.h follows.
  void SetBox(const LABox& box);
  void ExtendBox(const LABox& other);
};

// Moves whenever a region is made, is deleted from or absorbed in its list, or has its box written: an index of the
// boxes built at one revision holds while the revision stays, and can follow the latest box writes by their revisions.
uint64_t LA_RegionsRevision();
void LA_NoteRegionsChanged();  // Anything but a box written.
inline constexpr int kLoggedBoxChanges = 64;
// The region whose box was written at `revision`, one of the latest kLoggedBoxChanges; null for any other change, or
// one too old to say. Only an address, to compare with regions known to be alive.
const LARgn* LA_BoxChangedAt(uint64_t revision);

struct LAPicRgn : LARgn {
  LAPicRgn(int regionId, const LABox& box);
  void SaveBox();

  int frameId = 0;  // The frame that it lies in, or 0.
  LABox saved;      // These three: as they were before pictures were merged.
  int savedLeft2;
  int savedRight2;
  bool absorbed = false;  // Merged into another picture; it stays in the list as a remnant.
};

// --- Text ---

enum class LATextType {
  kNone = 0,  // No region has it.
  kBody = 1,
  kFooter = 2,
  kHeader = 3,
  kCaption = 4,
  kKeptOut = 5,  // A zone that zoning leaves alone; it leads the reading order.
  kGroupMember = 6,
  kTable = 7,
  kHeadline = 8,  // Secondary text that flows with the body.
  kNonBody = 9,
  kFrameText = 10,
};

enum class LANonBodyKind {
  kUnspecified = 0,
  kFramed = 1,
  kFootnote = 2,
  kStraddlingHeading = 3,
  kSpanningHeading = 4,  // Column assignment: also the text of a section's rest group.
  kOddColumn = 5,        // Also whatever else fits no column.
  kEdgeText = 6,
};

enum class LAPosition { kNone = 0, kLeft = 1, kCentre = 2, kRight = 3 };
enum class LAVote { kNo = 0, kUndecided = 1, kYes = 2 };

constexpr int kNoSection = -1;
constexpr int kNoColumn = -1;

// Who is stacked above and below a text region, and which region continues it.
struct LANeighbours {
  explicit LANeighbours(const LARgnList& owner) : aboveList(owner), placedAbove(owner), belowList(owner) {}

  uint32_t mark = 0;
  // Regions whose zones could not be merged form a chain instead: each names the next, all but the first are absorbed.
  int linkedId = 0;
  bool absorbed = false;
  bool leftText = false;  // Other plain text in the same rows reaches further left.
  bool rightText = false;
  bool wideLeftText = false;
  bool wideRightText = false;
  RgnIdList aboveList;
  RgnIdList placedAbove;  // Those above that the reading-order walk has visited.
  RgnIdList belowList;

  void Clear();  // The mark and the three lists.
  void Forget(int id, bool clearLink);
  int AboveCount() const { return aboveList.Count(); }
  int PlacedAboveCount() const { return placedAbove.Count(); }
  int BelowCount() const { return belowList.Count(); }
  int CountWideAbove() const;
  int CountWideBelow() const;
  LATextRgn* RightmostAbove() const;
  bool SoleBelowIsHeadline() const;
  bool BothSides() const { return leftText && rightText; }
  bool EitherSide() const { return leftText || rightText; }
  bool BothWideSides() const { return wideLeftText && wideRightText; }
  bool EitherWideSide() const { return wideLeftText || wideRightText; }
};

struct LATypeInfo {
  int linkedId = 0;          // A caption's picture.
  bool belowPicture = true;  // The caption's side: it starts at or below the picture's centre.
  bool mark = false;         // A heading across columns, which is an obstacle to stacking.
  LANonBodyKind subType = LANonBodyKind::kUnspecified;
};

// A font size is kept in 16 bits, and read signed: 65535, the zone's "unknown", becomes this.
constexpr int kUnknownFontSize = -1;

struct LAFontAttributes {
  LAVote boldVote = LAVote::kUndecided;
  LAVote italicVote = LAVote::kUndecided;
  LAVote fixedPitchVote = LAVote::kUndecided;
  int fontSize = 0;  // Points in the document model; before recognition, half the measured text height.
  int lineCount = 12;
};

// The defaults serve an import that needs only the boxes.
struct LATextOrigin {
  LAFontAttributes font = {};
  bool maskedZone = true;
  bool keptOutZone = false;
  bool headlineZone = false;
};

struct LATextRgn : LARgn {
  LATextRgn(int regionId, const LARgnList& owner, const LABox& box, const LATextOrigin& origin = {});

  std::optional<LANeighbours> neighbours;  // Kept-out text has none.
  std::optional<LATypeInfo> typeInfo;      // Of captions and non-body text.
  int fontSize = 0;
  LAVote italicVote = LAVote::kUndecided;
  LAVote boldVote = LAVote::kUndecided;
  LAVote fixedPitchVote = LAVote::kUndecided;
  LAVote edgesAlignedVote = LAVote::kUndecided;
  LAVote lastLineFullVote = LAVote::kUndecided;
  bool pictureKindZone = false;  // The zone enumeration called it a headline.
  bool maskedZone = false;       // Its zone has a content mask: inverse or shaded text.
  LATextType textType = LATextType::kBody;
  LATextType importedType = LATextType::kBody;
  LAPosition position = LAPosition::kNone;  // Of a header or footer.
  int lineCount = 1;                        // At least 1; the region's weight in every average.
  int sectionIndex = kNoSection;
  bool columnStart = false;  // It opens a section in the reading order.
  int columnIndex = 0;
  float captionScore = 0;  // The best so far.
  bool rightEdgeStrip = false;
  bool betweenNeighbours = false;  // Text is stacked close above and below it.
  bool insideOpenFrame = false;    // Two bars without sides enclose it; it stays body text.
  bool wide = false;
  bool markA = false;    // Its column ends short.
  bool markB = false;    // It ends a column that another follows.
  bool deleted = false;  // Merged away or dropped: it is in no list of the page, and only stale groups still hold it.

  // From LA_MeasureLines.
  bool measured = false;
  bool measuredOnce = false;
  int firstLine = -1;
  int lastLine = -1;
  int linePitch = -1;
  LAVote rightAlignCode = LAVote::kUndecided;
  LAVote leftAlignCode = LAVote::kUndecided;

  // From LA_FindNeighbours: the nearest region of any kind, or null. The region itself until then. A link to a region
  // that is deleted becomes null; whoever sets them tells the list (LARgnList::NoteNeighbourLinks).
  LARgn* above = this;
  LARgn* below = this;
  LARgn* leftNb = this;
  LARgn* rightNb = this;
  bool neighboursDone = false;

  void SetTextType(LATextType type);  // Makes or drops typeInfo to suit.
  void SetNonBody(LANonBodyKind subType);
  void SetImportedType(LATextType type);
  void RestoreImportedType() { SetTextType(importedType); }
  // These four leave typeInfo alone.
  void SetFooter() { textType = LATextType::kFooter; }
  void SetHeader() { textType = LATextType::kHeader; }
  void SetBody() { textType = LATextType::kBody; }
  void SetFrameText() { textType = LATextType::kFrameText; }

  void SetFontAttributes(const LAFontAttributes& font);
  void SetLineCount(int count) { lineCount = std::max(count, 1); }
  void SetMarkA() { markA = markB = true; }
  bool MarkAB() const { return markA || markB; }

  bool IsAbsorbed() const { return neighbours && neighbours->absorbed; }
  int LinkedId() const { return neighbours ? neighbours->linkedId : 0; }
  bool IsBodyOrHeadline() const { return textType == LATextType::kBody || textType == LATextType::kHeadline; }
  bool IsCaptionOrNonBody() const { return textType == LATextType::kCaption || textType == LATextType::kNonBody; }
  bool IsTextLike() const {
    return IsBodyOrHeadline() || textType == LATextType::kTable || textType == LATextType::kFrameText;
  }
  bool IsPlainText() const { return !IsAbsorbed() && IsTextLike(); }
  bool IsBodyCandidate() const { return !IsAbsorbed() && IsBodyOrHeadline(); }
  bool IsBodySized(int meanSizeX5) const;
  bool IsHeadingLike(int meanSizeX5) const;

  void SetAlignmentFromLines(std::span<const int> lefts, std::span<const int> rights);
  void MergeAttributes(const LATextRgn& other);
};

// Null unless the region is text.
inline LATextRgn* LA_AsText(LARgn* region) {
  return region != nullptr && region->kind == LARgnKind::kText ? static_cast<LATextRgn*>(region) : nullptr;
}

// --- Tables, which only the document model has ---

struct LATableRgn : LATextRgn {
  LATableRgn(int regionId, const LARgnList& owner, const LABox& box);

  // Gives the table's cells their rows and columns, and lists them in grid order. It collects the grid positions
  // (CollectGridPositions) with FindRows and FindColumns and computes columnPositions (ComputeColumnPositions).
  void AnalyzeGrid(LARgnList& list, int referenceLeft);

  PoolVector<int> columnPositions;  // columnCount + 1 lines, from the reference left edge.
  int cellCount = 0;
  int rowCount = 0;
  int columnCount = 0;
};

struct LACellRgn : LARgn {
  LACellRgn(int regionId, const LABox& box, const ZoneBorders& zoneBorders, int table)
      : LARgn(LARgnKind::kOther, regionId, box), tableId(table), borders(zoneBorders) {}

  int tableId;
  ZoneBorders borders;
  int firstRow = 0;
  int lastRow = 0;
  int firstColumn = 0;
  int lastColumn = 0;
};

// --- Rulings and frames ---

// Rulings are numbered from 0, so a link is optional rather than 0.
struct LARulingRgn : LARgn {
  using LARgn::LARgn;

  std::optional<int> widePairId;   // The next ruling round a box that is too tall to be a frame.
  std::optional<int> framePairId;  // The next ruling round a closed frame.
  bool insideFrame = false;

  bool ClosesBox() const { return widePairId || framePairId; }
  bool InFrame() const { return ClosesBox() || insideFrame; }
};

struct LAHRulingRgn : LARulingRgn {
  LAHRulingRgn(int regionId, const LABox& box) : LARulingRgn(LARgnKind::kHorizontalRuling, regionId, box) {}
  std::optional<int> openFramePairId;  // The other bar of a frame without sides.
};

struct LAVRulingRgn : LARulingRgn {
  LAVRulingRgn(int regionId, const LABox& box) : LARulingRgn(LARgnKind::kVerticalRuling, regionId, box) {}
  bool nearPicture = false;
};

struct LAFrameRgn : LARgn {
  LAFrameRgn(const LARgnList& owner, int regionId, const LABox& box)
      : LARgn(LARgnKind::kOther, regionId, box), members(owner) {}

  RgnIdList members;  // Its framed text.
  IdArray pictures;
  bool closed = false;  // It has sides.
  int64_t largestPictureArea = 0;
  int largestPictureId = 0;
  int64_t textAreaSum = 0;
  int lineSum = 0;

  void AddMember(int textId) { members.Append(textId); }
  void AddPicture(const LAPicRgn& picture);
  void AccumulateText(const LATextRgn& text);
  bool IsMostlyPicture() const { return lineSum <= 10 && largestPictureArea * 100 > textAreaSum * 80; }
  bool Contains(const LABox& box) const;
};

}  // namespace lumorix
