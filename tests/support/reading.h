// Reads a picture as the command would, by either route, with the data files of the build tree:
//   EXPECT_EQ(Words(ReadText(Scanned(sheet))), Words(sheet.text()));
// A folder that uses this has `target_link_libraries(${test} PRIVATE test_reading)` in its extra.cmake. The direct
// route starts and stops the engine itself, so it does not go with the fixtures of engine_fixture.h. To look at the
// engine after a page, keep a cli::DirectRoute and give it HostImage(picture).
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/routes/direct_route.h"
#include "cli/routes/host_route.h"
#include "host/settings.h"
#include "tests/support/picture.h"

namespace lumorix::test {

inline const bool kDataFolderIsSet = (host::HostSetDataPathU8(LUMORIX_DATA_DIR), true);

inline host::CImage HostImage(const Picture& picture, int dpi = 300) {
  host::CImage image(picture.width, picture.height);
  image.bits = picture.Packed(image.info.bytesPerRow);
  image.info.xDpi = image.info.yDpi = dpi;
  return image;
}

// By the direct route. With an empty `settings.mode` the whole page is one zone.
inline std::string ReadText(const Picture& picture, const cli::DirectSettings& settings = {}, int dpi = 300) {
  cli::DirectRoute route(settings);
  route.Read(HostImage(picture, dpi));
  return route.Text();
}

inline std::string ReadTrov(const Picture& picture, const cli::DirectSettings& settings = {}, int dpi = 300) {
  cli::DirectRoute route(settings);
  route.Read(HostImage(picture, dpi));
  return route.Output(OutputFormat::kTrov);
}

struct HostPageSetup {
  std::vector<host::HostRect> zones = {};  // None: the whole page.
  std::vector<std::string> languages = {"eng"};
  int dpi = 300;
};

struct HostPage : host::CPage {
  explicit HostPage(const Picture& picture, const HostPageSetup& setup = {}) : CPage(HostImage(picture, setup.dpi)) {
    languages = cli::EnableLanguages(setup.languages);
    for (const host::HostRect& zone : setup.zones) zones.zones.emplace_back(zone);
    if (setup.zones.empty()) zones.zones.emplace_back(host::HostRect{0, 0, picture.width, picture.height});
  }
};

// Through the module, which is loaded for this one page. The result has GetText() and PlainText().
inline host::CLetterCont ReadLetters(const Picture& picture, const HostPageSetup& setup = {}) {
  HostPage page(picture, setup);
  return cli::ReadLetters(cli::LoadedModule(LUMORIX_MODULE_PATH), page, nullptr);
}

// For comparing texts whatever their blanks and line ends.
inline std::vector<std::string> Words(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

}  // namespace lumorix::test
