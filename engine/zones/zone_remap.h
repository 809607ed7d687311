// While freshly traced zones are joined, the label map still carries their first ids. The remap table records which
// zone took over which, so that the map is relabelled only once, after the last pass.
#pragma once

namespace lumorix {

struct LabelMap;
struct Polygon;

// The zone that was to take over another cannot be given its new outline.
constexpr int kZoneNotRedefined = -4;

void Zone_ResetRemap();
// The zone to which the label's pixels go; kNoZoneLabel when they go to none.
int Zone_GetRemap(int label);
void Zone_SetRemap(int label, int zone);
// Makes every entry name its final zone. True when some label has to change.
bool Zone_ResolveRemap();
// Rewrites the cells within the map's zone extent by the resolved table.
void Zone_ApplyRemap(LabelMap& map);

// Deletes a zone and takes it off the label map's count.
void Zone_DeleteLabelledZone(int zone);
// `keeper` gets the outline and the pixels of `absorbed`, which is deleted. 0 or kZoneNotRedefined.
[[nodiscard]] int Zone_Absorb(int absorbed, int keeper, const Polygon& outline);

// Which of two zones is added to the outline of the other as a plain box.
enum class AddedBox { kOfLower, kOfNarrower };

// The outline that a join of the two zones would have. 0 or Poly_Join's failure.
[[nodiscard]] int Zone_JoinOutlines(int absorbed, int keeper, AddedBox added, Polygon& outline);
// Zone_Absorb with that outline.
[[nodiscard]] int Zone_JoinInto(int absorbed, int keeper, AddedBox added);

}  // namespace lumorix
