// Connected components of a 1-bit image. Rows are read from the top as lists of black runs, and a component goes to
// the caller's sink as soon as a row no longer continues it; those that end in one row go from left to right.
//
// Variant 1 reads a packed bitmap and keeps nothing. Variant 2 pulls its rows from the caller's row source and keeps
// its nodes in an IpCcContext, so that repeated calls allocate nothing.
#pragma once

#include <cstdint>

#include "ipshared/src/i_heap.h"

namespace lumorix {

struct IpComponent;

// Positions lie strictly between the two sentinels' values.
inline constexpr int16_t kIpRowHead = -32752;
inline constexpr int16_t kIpRowEnd = 32752;
// What a row list's end mark holds as its start: beyond every position and the pixel past it, so that no search for
// the runs that a run touches goes beyond the mark.
inline constexpr int16_t kIpEndMarkStart = INT16_MAX;

// A node made for a row list has only its link cleared: the row writer sets the rest before anything reads it.
struct IpRunNode {
  IpRunNode* next = nullptr;
  int16_t first;
  int16_t last;            // Belongs to the run.
  int32_t y;               // Set by the labelling when the run joins a component's chain.
  IpComponent* component;  // The labelling's own; a row source leaves it null.
};

// A component's run chain ends with null and holds its rows from the bottom up, each from right to left.
inline bool ipBeginsRowAbove(const IpRunNode& preceding, const IpRunNode& run) {
  return run.last >= preceding.first - 1;
}

// How a row source fills its list: Append the runs from left to right, with gaps between them, then Finish.
class IpRowWriter {
 public:
  IpRowWriter(const IpContext* context, IpRunNode* firstNode, IpNodePool& pool)
      : context_(context), pool_(pool), cursor_(firstNode) {}

  [[nodiscard]] IpStatus Append(int first, int last) {
    Store(first, last);
    if (cursor_->next == nullptr && i_HeapAllocNodeForOverwrite(context_, pool_, cursor_->next) != kIpOk) {
      return kIpOutOfMemory;
    }
    cursor_ = cursor_->next;
    return kIpOk;
  }

  void Finish() { Store(kIpEndMarkStart, kIpRowEnd); }

 private:
  void Store(int first, int last) {
    cursor_->first = static_cast<int16_t>(first);
    cursor_->last = static_cast<int16_t>(last);
    cursor_->component = nullptr;
  }

  const IpContext* context_;
  IpNodePool& pool_;
  IpRunNode* cursor_;
};

enum class IpConnectivity { kFour = 0, kEight = 1 };  // Any other value gives kIpBadArgument.

struct IpLabelOptions {
  int minWidth = 1;  // Smaller components are not reported.
  int minHeight = 1;
  IpConnectivity connectivity = IpConnectivity::kEight;
};

struct IpComponentBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int pixelCount = 0;
  int runCount = 0;
};

// All three answer 0 to go on; anything else ends the labelling with kIpCallbackFailed. The runs are valid only during
// the sink's call. The seed is a pixel of the component: the start of the run with which its record was opened.
using IpRowSource = int (*)(const IpContext* context, void* user, IpRunNode* firstNode, IpNodePool* runPool);
using IpRunSink = int (*)(const IpContext* context, void* user, const IpComponentBox& box, const IpRunNode* runs);
using IpBoxSink = int (*)(const IpContext* context, void* user, const IpComponentBox& box, int seedX, int seedY);

struct IpCcContext {
  IpNodePool* componentPool = nullptr;
  IpNodePool* runPool = nullptr;
  IpRunNode* rows[2] = {};  // The head sentinels of two lists, which take turns as the previous and the current row.
  // Run nodes of finished components, linked, kept for the rows still to be read: a whole chain is put back at once.
  IpRunNode* spareRuns = nullptr;
  IpRunNode* lastSpareRun = nullptr;
  IpNodeAllocFn alloc = nullptr;
  IpNodeFreeFn free = nullptr;
};

IpStatus i_CreateCcContext(const IpContext* context, IpCcContext*& labelling, IpNodeAllocFn alloc, IpNodeFreeFn free);
IpStatus i_DestroyCcContext(const IpContext* context, IpCcContext*& labelling);

// The rows are numbered from `firstRow`. A callback's non-zero answer is stored in its status, if that is not null.
IpStatus i_LabelRuns2(const IpContext* context, IpCcContext* labelling, int firstRow, int rowCount,
                      const IpLabelOptions& options, void* sourceUser, IpRowSource source, int* sourceStatus,
                      void* sinkUser, IpRunSink sink, int* sinkStatus);
IpStatus i_LabelBoxes2(const IpContext* context, IpCcContext* labelling, int firstRow, int rowCount,
                       const IpLabelOptions& options, void* sourceUser, IpRowSource source, int* sourceStatus,
                       void* sinkUser, IpBoxSink sink, int* sinkStatus);

// Results are in the bitmap's coordinates, not the rectangle's.
IpStatus i_LabelRuns1(const IpContext* context, const void* data, int stride, int x, int y, int width, int height,
                      const IpLabelOptions& options, void* sinkUser, IpRunSink sink, int* sinkStatus);
IpStatus i_LabelBoxes1(const IpContext* context, const void* data, int stride, int x, int y, int width, int height,
                       const IpLabelOptions& options, void* sinkUser, IpBoxSink sink, int* sinkStatus);

// Writes a row's black runs, cut at both positions, into a row list.
IpStatus i_GetAllRuns1(const IpContext* context, const void* row, int lastPosition, int firstPosition,
                       IpRunNode* firstNode, IpNodePool* runPool);

// The row source over a packed bitmap: i_RowSourceNext is an IpRowSource whose user value is this state.
struct IpRowSourceState {
  const void* row = nullptr;
  int stride = 0;
  int firstPosition = 0;
  int lastPosition = 0;
};

IpStatus i_RowSourceStateSize(const IpContext* context, int* bytes);
IpStatus i_RowSourceInit(const IpContext* context, IpRowSourceState* state, const void* firstRow, int firstPosition,
                         int lastPosition, int stride);
int i_RowSourceNext(const IpContext* context, void* state, IpRunNode* firstNode, IpNodePool* runPool);

}  // namespace lumorix
