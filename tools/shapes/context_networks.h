// The two context networks turn what the engine knows about a reading into the chance that it is right. They learn
// that from the running engine's results on drawn pages, so they are trained last.
#pragma once

#include "tools/shapes/perceptron.h"
#include "tools/shapes/shape_training.h"

namespace lumorix::tools {

// For ordinary print and for coarse print.
using ContextNetworks = std::array<QuantisedNetwork, 2>;

// Networks that hand the classifier's confidence on as it is, for the engine to run with meanwhile.
ContextNetworks PassThroughContextNetworks();

ContextNetworks TrainContextNetworks(const ScriptGroup& group, const CharacterSet& set, const TrainingPlan& plan,
                                     const std::string& shapeFile);

}  // namespace lumorix::tools
