// Pairs of horizontal rules with columns of text between them become one text zone: a frame or, when vertical rules
// stand between them too, a table, whose text zones become its cells.
#pragma once

namespace lumorix {

// 0, kZoneNotRedefined or the failure of a polygon join; what was changed before a failure stays.
[[nodiscard]] int Zone_BuildRuleFrames();

}  // namespace lumorix
