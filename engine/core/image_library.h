// The engine's one context of the image library, whose memory comes from the general pools.
#pragma once

namespace lumorix {

struct IpContext;

// Null outside start-up and shut-down.
IpContext* Eng_IpContext();

}  // namespace lumorix
