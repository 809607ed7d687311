// What every operation of the image library shares: its status codes, its context and the form of its images.
//
// An image is a sequence of rows, `stride` bytes apart. A row is a sequence of 32-bit words in the machine's own byte
// order with the leftmost pixel in the top bits (i_ByteSwapRows turns rows in file order into that, and back). In a
// 1-bit image 1 is ink; in a grey image 0 is black. An operation names its pixels in one of two ways:
//   - rectangle form: x and y count from the pointer;
//   - framed form: the pointer is the top left corner of a margin of kIpMargin pixels, width and height include both
//     margins, and the operation works on the inner image. The stride need not cover the side margins.
// An IpRaster is an image in either form, passed as a pointer, a width, a height, a stride and a depth.
//
// The caller owns all images. Working memory comes from the context and is given back before an operation returns.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumorix {

enum IpStatus : int {
  kIpOk = 0,
  kIpOutOfMemory = 1,  // Also: memory was needed and there is no context.
  kIpBadArgument = 2,
  kIpNotMeasurable = 3,
  kIpNotSupported = 6,
  kIpRunBufferFull = 7,
  kIpBadDepth = 8,
  kIpAngleOutOfRange = 9,
  kIpNoMoreRuns = 10,
  kIpBadWordSize = 12,
  kIpCallbackFailed = 13,  // The callback's own answer is handed back through an out-parameter.
  kIpCancelled = 14,
  kIpNoContext = 121,
};

inline constexpr int kIpMargin = 32;
inline constexpr int kIpFrame = 2 * kIpMargin;  // What the framed form adds to a width or a height.

void* ipDefaultAlloc(size_t bytes, int flags, void* user);
void* ipDefaultCalloc(size_t count, size_t size, int flags, void* user);
void* ipDefaultRealloc(void* block, size_t bytes);
void ipDefaultFree(void* block, int flags, void* user);

// One class of memory. The library always passes flags of 0, and never reallocates.
struct IpAllocator {
  void* (*alloc)(size_t bytes, int flags, void* user) = nullptr;
  void* (*calloc)(size_t count, size_t size, int flags, void* user) = nullptr;
  void* (*realloc)(void* block, size_t bytes) = nullptr;
  void (*free)(void* block, int flags, void* user) = nullptr;
  void* user = nullptr;
};

// Kept in the context for the caller; the library never reads them.
struct IpCallerValues {
  uint64_t a = 0;
  uint64_t b = 0;
  uint32_t c = 0;
};

// Polled by the long operations. A non-zero answer ends the operation with kIpCancelled.
struct IpProgress {
  int (*callback)(void* user) = nullptr;
  void* user = nullptr;
};

struct IpContext {
  IpAllocator workMemory;    // Memory class 0: all working buffers.
  IpAllocator callerMemory;  // Memory class 1: only kept for the caller.
  IpCallerValues callerValues;
  IpProgress progress;
  bool wideWords = true;
};

// Fills the caller's record of `recordSize` bytes; null memory callbacks become the defaults.
IpStatus ipInitContext(IpContext* context, const IpAllocator& callerMemory = {}, const IpAllocator& workMemory = {},
                       const IpCallerValues& callerValues = {}, const IpProgress& progress = {},
                       int recordSize = sizeof(IpContext));

// The word size, 4 or 8 bytes, that a kernel may use. There are no wide kernels, so it changes no operation.
IpStatus ipSetWideWords(IpContext* context, bool wide);
IpStatus ipGetWordSize(const IpContext* context, int& bytes);
IpStatus ipChooseWordSize(const IpContext* context, uintptr_t source, uintptr_t sourceStride, uintptr_t destination,
                          uintptr_t destinationStride, int& bytes);
bool ipHasWideKernels(const IpContext* context);

// Sees a kernel's failure before the operation returns it. It does nothing: a place for a breakpoint or a log line.
IpStatus ipReportError(const IpContext* context, const char* sourcePath, int line, IpStatus status);

}  // namespace lumorix
