// Keeps or removes the runs of one colour by their length, along rows or columns of a framed 1-bit image. Removing
// short white runs is how the engine closes gaps.
#pragma once

#include <span>

#include "ipshared/src/i_runs.h"

namespace lumorix {

enum class IpKeepRuns { kInsideRange = 0, kOutsideRange = 1, kNone = 2 };
enum class IpFilterDirection { kVertical = 0, kHorizontal = 1, kBoth = 2 };

struct IpRunFilter {
  IpColor color = IpColor::kWhite;
  IpColor edgeColor = IpColor::kWhite;  // What lies beyond the image: a run of this colour at an edge is endless.
  int minLength = 0;
  int maxLength = 0;
  IpKeepRuns keep = IpKeepRuns::kInsideRange;
};

struct IpRunFilterSizes {
  int runCount = 0;  // Entries of the run buffer.
  int stripBytes = 0;
  int stripStride = 0;
};

// For callers that bring their own buffers. With an empty run buffer or a null strip the filters get their own.
IpStatus i_RunFilterBufferSizes(const IpContext* context, int framedWidth, int framedHeight,
                                IpFilterDirection direction, IpRunFilterSizes& sizes);

// In place, the runs that are not kept take the other colour. Into another image only the kept runs are painted, so
// the caller first fills that with the other colour.
IpStatus i_RunFilterH(const IpContext* context, std::span<IpRun> runBuffer, const void* source, int framedWidth,
                      int framedHeight, int sourceStride, int destinationStride, const IpRunFilter& filter,
                      void* destination);

// The destination, which may be the source, always gets the whole filtered image, and a white right margin.
IpStatus i_RunFilterV(const IpContext* context, std::span<IpRun> runBuffer, void* strip, int stripStride,
                      const void* source, int framedWidth, int framedHeight, int sourceStride, int destinationStride,
                      const IpRunFilter& filter, void* destination);

}  // namespace lumorix
