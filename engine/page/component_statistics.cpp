/*
 * Measures the connected components in a rectangle of an image and keeps the results in a
 * CompStats. Callbacks of the labelling library either list the components or, when Cst_Compute
 * finds no list, add them straight to the totals. Both ways lead through CompEntry to CompProps,
 * whose area, density and aspect are worked out afresh from the box. The flags listed and computed
 * steer later calls: a list is reused for means, counts and medians, and totals are worked out
 * once. Cst_Get hands out what is already there, so the computing calls must come before it.
 */
#include "engine/page/component_statistics.h"

#include <algorithm>
#include <cstring>

#include "engine/core/image_library.h"
#include "engine/core/pool_allocator.h"
#include "engine/page/component_set.h"
#include "ipshared/src/i_label.h"

namespace lumorix {
namespace {

// Sums, squares, divisions and limits all run over this table; a property missing here would take
// no part in them.
constexpr CompProperty kProperties[] = {&CompProps::x,      &CompProps::y,    &CompProps::width,   &CompProps::height,
                                        &CompProps::pixels, &CompProps::area, &CompProps::density, &CompProps::aspect};

// Runs one of the library's labellings over the region, which is in the library's byte order meanwhile.
template <typename Labelling, typename Sink>
void LabelRegion(const CompStats& stats, Labelling label, Sink sink, void* user) {
  if (stats.width < 1 || stats.height < 1) return;
  const IpLabelOptions options = {.connectivity =
                                      stats.eightConnected ? IpConnectivity::kEight : IpConnectivity::kFour};
  // The second, identical swap undoes this one. In between the image's own pixels are changed,
  // although stats is const, so a sink must not read them as if they were in the engine's order.
  Bmp_SwapRectBytes(stats.data, stats.stride, stats.x, stats.y, stats.width, stats.height);
  label(Eng_IpContext(), stats.data, stats.stride, stats.x, stats.y, stats.width, stats.height, options, user, sink,
        nullptr);
  Bmp_SwapRectBytes(stats.data, stats.stride, stats.x, stats.y, stats.width, stats.height);
}

// The library reports positions in the whole image: in a region that starts at x 64, a box at 70
// becomes 6.
CompEntry EntryInRegion(const CompStats& stats, const IpComponentBox& box) {
  return {.x = static_cast<uint32_t>(box.x - stats.x),
          .y = static_cast<uint32_t>(box.y - stats.y),
          .width = static_cast<uint32_t>(box.width),
          .height = static_cast<uint32_t>(box.height),
          .pixels = static_cast<uint32_t>(box.pixelCount)};
}

int Cst_AppendBox(const IpContext*, void* user, const IpComponentBox& box, int, int) {
  CompStats& stats = *static_cast<CompStats*>(user);
  stats.components.push_back(EntryInRegion(stats, box));
  return 0;
}

struct FilteredCollection {
  CompStats& stats;
  CompLimits limits;
  Bitmap& painted;
};

int AppendAndPaint(const IpContext*, void* user, const IpComponentBox& box, const IpRunNode* runs) {
  auto& [stats, limits, painted] = *static_cast<FilteredCollection*>(user);
  const CompEntry entry = EntryInRegion(stats, box);
  if (!Cst_PassesLimits(Cst_PropsFromEntry(entry), limits)) return 0;
  stats.components.push_back(entry);
  // These are the only fields that Ccr_PaintRunChain reads. They stay in image coordinates like
  // the runs, and stats.x and stats.y then move the pixels onto the region-sized bitmap.
  const CcrRecord extent = {
      .y = static_cast<uint16_t>(box.y), .height = static_cast<uint16_t>(box.height), .runs = box.runCount};
  Ccr_PaintRunChain(runs, extent, painted, stats.x, stats.y, 0, 0);
  return 0;
}

void MarkListed(CompStats& stats) {
  stats.listed = true;
  stats.count = static_cast<int>(stats.components.size());
}

// Until Cst_Average the means hold sums.
void Cst_Accumulate(CompStats& stats, const CompProps& props) {
  Cst_AddProps(props, stats.means);
  Cst_AddProps(Cst_SquareProps(props), stats.meanSquares);
  // The extremes start from zeros and change only for a strictly larger value, so among equals the
  // first component stays.
  if (props.width > stats.widest.width) Cst_CopyPropsLinked(props, stats.widest);
  if (props.height > stats.tallest.height) Cst_CopyPropsLinked(props, stats.tallest);
  if (props.area > stats.largestArea.area) Cst_CopyPropsLinked(props, stats.largestArea);
  if (props.pixels > stats.mostPixels.pixels) Cst_CopyPropsLinked(props, stats.mostPixels);
  // Multiplying out in 64 bits avoids both a division and an overflow. The stored density is
  // rounded down, so an equally full later component can take over: 2 pixels of 3 store 66, and
  // the next 2 of 3 compare as 200 > 198.
  if (uint64_t{100} * props.pixels > uint64_t{stats.densest.density} * props.area) {
    Cst_CopyPropsLinked(props, stats.densest);
  }
}

void Cst_AccumulateList(CompStats& stats) {
  for (const CompEntry& entry : stats.components) Cst_Accumulate(stats, Cst_PropsFromEntry(entry));
  stats.count = static_cast<int>(stats.components.size());
}

// The sink that measures the components of a region without listing them.
int Cst_AccumulateBox(const IpContext*, void* user, const IpComponentBox& box, int, int) {
  CompStats& stats = *static_cast<CompStats*>(user);
  Cst_Accumulate(stats, Cst_PropsFromEntry(EntryInRegion(stats, box)));
  ++stats.count;
  return 0;
}

void Cst_Average(CompStats& stats) {
  if (stats.count == 0) return;
  Cst_DivideProps(stats.means, static_cast<uint32_t>(stats.count));
  Cst_DivideProps(stats.meanSquares, static_cast<uint32_t>(stats.count));
}

// A copy with the list, for measuring a region whose own list is not wanted.
CompStats WithList(const CompStats& stats) {
  // The labelling fills a copy, so the caller's own stats stays unlisted.
  if (stats.listed) return stats;
  CompStats copy = Cst_CloneEmpty(stats);
  Cst_Collect(copy);
  return copy;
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

CompStats Cst_CreateAlias(uint8_t* data, int stride, int x, int y, int width, int height, bool eightConnected) {
  return Cst_Create(data, stride, x, y, width, height, eightConnected);
}

CompStats Cst_CreateForBitmap(const Bitmap& bitmap, const Box* box, bool eightConnected) {
  // With data starting at the first image row, the region leaves the margins out. The edges are
  // inclusive, hence the last row and column.
  const Box region = box != nullptr ? *box : Box::FromEdges(0, bitmap.height - 1, 0, bitmap.width - 1);
  return Cst_Create(bitmap.ImageRow(0), bitmap.stride, region.left, region.top, region.Width(), region.Height(),
                    eightConnected);
}

CompStats Cst_CloneEmpty(const CompStats& stats) {
  return Cst_CreateAlias(stats.data, stats.stride, stats.x, stats.y, stats.width, stats.height, stats.eightConnected);
}

// The region is forgotten as well, so the value has to be created anew before it can measure
// again.
void Cst_Free(CompStats& stats) { stats = {}; }

BitmapPtr Cst_CreatePaintBitmap(const CompStats& stats) { return BitmapPtr(Bmp_Create(stats.width, stats.height)); }

void Cst_Collect(CompStats& stats) {
  // The sink only appends; without this a second call would list each component twice.
  Cst_ClearList(stats);
  LabelRegion(stats, i_LabelBoxes1, Cst_AppendBox, &stats);
  MarkListed(stats);
}

BitmapPtr Cst_CollectFiltered(CompStats& stats, const CompProps& minima, const CompProps& maxima) {
  // Made first, so that a failure leaves the existing list as it was.
  BitmapPtr painted = Cst_CreatePaintBitmap(stats);
  if (!painted) return nullptr;
  FilteredCollection collection = {stats, {minima, maxima}, *painted};
  Cst_ClearList(stats);
  LabelRegion(stats, i_LabelRuns1, AppendAndPaint, &collection);
  MarkListed(stats);
  return painted;
}

// Works from the list alone: a stats that was never collected gives an empty result, which still
// counts as listed.
CompStats Cst_Filter(const CompStats& stats, const CompProps& minima, const CompProps& maxima) {
  CompStats filtered = Cst_CloneEmpty(stats);
  for (const CompEntry& entry : stats.components) {
    if (!Cst_PassesLimits(Cst_PropsFromEntry(entry), {minima, maxima})) continue;
    Cst_CopyEntry(entry, filtered.components.emplace_back());
  }
  MarkListed(filtered);
  return filtered;
}

void Cst_ClearList(CompStats& stats) { stats.components.clear(); }

void Cst_Compute(CompStats& stats) {
  // Totals stay as first computed, even if the list is gathered anew, until Cst_Free resets the
  // flag. The medians are not cleared below, as Cst_Medians fills them separately.
  if (stats.computed) return;
  for (CompProps* const summary : {&stats.means, &stats.meanSquares, &stats.widest, &stats.tallest, &stats.largestArea,
                                   &stats.mostPixels, &stats.densest}) {
    Cst_ClearProps(*summary);
  }
  if (stats.listed) {
    Cst_AccumulateList(stats);
  } else {
    stats.count = 0;
    LabelRegion(stats, i_LabelBoxes1, Cst_AccumulateBox, &stats);
  }
  Cst_Average(stats);
  stats.computed = true;
}

// Without a list this runs the whole computation, so the means and extremes are filled in as well.
int Cst_Count(CompStats& stats) {
  if (!stats.listed) Cst_Compute(stats);
  return stats.count;
}

// Properties that are not asked for keep their earlier medians, and without components all of them
// do, since Cst_MedianOf needs at least one value.
void Cst_Medians(CompStats& stats, std::span<const CompProperty> properties) {
  const CompStats listing = WithList(stats);
  stats.count = listing.count;
  if (listing.components.empty()) return;
  CompProps medians = stats.medians;
  for (const CompProperty property : properties) medians.*property = Cst_MedianOf(Cst_ListProperty(listing, property));
  Cst_CopyPropsAlias(medians, stats.medians);
}

std::optional<CompProps> Cst_Get(CompStats& stats, CompSelector selector) {
  // Indexed by the value of CompSelector, so the order must match the enumerators before
  // kFirstListed.
  constexpr CompProps CompStats::*kSummaries[] = {&CompStats::means,   &CompStats::meanSquares, &CompStats::widest,
                                                  &CompStats::tallest, &CompStats::largestArea, &CompStats::mostPixels,
                                                  &CompStats::densest, &CompStats::medians};
  if (selector < CompSelector::kFirstListed) {
    CompProps summary;
    Cst_CopyProps(stats.*kSummaries[static_cast<int>(selector)], summary);
    return summary;
  }
  if (selector == CompSelector::kFirstListed) stats.cursor = 0;
  if (stats.cursor >= stats.components.size()) return std::nullopt;
  return Cst_PropsFromEntry(stats.components[stats.cursor++]);
}

void Cst_FreeProps(std::optional<CompProps>& props) { props.reset(); }

BitmapPtr Cst_RenderComponents(const CompStats& stats) {
  BitmapPtr rendered(stats.components.empty() ? nullptr : Bmp_Create((stats.width + 7) / 8 * 8, stats.height));
  if (!rendered) return nullptr;
  for (const CompEntry& entry : stats.components) {
    // Boxes are copied in whole bytes, with one more when the box starts inside a byte: x 6 and
    // width 4 cover columns 6 to 9, so bytes 0 and 1. The minimum stops that extra byte at the
    // row's end: in a row of 16 pixels, x 9 and width 7 would ask for 2 bytes, but only byte 1 is
    // left. Neighbouring pixels in these bytes come along.
    const size_t firstByte = entry.x / 8;
    const size_t byteCount =
        std::min<size_t>((entry.width + 7) / 8 + (entry.x % 8 != 0), rendered->width / 8 - firstByte);
    for (int y = static_cast<int>(entry.y); y < static_cast<int>(entry.y + entry.height); ++y) {
      const uint8_t* const row = stats.data + static_cast<ptrdiff_t>(stats.y + y) * stats.stride + stats.x / 8;
      std::memcpy(rendered->ImageRow(y) + firstByte, row + firstByte, byteCount);
    }
  }
  return rendered;
}

// Width and height must be at least 1, as both quotients divide by them. A box of 30 by 20 with
// 150 pixels has area 600, density 25 and aspect 150; fractions are dropped.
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

CompProps Cst_PropsFromEntry(const CompEntry& entry) {
  return Cst_PropsFromBox(static_cast<int>(entry.x), static_cast<int>(entry.y), static_cast<int>(entry.width),
                          static_cast<int>(entry.height), static_cast<int>(entry.pixels));
}

void Cst_CopyProps(const CompProps& from, CompProps& to) { to = from; }
void Cst_CopyPropsAlias(const CompProps& from, CompProps& to) { Cst_CopyProps(from, to); }
void Cst_CopyPropsLinked(const CompProps& from, CompProps& to) { Cst_CopyProps(from, to); }
void Cst_CopyEntry(const CompEntry& from, CompEntry& to) { to = from; }
void Cst_ClearProps(CompProps& props) { props = {}; }

void Cst_AddProps(const CompProps& props, CompProps& sums) {
  for (const CompProperty property : kProperties) sums.*property += props.*property;
}

// Squares wrap at 32 bits: a property of 65535 still fits, while 65536 gives 0.
CompProps Cst_SquareProps(const CompProps& props) {
  CompProps squares;
  for (const CompProperty property : kProperties) squares.*property = props.*property * props.*property;
  return squares;
}

void Cst_DivideProps(CompProps& props, uint32_t divisor) {
  if (divisor == 0) return;
  for (const CompProperty property : kProperties) props.*property /= divisor;
}

bool Cst_PassesLimits(const CompProps& props, const CompLimits& limits) {
  return std::ranges::all_of(kProperties, [&](CompProperty property) {
    const uint32_t maximum = limits.maxima.*property;
    // An unset maximum needs its own test, or it would refuse every value above 0; an unset
    // minimum is met by any unsigned value.
    return props.*property >= limits.minima.*property && (maximum == 0 || props.*property <= maximum);
  });
}

PoolVector<uint32_t> Cst_ListProperty(const CompStats& stats, CompProperty property) {
  PoolVector<uint32_t> values;
  for (const CompEntry& entry : stats.components) values.push_back(Cst_PropsFromEntry(entry).*property);
  return values;
}

uint32_t Cst_MedianOf(PoolVector<uint32_t> values) {
  // The values were passed by copy because nth_element reorders them. For an even number this
  // picks the upper of the two middle ones: 3, 9, 5, 7 give 7, with no averaging.
  const auto middle = values.begin() + std::ssize(values) / 2;
  std::nth_element(values.begin(), middle, values.end(), Cst_CompareU32);
  return *middle;
}

int Cst_RunChainPixels(const IpRunNode* chain) {
  int pixels = 0;
  // Both ends belong to the run: 5 to 9 makes 5 pixels. A null chain gives 0.
  for (; chain != nullptr; chain = chain->next) pixels += chain->last - chain->first + 1;
  return pixels;
}

}  // namespace lumorix
