// Whether the ink inside an outline forms lines of text, judged by running line finding over it.
#pragma once

#include <cstdint>

#include "engine/fragments/run_source.h"

namespace lumorix {

struct Polygon;
struct RunList;

// Rows in the engine's byte order.
struct PageSource {
  const uint8_t* rows = nullptr;
  int bytesPerRow = 0;
  int width = 0;
  int height = 0;
  int xDpi = 0;
  int yDpi = 0;
};

// A part of the page, given at a reduced scale.
struct RunListSource {
  static constexpr int kNotCounted = -1;

  RunList* runs = nullptr;
  RunPlacement placement;
  int references = kNotCounted;
};

PageSource Zone_InitPageSource();
RunListSource Zone_InitRunListSource(RunList* runs, const RunPlacement& placement);
// In a counted source, the last release frees the runs and their record.
RunList* Zone_AcquireRunListSource(RunListSource& source);
void Zone_ReleaseRunListSource(RunListSource& source);

// In percent: the share of text-like ink, and the confidence of that share.
void Zone_ScoreTextLines(const PageSource& page, const RunListSource& area, int& textShare, int& confidence);
bool Zone_IsTextLike(const Polygon& outline);

}  // namespace lumorix
