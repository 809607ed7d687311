// Fixtures for tests that need a running engine: its pools, parameters and region table.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "engine/core/engine.h"
#include "tests/support/picture.h"

namespace lumorix::test {

// Starts the engine, without any language data, and shuts it down whatever state the test leaves it in.
class EngineTest : public ::testing::Test {
 protected:
  // As in the module, regions are rectangle lists unless a test asks for polygons.
  explicit EngineTest(ShapeType shapeType = ShapeType::kRectangleList);
  ~EngineTest() override;
};

// The same with a session open.
class SessionTest : public EngineTest {
 protected:
  explicit SessionTest(ShapeType shapeType = ShapeType::kRectangleList);
};

// Shuts the engine down from any state; does nothing when it is not running.
void StopEngine();

// Gives the engine a complete page image. Needs an open session; returns 0 or the failing call's code.
int LoadImage(const Picture& picture, int xDpi = 300, int yDpi = 300);

// Defines a zone of rectangles as the engine's caller would, and returns its id.
int DefineZone(std::initializer_list<Rect> rectangles, int list = kTextZones);

}  // namespace lumorix::test
