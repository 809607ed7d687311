// The result codes that pass between the host and a recognition module.
#pragma once

#include <cstdint>

namespace host {

using HostResult = uint32_t;

constexpr HostResult kSuccess = 0;
constexpr HostResult kErrOutOfMemory = 0x8004C401;
constexpr HostResult kErrCancelled = 0x8004C405;
constexpr HostResult kErrEngineStart = 0x8004C40B;
constexpr HostResult kErrPageText = 0x8004C40D;
constexpr HostResult kErrException = 0x8004C40E;
constexpr HostResult kErrLanguages = 0x8004C414;
constexpr HostResult kErrBadArgument = 0x8004C801;
constexpr HostResult kErrInvalidPage = 0x8004C802;
constexpr HostResult kErrNoImage = 0x8004C803;
constexpr HostResult kErrNotFound = 0x8004C804;

}  // namespace host
