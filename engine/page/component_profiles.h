// Projection profiles. Components that stand in text lines give a profile down the page that swings far more than
// their profile along a diagonal; the specks of a halftone give two alike.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/core/pool_allocator.h"
#include "engine/page/component_chains.h"

namespace lumorix {

// Page pixels.
struct ProfileArea {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

// Both per component, scaled so that 100 means two steps of the profile for each.
struct ProfileContrast {
  int variation = 0;  // Of the profile down the page.
  int contrast = 0;   // What it has over the diagonal one.
};

// Measured in vertical strips an inch wide, merged for as long as that sharpens the contrast; wide strips blur skewed
// lines. Nothing without records or for an empty area.
std::optional<ProfileContrast> Ccr_ProfileContrast(CcrRecords records, const ProfileArea& area, int xDpi, int yDpi);

int64_t Ccr_SumVariation(std::span<const uint16_t> profile);
void Ccr_AddProfiles(std::span<uint16_t> sum, std::span<const uint16_t> added);

// How far each value stands above the deeper of the two valleys beside it.
PoolVector<uint32_t> Ccr_PeakProminence(std::span<const uint32_t> values);

// A row of counters from the current pool.
struct CcrProfile {
  std::span<uint32_t> bins;
};

CcrProfile* Ccr_NewProfile(int binCount);  // Null without memory.
void Ccr_FreeProfile(CcrProfile* profile);
void Ccr_ClearProfile(CcrProfile& profile);
uint32_t Ccr_ProfileBin(const CcrProfile& profile, int index);
uint32_t Ccr_ProfileSum(const CcrProfile& profile);
// The steps between neighbouring bins, without their signs.
void Ccr_ProfileDifferences(const CcrProfile& profile, CcrProfile& differences);
// The index of the first largest, or smallest, of the bins from..to, which must lie in the profile.
int Ccr_ProfileExtremum(const CcrProfile& profile, int from, int to, bool findMax, uint32_t& value);

}  // namespace lumorix
