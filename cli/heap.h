// Tunes the C library's heap for a short run. The first touch of each 4 KiB of memory traps into the kernel; on a
// virtual machine those traps cost about as much as reading the page does. The engine and the module leave this to the
// program, whose heap it is.
#pragma once

namespace lumorix::cli {

// Has freed memory kept for reuse, and fresh memory mapped in huge pages where the system offers them. It touches no
// memory, and does nothing where the C library has no such settings. Call it first.
void PrepareHeap();

}  // namespace lumorix::cli
