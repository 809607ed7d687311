// The hook for code generated for one structuring element: the generators, which support no element, and a store for
// what they would make. Since nothing is ever run from it, the store is plain memory. It is the library's only global
// state, and has no lock.
#pragma once

#include "ipshared/src/i_morph.h"

namespace lumorix {

inline constexpr int kIpCodeUnitBytes = 256;
inline constexpr int kIpCodeUnitCount = 2048;
inline constexpr int kIpMostUnitsPerBlock = 127;  // A block's length is one signed byte of the map.

// Sets the store up once. After a failure it stays unavailable until it is released.
void ipInitCodeMemory();
void ipReleaseCodeMemory();

// The first of `count` consecutive free units, or -1.
int ipFindCodeUnits(int count);

// Null when there is no room, or for a size of 0 or above kIpMostUnitsPerBlock units.
void* ipAllocCodeMemory(size_t bytes);

// Frees the block whose first unit holds `block`, which may point anywhere in that unit. Ignores other addresses.
void ipFreeCodeMemory(void* block);

// All three answer kIpNotSupported, with no code and a size of 0.
IpStatus miGetSeCodeSize(const IpContext* context, const IpElement& element, int& bytes);
IpStatus miGenerateSeCode(const IpContext* context, const IpElement& element, uint32_t& codeWord, void*& code,
                          int& bytes);
IpStatus miBuildWideSeCode(const IpContext* context, const IpElement& element, void* buffer);

}  // namespace lumorix
