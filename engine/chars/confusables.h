// A cache match is only as good as the label it was learnt with, so each is followed by its look-alikes. Which
// characters get which handler is a matter of the character set.
#pragma once

#include <string_view>

namespace lumorix {

struct Chunk;
struct Guess;

// `guess` comes from the template cache, `confidence` that of its match, and `base` the least that a match gets.
void Cls_CheckConfusables(Chunk& chunk, const Guess& guess, int confidence, int base);
// Adds `text` with the style and the cache entry of `match`. Null when the character set does not allow it.
Guess* Cls_AddConfusable(Chunk& chunk, const Guess& match, std::string_view text, int confidence);
// What a look-alike usually gets: a little less than the match.
int Cls_ConfusableConfidence(int confidence, int base);

}  // namespace lumorix
