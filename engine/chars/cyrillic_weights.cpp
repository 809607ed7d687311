// The weights of the built-in Cyrillic network. The data builder rewrites this file.
#include "engine/chars/cyrillic_check.h"

namespace lumorix {

// A stand-in: the output for Latin 'u' always wins, which leaves every guess as it is.
const CyrillicWeights kCyrillicWeights = {
    .hiddenScale = 502,
    .hiddenBiases = {},
    .hiddenWeights = {},
    .outputScale = 1552,
    .outputBiases = {-127, -127, -127, 127, -127, -127},
    .outputWeights = {},
};

}  // namespace lumorix
