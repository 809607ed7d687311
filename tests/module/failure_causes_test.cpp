// What the module says of a page that it cannot read, where the engine tells why.
#include <gtest/gtest.h>

#include "engine/core/status.h"
#include "host/settings.h"
#include "module/engine_life.h"
#include "module/page_flow.h"
#include "tests/support/drawn_page.h"
#include "tests/support/reading.h"

namespace lumorix::test {
namespace {

// The engine stops at a fatal error and refuses every call after it until the module starts it again; a page read
// in that time fails for the same cause as the page that met the error.
TEST(LinkedFailureCauses, AFatalErrorIsNamedOnItsPageAndOnEachPageUntilTheEngineStartsAgain) {
  host::HostSetDataPathU8(LUMORIX_DATA_DIR);
  tools::Sheet sheet(1000, 400);
  sheet.Line("Upper words here", {.points = 12}, 60, 100);
  HostPage page(Scanned(sheet));
  host::CLetterCont letters;
  const auto read = [&](host::ProgressCallback callback) {
    return RecognizePage({page.handle(), nullptr, callback, nullptr, &letters, false});
  };
  const auto failInRecognition = [](const host::ProgressRecord*, void*) -> int {
    if (Eng_HasStatus(StatusFlag::kRecognizing)) Eng_FatalError(static_cast<int>(FatalCode::kInconsistentWord));
    return 0;
  };
  EXPECT_NE(read(failInRecognition), host::kSuccess);
  EXPECT_EQ(page.report.failureCause, "fatal engine error 1004");
  EXPECT_NE(read(nullptr), host::kSuccess);
  EXPECT_EQ(page.report.failureCause, "fatal engine error 1004");

  QuitModule();
  EXPECT_EQ(read(nullptr), host::kSuccess);
  EXPECT_EQ(page.report.failureCause, "");
  QuitModule();
}

}  // namespace
}  // namespace lumorix::test
