// For each shape class, the slant measure above which a glyph of that class counts as leaning (CodeLimitTable).
#pragma once

namespace lumorix {

enum class CodeLimitResult { kNoLimit = 1, kWithinLimit = 2, kAboveLimit = 4 };

// `value` is compared as a signed 16-bit number.
CodeLimitResult Run_CompareWithCodeLimit(int value, int code);

}  // namespace lumorix
