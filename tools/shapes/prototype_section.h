// Writes a trained set as the engine reads it, with a decision tree that leads a glyph to a short list of prototypes.
#pragma once

#include "tools/common/byte_writer.h"
#include "tools/shapes/prototype_trainer.h"

namespace lumorix::tools {

void WritePrototypeSectionHeader(ByteWriter& out, int setCount);

// `samples` are the ones that the set was trained on.
void WritePrototypeSet(ByteWriter& out, PrintKind kind, const PrototypeSet& trained, const std::vector<Sample>& samples,
                       const CharacterSet& set);

}  // namespace lumorix::tools
