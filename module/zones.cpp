#include "module/zones.h"

#include <algorithm>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/scope_guard.h"
#include "host/settings.h"
#include "module/languages.h"
#include "module/log.h"
#include "module/shared_filters.h"

namespace lumorix {
namespace {

constexpr size_t kMaxZoneCharacters = 256;
constexpr size_t kUsualRectangleCount = 16;

bool IsRecognisable(const host::CZone& zone) {
  return HoldsMachinePrint(zone) && zone.subKind != host::ZoneSubKind::kIgnored;
}

// The zone's characters that the engine's code page has.
std::string EnabledCodes(host::PageHandle page, const host::CZone& zone) {
  std::u16string characters(host::ChrPageGetNumberOfEnabledInSet(page, zone.filterCode), 0);
  host::ChrPageUGetEnabledInSet(page, zone.filterCode, characters.data());
  std::string codes;
  for (const char16_t character : characters) {
    uint8_t code = 0;
    if (host::ChrConvUnicode2CP(character, CurrentLanguageSetup().codePage, code) != host::kSuccess || code == 0)
      continue;
    if (codes.size() == kMaxZoneCharacters) break;
    codes += static_cast<char>(code);
  }
  return codes;
}

int FilterOf(host::PageHandle page, const host::CZone& zone) {
  if (zone.filterCode == host::kLanguageFilterCode) return CurrentLanguageSetup().languageFilter;
  return SharedCharacterFilter(EnabledCodes(page, zone));
}

// The engine's coordinates have 16 bits; a wrapped edge would put the zone somewhere else on the page.
Rect Inclusive(const host::HostRect& rectangle) {
  const auto edge = [](int32_t pixels) { return std::clamp(pixels, -kMaxImageSide, kMaxImageSide); };
  return Rect::FromEdges(edge(rectangle.left), edge(rectangle.top), edge(rectangle.right) - 1,
                         edge(rectangle.bottom) - 1);
}

int DefineRegion(const host::CZone& zone, int index, int filter) {
  alignas(Vertex) std::byte stackBuffer[kUsualRectangleCount * sizeof(Rect)];
  auto* points = static_cast<Vertex*>(host::D_RmAllocA(stackBuffer, zone.rectangles.size() * sizeof(Rect)));
  if (!points) return kErrOutOfMemory;
  const ScopeGuard freePoints([&] { host::D_RmFreeA(stackBuffer, points); });

  Polygon shape = {.box = Inclusive(zone.bounds), .vertices = points};
  for (const host::HostRect& rectangle : zone.rectangles) {
    const Rect part = Inclusive(rectangle);
    points[shape.vertexCount++] = {part.left, part.top};
    points[shape.vertexCount++] = {part.right, part.bottom};
    shape.box = {std::min(shape.box.left, part.left), std::min(shape.box.top, part.top),
                 std::max(shape.box.right, part.right), std::max(shape.box.bottom, part.bottom)};
  }
  const PropRecord attributes[] = {
      PropRecord::Int(RegionAttr::kFilter, filter),
      PropRecord::Int(RegionAttr::kList, kTextZones),
      PropRecord::Int(RegionAttr::kReadingOrder, index),
      PropRecord::Int(RegionAttr::kContentMask, ContentMask::kNone),
  };
  return D_DefineRegion(kNewRegion, attributes, &shape);
}

}  // namespace

int SetRegionIntoLumorix(host::PageHandle page) {
  Log_Entry("SetRegionIntoLumorix", "hPage=%p", page);
  const host::CPage* hostPage = host::CPage::CheckHandle(page);
  if (!hostPage) return kErrBadArgument;

  int defined = 0;
  for (int index = 0; index < hostPage->zones.OCRZoneCount(); ++index) {
    const host::CZone& zone = hostPage->zones.OCRZone(index);
    if (!IsRecognisable(zone)) continue;
    if (const int region = DefineRegion(zone, index, FilterOf(page, zone)); region < 0) return region;
    ++defined;
  }
  Eng_SetSubstitutions(static_cast<bool>(host::sts_bEnableSubstitutions));
  return defined;
}

}  // namespace lumorix
