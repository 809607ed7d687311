// Runs the engine on data that exist only in memory, for the last stage of training and for measuring. There is one
// engine in a process, so one TrialEngine at a time. Every failure is a BuildError.
#pragma once

#include <string>

#include "tools/drawing/image.h"

namespace lumorix::tools {

class TrialEngine {
 public:
  explicit TrialEngine(std::string shapeFile);
  TrialEngine(const TrialEngine&) = delete;
  TrialEngine& operator=(const TrialEngine&) = delete;
  ~TrialEngine();

  // Pages read from now on are checked against this lexicon.
  void LoadLexicon(std::string lexiconFile);

  // Makes the page the engine's, as one zone, ready to be recognised.
  void Prepare(const Image& page, int xDpi, int yDpi);
  void Recognize();

 private:
  int filter_;
};

}  // namespace lumorix::tools
