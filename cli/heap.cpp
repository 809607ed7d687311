#include "cli/heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace lumorix::cli {

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)

void PrepareHeap() {
  constexpr int kHugePage = 2 << 20;
  constexpr int kLargestHeapBlock = 4 * kHugePage;  // Larger ones are mapped and given back one by one.
  // The heap grows a huge page at a time and gives back what lies free above four of them: a larger reserve left a
  // large page's resident peak some 50 MB above what the engine held, and bought no time on a run of many pages.
  constexpr int kReservedAddresses = kHugePage;
  mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
  mallopt(M_TRIM_THRESHOLD, 4 * kReservedAddresses);
  mallopt(M_TOP_PAD, kReservedAddresses);

  // Makes the heap grow, and is then cut back to pad it up to the start of a huge page. It is never used or freed.
  static char* padding = static_cast<char*>(malloc(kHugePage));
  if (padding == nullptr) return;
  const size_t gap = kHugePage - reinterpret_cast<uintptr_t>(padding) % kHugePage;
  char* const firstHugePage = padding + gap;
  char* const heapEnd = static_cast<char*>(sbrk(0));
  if (heapEnd > firstHugePage) madvise(firstHugePage, heapEnd - firstHugePage, MADV_HUGEPAGE);
  padding = static_cast<char*>(realloc(padding, gap));
}

#else

void PrepareHeap() {}

#endif

}  // namespace lumorix::cli
