/*
 * Runs each fuzz target as one parameterised test, first over the seeds it makes for itself and
 * then over the files in its findings folder. No output is compared, so a run passes simply by
 * returning.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/fuzz/targets.h"

namespace lumorix::fuzz {
namespace {

class FuzzTargetTest : public ::testing::TestWithParam<Target> {};

// Most of these faults show only under the sanitizers.
TEST_P(FuzzTargetTest, SurvivesItsSeedsAndWhatOnceBrokeIt) {
  const Target& target = GetParam();
  const Inputs seeds = target.seeds();
  ASSERT_FALSE(seeds.empty());
  for (const std::string& seed : seeds) target.run(seed);

  // Given an error code, the iterator starts at its end instead of throwing when the folder is
  // missing, so a target without findings replays nothing.
  std::error_code noFindings;
  const std::string folder = LUMORIX_FINDINGS_DIR "/" + std::string(target.name);
  for (const auto& file : std::filesystem::directory_iterator(folder, noFindings)) {
    std::printf("replaying %s/%s\n", target.name, file.path().filename().c_str());
    // Flushed before the run, so the input's name is out even if the run ends the process.
    std::fflush(stdout);
    std::ostringstream input;
    input << std::ifstream(file.path(), std::ios::binary).rdbuf();
    target.run(input.str());
  }
}

std::string TestName(const ::testing::TestParamInfo<Target>& info) {
  std::string name = info.param.name;
  // GoogleTest takes no hyphen in a test name, so engine-trov becomes engine_trov.
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(, FuzzTargetTest, ::testing::ValuesIn(Targets().begin(), Targets().end()), TestName);

}  // namespace
}  // namespace lumorix::fuzz
