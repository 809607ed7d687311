// What the engine writes and can read back: TROV text, the format-analysis text and the adaptive-data blob. The seeds
// are what it writes for the sample page.
#include <tuple>

#include "module/engine_calls.h"
#include "module/trov/page_letters.h"
#include "tests/fuzz/harness.h"
#include "tests/support/reading.h"

namespace lumorix::fuzz {
namespace {

constexpr int kEnglish = 1;

// What `write` returns after the sample lines, and after the whole sample page.
template <typename Writer>
Inputs WrittenForSamples(Writer write) {
  Inputs seeds;
  for (const bool wholePage : {false, true}) {
    WithEngine([&] {
      if (!LoadEnglish() || D_ResetPage() != kOk) return;
      // Written while the engine still holds the recognised page. A failed load, reset or
      // recognition adds no seed, so the list has two inputs at most and may be empty, which the
      // replay test refuses.
      if (wholePage ? RecognizeSamplePage() : RecognizeSampleLines(kEnglish)) seeds.push_back(write());
    });
  }
  return seeds;
}

void RunEngineTrov(std::string_view input) {
  WithEngine([&] {
    InputStream stream(input);
    PutTextFlags flags = PutTextFlag::kNewText;
    // The chain stops at the first step that refuses the input. Refusal is a normal end, and only
    // text that was taken in and finished is written out again.
    if (D_ResetPage() == kOk && D_PutText(stream.callbacks(), flags) == kOk && D_FinishPageText() == kOk) {
      WriteInEveryFormat();
    }
  });
}

Inputs EngineTrovSeeds() {
  return WrittenForSamples([] { return PageText(OutputFormat::kTrovUnfinished); });
}

void RunModuleTrov(std::string_view input) {
  // Static, so the page is built on the first call and each later input is parsed against that
  // same page. No engine is started here.
  static test::HostPage page(SamplePage(), {.zones = {{0, 0, 1000, 200}, {0, 200, 1000, 640}}});
  host::CLetterCont letters;
  std::ignore = ParseTROV(input, page.handle(), letters);
}

Inputs ModuleTrovSeeds() {
  // Takes the finished text, whereas EngineTrovSeeds takes the unfinished form because
  // RunEngineTrov finishes the page itself.
  return WrittenForSamples([] { return D_FinishPageText() == kOk ? PageText(OutputFormat::kTrov) : ""; });
}

void RunFormatText(std::string_view input) {
  WithEngine([&] {
    InputStream stream(input);
    OutputStream text;
    if (D_ResetPage() == kOk && D_PutFormatText(stream.callbacks()) == kOk && D_MakeFormatText(0) > 0) {
      // The status is dropped on purpose: a refusal here is no fault.
      std::ignore = D_GetFormatText(text.callbacks());
    }
  });
}

Inputs FormatTextSeeds() {
  return WrittenForSamples([] {
    OutputStream text;
    if (D_FinishPageText() == kOk && D_MakeFormatText(0) > 0) std::ignore = D_GetFormatText(text.callbacks());
    // If a step above fails, this seed is whatever the stream has received, possibly nothing.
    return text.Bytes();
  });
}

std::string SavedAdaptiveData() {
  OutputStream blob;
  // The argument is evaluated first, so the data is saved before its result is passed on for
  // reading.
  std::ignore = D_ReadAdaptiveData(D_SaveAdaptiveData(), blob.callbacks());
  return blob.Bytes();
}

void RunAdaptiveData(std::string_view input) {
  WithEngine([&] {
    InputStream stream(input);
    if (LoadDataFile("latin1.shp", D_LoadShapes) < 0 || D_ResetPage() != kOk) return;
    // Nothing has been read from the stream yet, so the bytes left are the length of the whole
    // input.
    if (D_LoadAdaptiveData(stream.BytesLeft(), stream.callbacks()) != kOk) return;
    // Data that was accepted is put to use by recognising lines with it in place, then saved
    // again, so faults that show only after loading can come out too.
    if (RecognizeSampleLines(kEnglish) && D_FinishPageText() == kOk) PageText(OutputFormat::kTrov);
    SavedAdaptiveData();
  });
}

}  // namespace

const Target kEngineTrovTarget = {"engine-trov", RunEngineTrov, EngineTrovSeeds};
const Target kModuleTrovTarget = {"module-trov", RunModuleTrov, ModuleTrovSeeds};
const Target kFormatTextTarget = {"format-text", RunFormatText, FormatTextSeeds};
const Target kAdaptiveDataTarget = {"adaptive-data", RunAdaptiveData,
                                    [] { return WrittenForSamples(SavedAdaptiveData); }};

}  // namespace lumorix::fuzz
