#include "module/progress.h"

#include <gmock/gmock.h>

#include <numeric>
#include <vector>

namespace lumorix {
namespace {

TEST(Progress, ReportsEachPercentOnceAndEachStageStopsAtItsCeiling) {
  // The last reported percent carries over from an earlier page, so bring it to 0.
  EnterStage(PageStage::kPreparation);
  C_interact(InteractCode::kProgressTick);

  std::vector<int> percents;
  const auto record = [](const host::ProgressRecord* progress, void* context) {
    static_cast<std::vector<int>*>(context)->push_back(progress->percent);
    return 0;
  };
  BeginProgress(record, &percents);
  for (const auto& [stage, ticks, percent] : {std::tuple{PageStage::kPreparation, 500, 10},
                                              {PageStage::kRecognition, 5000, 90},
                                              {PageStage::kOutput, 99, 99}}) {
    EnterStage(stage);
    for (int tick = 0; tick < ticks; ++tick) C_interact(InteractCode::kProgressTick);
    C_interact(InteractCode::kMemoryLow);
    EXPECT_EQ(percents.back(), percent);
  }
  ForgetProgressCallback();
  C_interact(InteractCode::kProgressTick);

  std::vector<int> expected(100);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(percents, expected);

  // The next page's first tick is worth 0 per cent, but it differs from the last percent reported.
  percents.clear();
  BeginProgress(record, &percents);
  C_interact(InteractCode::kProgressTick);
  C_interact(InteractCode::kProgressTick);
  ForgetProgressCallback();
  EXPECT_EQ(percents, (std::vector<int>{0, 0}));
}

}  // namespace
}  // namespace lumorix
