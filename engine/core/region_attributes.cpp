/*
 * Tells the generic property code how a Region is laid out: the type, starting value and locking
 * statuses of an attribute, and where in the record it lives. The rows and LocateAttribute work as
 * a pair keyed by the attribute id, the row giving the type and the function the address. A new
 * attribute therefore needs an entry in both, and its row type must fit the field. No region's
 * values are kept here; they stay in the Region passed in as the block.
 */
#include "engine/core/region_attributes.h"

#include "engine/core/engine.h"

namespace lumorix {
namespace {

using enum PropType;
using enum RegionAttr;

constexpr StatusFlags kLocked{StatusFlag::kRecognizing, StatusFlag::kBuildingRegionMap};

// The starting values differ from Region's own initialisers in places: kScalePercent is 100 here
// and 0 there, kMarginSide -1 and 0. A bare Region is therefore not one with default attributes.
// Rows without kLocked are pointers that carry no locking status.
PropDesc attributeRows[] = {
    {kList, kInteger, kTextZones, kLocked},
    {kKind, kInteger, 0, kLocked},
    {kLayer, kInteger, 0, kLocked},
    {kCallerValue, kInteger, 0, kLocked},
    {kFilter, kInteger, kDefaultFilter, kLocked},
    {kStrictness, kInteger, 1, kLocked},
    {kOutputFormat, kInteger, static_cast<int>(OutputFormat::kLatin1Text), kLocked},
    {kCoderType, kInteger, 1, kLocked},
    {kContentMask, kInteger, 0, kLocked},
    {kReadingOrder, kInteger, 0, kLocked},
    {kScalePercent, kInteger, 100, kLocked},
    {kTargetXDpi, kInteger, kPageDpi, kLocked},
    {kTargetYDpi, kInteger, kPageDpi, kLocked},
    {kBitsPerSample, kInteger, 1, kLocked},
    {kBandRows, kInteger, 64, kLocked},
    {kName, kString, 0, kLocked},
    {kBeginFieldText, kString, 0, kLocked},
    {kEndFieldText, kString, 0, kLocked},
    {kTransparent, kInteger, 0, kLocked},
    {kMarginSide, kInteger, -1, kLocked},
    {kParentTable, kInteger, -1, kLocked},
    {kStageData, kStagePointer, 0, kLocked},
    {kPictureCoder, kCoderPointer, 0, kLocked},
    {kTextLines, kStagePointer},
    {kFlags, kInteger, 0, kLocked},
    {kChain, kInteger, 0, kLocked},
    {kTextMeasure, kPointer},
    {kRunList, kPointer},
    {kLayoutRecord, kPointer},
    {kFlowGroup, kPointer},
    {kShapeType, kInteger, static_cast<int>(ShapeType::kPolygon), kLocked},
    {kZoneLines, kPointer},
    {kRunSource, kPointer},
};

// Returns the address of the field, not its value, so for a text or pointer attribute the result
// points at the stored pointer. The enum fields have int as their underlying type, which lets
// their rows be kInteger.
void* LocateAttribute(void* block, const PropDesc& row) {
  Region& region = *static_cast<Region*>(block);
  switch (static_cast<RegionAttr>(row.id)) {
    case kList: return &region.list;
    case kKind: return &region.kind;
    case kLayer: return &region.layer;
    case kCallerValue: return &region.callerValue;
    case kFilter: return &region.filter;
    case kStrictness: return &region.strictness;
    case kOutputFormat: return &region.outputFormat;
    case kCoderType: return &region.coderType;
    case kContentMask: return &region.contentMask;
    case kReadingOrder: return &region.readingOrder;
    case kScalePercent: return &region.scalePercent;
    case kTargetXDpi: return &region.targetXDpi;
    case kTargetYDpi: return &region.targetYDpi;
    case kBitsPerSample: return &region.bitsPerSample;
    case kBandRows: return &region.bandRows;
    case kName: return &region.name;
    case kBeginFieldText: return &region.beginFieldText;
    case kEndFieldText: return &region.endFieldText;
    case kTransparent: return &region.transparent;
    case kMarginSide: return &region.marginSide;
    case kParentTable: return &region.parentTable;
    case kStageData: return &region.stageData;
    case kPictureCoder: return &region.pictureCoder;
    case kTextLines: return &region.textLines;
    case kFlags: return &region.flags;
    case kChain: return &region.chain;
    case kTextMeasure: return &region.textMeasure;
    case kRunList: return &region.runList;
    case kLayoutRecord: return &region.layoutRecord;
    case kFlowGroup: return &region.flowGroup;
    case kShapeType: return &region.shapeType;
    case kZoneLines: return &region.zoneLines;
    case kRunSource: return &region.runSource;
  }
  // Reached only by an id that has no case, such as the unused numbers 22 and 25.
  return nullptr;
}

// Refers to the rows instead of copying them, so they stay writable although the table is
// constexpr.
constexpr PropTable kAttributeTable{attributeRows, LocateAttribute};

}  // namespace

const PropTable& Rgn_AttributeTable() { return kAttributeTable; }

}  // namespace lumorix
