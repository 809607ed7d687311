// The module as a host meets it: loaded at run time and called through its three functions.
#include "module/page_flow.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "engine/core/status.h"
#include "host/diagnostics.h"
#include "module/engine_calls.h"
#include "module/engine_life.h"
#include "tests/support/drawn_page.h"
#include "tests/support/reading.h"
#include "tests/support/scratch_folder.h"

namespace lumorix::test {
namespace {

using host::HostResult;
using host::LETTER;
using testing::EndsWith;

// One more than a multiple of 8: 1001 pixels fill 125 bytes and one bit of the next, so the last
// column shares its byte with padding.
constexpr int kWidth = 1001;
constexpr int kHeight = 1000;
// The row where the first zone ends and the second begins. The heading is drawn at 120 and the
// body from 300, so each lies in a zone of its own.
constexpr int kZoneBorder = 200;
constexpr char kHeading[] = "The quick brown fox";
constexpr char kBody[] =
    "It was the best of times and the worst of times for the people who lived in the small town by the river and "
    "worked in the fields from morning until night. They had never seen the sea and did not wish to see it. Each year "
    "the water rose and each year it fell again and left good soil behind. Nobody could remember another way of life "
    "and nobody asked for one until the railway came over the hills and brought strangers with it.";

tools::Sheet DrawSheet() {
  tools::Sheet sheet(kWidth, kHeight);
  const tools::TextStyle style = {.points = 12};
  sheet.Line(kHeading, style, kWidth - sheet.Measure(kHeading, style), 120);  // Into the last columns.
  sheet.Paragraph(kBody, style, 50, 300, 900);
  return sheet;
}

// Reads one drawn page through the loaded module. GoogleTest builds a new fixture for each test,
// but host settings outlive it. Members are initialised in the order of their declaration, which
// the drawn page needs: the sheet gives the picture, and the picture the page. The module comes
// after the scratch folder and is therefore destroyed before it.
class PageFlow : public testing::Test {
 protected:
  // Puts back what a test may have changed, such as the data folder, which would otherwise point
  // into a scratch folder that is gone.
  ~PageFlow() override {
    host::HostResetSettings();
    host::HostSetDataPathU8(LUMORIX_DATA_DIR);
  }

  // Starts from empty letters and percents, so that nothing of an earlier run is taken for a
  // result of this one. The callback captures nothing, as it must convert to a plain function
  // pointer; the fixture reaches it through the context argument. Without an answer set, it
  // returns 0 and the reading goes on.
  HostResult Recognize(host::CPage& page) {
    letters_ = {};
    percents_.clear();
    const auto callback = [](const host::ProgressRecord* progress, void* context) -> int {
      auto& test = *static_cast<PageFlow*>(context);
      test.percents_.push_back(progress->percent);
      return test.answer_ && test.answer_(progress->percent);
    };
    return module_.recognize(page.handle(), nullptr, callback, this, &letters_, dotMatrix_, 0);
  }

  HostResult RecognizeAnswering(std::function<bool(int percent)> answer) {
    answer_ = std::move(answer);
    const HostResult result = Recognize(page_);
    // Cleared so that later calls of Recognize run to their end. A throwing answer gets here too,
    // because the module turns the exception into a result.
    answer_ = nullptr;
    return result;
  }

  // All that a caller sees of the drawn page.
  std::vector<std::array<int, 9>> ReadGoodPage() {
    EXPECT_EQ(Recognize(page_), host::kSuccess);
    std::vector<std::array<int, 9>> fields;
    for (const LETTER& l : letters_.GetText()) {
      fields.push_back({l.character, l.left, l.top, l.width, l.height, l.baseline, l.uncertainty, l.style, l.flags});
    }
    // Two empty readings would compare equal, so a reading without letters fails here.
    EXPECT_FALSE(fields.empty());
    return fields;
  }

  // Files copied by an earlier call stay in the folder. Copying a name that is already there
  // throws, so a test may list each file only once.
  void UseDataFiles(std::initializer_list<const char*> names) {
    for (const std::string name : names) std::filesystem::copy(LUMORIX_DATA_DIR "/" + name, folder_.Path(name));
    host::HostSetDataPathU8(folder_.Path());
  }

  const tools::Sheet sheet_ = DrawSheet();
  const Picture picture_ = Scanned(sheet_);
  HostPage page_{picture_, {.zones = {{0, 0, kWidth, kZoneBorder}, {0, kZoneBorder, kWidth, kHeight}}}};
  const ScratchFolder folder_;
  const cli::LoadedModule module_{LUMORIX_MODULE_PATH};
  host::CLetterCont letters_;
  std::vector<int> percents_;
  std::function<bool(int percent)> answer_;
  int dotMatrix_ = 0;
};

TEST_F(PageFlow, RefusesAHandleThatIsNoPage) {
  host::HostPageStruct stranger;
  EXPECT_EQ(module_.recognize(&stranger, nullptr, nullptr, nullptr, &letters_, 0, 0), host::kErrInvalidPage);
}

TEST_F(PageFlow, StartsOnceTheCharacterSetTableIsThere) {
  // With an empty folder the start fails. Once the table is there, init succeeds in the same
  // module, so the failure has not stuck.
  UseDataFiles({});
  EXPECT_EQ(Recognize(page_), host::kErrEngineStart);
  UseDataFiles({"charsettable.chr"});
  EXPECT_EQ(module_.init(), host::kSuccess);
}

TEST_F(PageFlow, TheLastScriptGroupWinsAndAFailedLoadIsTriedAgain) {
  UseDataFiles({"charsettable.chr"});
  // No shape file is in the folder, so each reading fails, and the path last tried tells which
  // script group was chosen. The order of the list does not decide: "ell" comes before "lit" and
  // still gives Greek. The last case repeats the one before it, to ask again after a failed load.
  const std::pair<std::vector<std::string>, const char*> cases[] = {{{}, "latin1.shp"},
                                                                    {{"eng", "ces"}, "latin2.shp"},
                                                                    {{"lit", "tur"}, "baltic.shp"},
                                                                    {{"ell", "lit"}, "greek.shp"},
                                                                    {{"eng", "rus"}, "cyrillic.shp"},
                                                                    {{"eng", "rus"}, "cyrillic.shp"}};
  for (const auto& [languages, file] : cases) {
    page_.languages = cli::EnableLanguages(languages);
    EXPECT_EQ(Recognize(page_), host::kErrLanguages);
    EXPECT_THAT(host::LastOpenAttempt().path, EndsWith(file));
  }
}

TEST_F(PageFlow, LoadsASharedLexiconOnceAndNoneForAStandIn) {
  constexpr int kBrazilian = 45;
  constexpr int kLanguageUnknownToTheModule = 124;
  page_.zones.zones.clear();
  page_.languages = cli::EnableLanguages(std::vector<std::string>{"por"});
  // Both variants of Portuguese are now enabled, and the last file opened must be their common
  // lexicon.
  page_.languages[kBrazilian] = host::kLanguageEnabled;
  EXPECT_EQ(Recognize(page_), host::kSuccess);
  EXPECT_THAT(host::LastOpenAttempt().path, EndsWith("port.lng"));

  page_.languages = {};
  page_.languages[kLanguageUnknownToTheModule] = host::kLanguageEnabled;
  EXPECT_EQ(Recognize(page_), host::kSuccess);
  // Only the last attempt is known, so a path ending in the shape file shows that no lexicon was
  // opened after it.
  EXPECT_THAT(host::LastOpenAttempt().path, EndsWith("latin1.shp"));
}

TEST_F(PageFlow, APageWithoutZonesOfOursEndsEarlyWithoutLetters) {
  // Each zone is ruled out by a different field, the first by its type and the second by its
  // subkind. The page still succeeds, but never reports 100 percent.
  page_.zones.zones[0].type = host::ZoneType::kGraphic;
  page_.zones.zones[1].subKind = host::ZoneSubKind::kIgnored;
  EXPECT_EQ(Recognize(page_), host::kSuccess);
  EXPECT_TRUE(letters_.GetText().empty());
  EXPECT_THAT(percents_, testing::Not(testing::Contains(100)));
}

TEST_F(PageFlow, ReturnsTheDrawnLettersInTheirZones) {
  ASSERT_EQ(host::HostSetSetting("lmx_save_trov", folder_.Path("trov")), host::kSuccess);
  ASSERT_EQ(Recognize(page_), host::kSuccess);
  // The loop below indexes letters by the sheet's glyphs, so it may run only when the texts agree.
  ASSERT_EQ(letters_.PlainText(), sheet_.text());
  EXPECT_THAT(folder_.Read("trov"), testing::HasSubstr("TROV.12.0"));

  size_t next = 0;
  for (const tools::SetGlyph& glyph : sheet_.glyphs()) {
    const LETTER& first = letters_.GetText()[next];
    // A glyph may stand for several characters. With two of them at index 5, first is letter 5,
    // last is letter 6, and next moves on to 7.
    const LETTER& last = letters_.GetText()[(next += glyph.text.size()) - 1];
    EXPECT_NEAR(first.left, glyph.left, 4) << next;
    EXPECT_NEAR(last.RightEdge() - 1, glyph.right, 4) << next;
    EXPECT_NEAR(first.top, glyph.top, 4) << next;
    EXPECT_EQ(first.zone, glyph.top < kZoneBorder ? 0 : 1) << next;
  }
}

TEST_F(PageFlow, AZoneHoldsOnlyTheCharactersOfItsFilter) {
  constexpr int kDigitsOnly = 7;
  // The heading has only letters and spaces, so none of its lower case may come back from zone 0.
  // The body lies in zone 1, which has no such filter and must read as before.
  page_.filterCharacters[kDigitsOnly] = u"0123456789Ж";
  page_.zones.zones[0].filterCode = kDigitsOnly;
  ASSERT_EQ(Recognize(page_), host::kSuccess);
  for (const LETTER& letter : letters_.GetText())
    EXPECT_FALSE(letter.zone == 0 && letter.character >= u'a' && letter.character <= u'z');
  EXPECT_THAT(letters_.PlainText(), testing::HasSubstr("best of times"));
}

// The host's request for a smoothed page comes before the engine has the image, which is when the engine refuses it.
// Hosts rely on the same letters either way.
TEST_F(PageFlow, ADotMatrixPageReadsAsAnyOther) {
  const auto expected = ReadGoodPage();
  dotMatrix_ = 1;
  EXPECT_EQ(ReadGoodPage(), expected);
}

TEST_F(PageFlow, ProgressRisesAndACancelGivesNoLetters) {
  ReadGoodPage();
  // Equal percents in a row are allowed; only a fall fails.
  EXPECT_TRUE(std::ranges::is_sorted(percents_));
  EXPECT_EQ(percents_.back(), 100);
  EXPECT_EQ(RecognizeAnswering([](int percent) { return percent >= 10; }), host::kErrCancelled);
  EXPECT_TRUE(letters_.GetText().empty());
}

// Takes one good reading as the measure and repeats it after each event. The events run in one
// module, one after another, so each also starts from what those before it have left.
TEST_F(PageFlow, NothingThatCameBeforeChangesAPage) {
  const auto expected = ReadGoodPage();
  // Reads a fresh copy of the picture with one change made to it, under the zones and languages of
  // the fixture's page, which itself stays as it was.
  const auto read = [&](auto change) {
    host::CImage image = HostImage(picture_);
    change(image);
    host::CPage page(std::move(image));
    page.zones = page_.zones;
    page.languages = page_.languages;
    return Recognize(page);
  };
  // Throws at the first report that reaches the limit, so the limit picks the stage that is
  // interrupted. The throw stands in a conditional expression so that the lambda still returns
  // bool.
  const auto throwAt = [&](int limit) {
    return RecognizeAnswering([=](int percent) { return percent >= limit ? throw std::runtime_error("host") : false; });
  };
  const struct {
    const char* name;
    std::function<HostResult()> run;
    HostResult result;
  } events[] = {
      {"the same page", [&] { return Recognize(page_); }, host::kSuccess},
      {"200 dpi", [&] { return read([](auto& image) { image.info.xDpi = image.info.yDpi = 200; }); }, host::kSuccess},
      {"another language",
       [&] {
         HostPage page(picture_, {.languages = {"deu"}});
         return Recognize(page);
       },
       host::kSuccess},
      {"a cancel", [&] { return RecognizeAnswering([](int) { return true; }); }, host::kErrCancelled},
      {"quitting", module_.quit, host::kSuccess},
      {"8 bits", [&] { return read([](auto& image) { image.info.bitsPerPixel = 8; }); }, host::kErrPageText},
      {"300 x 150 dpi", [&] { return read([](auto& image) { image.info.yDpi = 150; }); }, host::kErrPageText},
      {"no image", [&] { return read([](auto& image) { image = {}; }); }, host::kErrNoImage},
      {"a throw at the start", [&] { return throwAt(0); }, host::kErrException},
      {"a throw in the preparation", [&] { return throwAt(1); }, host::kErrException},
      {"a throw in the recognition", [&] { return throwAt(11); }, host::kErrException},
      {"a throw in the output", [&] { return throwAt(90); }, host::kErrException},
  };
  // The good reading after every event, failed or not, must give the same fields, and after
  // quitting it must also start the module again.
  for (const auto& event : events) {
    SCOPED_TRACE(event.name);
    EXPECT_EQ(event.run(), event.result);
    EXPECT_EQ(ReadGoodPage(), expected);
  }
}

// The page flow's own records, without their source lines and with the session id as "#".
std::vector<std::string> FlowRecords(const std::string& log) {
  std::vector<std::string> records;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("Lumorix:")) continue;
    // Cuts the prefix and source line, up to the first space. Without a space, find gives npos,
    // npos + 1 wraps to 0, and nothing is erased.
    line.erase(0, line.find(' ') + 1);
    if (!line.starts_with('[')) {
      records.push_back(line);
    } else if (line.find("] __LumorixRec") != std::string::npos) {
      // Turns "[5] __LumorixRec Return 0x0" into "# __LumorixRec Return 0x0". Bracketed records of
      // other functions are dropped.
      records.push_back(line.replace(0, line.find(']') + 1, "#"));
    }
  }
  return records;
}

TEST_F(PageFlow, LogsEachWayOutOfThePage) {
  // Captures what one run writes to stderr at the given level. The level stays set until the next
  // call changes it.
  const auto logOf = [&](int level, auto run) {
    EXPECT_EQ(host::HostSetSetting("Kernel.Log.Level", std::to_string(level)), host::kSuccess);
    testing::internal::CaptureStderr();
    run();
    return FlowRecords(testing::internal::GetCapturedStderr());
  };
  const auto read = [&] { EXPECT_EQ(Recognize(page_), host::kSuccess); };
  const std::string text = std::string(kHeading) + kBody;
  // The log counts letters without spaces: the heading has 19 characters and 3 spaces, and adds
  // 16.
  const std::string letterCount = "nLetters: " + std::to_string(text.size() - std::ranges::count(text, ' '));
  EXPECT_THAT(logOf(6, read), testing::ElementsAre("Recognize", "D_GetPageText...", "ParseTROV...", "ParseTROV OK",
                                                   letterCount, "sh End", "EndSession", "# __LumorixRec Return 0x0"));
  EXPECT_THAT(logOf(1, read), testing::IsEmpty());

  const auto cancel = [&] { RecognizeAnswering([](int percent) { return percent >= 10; }); };
  EXPECT_THAT(logOf(6, cancel), testing::ElementsAre("Recognize", "# __LumorixRec:D_Recognize cancelled",
                                                     "# __LumorixRec Return 0x8004c405"));
  EXPECT_THAT(logOf(1, cancel), testing::IsEmpty());

  page_.zones.zones[0].kind = page_.zones.zones[1].kind = host::ZoneKind::kOtherModule;
  EXPECT_THAT(logOf(6, read),
              testing::ElementsAre("# __LumorixRec:No recognizable zones", "# __LumorixRec Return 0x0"));
  // Quitting drops the languages already loaded, so the next reading must look for them in the
  // reduced folder. The zones still belong to another module, yet the record names the languages,
  // which shows that these are set up before the zones are looked at.
  module_.quit();
  UseDataFiles({"charsettable.chr"});
  EXPECT_THAT(logOf(1, [&] { Recognize(page_); }),
              testing::ElementsAre("# __LumorixRec:LMX_SetUpLanguages() failed!", "# __LumorixRec Return 0x8004c414"));
}

TEST_F(PageFlow, DamagedDataFailThePageButNotTheNext) {
  UseDataFiles({"charsettable.chr", "latin1.shp", "english.lng"});
  for (const char* name : {"latin1.shp", "english.lng"}) {
    // Quits first so that the module reads the files anew and meets the damaged one. Once the file
    // is whole again, the page must read without another quit.
    module_.quit();
    const std::string bytes = folder_.Read(name);
    folder_.Write(name, bytes.substr(0, bytes.size() / 2));
    EXPECT_EQ(Recognize(page_), host::kErrLanguages) << name;
    folder_.Write(name, bytes);
    ReadGoodPage();
  }
}

TEST_F(PageFlow, TooSmallAMemoryBudgetFailsThePageButNotALaterOne) {
  const auto expected = ReadGoodPage();
  int failures = 0;
  // The budget grows by a quarter each time, 500,000, 625,000, 781,250 and so on, for 13 runs.
  // Which of them fail is left open; at least one must.
  for (int budget = 500'000; budget < 8'000'000; budget += budget / 4) {
    module_.quit();
    ASSERT_EQ(host::HostSetSetting("Kernel.Ocr.Lrx.Memorysize", std::to_string(budget)), host::kSuccess);
    failures += Recognize(page_) != host::kSuccess;
  }
  EXPECT_GT(failures, 0);
  // The module is quit and the settings are reset before the last reading, so that it starts under
  // the usual budget.
  module_.quit();
  host::HostResetSettings();
  EXPECT_EQ(ReadGoodPage(), expected);
}

// The host's rows are padded to whole bytes and more; the pixels right of the image may hold anything.
TEST(RowPadding, ClearsOnlyThePixelsRightOfTheImage) {
  constexpr int kRows = 2;
  const std::pair<int, int> cases[] = {{1001, 128}, {1000, 128}, {1024, 128}, {3, 4}, {0, 4}};  // Width, stride.
  for (const auto& [width, stride] : cases) {
    // All bits start as ink, so a padding bit left set and an image bit wrongly cleared both show.
    std::vector<uint8_t> bits(kRows * stride, 0xFF);
    ClearRowPadding({.width = width, .height = kRows, .bytesPerRow = stride}, bits.data());
    for (int pixel = 0; pixel < kRows * stride * 8; ++pixel) {
      // The leftmost pixel is the highest bit of its byte. At width 1001, byte 125 keeps that bit
      // alone, and pixels 1001 to 1023 of the row are cleared.
      const bool ink = (bits[pixel / 8] >> (7 - pixel % 8) & 1) != 0;
      ASSERT_EQ(ink, pixel % (stride * 8) < width) << "width " << width << ", pixel " << pixel;
    }
  }
}

// With the layer linked in: only so can a callback reach the engine that is reading the page.
TEST(LinkedPageFlow, AFatalErrorFailsEveryPageUntilTheModuleIsQuit) {
  const tools::Sheet sheet = DrawSheet();
  HostPage page(Scanned(sheet));
  host::CLetterCont letters;
  const auto read = [&](host::ProgressCallback callback) {
    return RecognizePage({page.handle(), nullptr, callback, nullptr, &letters, false});
  };
  const auto failInRecognition = [](const host::ProgressRecord*, void*) -> int {
    if (Eng_HasStatus(StatusFlag::kRecognizing)) Eng_FatalError(kErrOutOfMemory);
    return 0;
  };
  EXPECT_EQ(read(failInRecognition), host::kErrPageText);
  // This reading has no callback to cause an error, so its failure comes from the state that the
  // first one left in the engine.
  EXPECT_NE(read(nullptr), host::kSuccess);
  EXPECT_TRUE(letters.GetText().empty());

  QuitModule();
  EXPECT_EQ(read(nullptr), host::kSuccess);
  EXPECT_EQ(Words(letters.PlainText()), Words(sheet.text()));
  QuitModule();
}

// The host's pages keep their geometry: a skew is measured, but the image is not turned.
TEST(LinkedPageFlow, MeasuresASkewAndLeavesThePageAsItLies) {
  constexpr int kTwoDegrees = 182;
  tools::Sheet sheet(2200, 700, 300, 300, 2);
  sheet.Paragraph(kBody, {.points = 12}, 150, 150, 1900);
  HostPage page(Scanned(sheet));
  host::CLetterCont letters;
  struct Angles {
    int measured = 0;
    int turned = 0;
  } seen;
  const auto watch = [](const host::ProgressRecord*, void* context) -> int {
    Angles& angles = *static_cast<Angles*>(context);
    // Keeps the largest value over all reports, whatever its sign, because the engine's status may
    // differ from one report to the next.
    angles.measured = std::max(angles.measured, std::abs(Prop_GetStatus(StatusField::kSkewAngle)));
    angles.turned = std::max(angles.turned, std::abs(Prop_GetStatus(StatusField::kLastRotation)));
    return 0;
  };
  EXPECT_EQ(RecognizePage({page.handle(), nullptr, watch, &seen, &letters, false}), host::kSuccess);
  // At 182 for two degrees, one degree is 91 units, so the tolerance of 15 is about a sixth of a
  // degree.
  EXPECT_NEAR(seen.measured, kTwoDegrees, 15);
  EXPECT_EQ(seen.turned, 0);
  EXPECT_FALSE(letters.GetText().empty());
  QuitModule();
}

}  // namespace
}  // namespace lumorix::test
