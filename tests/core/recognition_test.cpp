// The recognition driver as a direct caller reaches it: the whole page, one zone, or the zones that a reader names.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "tests/support/drawn_page.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/reading.h"

namespace lumorix::test {
namespace {

// An id of 0 means that no zone was defined, as in the case that reads the whole page.
struct Zones {
  int upper = 0;
  int lower = 0;
};

// Yields the ids of a list in turn, then 0.
int NextOfList(void* context, int* region) {
  // The context is a pair of pointers, next and end. Each call advances the caller's own pair, so
  // a list can be read only once.
  auto& ids = *static_cast<std::pair<const int*, const int*>*>(context);
  // At the end *region is left untouched; only the returned 0 counts.
  if (ids.first == ids.second) return 0;
  *region = *ids.first++;
  return 1;
}

TEST(RecognitionDriver, ReadsThePageOrOnlyTheZonesThatItIsGiven) {
  tools::Sheet sheet(1400, 500);
  sheet.Line("Upper words here", {.points = 12}, 60, 100);
  sheet.Line("Lower words there", {.points = 12}, 60, 400);
  const Picture page = Scanned(sheet);
  const std::vector<std::string> upperWords = {"Upper", "words", "here"};
  const std::vector<std::string> lowerWords = {"Lower", "words", "there"};
  std::vector<std::string> bothWords = upperWords;
  bothWords.insert(bothWords.end(), lowerWords.begin(), lowerWords.end());

  const struct {
    const char* way;
    bool withZones;
    std::function<int(Zones)> recognize;
    std::vector<std::string> expected;
  } cases[] = {
      {"no zone: one over the whole image", false, [](Zones) { return D_Recognize(); }, bothWords},
      {"one zone alone", true, [](Zones zones) { return D_RecognizeRegion(zones.lower); }, lowerWords},
      {"the zones that a reader names", true,
       [](Zones zones) {
         const int named[] = {zones.upper};
         std::pair<const int*, const int*> ids(std::begin(named), std::end(named));
         // The array and the pair are locals of the lambda and live until the recognition returns.
         // Only the upper zone is named, so the lower words must not appear.
         return D_RecognizeFromReader(NextOfList, &ids);
       },
       upperWords},
  };
  cli::DirectSettings settings;
  settings.mode = {};
  cli::DirectRoute route(settings);
  for (const auto& [way, withZones, recognize, expected] : cases) {
    SCOPED_TRACE(way);
    ASSERT_EQ(D_ResetPage(), kOk);
    ASSERT_EQ(LoadImage(page), kOk);
    Zones zones;
    if (withZones) {
      // The corners are inclusive: rows 0 to 249 and 250 to 499 share the page without overlap,
      // with one line of text in each.
      zones = {DefineZone({{0, 0, 1399, 249}}), DefineZone({{0, 250, 1399, 499}})};
      const int picture = DefineZone({{1300, 0, 1399, 99}}, kNonTextZones);
      ASSERT_EQ(D_Prepare(kPrepareByResolution), kOk);
      // A zone without text and an id that belongs to no zone are both refused, and the
      // recognition that follows must still work.
      EXPECT_EQ(D_RecognizeRegion(picture), kErrBadRegion);
      EXPECT_EQ(D_RecognizeRegion(zones.lower + 10), kErrBadRegion);
    } else {
      ASSERT_EQ(D_Prepare(kPrepareByResolution), kOk);
    }
    ASSERT_EQ(recognize(zones), kOk);
    ASSERT_EQ(D_FinishPageText(), kOk);
    EXPECT_EQ(Words(route.Text()), expected);
    // Page and session end in every round, so that no zone or text reaches the next case.
    ASSERT_EQ(D_EndPage(), kOk);
    ASSERT_EQ(D_EndSession(), kOk);
  }
}

}  // namespace
}  // namespace lumorix::test
