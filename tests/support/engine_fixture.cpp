/*
 * Starts and stops the engine around each test and feeds it images and zones through its own D_
 * calls. The order is fixed: EngineTest starts the engine, SessionTest then opens the session that
 * LoadImage needs, and the base destructor ends both through StopEngine.
 */
#include "tests/support/engine_fixture.h"

#include <vector>

namespace lumorix::test {

EngineTest::EngineTest(ShapeType shapeType) {
  const PropRecord records[] = {PropRecord::Int(StartupParam::kRegionShapeType, shapeType)};
  EXPECT_EQ(D_StartupIcr(records), kOk);
}

EngineTest::~EngineTest() { StopEngine(); }

SessionTest::SessionTest(ShapeType shapeType) : EngineTest(shapeType) { EXPECT_EQ(D_ResetPage(), kOk); }

void StopEngine() {
  // The hook goes first, because its context may have been a local of the test body, which is gone
  // by now.
  Eng_SetInteractHook({});
  // The fatal flag is what lets the engine shut down in the middle of anything.
  if (Eng_HasStatus(StatusFlag::kSessionOpen)) Eng_SetStatusFlags(StatusFlag::kFatalError);
  D_Shutdown();
}

int LoadImage(const Picture& picture, int xDpi, int yDpi) {
  // Rows are padded to whole bytes: a width of 17 takes 3.
  const int stride = (picture.width + 7) / 8;
  const int status = D_SetImage({.xDpi = xDpi,
                                 .yDpi = yDpi,
                                 .height = picture.height,
                                 .width = picture.width,
                                 .stride = stride,
                                 .bandRows = picture.height});
  if (status != kOk) return status;
  // The stream is handed a pointer into this vector, which therefore has to last until
  // D_PutImageData returns.
  std::vector<uint8_t> rows = picture.Packed(stride);
  CIoBufferObj stream;
  stream.Attach(rows.data(), static_cast<int>(rows.size()), static_cast<int>(rows.size()), 0);
  ImageDataFlags flags;
  return D_PutImageData(stream.callbacks(), flags);
}

int DefineZone(std::initializer_list<Rect> rectangles, int list) {
  std::vector<Vertex> corners;
  // Each rectangle becomes two vertices, top left then bottom right, so two rectangles make a
  // shape of four. The shape takes its pointer only after the vector has stopped growing.
  for (const Rect& rect : rectangles) corners.insert(corners.end(), {{rect.left, rect.top}, {rect.right, rect.bottom}});
  const Polygon shape{static_cast<int>(corners.size()), {}, corners.data()};
  const PropRecord records[] = {PropRecord::Int(RegionAttr::kList, list),
                                PropRecord::Int(RegionAttr::kShapeType, ShapeType::kRectangleList)};
  return D_DefineRegion(kNewRegion, records, &shape);
}

}  // namespace lumorix::test
