#include "module/zones.h"

#include <algorithm>
#include <optional>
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

// The part of the rectangle that lies on the image, as the engine's inclusive edges, or nothing when no pixel does:
// an empty or inverted rectangle holds none. The engine's coordinates have 16 bits: it would read nothing of a
// rectangle that reaches further beyond the image than they can say.
std::optional<Rect> OnImage(const host::HostRect& rectangle, const host::IMG_INFO& image) {
  const int32_t left = std::max(rectangle.left, 0);
  const int32_t top = std::max(rectangle.top, 0);
  const int32_t right = std::min({rectangle.right, image.width, kMaxImageSide + 1});
  const int32_t bottom = std::min({rectangle.bottom, image.height, kMaxImageSide + 1});
  if (left >= right || top >= bottom) return std::nullopt;
  return Rect::FromEdges(left, top, right - 1, bottom - 1);
}

// A zone of which nothing lies on the image is passed over, and reads as the empty zone that it is: there is no more
// reason to refuse the page for it than for a zone of white paper. Its index still counts in the reading order.
constexpr int kNothingOnImage = 0;

int DefineRegion(const host::CZone& zone, const host::IMG_INFO& image, int index, int filter) {
  alignas(Vertex) std::byte stackBuffer[kUsualRectangleCount * sizeof(Rect)];
  auto* points = static_cast<Vertex*>(host::D_RmAllocA(stackBuffer, zone.rectangles.size() * sizeof(Rect)));
  if (!points) return kErrOutOfMemory;
  const ScopeGuard freePoints([&] { host::D_RmFreeA(stackBuffer, points); });

  Polygon shape = {.box = {}, .vertices = points};
  for (const host::HostRect& rectangle : zone.rectangles) {
    const std::optional<Rect> part = OnImage(rectangle, image);
    if (!part) continue;
    shape.box = shape.vertexCount == 0
                    ? *part
                    : Rect{std::min(shape.box.left, part->left), std::min(shape.box.top, part->top),
                           std::max(shape.box.right, part->right), std::max(shape.box.bottom, part->bottom)};
    points[shape.vertexCount++] = {part->left, part->top};
    points[shape.vertexCount++] = {part->right, part->bottom};
  }
  if (shape.vertexCount == 0) return kNothingOnImage;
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
  const host::CImage* image = hostPage->GetImage(host::kOcrImageIndex);
  if (!image) return kErrBadArgument;

  int defined = 0;
  for (int index = 0; index < hostPage->zones.OCRZoneCount(); ++index) {
    const host::CZone& zone = hostPage->zones.OCRZone(index);
    if (!IsRecognisable(zone)) continue;
    const int region = DefineRegion(zone, image->info, index, FilterOf(page, zone));
    if (region < 0) return region;
    if (region != kNothingOnImage) ++defined;
  }
  Eng_SetSubstitutions(static_cast<bool>(host::sts_bEnableSubstitutions));
  return defined;
}

}  // namespace lumorix
