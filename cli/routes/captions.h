// The engine reads captions after the body text, which suits a page whose columns flow round their pictures. On a page
// of one column a reader meets them on the way down, and expects them there in plain text too.
#pragma once

namespace lumorix::cli {

// Adds each caption that interrupts the page's only column to the body zone around it. For a page that the engine has
// zoned and laid out. Returns 0 or the engine's refusal.
[[nodiscard]] int JoinCaptionsToSingleColumn();

}  // namespace lumorix::cli
