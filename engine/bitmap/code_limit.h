// For each shape class, the slant measure above which a glyph of that class counts as leaning (CodeLimitTable).
#pragma once

namespace lumorix {

enum class CodeLimitResult { kNoLimit = 1, kWithinLimit = 2, kAboveLimit = 4 };

// `value` is compared as a signed 16-bit number. A code beyond the table, as a 9-bit character code can be, has no
// limit.
CodeLimitResult Run_CompareWithCodeLimit(int value, int code);

}  // namespace lumorix
