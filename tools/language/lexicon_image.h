// Encodes an automaton as the lexicon image that engine/words/ reads.
#pragma once

#include <string>

#include "tools/language/alphabet.h"
#include "tools/language/automaton.h"

namespace lumorix::tools {

// The automaton is deterministic and its first `rootCount` states are the roots. Throws BuildError when it is too
// large for the format.
std::string EncodeLexicon(Automaton automaton, int rootCount, const Alphabet& alphabet);

}  // namespace lumorix::tools
