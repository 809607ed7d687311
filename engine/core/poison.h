// Tells the address sanitizer which bytes inside the pools' own memory are out of bounds. Without it, these vanish.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define LUMORIX_ADDRESS_SANITIZER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMORIX_ADDRESS_SANITIZER
#endif
#endif

#ifdef LUMORIX_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace lumorix {

#ifdef LUMORIX_ADDRESS_SANITIZER
constexpr bool kPoolsArePoisoned = true;
inline void Poison(const void* start, size_t bytes) { __asan_poison_memory_region(start, bytes); }
inline void Unpoison(const void* start, size_t bytes) { __asan_unpoison_memory_region(start, bytes); }
#else
constexpr bool kPoolsArePoisoned = false;
inline void Poison(const void*, size_t) {}
inline void Unpoison(const void*, size_t) {}
#endif

}  // namespace lumorix
