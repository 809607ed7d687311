/*
 * Reads one page through the host module's calls or the direct route and flattens the result into
 * one string, so a test can compare two readings with ==. Neither reader starts the engine when it
 * is made; the first Read does, and later pages reuse it. A fatal error shuts the engine down so
 * that the next Read can start again. Engine status and host settings belong to the process, not
 * to a reader, so one reader must be gone before another starts.
 */
#include "tests/robustness/routes.h"

#include <cstdlib>
#include <map>

#include "engine/core/scope_guard.h"
#include "engine/core/status.h"
#include "tests/support/drawn_page.h"

namespace lumorix::test {
namespace {

using CancelQuestion = std::function<bool()>;

// Plain text, the separator, then a line of nine numbers for each letter. Two readings are thus
// equal only if boxes, confidences and styles agree too, while a test that cares for the text
// alone cuts at the separator.
std::string Describe(const host::CLetterCont& letters) {
  std::string text = letters.PlainText() + kEndOfText;
  for (const host::LETTER& letter : letters.GetText()) {
    for (const int value :
         std::initializer_list<int>{letter.left, letter.top, letter.width, letter.height, letter.fontHeight,
                                    letter.baseline, letter.uncertainty, letter.alternativeCount, letter.style}) {
      text += ' ' + std::to_string(value);
    }
    text += '\n';
  }
  return text;
}

class HostReader : public Reader {
 public:
  explicit HostReader(int memoryBudget) {
    EXPECT_EQ(host::HostSetSetting("Kernel.Ocr.Lrx.Memorysize", std::to_string(memoryBudget)), host::kSuccess);
  }
  // The settings outlive the engine, so without the reset this reader's budget would carry over to
  // whatever runs next.
  ~HostReader() override {
    LumorixQuit();
    host::HostResetSettings();
  }

  Reading Read(const Page& page, const CancelQuestion& cancels) override {
    host::CPage hostPage(page.image);
    hostPage.languages = cli::EnableLanguages(std::vector{page.language});
    const host::HostRect wholePage = {0, 0, page.image.info.width, page.image.info.height};
    // An unset list becomes one zone over the whole image; a list that is set but empty leaves the
    // page without zones.
    for (const host::HostRect& zone : page.zones.value_or(std::vector{wholePage}))
      hostPage.zones.zones.emplace_back(zone);
    if (!page.characters.empty()) {
      // The zones must already be in place here, since the loop below gives the filter code only
      // to those it finds.
      constexpr int kOwnFilterCode = 2;
      hostPage.filterCharacters[kOwnFilterCode] = page.characters;
      for (host::CZone& zone : hostPage.zones.zones) zone.filterCode = kOwnFilterCode;
    }

    // The callback captures nothing, so that it can be passed as a plain function, and reaches the
    // question through the context pointer. That pointer is not const, hence the copy, which lives
    // until LumorixRec returns. An empty question answers 0, where calling it would throw.
    CancelQuestion question = cancels;
    const auto answer = [](const host::ProgressRecord*, void* context) -> int {
      const auto& asked = *static_cast<CancelQuestion*>(context);
      return asked && asked();
    };
    host::CLetterCont letters;
    const host::HostResult result = LumorixRec(hostPage.handle(), nullptr, answer, &question, &letters, 0, 0);
    shortOfMemory_ = hostPage.report.shortOfMemory;
    failure_ = hostPage.report.failureCause;
    const bool fatal = Eng_HasStatus(StatusFlag::kFatalError);
    EXPECT_FALSE(fatal && result == host::kSuccess) << "a page that ended in a fatal error is reported as read";
    // After a fatal error the engine refuses every page until it is shut down, as a host finds.
    if (fatal || result == host::kErrException) LumorixQuit();
    // Letters that arrived before a failure are dropped, so a page cut short cannot pass for a
    // shorter text.
    return result == host::kSuccess ? Reading(Describe(letters)) : std::nullopt;
  }

  bool WasShortOfMemory() const override { return shortOfMemory_; }
  std::string Failure() const override { return failure_; }

 private:
  bool shortOfMemory_ = false;
  std::string failure_;
};

// The route takes its languages when it starts, so another language means another engine.
class DirectReader : public Reader {
 public:
  explicit DirectReader(int memoryBudget) : memoryBudget_(memoryBudget) {}

  // The try covers the whole body, so a failure to start the route also ends as an empty reading.
  // Locals are destroyed before a handler runs: the hook is back in place before route_ can be
  // reset.
  Reading Read(const Page& page, const CancelQuestion& cancels) override try {
    failure_.clear();
    if (!route_ || page.language != language_) {
      // If starting throws, route_ stays empty and the next Read tries again, even for the same
      // language.
      route_.reset();
      language_ = page.language;
      route_.emplace(cli::DirectSettings{.languages = {language_}, .memoryBudget = memoryBudget_});
    }
    // Straight to the engine: the route's own test would hide a cancel that the engine reports as a success.
    question_ = cancels;
    const InteractHook routesHook = Eng_SetInteractHook({.notify = CancelWhenAsked, .context = this});
    const ScopeGuard restoreHook([&] { Eng_SetInteractHook(routesHook); });
    route_->Read(page.image);
    shortOfMemory_ = Prop_GetStatus(StatusField::kWordsForcedForMemory) > 0;
    EXPECT_FALSE(Eng_HasStatus(StatusFlag::kFatalError)) << "a page that ended in a fatal error is reported as read";
    return route_->Text() + kEndOfText + WithoutPageNumber(route_->Output(OutputFormat::kTrov));
  } catch (const cli::Failure& failure) {
    // The flag may still hold the previous page's value, as only failure_ is cleared on entry.
    // Without a fatal error the route is kept, so the next page shows whether the engine
    // recovered.
    shortOfMemory_ = false;
    failure_ = failure.what();
    if (Eng_HasStatus(StatusFlag::kFatalError)) route_.reset();
    return std::nullopt;
  } catch (const cli::RunFailure& failure) {
    shortOfMemory_ = false;
    failure_ = failure.what();
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    // As the command reports it.
    shortOfMemory_ = false;
    failure_ = "out of memory";
    if (Eng_HasStatus(StatusFlag::kFatalError)) route_.reset();
    return std::nullopt;
  }

  bool WasShortOfMemory() const override { return shortOfMemory_; }
  std::string Failure() const override { return failure_; }

 private:
  // The code is tested first, so the question is asked at progress ticks only and a test can count
  // its calls to choose where to cancel.
  static void CancelWhenAsked(InteractCode code, void* reader) {
    const CancelQuestion& asked = static_cast<DirectReader*>(reader)->question_;
    if (code == InteractCode::kProgressTick && asked && asked()) D_Cancel();
  }

  // Removes the first "[p;" and what follows up to the next semicolon, which stays: "x[p;12;y"
  // becomes "x;y". With no later semicolon, everything from the mark on goes.
  static std::string WithoutPageNumber(std::string markup) {
    const size_t start = markup.find("[p;");
    return start == std::string::npos ? markup : markup.erase(start, markup.find(';', start + 3) - start);
  }

  int memoryBudget_;
  std::string language_;
  std::optional<cli::DirectRoute> route_;
  CancelQuestion question_;
  bool shortOfMemory_ = false;
  std::string failure_;
};

// Needs an entry for each language a test asks for, since at() throws on others. The interruption
// test looks for "harbour master" in the English text.
const std::map<std::string, std::string> kSentences = {
    {"eng", "The harbour master counted 128 ships before the storm, and wrote their names in a \"grey\" book. "},
    {"deu", "Der Hafenmeister zählte vor dem Sturm 128 Schiffe und schrieb ihre Namen in ein großes Buch. "},
    {"fra", "Le capitaine du port a compté 128 navires avant l'orage, et noté leurs noms dans un cahier. "},
    {"cat", "El capità del port va comptar 128 vaixells abans de la tempesta i en va escriure els noms. "},
    {"pol", "Kapitan portu policzył przed burzą 128 statków i zapisał ich nazwy w szarej księdze. "},
    {"tur", "Liman başkanı fırtınadan önce 128 gemi saydı ve adlarını büyük bir deftere yazdı. "},
    {"lit", "Uosto kapitonas prieš audrą suskaičiavo 128 laivus ir surašė jų vardus į knygą. "},
    {"ell", "Ο λιμενάρχης μέτρησε 128 πλοία πριν από την καταιγίδα και έγραψε τα ονόματά τους. "},
    {"rus", "Начальник порта насчитал перед бурей 128 кораблей и записал их имена в серую книгу. "},
};

}  // namespace

// Any value counts, even 0 or an empty one.
bool IsLongRun() { return std::getenv("LUMORIX_LONG_TESTS") != nullptr; }

std::unique_ptr<Reader> Reader::Start(Route route, int memoryBudget) {
  if (route == Route::kHost) return std::make_unique<HostReader>(memoryBudget);
  return std::make_unique<DirectReader>(memoryBudget);
}

// At 300 dpi, 3 lines give a sheet of 1500 by 300 pixels with a pitch of 60. Variant 7 picks the
// fourth font, 11 points, a skew of 0.4 degrees and starts at the eighth word, wrapping round if
// there are fewer.
Page ProsePage(int lines, const std::string& language, int xDpi, int yDpi, int variant) {
  constexpr const char* kFonts[] = {"LiberationSerif-Regular.ttf", "LiberationSans-Regular.ttf",
                                    "LiberationSerif-Italic.ttf", "LiberationMono-Regular.ttf"};
  const tools::TextStyle style = {.font = kFonts[variant % std::size(kFonts)], .points = 10.0f + variant % 3};
  const int linePitch = yDpi / 5;
  tools::Sheet sheet(5 * xDpi, (lines + 2) * linePitch, xDpi, yDpi, /*skewDegrees=*/variant % 5 * 0.2f);

  const std::vector<std::string> words = Words(kSentences.at(language));
  size_t next = variant;
  for (int line = 0; line < lines; ++line) {
    std::string text;
    while (sheet.Measure(text, style) < 3.4f * xDpi) text += words[next++ % words.size()] + ' ';
    sheet.Line(text, style, xDpi / 5.0f, (line + 1.3f) * linePitch);
  }
  Page page = {HostImage(Scanned(sheet), xDpi), language};
  // HostImage was given the horizontal resolution only; pages such as 204 by 98 dpi need their own
  // vertical one.
  page.image.info.yDpi = yDpi;
  return page;
}

}  // namespace lumorix::test
