#include "engine/page/component_statistics.h"

#include <algorithm>
#include <cstring>

#include "engine/core/image_library.h"
#include "engine/page/component_set.h"
#include "ipshared/src/i_label.h"

namespace lumorix {
namespace {

constexpr CompProperty kProperties[] = {&CompProps::x,      &CompProps::y,    &CompProps::width,   &CompProps::height,
                                        &CompProps::pixels, &CompProps::area, &CompProps::density, &CompProps::aspect};

// Runs one of the library's labellings over the region, which is in the library's byte order meanwhile.
template <typename Labelling, typename Sink>
void LabelRegion(const CompStats& stats, Labelling label, Sink sink, void* user) {
  if (stats.width < 1 || stats.height < 1) return;
  const IpLabelOptions options = {.connectivity =
                                      stats.eightConnected ? IpConnectivity::kEight : IpConnectivity::kFour};
  Bmp_SwapRectBytes(stats.data, stats.stride, stats.x, stats.y, stats.width, stats.height);
  label(Eng_IpContext(), stats.data, stats.stride, stats.x, stats.y, stats.width, stats.height, options, user, sink,
        nullptr);
  Bmp_SwapRectBytes(stats.data, stats.stride, stats.x, stats.y, stats.width, stats.height);
}

CompProps PropsInRegion(const CompStats& stats, const IpComponentBox& box) {
  return Cst_PropsFromBox(box.x - stats.x, box.y - stats.y, box.width, box.height, box.pixelCount);
}

int Cst_AppendBox(const IpContext*, void* user, const IpComponentBox& box, int, int) {
  CompStats& stats = *static_cast<CompStats*>(user);
  stats.components.push_back(PropsInRegion(stats, box));
  return 0;
}

struct FilteredCollection {
  CompStats& stats;
  CompLimits limits;
  Bitmap& painted;
};

int AppendAndPaint(const IpContext*, void* user, const IpComponentBox& box, const IpRunNode* runs) {
  auto& [stats, limits, painted] = *static_cast<FilteredCollection*>(user);
  const CompProps props = PropsInRegion(stats, box);
  if (!Cst_PassesLimits(props, limits)) return 0;
  stats.components.push_back(props);
  const CcrRecord extent = {
      .y = static_cast<uint16_t>(box.y), .height = static_cast<uint16_t>(box.height), .runs = box.runCount};
  Ccr_PaintRunChain(runs, extent, painted, stats.x, stats.y, 0, 0);
  return 0;
}

void MarkListed(CompStats& stats) {
  stats.listed = true;
  stats.count = static_cast<int>(stats.components.size());
}

// A copy with the list, for measuring a region whose own list is not wanted.
CompStats WithList(const CompStats& stats) {
  if (stats.listed) return stats;
  CompStats copy = Cst_CloneEmpty(stats);
  Cst_Collect(copy);
  return copy;
}

// Until Cst_Average the means hold sums.
void Cst_Accumulate(CompStats& stats, const CompProps& props) {
  for (const CompProperty property : kProperties) {
    stats.means.*property += props.*property;
    stats.meanSquares.*property += props.*property * props.*property;
  }
  if (props.width > stats.widest.width) stats.widest = props;
  if (props.height > stats.tallest.height) stats.tallest = props;
  if (props.area > stats.largestArea.area) stats.largestArea = props;
  if (props.pixels > stats.mostPixels.pixels) stats.mostPixels = props;
  if (uint64_t{100} * props.pixels > uint64_t{stats.densest.density} * props.area) stats.densest = props;
}

void Cst_Average(CompStats& stats) {
  if (stats.count == 0) return;
  for (const CompProperty property : kProperties) {
    stats.means.*property /= stats.count;
    stats.meanSquares.*property /= stats.count;
  }
}

}  // namespace

CompStats Cst_Create(uint8_t* data, int stride, int x, int y, int width, int height, bool eightConnected) {
  CompStats stats;
  stats.data = data;
  stats.stride = stride;
  stats.x = x;
  stats.y = y;
  stats.width = width;
  stats.height = height;
  stats.eightConnected = eightConnected;
  return stats;
}

CompStats Cst_CreateForBitmap(const Bitmap& bitmap, const Box* box, bool eightConnected) {
  const Box region = box != nullptr ? *box : Box::FromEdges(0, bitmap.height - 1, 0, bitmap.width - 1);
  return Cst_Create(bitmap.ImageRow(0), bitmap.stride, region.left, region.top, region.Width(), region.Height(),
                    eightConnected);
}

CompStats Cst_CloneEmpty(const CompStats& stats) {
  return Cst_Create(stats.data, stats.stride, stats.x, stats.y, stats.width, stats.height, stats.eightConnected);
}

void Cst_Collect(CompStats& stats) {
  Cst_ClearList(stats);
  LabelRegion(stats, i_LabelBoxes1, Cst_AppendBox, &stats);
  MarkListed(stats);
}

BitmapPtr Cst_CollectFiltered(CompStats& stats, const CompProps& minima, const CompProps& maxima) {
  BitmapPtr painted(Bmp_Create(stats.width, stats.height));
  if (!painted) return nullptr;
  FilteredCollection collection = {stats, {minima, maxima}, *painted};
  Cst_ClearList(stats);
  LabelRegion(stats, i_LabelRuns1, AppendAndPaint, &collection);
  MarkListed(stats);
  return painted;
}

CompStats Cst_Filter(const CompStats& stats, const CompProps& minima, const CompProps& maxima) {
  CompStats filtered = Cst_CloneEmpty(stats);
  for (const CompProps& props : stats.components) {
    if (Cst_PassesLimits(props, {minima, maxima})) filtered.components.push_back(props);
  }
  MarkListed(filtered);
  return filtered;
}

void Cst_ClearList(CompStats& stats) { stats.components.clear(); }

void Cst_Compute(CompStats& stats) {
  if (stats.computed) return;
  const CompStats listing = WithList(stats);
  for (const CompProps& props : listing.components) Cst_Accumulate(stats, props);
  stats.count = listing.count;
  Cst_Average(stats);
  stats.computed = true;
}

int Cst_Count(CompStats& stats) {
  if (!stats.listed) Cst_Compute(stats);
  return stats.count;
}

void Cst_Medians(CompStats& stats, std::span<const CompProperty> properties) {
  const CompStats listing = WithList(stats);
  stats.count = listing.count;
  if (listing.components.empty()) return;
  for (const CompProperty property : properties) {
    stats.medians.*property = Cst_MedianOf(Cst_ListProperty(listing, property));
  }
}

std::optional<CompProps> Cst_Get(CompStats& stats, CompSelector selector) {
  constexpr CompProps CompStats::*kSummaries[] = {&CompStats::means,   &CompStats::meanSquares, &CompStats::widest,
                                                  &CompStats::tallest, &CompStats::largestArea, &CompStats::mostPixels,
                                                  &CompStats::densest, &CompStats::medians};
  if (selector < CompSelector::kFirstListed) return stats.*kSummaries[static_cast<int>(selector)];
  if (selector == CompSelector::kFirstListed) stats.cursor = 0;
  if (stats.cursor >= stats.components.size()) return std::nullopt;
  return stats.components[stats.cursor++];
}

BitmapPtr Cst_RenderComponents(const CompStats& stats) {
  BitmapPtr rendered(stats.components.empty() ? nullptr : Bmp_Create((stats.width + 7) / 8 * 8, stats.height));
  if (!rendered) return nullptr;
  for (const CompProps& props : stats.components) {
    const size_t firstByte = props.x / 8;
    const size_t byteCount =
        std::min<size_t>((props.width + 7) / 8 + (props.x % 8 != 0), rendered->width / 8 - firstByte);
    for (int y = static_cast<int>(props.y); y < static_cast<int>(props.y + props.height); ++y) {
      const uint8_t* const row = stats.data + static_cast<ptrdiff_t>(stats.y + y) * stats.stride + stats.x / 8;
      std::memcpy(rendered->ImageRow(y) + firstByte, row + firstByte, byteCount);
    }
  }
  return rendered;
}

CompProps Cst_PropsFromBox(int x, int y, int width, int height, int pixels) {
  const auto area = static_cast<uint32_t>(width * height);
  return {.x = static_cast<uint32_t>(x),
          .y = static_cast<uint32_t>(y),
          .width = static_cast<uint32_t>(width),
          .height = static_cast<uint32_t>(height),
          .pixels = static_cast<uint32_t>(pixels),
          .area = area,
          .density = static_cast<uint32_t>(int64_t{100} * pixels / area),
          .aspect = static_cast<uint32_t>(100 * width / height)};
}

bool Cst_PassesLimits(const CompProps& props, const CompLimits& limits) {
  return std::ranges::all_of(kProperties, [&](CompProperty property) {
    const uint32_t maximum = limits.maxima.*property;
    return props.*property >= limits.minima.*property && (maximum == 0 || props.*property <= maximum);
  });
}

std::vector<uint32_t> Cst_ListProperty(const CompStats& stats, CompProperty property) {
  std::vector<uint32_t> values;
  for (const CompProps& props : stats.components) values.push_back(props.*property);
  return values;
}

uint32_t Cst_MedianOf(std::vector<uint32_t> values) {
  const auto middle = values.begin() + std::ssize(values) / 2;
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

int Cst_RunChainPixels(const IpRunNode* chain) {
  int pixels = 0;
  for (; chain != nullptr; chain = chain->next) pixels += chain->last - chain->first + 1;
  return pixels;
}

}  // namespace lumorix
