/*
 * Builds the table of targets and supplies what their runs share: numbers drawn from an input,
 * streams, sample pictures and ways to recognise them. A direct run starts a bare engine, may load
 * data, puts an image, prepares and recognises it, writes the text out and stops the engine, even
 * after a fatal error. A run through the module hands over a host page instead and ends by
 * quitting the module. The sample pictures are drawn once and live as long as the process, while
 * an engine must be gone before the next run starts.
 */
#include "tests/fuzz/harness.h"

#include <cstdlib>
#include <new>
#include <tuple>

#include "module/engine_calls.h"
#include "module/engine_life.h"
#include "module/page_flow.h"
#include "module/shared_filters.h"
#include "tests/support/drawn_page.h"
#include "tests/support/reading.h"

namespace lumorix::fuzz {
namespace {

constexpr int kSampleWidth = 1000;
// Falls between the last line of prose, placed at 160, and the heading at 270.
constexpr int kProseBottom = 190;

test::Picture DrawSamplePage() {
  tools::Sheet sheet(kSampleWidth, 640);
  const tools::TextStyle body = {.points = 9};
  sheet.Line("The \"quick\" fox's 3rd jump: 1,250.75 feet (un-", body, 30, 60);
  sheet.Line("known) at O'Neil & Co. -- 12% off; café & fiancée!", {.points = 9, .tracking = -0.04f}, 30, 110);
  sheet.Line("Illinois will burn modern films.", {.font = "LiberationSerif-Italic.ttf", .points = 9}, 30, 160);
  sheet.Line("CONTENTS", {.font = "LiberationSans-Bold.ttf", .points = 14}, 330, 270);
  sheet.Line("1.  Harbours . . . . . . . . . . . . . . . . . . . . . . . . . 17", body, 30, 340);
  sheet.Line("2.  Lighthouses . . . . . . . . . . . . . . . . . . . . . . . 42", body, 30, 390);
  // Three columns of 300 plus the 3 pixels of the last upright rule make 903, so the bottom right
  // corner closes.
  for (int row = 0; row <= 3; ++row) sheet.FillRect(30, 430 + 60 * row, 903, 3);
  for (int column = 0; column <= 3; ++column) sheet.FillRect(30 + 300 * column, 430, 3, 180);
  const char* cells[] = {"Port", "Ships", "Tons", "Dover", "128", "9,400", "Leith", "64", "3,150"};
  for (int cell = 0; cell < 9; ++cell) sheet.Line(cells[cell], body, 60 + cell % 3 * 300, 475 + cell / 3 * 60);
  return test::Scanned(sheet);
}

bool PutImage(const test::Picture& picture) {
  const host::CImage image = test::HostImage(picture);
  return PutPageImage(image.info, image.bits.data()) == kOk;
}

bool Recognize() { return D_Prepare(kPrepareByResolution) == kOk && D_Recognize() == kOk; }

}  // namespace

// Built on the first call, which keeps it clear of the initialisation order between the source
// files that define the targets.
std::span<const Target> Targets() {
  static const Target targets[] = {kCharsetTableTarget, kShapeFileTarget,    kLexiconFileTarget, kEngineTrovTarget,
                                   kModuleTrovTarget,   kFormatTextTarget,   kFaxTarget,         kPackBitsTarget,
                                   kPageTarget,         kAdaptiveDataTarget, kTiffFileTarget,    kPngFileTarget,
                                   kJpegFileTarget,     kNetpbmFileTarget,   kZoneFileTarget,    kHostZonesTarget,
                                   kSettingsTarget};
  return targets;
}

// Without the cast, a byte above 127 would be negative where char is signed, and so would an index
// made from it.
int Choices::Byte() {
  if (rest_.empty()) return 0;
  const auto byte = static_cast<uint8_t>(rest_.front());
  rest_.remove_prefix(1);
  return byte;
}

// The high byte needs its own statement, as the operands of | may be evaluated in either order.
// The bytes 3 and 231 give 999.
int Choices::Word() {
  const int high = Byte();
  return high << 8 | Byte();
}

InputStream::InputStream(std::string_view bytes) {
  const auto size = static_cast<int>(bytes.size());
  Attach(const_cast<char*>(bytes.data()), size, size, /*growthStep=*/0);
}

void StartBareEngine() {
  if (StartEngine(kDefaultMemoryBudget) != kOk) std::abort();  // The run before has left something behind.
}

// Work that gave up or threw may leave its session open, so the page is closed first. A failed
// shutdown aborts, which libFuzzer reports as a crash.
void StopEngineAnyhow() {
  if (Eng_HasStatus(StatusFlag::kSessionOpen)) ClosePage();
  D_EndSession();
  if (D_Shutdown() != kOk) std::abort();
}

const test::Picture& SamplePage() {
  static const test::Picture page = DrawSamplePage();
  return page;
}

const test::Picture& SampleLines() {
  static const test::Picture lines = [] {
    test::Picture prose = SamplePage();
    prose.height = kProseBottom;
    // Dropping the tail keeps the top 190 rows, as the pixels lie row by row.
    prose.pixels.resize(kSampleWidth * kProseBottom);
    return prose;
  }();
  return lines;
}

host::HostResult ReadThroughModule(host::CPage& page, host::CLetterCont& letters, bool dotMatrix) {
  // Stays the answer when an exception is caught below.
  host::HostResult result = host::kErrException;
  try {
    result = RecognizePage({page.handle(), nullptr, nullptr, nullptr, &letters, dotMatrix});
  } catch (const EngineFatalError&) {
    letters = {};  // The host takes none of a page that has failed.
  } catch (const std::bad_alloc&) {
    letters = {};
  }
  std::ignore = QuitModule();
  return result;
}

bool LoadEnglish() {
  return LoadDataFile("latin1.shp", D_LoadShapes) > 0 && LoadDataFile("english.lng", D_LoadLanguage) > 0;
}

bool RecognizeSampleLines(int language) {
  const int set = SharedLanguageSet({static_cast<uint32_t>(language)});
  const PropRecord filter[] = {PropRecord::Int(RegionAttr::kFilter, SharedLanguageFilter(set))};

  if (!PutImage(SampleLines())) return false;
  const int zone = D_DefineImageRegion(kTextZones);
  return zone > 0 && D_DefineRegion(zone, filter, nullptr) > 0 && Recognize();
}

// The parameters go in before the image and the mode after it; the first refusal skips the rest.
bool RecognizeSamplePage() {
  const cli::DirectSettings settings;
  return D_SetParameters(settings.parameters) == kOk && PutImage(SamplePage()) && D_SetMode(settings.mode) == kOk &&
         Recognize();
}

std::string PageText(OutputFormat format) {
  OutputStream text;
  std::ignore = D_GetPageText(text.callbacks(), format, 1);
  return text.Bytes();
}

// The texts are thrown away: running the writers is the point.
void WriteInEveryFormat() {
  using enum OutputFormat;
  for (const OutputFormat format : {kTrov, kTrovPositioned, kWideText, kLatin1Text, kHtmlFlowing, kHtmlPositioned,
                                    kHtmlColumns, kHtmlPlain, kPdf, kPostScript}) {
    PageText(format);
  }
  OutputStream text;
  if (D_MakeFormatText(0) > 0) std::ignore = D_GetFormatText(text.callbacks());
}

}  // namespace lumorix::fuzz
