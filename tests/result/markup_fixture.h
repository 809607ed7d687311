// Puts pages into the engine as TROV text, so that the page result can be tested without an image.
#pragma once

#include <string>
#include <string_view>

#include "engine/result/document.h"
#include "tests/support/engine_fixture.h"

namespace lumorix::test {

// The typewriter in which test pages are set, in tenths of a millimetre.
constexpr int kPitch = 25;
constexpr int kLeading = 41;

// Header, page record and font 1.
std::string PageHead();
// A zone at the page's origin with one line for each line of `typed`, where every character and blank takes one pitch.
// Records in the text take none. `layout` is put after the zone record.
std::string TypedZone(int number, std::string_view typed, std::string_view layout = "");
// A whole page around the zones.
std::string PageOf(std::string_view zones);

// The page's characters and the records whose tag is among `tags`; white space is dropped.
std::string Keep(std::string_view markup, std::string_view tags = "");

class MarkupTest : public SessionTest {
 protected:
  static int Put(std::string text, PutTextFlags flags = PutTextFlag::kNewText);
  static void PutTyped(std::string_view typed);
  static std::string Get(OutputFormat format, ZoneSelection selection = {});
  static void Set(EngineParam id, int value) { Prop_SetEngineParam(id, value); }
  static void NewSession();

  // Lets the page be written as it stands, without format analysis.
  static void DeclareFinished();

  static DocZone& FirstZone() { return *Doc_CurrentPage().zones.first; }
};

}  // namespace lumorix::test
