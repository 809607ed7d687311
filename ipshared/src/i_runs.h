// Runs of a 1-bit image, that is longest stretches of one colour: finding them in a row, counting them by length, and
// tagging each ink pixel with the length of its run. The caller provides all output.
#pragma once

#include <span>

#include "ipshared/src/i_utils.h"

namespace lumorix {

enum class IpColor { kWhite = 0, kBlack = 1 };

// Both ends belong to the run.
struct IpRun {
  int first = 0;
  int last = 0;
};

// The first run of `color` in start..lastPosition, cut at both. kIpNoMoreRuns, with both outputs 0, if there is none.
IpStatus i_NextRun(const IpContext* context, const void* row, int lastPosition, int start, IpColor color, int& first,
                   int& last);

// All black runs of firstPosition..lastPosition, cut at both and moved by `base`; `end` is set past the last one.
// kIpRunBufferFull leaves `end` alone.
IpStatus i_GetAllRuns2(const IpContext* context, const void* row, int lastPosition, int firstPosition,
                       std::span<IpRun> runs, int base, IpRun*& end);

enum class IpRunMode {
  kWhite = 0,
  kBlack = 1,
  kWhiteBeforeBlack = 2,  // White runs with black to their right, or below. Cannot go with countEdgeRuns.
};

struct IpRunHistogramOptions {
  int step = 1;  // Every step-th row; or every step-th group of eight columns, from the group that holds x.
  IpRunMode mode = IpRunMode::kBlack;
  bool countEdgeRuns = false;  // Runs that touch the rectangle's edge count too.
  bool gatherTail = false;     // The last entry also takes all longer runs.
  bool weighted = false;       // A run counts as its length.
};

// Add the rectangle's runs to the histogram, entry n for length n. A failure leaves it unchanged.
IpStatus i_RunHistogramH(const IpContext* context, const void* data, int stride, int x, int y, int width, int height,
                         std::span<uint32_t> histogram, const IpRunHistogramOptions& options);
IpStatus i_RunHistogramV(const IpContext* context, const void* data, int stride, int x, int y, int width, int height,
                         std::span<uint32_t> histogram, const IpRunHistogramOptions& options);

// Give each pixel of the 8-bit image `tags` the length of its black run, at most 255, and white pixels 0. Both images
// are framed, but only the words of the inner images are touched, so the margins need not exist.
IpStatus i_TagRunsH(const IpContext* context, const void* source, int sourceStride, int framedWidth, int framedHeight,
                    void* tags, int tagStride);
IpStatus i_TagRunsV(const IpContext* context, const void* source, int sourceStride, int framedWidth, int framedHeight,
                    void* tags, int tagStride);

}  // namespace lumorix
