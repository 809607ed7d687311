/*
 * Sets up the context that operations receive, and answers which word size a kernel may use.
 * Memory callbacks that the caller leaves null fall back to the C library's heap, ignoring flags
 * and user pointer. The word size depends on the context's setting and on the alignment of both
 * images.
 */
#include "ipshared/src/i_utils.h"

#include <cstdlib>

namespace lumorix {
namespace {

constexpr int kNarrowWordBytes = 4;
constexpr int kWideWordBytes = 8;

// Each callback is replaced separately, so a caller's own alloc needs its matching free, or its
// blocks reach std::free.
IpAllocator WithDefaults(IpAllocator memory) {
  if (memory.alloc == nullptr) memory.alloc = ipDefaultAlloc;
  if (memory.calloc == nullptr) memory.calloc = ipDefaultCalloc;
  if (memory.realloc == nullptr) memory.realloc = ipDefaultRealloc;
  if (memory.free == nullptr) memory.free = ipDefaultFree;
  return memory;
}

}  // namespace

void* ipDefaultAlloc(size_t bytes, int, void*) { return std::malloc(bytes); }
void* ipDefaultCalloc(size_t count, size_t size, int, void*) { return std::calloc(count, size); }
void* ipDefaultRealloc(void* block, size_t bytes) { return std::realloc(block, bytes); }
void ipDefaultFree(void* block, int, void*) { std::free(block); }

IpStatus ipInitContext(IpContext* context, const IpAllocator& callerMemory, const IpAllocator& workMemory,
                       const IpCallerValues& callerValues, const IpProgress& progress, int recordSize) {
  if (context == nullptr) return kIpNoContext;
  // Checked before anything is written; a larger record is accepted, and its extra bytes stay
  // untouched.
  if (recordSize < static_cast<int>(sizeof(IpContext))) return kIpBadArgument;
  *context = {WithDefaults(workMemory), WithDefaults(callerMemory), callerValues, progress};
  return kIpOk;
}

IpStatus ipSetWideWords(IpContext* context, bool wide) {
  if (context == nullptr) return kIpNoContext;
  context->wideWords = wide;
  return kIpOk;
}

IpStatus ipGetWordSize(const IpContext* context, int& bytes) {
  // Without a context the answer is 4 bytes, not an error.
  bytes = context != nullptr && context->wideWords ? kWideWordBytes : kNarrowWordBytes;
  return kIpOk;
}

IpStatus ipChooseWordSize(const IpContext* context, uintptr_t source, uintptr_t sourceStride, uintptr_t destination,
                          uintptr_t destinationStride, int& bytes) {
  // One misaligned address or stride leaves a low bit in the combined value: a stride of 12 gives
  // remainder 4, hence narrow words.
  if ((source | sourceStride | destination | destinationStride) % kWideWordBytes == 0) {
    return ipGetWordSize(context, bytes);
  }
  bytes = kNarrowWordBytes;
  return kIpOk;
}

bool ipHasWideKernels(const IpContext*) { return false; }

IpStatus ipReportError(const IpContext*, const char*, int, IpStatus) { return kIpOk; }

}  // namespace lumorix
