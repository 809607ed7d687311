/*
 * Fills the caller's access table for the chosen mode and converts between pixels and tenths of a
 * millimetre, rounding to the nearest.
 */
#include "engine/zones/zone_access.h"

#include "engine/core/resolution.h"
#include "engine/zones/document_zones.h"
#include "engine/zones/region_zones.h"

namespace lumorix {
namespace {

constexpr int64_t kTenthsPerInch = kTenthMmPerInch;

}  // namespace

int Zat_FillTable(ZoneAccessTable& table, ZoneAccessMode mode) {
  if (mode == ZoneAccessMode::kDocument) table = Zat_DocumentTable();
  if (mode == ZoneAccessMode::kRegionTable) {
    Zat_AttachLayoutRecords();
    table = Zat_RegionTable();
  }
  return 0;
}

// A page read from markup may come without a resolution.
int Zat_PxTo01mm(int dpi, int pixels) {
  // Adding half of dpi rounds the quotient: 10 pixels at 300 dpi give (2540 + 150) / 300 = 8.
  return dpi > 0 ? static_cast<int>((pixels * kTenthsPerInch + dpi / 2) / dpi) : 0;
}

int Zat_PxTo01mmSym(int dpi, int pixels) {
  return pixels >= 0 ? Zat_PxTo01mm(dpi, pixels) : -Zat_PxTo01mm(dpi, -pixels);
}

int Zat_01mmToPx(int tenths, int dpi) {
  return static_cast<int>((int64_t{tenths} * dpi + kTenthsPerInch / 2) / kTenthsPerInch);
}

}  // namespace lumorix
