#include "ipshared/src/i_runflt.h"

#include <algorithm>
#include <span>

#include "ipshared/src/i_internal.h"
#include "ipshared/src/i_orthrt.h"
#include "ipshared/src/i_rastop.h"

namespace lumorix {
namespace {

using namespace ip;

constexpr int kFarOutside = 65536;  // Where an endless run is taken to end.
constexpr int kBandColumns = kWordBits;
constexpr int kStripRows = kBandColumns + kIpFrame;

int RunCapacity(int framedLength) { return std::max(framedLength - kIpFrame, 0) / 2 + 3; }

void Paint(Row row, IpRun run, uint32_t value) {
  const int firstWord = WordOf(run.first);
  const int lastWord = WordOf(run.last);
  if (firstWord == lastWord) return row.SetMasked(firstWord, value, BitsFrom(run.first) & BitsUpTo(run.last));
  row.SetMasked(firstWord, value, BitsFrom(run.first));
  for (int word = firstWord + 1; word < lastWord; ++word) row.Set(word, value);
  row.SetMasked(lastWord, value, BitsUpTo(run.last));
}

// A run at the border goes on beyond the image only where the edge has its colour; elsewhere its real length counts.
bool IsKept(IpRun run, int width, const IpRunFilter& filter) {
  if (filter.edgeColor == filter.color) {
    if (run.first == 0) run.first = -kFarOutside;
    if (run.last == width - 1) run.last = kFarOutside;
  }
  const int length = run.last - run.first + 1;
  const bool inRange = length >= filter.minLength && length <= filter.maxLength;
  return filter.keep == (inRange ? IpKeepRuns::kInsideRange : IpKeepRuns::kOutsideRange);
}

void FilterRow(std::span<const IpRun> blackRuns, int width, const IpRunFilter& filter, bool inPlace, Row destination) {
  const bool filtersBlack = filter.color == IpColor::kBlack;
  const uint32_t paint = filtersBlack != inPlace ? kAllOnes : 0;
  const auto judge = [&](IpRun run) {
    if (run.first <= run.last && IsKept(run, width, filter) != inPlace) Paint(destination, run, paint);
  };
  int gapStart = 0;
  for (const IpRun& run : blackRuns) {
    judge(filtersBlack ? run : IpRun{gapStart, run.first - 1});
    gapStart = run.last + 1;
  }
  if (!filtersBlack) judge({gapStart, width - 1});
}

// Whether the vertical filter fills the white gaps up to a length, which it does a column word at a time.
bool FillsShortWhiteGaps(const IpRunFilter& filter) {
  return filter.color == IpColor::kWhite && filter.keep == IpKeepRuns::kOutsideRange && filter.minLength <= 1;
}

// A white pixel lies in a run longer than `longest` where some longest + 1 rows through it are all white; beyond the
// image lie rows of the edge colour. So a column's gaps are found by an erosion and a dilation along it, each in
// doublings. `column` holds height + 2 * (longest + 1) words, for the rows from longest + 1 above the image on.
void FillShortWhiteGapsOfColumn(Image image, int word, int height, int longest, uint32_t columns, bool edgesWhite,
                                std::span<uint32_t> column) {
  const int window = longest + 1;
  const size_t count = column.size();
  const uint32_t outside = edgesWhite ? columns : 0;
  std::fill_n(column.begin(), window, outside);
  for (int y = 0; y < height; ++y) column[window + y] = ~image[y][word] & columns;
  std::fill(column.begin() + window + height, column.end(), outside);
  // column[i] becomes the AND of the `window` words from i on, then the OR of as many of those.
  const auto spread = [&](auto join) {
    int reach = 1;
    for (; 2 * reach <= window; reach *= 2) {
      for (size_t i = 0; i + reach < count; ++i) column[i] = join(column[i], column[i + reach]);
    }
    const size_t rest = window - reach;
    for (size_t i = 0; rest > 0 && i + rest < count; ++i) column[i] = join(column[i], column[i + rest]);
  };
  spread([](uint32_t a, uint32_t b) { return a & b; });
  spread([](uint32_t a, uint32_t b) { return a | b; });
  for (int y = 0; y < height; ++y) {
    const uint32_t value = image[y][word];
    const uint32_t inLongRun = column[y + 1];
    image[y].Set(word, value | (~value & columns & ~inLongRun));
  }
}

IpStatus FillShortWhiteGapsV(const IpContext* context, std::span<uint32_t> scratch, const void* source, int framedWidth,
                             int framedHeight, int sourceStride, int destinationStride, const IpRunFilter& filter,
                             void* destination) {
  const int width = framedWidth - kIpFrame;
  const int height = framedHeight - kIpFrame;
  // What the bands of the turning filter write: the source's framed rows as far as the last band reaches.
  const int copiedWords = WordsFor(width) + kIpFrame / kWordBits;
  const ConstImage from = ImageAt(source, sourceStride);
  const Image to = ImageAt(destination, destinationStride);
  if (width > 0 && source != destination) {
    for (int y = 0; y < framedHeight; ++y) CopyWords(to[y], from[y], copiedWords);
  }
  // No run is longer than the column, so a longer limit changes nothing.
  const int longest = std::min(filter.maxLength, height);
  if (longest >= 1 && height > 0) {
    const std::span<uint32_t> column = scratch.first(static_cast<size_t>(height) + 2 * (longest + 1));
    const bool edgesWhite = filter.edgeColor == filter.color;
    for (int word = 0; word < WordsFor(width); ++word) {
      const uint32_t columns = word + 1 < WordsFor(width) ? kAllOnes : BitsUpTo(width - 1);
      FillShortWhiteGapsOfColumn(to.Inner(), word, height, longest, columns, edgesWhite, column);
    }
  }
  return i_RasterOp(context, {destination, destinationStride, framedWidth - kIpMargin, 0, 1, framedWidth, framedHeight},
                    kIpMargin, framedHeight, kIpClear);
}

}  // namespace

IpStatus i_RunFilterBufferSizes(const IpContext*, int framedWidth, int framedHeight, IpFilterDirection direction,
                                IpRunFilterSizes& sizes) {
  const int stripStride = WordsFor(framedHeight) * kWordBytes;
  switch (direction) {
    case IpFilterDirection::kVertical:
      sizes = {RunCapacity(framedHeight), kStripRows * stripStride, stripStride};
      return kIpOk;
    case IpFilterDirection::kHorizontal: sizes = {RunCapacity(framedWidth), 0, 0}; return kIpOk;
    case IpFilterDirection::kBoth:
      sizes = {RunCapacity(std::max(framedWidth, framedHeight)), kStripRows * stripStride, stripStride};
      return kIpOk;
  }
  return kIpBadArgument;
}

IpStatus i_RunFilterH(const IpContext* context, std::span<IpRun> runBuffer, const void* source, int framedWidth,
                      int framedHeight, int sourceStride, int destinationStride, const IpRunFilter& filter,
                      void* destination) {
  const WorkBuffer<IpRun> ownRuns(context, runBuffer.empty() ? RunCapacity(framedWidth) : 0);
  if (ownRuns) runBuffer = std::span(ownRuns.data(), RunCapacity(framedWidth));
  if (runBuffer.empty()) return kIpOutOfMemory;

  const int width = framedWidth - kIpFrame;
  const ConstImage from = ImageAt(source, sourceStride).Inner();
  const Image to = ImageAt(destination, destinationStride).Inner();
  for (int y = 0; y < framedHeight - kIpFrame; ++y) {
    IpRun* end = nullptr;
    const IpStatus status = i_GetAllRuns2(context, from[y].bytes, width - 1, 0, runBuffer, 0, end);
    if (status != kIpOk) return status;
    FilterRow({runBuffer.data(), end}, width, filter, source == destination, to[y]);
  }
  return kIpOk;
}

// Each band of 32 columns is turned into rows, filtered there, and turned back.
IpStatus i_RunFilterV(const IpContext* context, std::span<IpRun> runBuffer, void* strip, int stripStride,
                      const void* source, int framedWidth, int framedHeight, int sourceStride, int destinationStride,
                      const IpRunFilter& filter, void* destination) {
  IpRunFilterSizes sizes;
  i_RunFilterBufferSizes(context, framedWidth, framedHeight, IpFilterDirection::kVertical, sizes);
  const WorkBuffer<IpRun> ownRuns(context, runBuffer.empty() ? sizes.runCount : 0);
  const WorkBuffer<uint8_t> ownStrip(context, strip == nullptr ? sizes.stripBytes : 0, Contents::kZeroed);
  if (ownRuns) runBuffer = std::span(ownRuns.data(), sizes.runCount);
  if (ownStrip) {
    strip = ownStrip.data();
    stripStride = sizes.stripStride;
  }
  if (runBuffer.empty() || strip == nullptr) return kIpOutOfMemory;

  if (FillsShortWhiteGaps(filter)) {
    // The strip, of 96 rows of the image's height, holds the scratch column of at most three times that.
    const std::span<uint32_t> scratch(static_cast<uint32_t*>(strip), sizes.stripBytes / kWordBytes);
    return FillShortWhiteGapsV(context, scratch, source, framedWidth, framedHeight, sourceStride, destinationStride,
                               filter, destination);
  }
  const int width = framedWidth - kIpFrame;
  for (int band = 0; band * kBandColumns < width; ++band) {
    const int stripRows = std::min(width - band * kBandColumns, kBandColumns) + kIpFrame;
    IpStatus status = i_Rotate90(context, strip, RowAt(source).From(band).bytes, kStripRows, framedHeight, sourceStride,
                                 stripStride, 1);
    if (status != kIpOk) return status;
    status = i_RunFilterH(context, runBuffer, strip, framedHeight, stripRows, stripStride, stripStride, filter, strip);
    if (status != kIpOk) return status;
    status = i_Rotate270(context, RowAt(destination).From(band).bytes, strip, framedHeight, kStripRows, stripStride,
                         destinationStride, 1);
    if (status != kIpOk) return status;
  }
  return i_RasterOp(context, {destination, destinationStride, framedWidth - kIpMargin, 0, 1, framedWidth, framedHeight},
                    kIpMargin, framedHeight, kIpClear);
}

}  // namespace lumorix
