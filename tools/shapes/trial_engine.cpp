/*
 * Drives the engine through its global calls and turns negative statuses into BuildError. The
 * constructor starts the engine and loads the shapes; after that each page needs Prepare and then
 * Recognize. The filter is the one thing the object itself keeps: LoadLexicon replaces it and
 * Prepare hands it to the page's zone.
 */
#include "tools/shapes/trial_engine.h"

#include "engine/core/engine.h"
#include "engine/core/scope_guard.h"
#include "tools/common/text.h"

namespace lumorix::tools {
namespace {

// Passes zero and positive results through, so a call that returns a handle can be checked and
// used in one expression.
int Checked(int status, const char* action) {
  if (status < 0) throw BuildError(std::string("the engine cannot ") + action + ": error " + std::to_string(status));
  return status;
}

// The default stream is a temporary that lives until the end of the full expression calling
// Reading. The result can be passed straight to an engine call but must not be stored.
template <typename Bytes>
CIoCallbacks& Reading(Bytes& bytes, CIoBufferObj&& stream = {}) {
  stream.Attach(bytes.data(), static_cast<int>(bytes.size()), static_cast<int>(bytes.size()), 0);
  return stream.callbacks();
}

void ClosePage() {
  D_DeleteRegion(kEveryList);
  D_EndPage();
  D_EndSession();
}

}  // namespace

TrialEngine::TrialEngine(std::string shapeFile) : filter_(kDefaultFilter) {
  Checked(D_StartupIcr(), "start");
  // A constructor that throws gets no destructor call, so the guard shuts the engine down if
  // loading fails.
  ScopeGuard shutDown([] { D_Shutdown(); });
  Checked(D_LoadShapes(Reading(shapeFile)), "load the shapes");
  shutDown.Dismiss();
}

TrialEngine::~TrialEngine() {
  ClosePage();
  D_Shutdown();
}

// Closes the current page, so Prepare must run again before Recognize. If a checked step fails,
// the former filter stays.
void TrialEngine::LoadLexicon(std::string lexiconFile) {
  ClosePage();
  const uint32_t languages[] = {
      static_cast<uint32_t>(Checked(D_LoadLanguage(Reading(lexiconFile)), "load the lexicon"))};
  const FilterEntry entries[] = {{FilterKind::kLanguageSet, static_cast<uint32_t>(LangSet_Create(languages))}};
  filter_ = Checked(Flt_Create(entries), "make a filter");
}

void TrialEngine::Prepare(const Image& page, int xDpi, int yDpi) {
  ClosePage();
  Checked(D_ResetPage(), "open a page");
  // Rows hold one bit per pixel, rounded up to whole bytes: a width of 17 gives 24 / 8 = 3.
  const int stride = (page.width + 7) / 8;
  Checked(D_SetImage({.xDpi = xDpi,
                      .yDpi = yDpi,
                      .height = page.height,
                      .width = page.width,
                      .stride = stride,
                      .bandRows = page.height}),
          "take an image");
  std::vector<uint8_t> rows = page.Packed();
  ImageDataFlags flags;
  Checked(D_PutImageData(Reading(rows), flags), "take an image");
  const PropRecord attributes[] = {PropRecord::Int(RegionAttr::kFilter, filter_)};
  Checked(D_DefineRegion(Checked(D_DefineImageRegion(kTextZones), "define a zone"), attributes, nullptr),
          "define a zone");
  Checked(D_Prepare(kPrepareByResolution), "prepare a page");
}

void TrialEngine::Recognize() { Checked(D_Recognize(), "read a page"); }

}  // namespace lumorix::tools
