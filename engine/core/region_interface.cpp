// The region table as the engine's caller reaches it.
#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/region_internal.h"

namespace lumorix {
namespace {

constexpr int kPackBitsCoder = static_cast<int>(Compression::kPackBits);
constexpr int kUnsupportedCoder = static_cast<int>(Compression::kT4TwoDimensional);

// Refuses the kinds from kTable (17) upwards, which only the engine makes; kSolidBlock (16) still
// passes.
bool IsForbidden(const PropRecord& record) {
  return (record.Names(RegionAttr::kKind) && record.value >= static_cast<int>(RegionKind::kTable)) ||
         (record.Names(RegionAttr::kCoderType) && record.value == kUnsupportedCoder);
}

bool AffectsLayout(const PropRecord& record) {
  return record.Names(RegionAttr::kList) || record.Names(RegionAttr::kKind) || record.Names(RegionAttr::kReadingOrder);
}

// Looks only at what this call sets, so a call that leaves the sample depth alone is not checked
// for grey.
bool AsksForGrey(const PropRecord& record) { return record.Names(RegionAttr::kBitsPerSample) && record.value != 1; }

// Grey is made only by reducing both axes by 2, 4 or 8, to four bits a sample in PackBits.
bool CanBeGreyPicture(const Region& region) {
  // Reads the region's stored values, because some may come from an earlier call or from the
  // default region.
  if (region.bitsPerSample != 4 || region.scalePercent != 100 || region.coderType != kPackBitsCoder) return false;
  const PageImageState& image = Img_State();
  return std::ranges::any_of(std::array<int64_t, 3>{2, 4, 8}, [&](int64_t reduction) {
    // One reduction must fit both axes: a page of 300 by 300 dpi allows a target of 150 by 150,
    // but not 150 by 75. kPageDpi (-1) never matches a positive resolution, and the test for xDpi
    // above 0 keeps a target of 0 from matching an unknown one.
    return image.xDpi > 0 && image.xDpi == region.targetXDpi * reduction && image.yDpi == region.targetYDpi * reduction;
  });
}

}  // namespace

int D_DefineRegion(int id, std::span<const PropRecord> attributes, const Polygon* shape) {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kDefineRegion)) return refusal;
  if (std::ranges::any_of(attributes, IsForbidden)) return kErrBadArgument;
  // The flag is cleared before the region is defined, so it stays cleared even when Rgn_Define
  // fails.
  if (shape != nullptr || std::ranges::any_of(attributes, AffectsLayout)) {
    Eng_ClearStatusFlags(StatusFlag::kLayoutAnalysed);
  }

  const HostViewScope hostView;
  const int defined = Rgn_Define(id, attributes, shape);
  if (defined < 0) return defined;
  Region& region = *Rgn_Find(defined);
  // A region defined before the image is complete is not cut below; this flag lets
  // Rgn_CutCallersRegionsToImage find it later.
  region.flags.Set(RegionFlag::kFixed);
  // Only what lies on the image is kept: a zone reaching far beyond it would put its words further from its edges
  // than 16-bit coordinates say, and read nothing.
  if (shape != nullptr) Rgn_CutCallersRegionToImage(defined);
  // The region stays defined as asked even when the grey check makes the result kErrBadRegion.
  return std::ranges::any_of(attributes, AsksForGrey) && !CanBeGreyPicture(region) ? kErrBadRegion : defined;
}

int D_DefineImageRegion(int list) {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kDefineImageRegion)) return refusal;
  const HostViewScope hostView;
  return Rgn_DefineImageRegion(list);
}

int D_DeleteRegion(int id) {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kDeleteRegion)) return refusal;
  Eng_ClearStatusFlags(StatusFlag::kLayoutAnalysed);

  const HostViewScope hostView;
  // Handled apart because Rgn_Lookup yields a single region; any other list id deletes just that
  // list's next region.
  if (id == kEveryList) {
    Rgn_DeleteList(kEveryList);
    return kOk;
  }
  const int found = Rgn_Lookup(id);
  // Also refuses region 0, whose attributes every new region copies.
  if (found <= kDefaultRegion) return kErrBadRegion;
  // A cell cannot be deleted alone; it goes with the chain of its table.
  return Rgn_Find(found)->kind == RegionKind::kTableCell ? kErrProtectedRegion : Rgn_Delete(found);
}

int D_GetRegion(int id, std::span<PropRecord> attributes, Polygon* shape) {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kGetRegion)) return refusal;
  const HostViewScope hostView;
  Polygon stored;
  const int found = Rgn_GetAttrs(id, attributes, &stored);
  if (found < 0 || shape == nullptr) return found;

  // On entry vertexCount is the room in the caller's buffer, and a null buffer counts as none, so
  // only the box is returned. With 6 stored points and room for 4, the first 4 are copied and the
  // count becomes 4. The points are copied because `stored` merely points at the region's own.
  const int room = shape->vertices != nullptr ? std::max(shape->vertexCount, 0) : 0;
  shape->vertexCount = std::min(stored.vertexCount, room);
  shape->box = stored.box;
  std::copy_n(stored.vertices, shape->vertexCount, shape->vertices);
  return found;
}

int D_ResetRegionCursor(int list) {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kResetRegionCursor)) return refusal;
  Rgn_ResetCursor(list);
  return kOk;
}

}  // namespace lumorix
