// Runs the engine around all bitmap tests, for its pools, its image library context and its built-in elements.
#include <gtest/gtest.h>

#include "engine/core/engine.h"

namespace lumorix {
namespace {

class BitmapEnvironment : public testing::Environment {
 public:
  void SetUp() override { ASSERT_GE(D_StartupIcr(), 0); }
  void TearDown() override { D_Shutdown(); }
};

const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new BitmapEnvironment);

}  // namespace
}  // namespace lumorix
