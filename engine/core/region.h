// The region table: the zones of a page, defined by the caller or by the page analysis, and a few regions that hold
// page-wide masks. A region has a shape and attributes and belongs to one list. Regions live until they are deleted,
// at the latest when the session ends.
//
// Lists are walked through cursors that the table keeps. Creating or deleting a region, or setting its list, layer,
// reading order or parent, rewinds all of them; so a loop that changes regions should run over Rgn_Collect.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <type_traits>

#include "engine/bitmap/polygon.h"
#include "engine/core/flag_set.h"
#include "engine/core/pool_containers.h"
#include "engine/core/property.h"

namespace lumorix {

struct RunList;
struct TextLine;

constexpr int kDefaultRegion = 0;  // Every new region copies its attributes.
constexpr int kLastZoneId = 2500;  // The ids above are the engine's own and hidden from its caller.
constexpr int kRuleJunctionRegion = 2501;
constexpr int kSeparationMaskRegion = 2502;
constexpr int kGraphicsMaskRegion = 2503;
constexpr int kLastRegionId = 2510;

// The pseudo ids, which stand wherever a region id does. A list or an order means its next region.
enum RegionListId : int {
  kNewRegion = 2511,   // The first free slot.
  kAllRegions = 3511,  // In slot order.
  kSecondaryZones = 3512,
  kTextZones = 3513,
  kNonTextZones = 3514,
  kVerticalRuleZones = 3515,
  kHorizontalRuleZones = 3516,
  kAuxiliaryRegions = 3517,  // Hidden from the caller.
  kZoningWorkList = 3518,
  kSpareList = 3519,
  kReadingOrder = 3520,   // The text zones by RegionAttr::kReadingOrder.
  kPaintingOrder = 3521,  // All regions by RegionAttr::kLayer.
  kEveryList = -777,      // For deleting and for rewinding.
};

enum class RegionKind : int {
  kOrdinary = 0,
  kFrame = 1,             // A container.
  kCaption = 2,           // A container that the layout analysis has tied to a picture.
  kPictureText = 3,       // Text traced among pictures. It is recognised like any other.
  kTopBand = 4,           // The header line of a fax; kept out of automatic zoning.
  kGraphics = 5,          // A non-text zone that the separation found to hold graphics.
  kOtherNonText = 6,      // One that it did not.
  kLooseCaptionText = 7,  // Laid out as a caption, but of no picture.
  kLinkedCaptionText = 8,
  kFooter = 9,
  kHeader = 10,
  kVerticalRule = 11,    // A rule zone moved to the text list.
  kHorizontalRule = 12,  // Likewise.
  kSecondaryPiece = 13,
  kBurnIntoGraphics = 14,
  kNonBodyText = 15,
  kSolidBlock = 16,
  kTable = 17,  // A container. This kind and those above it are made by the engine only.
  kTableCell = 18,
  kRuleJunctions = 20,
  kPageMask = 21,
  kTracedFromPictureMask = 3518,  // Only while automatic zoning runs.
  kSetAside = 3519,               // Likewise: one of the caller's non-text zones.
};

enum class ShapeType : int {
  kPolygon = 1,
  kRectangleList = 2,  // The points are pairs (left, top), (right, bottom).
};

// Inverse text and the like are read through a content mask.
enum class ContentMask : int { kNone = 0, kBuilt = 1, kWanted = 2 };

enum class RegionFlag : uint32_t {
  kWholeImage = 0x100,      // Made by the engine over the whole image.
  kFixed = 0x200,           // Defined through the interface; the zone passes leave it alone.
  kRoughText = 0x1000,      // Zoned from a solid block.
  kWordHandedOut = 0x4000,  // This mark and the next last for one recognition.
  kLinesTakenUp = 0x8000,   // Line assembly has finished with the region.
};
using RegionFlags = FlagSet<RegionFlag>;

constexpr int kStrictLexicon = 2;  // Of RegionAttr::kStrictness.
constexpr int kPageDpi = -1;       // Of RegionAttr::kTargetXDpi and kTargetYDpi: a picture keeps the page's resolution.

// The fields of Region say what each means.
enum class RegionAttr : uint32_t {
  kList = 1,
  kKind = 2,
  kLayer = 3,
  kCallerValue = 4,
  kFilter = 5,
  kStrictness = 6,
  kOutputFormat = 7,
  kCoderType = 8,
  kContentMask = 9,
  kReadingOrder = 10,
  kScalePercent = 11,
  kTargetXDpi = 12,
  kTargetYDpi = 13,
  kBitsPerSample = 14,
  kBandRows = 15,
  kName = 16,
  kBeginFieldText = 17,
  kEndFieldText = 18,
  kTransparent = 19,
  kMarginSide = 20,
  kParentTable = 21,
  kStageData = 23,
  kPictureCoder = 24,
  kTextLines = 26,
  kFlags = 27,
  kChain = 28,
  kTextMeasure = 29,
  kRunList = 30,
  kLayoutRecord = 31,
  kFlowGroup = 32,
  kShapeType = 33,
  kZoneLines = 34,
  kRunSource = 35,
};

// Read the fields freely. Write `list`, `layer`, `readingOrder`, `parentTable` and the shape only through Rgn_Define or
// Rgn_SetAttr, which keep the lists and orders in step.
struct Region {
  Polygon shape;  // The region owns the points.
  int id = 0;

  int list = 0;  // A RegionListId.
  RegionKind kind = RegionKind::kOrdinary;
  int layer = 0;  // A larger value lies above.
  int readingOrder = 0;
  ShapeType shapeType = ShapeType::kPolygon;
  RegionFlags flags;
  ContentMask contentMask = ContentMask::kNone;
  int transparent = 0;  // 1: it does not cover the regions under it.
  int marginSide =
      0;  // The zone's class. -1 untested; else the margin material found: 0 none, 1 left, 2 right, 3 both.
  int parentTable = 0;  // Of a cell. Below 1, the chain belongs to this region.
  int chain = 0;        // The first child, or a child's next sibling; below 1 ends the chain.
  int filter = 0;       // A CharFilter's id.
  int strictness = 0;
  int callerValue = 0;   // Only kept.
  int outputFormat = 0;  // Only kept.

  // How a picture is encoded.
  int coderType = 0;
  int scalePercent = 0;
  int targetXDpi = 0;  // In dots per inch, or kPageDpi.
  int targetYDpi = 0;
  int bitsPerSample = 0;
  int bandRows = 0;

  // Owned texts, or null.
  char* name = nullptr;
  char* beginFieldText = nullptr;
  char* endFieldText = nullptr;

  // Each is released by its attribute's free callback, the first three at the end of every recognition.
  void* stageData = nullptr;
  void* pictureCoder = nullptr;
  TextLine* textLines = nullptr;  // The head of the region's list.
  void* textMeasure = nullptr;
  RunList* runList = nullptr;
  void* layoutRecord = nullptr;
  void* flowGroup = nullptr;  // A cell that has one is not deleted by Rgn_Delete.
  void* zoneLines = nullptr;
  void* runSource = nullptr;
};

// --- Finding and walking ---

// The record of an ordinary id (or kDefaultRegion); null for an empty slot or any other id. Moves no cursor.
Region* Rgn_Find(int id);
// The next region of a list or order, the first free slot, or an ordinary id itself (even an empty slot's); else -1.
int Rgn_Next(int id);
// The same, but kErrBadRegion unless the result is a region.
int Rgn_Lookup(int id);
// Every region of a list or order, from its start. Moves no cursor.
PoolVector<int> Rgn_Collect(int list);

using RegionCursors = std::array<int, kPaintingOrder - kAllRegions + 1>;
void Rgn_ResetCursor(int list);
void Rgn_SaveCursors(RegionCursors& cursors);
void Rgn_RestoreCursors(const RegionCursors& cursors);

// Lets a walk run inside another: puts all cursors back when the scope ends.
class [[nodiscard]] RegionCursorScope {
 public:
  RegionCursorScope() { Rgn_SaveCursors(saved_); }
  explicit RegionCursorScope(int listToRewind) : RegionCursorScope() { Rgn_ResetCursor(listToRewind); }
  RegionCursorScope(const RegionCursorScope&) = delete;
  RegionCursorScope& operator=(const RegionCursorScope&) = delete;
  ~RegionCursorScope() { Rgn_RestoreCursors(saved_); }

 private:
  RegionCursors saved_;
};

int Rgn_CountInList(int list);  // kErrBadRegion for anything but a list or kAllRegions.
int Rgn_CountZones(int list);   // The same, but kAllRegions counts only secondary, text and non-text zones.
bool Rgn_GetChangedFlag();      // No operation raises it.
// Rises with every new region and every change of a region's list, shape or shape type, and never falls, not even for
// a new table: an index over the zones that was built at one count still holds while the count is the same, as long
// as it passes over the ids of regions that have gone since, for a removal does not count.
uint64_t Rgn_ChangeCount();
// Rises with every new region and every change of a region's shape or shape type, but not with a move to another
// list: an index of the regions' boxes that was built at one count holds while it is the same, under the same terms.
uint64_t Rgn_ShapeChangeCount();
// For changes made to the shapes in place, outside Rgn_Define. Moves both counts.
void Rgn_NoteShapesChanged();
// How many regions have a chain (RegionAttr::kChain of 1 or more). Without any, no region is listed in another's.
int Rgn_CountChainedRegions();
// Whether a walk over kReadingOrder meets the region, found by a search instead of the walk.
bool Rgn_ReadingOrderReaches(int id);

// --- Defining and reading. Results are the region's id or a negative code unless stated. ---

// Makes the region if its slot is empty, copies the shape (if it has points), then applies the records in order.
int Rgn_Define(int id, std::span<const PropRecord> records, const Polygon* shape = nullptr);
inline int Rgn_Define(int id, std::initializer_list<PropRecord> records, const Polygon* shape = nullptr) {
  return Rgn_Define(id, std::span(records.begin(), records.size()), shape);
}

// Keeps of the region's shape what lies on `image`: every pixel of the image that the shape covered, and no other. A
// shape that lay wholly off the image becomes the empty shape. A shape far off the image would put the region's
// words further from its edges than the engine's 16-bit coordinates reach.
void Rgn_CutToImage(int id, const Rect& image);

// `value` is an integer or an enumerator.
template <typename Value>
int Rgn_SetAttr(int id, RegionAttr attribute, Value value) {
  return Rgn_Define(id, {PropRecord::Int(attribute, value)});
}

// Frees the old value through the attribute's callback. 0 or a negative code.
int Rgn_SetPtrAttr(int id, RegionAttr attribute, void* pointer);
int Rgn_SetAttrDestructor(RegionAttr attribute, PropFreeFn free);

// `shape` receives the count, the box and a pointer to the region's own points.
int Rgn_GetAttrs(int id, std::span<PropRecord> records, Polygon* shape = nullptr);
int Rgn_GetAttr(int id, RegionAttr attribute);       // The value or a negative code.
void* Rgn_GetAttrRaw(int id, RegionAttr attribute);  // A text or a pointer as it is stored, or null.
void* Rgn_GetPtrAttr(int id, RegionAttr attribute);  // Null also for a bad region.

template <typename Record>
Record* Rgn_GetPtrAttr(int id, RegionAttr attribute) {
  return static_cast<Record*>(Rgn_GetPtrAttr(id, attribute));
}

int Rgn_SetFlags(int id, RegionFlags flags);
int Rgn_ClearFlags(int id, RegionFlags flags);
bool Rgn_TestFlags(int id, RegionFlags mask);  // Any of them; false for a bad region.

bool Rgn_IsContainerKind(int id);
// The first region of the chain whose box holds the given one; otherwise a value below 1.
int Rgn_FindChildContaining(int id, int top, int bottom, int left, int right);
int Rgn_FilterDiffers(int first, int second);  // 1, 0 or kErrBadRegion.

// A region over the whole image, with RegionFlag::kWholeImage.
int Rgn_DefineImageRegion(int list);

// --- Deleting ---

int Rgn_Delete(int id);  // With the chain that belongs to it.
void Rgn_DeleteList(int list);
void Rgn_DeleteAll();
void Rgn_DeleteEngineRegions(int list);  // Those with RegionFlag::kWholeImage.
void Rgn_ReleaseStageAttrs(int id);      // What a recognition has left on the region.

// --- The whole table ---

void Rgn_Rotate180();
// Cuts the regions defined through the interface to the image once it is complete (Rgn_CutToImage); before that,
// does nothing.
void Rgn_CutCallersRegionsToImage();
// Cuts the one region the same way.
void Rgn_CutCallersRegionToImage(int id);
// Paints every region into the zone label map once the image is complete. 0 or a negative code.
int Eng_BuildRegionMap();

}  // namespace lumorix
