// The networks that look at glyphs: one for each group of confusable characters, and those for small glyphs, accents,
// digits and the three Cyrillic letters that differ in one stroke.
#pragma once

#include "tools/shapes/perceptron.h"
#include "tools/shapes/prototype_trainer.h"

namespace lumorix::tools {

// The samples of a prototype set, with what its prototypes make of them.
struct JudgedSamples {
  std::vector<Sample> samples;
  PrototypeSet trained;
};

struct GlyphNetworks {
  QuantisedNetwork accent;
  QuantisedNetwork digit;
  QuantisedNetwork smallGlyph;
  std::vector<QuantisedNetwork> classes;
};

GlyphNetworks TrainGlyphNetworks(const CharacterSet& set, const JudgedSamples& general, const JudgedSamples& small,
                                 const JudgedSamples& coarse);

// The context networks are those for ordinary and for coarse print.
void WriteNetworkSection(ByteWriter& out, const GlyphNetworks& networks,
                         const std::array<QuantisedNetwork, 2>& context);

// The text of engine/chars/cyrillic_weights.cpp.
std::string TrainCyrillicWeights(const CharacterSet& set, const std::vector<FontEntry>& fonts, int samplesPerLetter);

}  // namespace lumorix::tools
