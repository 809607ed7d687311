// What the fuzz targets share: a way to take numbers from an input, streams over it, and an engine for one run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/engine.h"
#include "host/letters.h"
#include "host/page.h"
#include "tests/fuzz/targets.h"
#include "tests/support/picture.h"

namespace lumorix::fuzz {

// Takes numbers from the front of an input; beyond its end they are 0.
class Choices {
 public:
  explicit Choices(std::string_view input) : rest_(input) {}

  int Byte();
  int Word();
  int Below(int limit) { return (limit > 256 ? Word() : Byte()) % limit; }
  bool Flag() { return Byte() % 2 != 0; }
  template <typename Option, size_t kCount>
  const Option& OneOf(const Option (&options)[kCount]) {
    return options[Below(kCount)];
  }

  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

class InputStream : public CIoBufferObj {
 public:
  explicit InputStream(std::string_view bytes);
};

class OutputStream : public CIoBufferObj {
 public:
  OutputStream() { Attach(nullptr, 0, 0, /*growthStep=*/4096); }
  std::string Bytes() const { return {Unread().begin(), Unread().end()}; }
};

// Starts an engine without data, does `work` and stops the engine. A fatal error is an orderly refusal.
void StartBareEngine();
void StopEngineAnyhow();
template <typename Work>
void WithEngine(Work work) {
  StartBareEngine();
  try {
    work();
  } catch (const EngineFatalError&) {
  }
  StopEngineAnyhow();
}

// A heading, a few lines of prose and a small table, at 300 dpi.
const test::Picture& SamplePage();
// Its three lines of prose, 1000 x 190 pixels.
const test::Picture& SampleLines();

// Reads the page as a host does, through the module's engine, which is stopped after it. A fatal error or a lack of
// memory is an orderly refusal; anything else that is thrown is a fault.
host::HostResult ReadThroughModule(host::CPage& page, host::CLetterCont& letters, bool dotMatrix = false);

// Each of these gives up quietly when the engine refuses something.
bool LoadEnglish();
// In an open session: the prose of the sample page, or all of it with automatic zones.
bool RecognizeSampleLines(int language);
bool RecognizeSamplePage();
void WriteInEveryFormat();

std::string PageText(OutputFormat format);

extern const Target kCharsetTableTarget, kShapeFileTarget, kLexiconFileTarget;
extern const Target kEngineTrovTarget, kModuleTrovTarget, kFormatTextTarget, kAdaptiveDataTarget;
extern const Target kFaxTarget, kPackBitsTarget, kPageTarget;
extern const Target kTiffFileTarget, kPngFileTarget, kJpegFileTarget, kNetpbmFileTarget;
extern const Target kZoneFileTarget, kHostZonesTarget, kSettingsTarget;

}  // namespace lumorix::fuzz
