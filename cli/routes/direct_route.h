// Reads pages through the engine's own interface, which finds the zones, corrects skew and turns the page. The engine
// runs for as long as a DirectRoute lives, so there is one at a time.
#pragma once

#include <string>
#include <vector>

#include "cli/routes/route.h"
#include "engine/core/engine.h"
#include "host/image.h"
#include "module/engine_calls.h"

namespace lumorix::cli {

// How the engine is asked to read. The defaults are the command's.
struct DirectSettings {
  std::vector<std::string> languages = {"eng"};
  // Pictures are erased from the rows before recognition, and the speckle filter leaves them whole so that they are
  // found as pictures: the texture of a halftone or a drawing otherwise comes out as rows of punctuation.
  ModeBits mode = {ModeBit::kAutoZone,       ModeBit::kFindPictures,  ModeBit::kUseSeparationMask, ModeBit::kDeskew,
                   ModeBit::kTurnIfSideways, ModeBit::kEraseGraphics, ModeBit::kSparePictures};
  std::vector<PropRecord> parameters = {
      PropRecord::Int(EngineParam::kWriteCharConfidences, 1),
      PropRecord::Int(EngineParam::kWriteWordBoxes, 1),
      PropRecord::Int(EngineParam::kWriteCharBoxes, 1),
      PropRecord::Int(EngineParam::kWordBoxesInPixels, 1),
  };
  int memoryBudget = kDefaultMemoryBudget;
  bool turnUpsideDownPages = true;
  bool captionsInPlace = true;  // On a page of one column; otherwise they follow the body text.
  // All pages share one session, as those of a PDF, PostScript or HTML document must. Otherwise nothing that the
  // engine learns from a page reaches the next.
  bool oneSession = false;
  CancelTest isCancelled = nullptr;
};

class DirectRoute {
 public:
  // Throws RunFailure when the engine does not start or its data do not load.
  explicit DirectRoute(DirectSettings settings = {});
  DirectRoute(const DirectRoute&) = delete;
  DirectRoute& operator=(const DirectRoute&) = delete;
  ~DirectRoute();

  // Recognises the page and finishes its text, which stays in the engine until the next page. Throws Failure.
  void Read(const host::CImage& image);

  // The page that was read last, as the engine writes it; empty when it writes nothing. Throws Failure.
  std::string Output(OutputFormat format);
  std::string Text();  // UTF-8, with line feeds.

  // Whether the engine read any character on the page that was read last.
  bool ReadAnyText() const { return readAnyText_; }
  // Whether the page that was read last let words through unfinished to stay within the memory budget.
  bool WasShortOfMemory() const { return shortOfMemory_; }
  // How the command reads such a page with more memory. This route's budget is its own, and the command line does not
  // set it; the module's is a setting.
  std::string MoreMemory() const;

 private:
  void Start();
  void Stop();
  void EndPage();
  // Reads the page, unless the engine votes it upside down; returns whether it did.
  bool ReadsUpsideDown(const host::CImage& image, ModeBits mode);
  // `untilUpsideDown` gives the read up as soon as the engine votes the page upside down.
  void Recognize(const host::CImage& image, ModeBits mode, bool untilUpsideDown = false);
  bool IsCancelled() const;
  void AnswerTick();
  void Check(int status, const char* action) const;

  DirectSettings settings_;
  InteractHook previousHook_;
  int languageFilter_ = 0;
  int pageNumber_ = 0;
  bool shortOfMemory_ = false;
  bool readAnyText_ = false;
  bool givesUpUpsideDown_ = false;  // While the engine recognises, as Recognize was asked.
  bool gaveUpUpsideDown_ = false;   // The page that was recognised last.
};

}  // namespace lumorix::cli
