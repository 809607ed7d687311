#include "engine/zones/zone_remap.h"

#include <array>
#include <numeric>

#include "engine/core/error_codes.h"
#include "engine/page/label_map.h"
#include "engine/zones/zone_label_map.h"
#include "engine/zones/zone_shapes.h"

namespace lumorix {
namespace {

std::array<uint16_t, kLastZoneId + 1> remap;

bool IsInTable(int label) { return label >= 0 && label <= kLastZoneId; }

}  // namespace

void Zone_ResetRemap() { std::iota(remap.begin(), remap.end(), uint16_t{0}); }

int Zone_GetRemap(int label) { return IsInTable(label) ? remap[label] : label; }

void Zone_SetRemap(int label, int zone) {
  if (IsInTable(label) && IsInTable(zone)) remap[label] = static_cast<uint16_t>(zone);
}

bool Zone_ResolveRemap() {
  bool changes = false;
  for (int label = 0; label <= kLastZoneId; ++label) {
    uint16_t& zone = remap[label];
    for (int steps = 0; remap[zone] != zone && steps < kLastZoneId; ++steps) zone = remap[zone];
    changes = changes || zone != label;
  }
  return changes;
}

void Zone_ApplyRemap(LabelMap& map) {
  const LabelExtent extent = map.zoneExtent;
  for (int y = extent.minY; map.image != nullptr && y <= extent.maxY; ++y) {
    uint16_t* const cells = map.image->Row<uint16_t>(y);
    // A row is long runs of one label, whose mapping is looked up once a run.
    uint16_t from = 0;
    auto to = static_cast<uint16_t>(Zone_GetRemap(from));
    for (int x = extent.minX; x <= extent.maxX; ++x) {
      if (cells[x] != from) {
        from = cells[x];
        to = static_cast<uint16_t>(Zone_GetRemap(from));
      }
      cells[x] = to;
    }
  }
}

void Zone_DeleteLabelledZone(int zone) {
  if (LabelMap* map = Zone_GetLabelMap()) --map->labelCount;
  // The regions of the zone's chain go with it, and their cells to no zone: a zone traced later into one of their
  // slots would otherwise take in what is left of them.
  const auto linked = [](int id) { return id >= 1 ? Rgn_Find(id) : nullptr; };
  const Region* owner = Rgn_Find(zone);
  const Region* member = owner != nullptr && owner->parentTable < 1 ? linked(owner->chain) : nullptr;
  for (int steps = 0; member != nullptr && member != owner && steps < kLastZoneId; ++steps) {
    if (member->kind != RegionKind::kTableCell || member->flowGroup == nullptr) Zone_SetRemap(member->id, kNoZoneLabel);
    member = linked(member->chain);
  }
  Rgn_Delete(zone);
}

int Zone_Absorb(int absorbed, int keeper, const Polygon& outline) {
  Zone_SetRemap(absorbed, Zone_GetRemap(keeper));
  Zone_DeleteLabelledZone(absorbed);
  return Zone_SetOutline(keeper, outline) < 0 ? kZoneNotRedefined : kOk;
}

int Zone_JoinOutlines(int absorbed, int keeper, AddedBox added, Polygon& outline) {
  // A zone of the caller's may have gone with the chain of one that was absorbed earlier.
  if (Rgn_Find(absorbed) == nullptr || Rgn_Find(keeper) == nullptr) return kZoneNotRedefined;
  return Poly_Join(Zone_Shape(absorbed), Zone_Shape(keeper), outline, added == AddedBox::kOfNarrower);
}

int Zone_JoinInto(int absorbed, int keeper, AddedBox added) {
  OwnedPolygon outline;
  const int status = Zone_JoinOutlines(absorbed, keeper, added, outline);
  return status != kOk ? status : Zone_Absorb(absorbed, keeper, outline);
}

}  // namespace lumorix
