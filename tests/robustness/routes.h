// Both routes to a page's text behind one face, for tests of what must hold on either. These tests have a quick form
// and a long one, with full-size pages and more of them: set LUMORIX_LONG_TESTS=1, best in the release build (ctest
// runs it as robustness_long).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/reading.h"

namespace lumorix::test {

bool IsLongRun();

enum class Route { kHost, kDirect };

struct Page {
  host::CImage image;
  std::string language = "eng";
  std::optional<std::vector<host::HostRect>> zones = {};  // For the host route. Unset: the whole page.
  std::u16string characters = {};  // For the host route: all that the zones may hold. Empty: any of the language.
};

// Everything that is delivered for a page, with its boxes and confidences; nothing after an error code.
using Reading = std::optional<std::string>;
constexpr char kEndOfText = '\1';  // In a reading, between the plain text and the details.

// One running engine.
class Reader {
 public:
  static std::unique_ptr<Reader> Start(Route route, int memoryBudget = kDefaultMemoryBudget);
  virtual ~Reader() = default;

  // `cancels` is asked at every progress call.
  virtual Reading Read(const Page& page, const std::function<bool()>& cancels = nullptr) = 0;
  // The last page was read, but words were let through unfinished to keep within the budget.
  virtual bool WasShortOfMemory() const = 0;
  // Why the last page was not read, as the command would say it; empty when it was, or when nothing says why.
  virtual std::string Failure() const = 0;
};

inline Reading ReadOnFreshEngine(Route route, const Page& page) { return Reader::Start(route)->Read(page); }

// Prose in that language, the same for the same arguments. Pages with another `variant` differ in text and type.
Page ProsePage(int lines, const std::string& language = "eng", int xDpi = 300, int yDpi = 300, int variant = 0);

class RouteTest : public ::testing::TestWithParam<Route> {};

inline auto BothRoutes() { return ::testing::Values(Route::kHost, Route::kDirect); }
inline void PrintTo(Route route, std::ostream* out) { *out << (route == Route::kHost ? "Host" : "Direct"); }

}  // namespace lumorix::test
