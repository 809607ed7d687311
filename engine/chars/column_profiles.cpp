/*
 * Finds the columns where a chunk of the word image may be cut. For each column it takes the first
 * and last ink row and the ink count, smooths these profiles and derives their curvatures. From
 * those it fills `marks`: positive for a neck, 0 for no opinion, kAvoidedColumn for a bulge.
 * Cut_MarkCutColumns runs the whole sequence, since each stage reads what the one before left in
 * `graph.profiles`. The profiles are indexed by image column, while a call works on the inclusive
 * range from `first` to `last`.
 */
#include "engine/chars/column_profiles.h"

#include <algorithm>

#include "engine/chars/chunk.h"
#include "engine/chars/kept_storage.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/parameters.h"

namespace lumorix {
namespace {

constexpr int kEmptyColumn = -1;
constexpr int kSmoothingWindow = 3;
constexpr int kCurvatureWindow = 7;

template <typename Value>
std::span<Value> Columns(PoolVector<Value>& values, int first, int last) {
  // Both ends are inclusive, hence the + 1.
  return std::span(values).subspan(first, last - first + 1);
}

void AllocateProfiles(ColumnProfiles& profiles, size_t width) {
  // Only columns added by the resize get the fill value; those measured by an earlier call keep
  // theirs.
  for (PoolVector<int>* profile : {&profiles.top, &profiles.bottom}) profile->resize(width, kEmptyColumn);
  for (PoolVector<int>* profile :
       {&profiles.inkCount, &profiles.topCurvature, &profiles.bottomCurvature, &profiles.countCurvature}) {
    profile->resize(width);
  }
  profiles.marks.resize(width);
}

// A dip from above alone counts when it is nearly as deep as the letters are high.
int16_t NeckStrength(const ColumnProfiles& profiles, int x, int xHeight) {
  // Expects the top curvature with its sign already turned, so that a positive value means a dip
  // on all three profiles.
  const int fromAbove = profiles.topCurvature[x];
  const int fromBelow = profiles.bottomCurvature[x];
  const int thinning = profiles.countCurvature[x];
  int strength = 0;
  if (profiles.inkCount[x] <= 0) return 0;
  if (fromAbove > 0 && fromBelow > 0 && thinning > 0) {
    strength = fromAbove + fromBelow + thinning;
  } else if (xHeight > 0 && 5 * fromAbove > 4 * xHeight && 5 * thinning > xHeight) {
    strength = fromAbove + thinning;
  }
  // The marks hold 16 bits, so a larger sum is capped instead of wrapping to a negative mark.
  return static_cast<int16_t>(std::min(strength, INT16_MAX));
}

// Leaves one mark in each unbroken run of marks, the first of equal peaks: 3 5 5 2 0 4 becomes 0 5
// 0 0 0 4. `peak` outlives the marks set to 0 on the way; only a 0 found in the input ends a run.
void KeepPeakOfEachRun(std::span<int16_t> marks) {
  int16_t* peak = nullptr;
  for (int16_t& mark : marks) {
    if (mark == 0) {
      peak = nullptr;
    } else if (peak && mark <= *peak) {
      mark = 0;
    } else {
      if (peak) *peak = 0;
      peak = &mark;
    }
  }
}

void MarkNecks(CutGraph& graph, int first, int last, int xHeight) {
  ColumnProfiles& profiles = graph.profiles;
  for (int x = first; x <= last; ++x) profiles.marks[x] = NeckStrength(profiles, x, xHeight);
  KeepPeakOfEachRun(Columns(profiles.marks, first, last));
  // With strokes 4 wide, an x-height below 14 is heavy; the margin is then 6 columns, otherwise
  // 10.
  const bool isHeavy = xHeight > 0 && xHeight < 7 * graph.strokeWidth / 2;
  const int margin = (isHeavy ? 3 : 5) * graph.strokeWidth / 2;
  // Done after the peaks are chosen, so a run whose peak lies in the margin loses its mark
  // altogether.
  for (int x = first; x <= last; ++x) {
    if (x <= first + margin || x >= last - margin) profiles.marks[x] = 0;
  }
}

// As where a tall letter ends and a small one begins.
bool TopFallsSteeply(const CutGraph& graph, int x, int xHeight) {
  const PoolVector<int>& top = graph.profiles.top;
  const int height = graph.wordImage->height;
  const int steep = xHeight > 0 ? xHeight / 2 : height / 4;
  // Rows count downwards, so a larger value means that the ink starts lower.
  if (top[x] - top[x - 1] > steep) return true;
  const LineBand& xLine = graph.bands.xLine;
  // A gentler fall over two columns is enough when the ink at x still starts above the lower limit
  // of the x-line.
  return top[x + 1] - top[x - 1] > std::min(height / 6, steep) && xLine.IsKnown() &&
         graph.word->box.top + top[x] < xLine.max && !Eng_IsLowResolutionMode();
}

void AvoidBulges(CutGraph& graph, int first, int last, int xHeight) {
  ColumnProfiles& profiles = graph.profiles;
  const int count = last - first + 1;
  PoolVector<uint8_t> bulges(count);
  for (int x = first; x <= last; ++x) {
    // One negative curvature is enough. The top's sign must have been turned by now, as for the
    // necks.
    bulges[x - first] =
        std::min({profiles.topCurvature[x], profiles.bottomCurvature[x], profiles.countCurvature[x]}) < 0;
  }
  // The outermost columns are left out because TopFallsSteeply reads a neighbour on either side.
  for (int i = 1; i < count - 1; ++i) {
    if (!TopFallsSteeply(graph, first + i, xHeight)) continue;
    // A steep fall clears the whole stretch of bulges around it, to the left here and to the right
    // below, so that a cut stays possible there.
    for (int back = i; back >= 0 && bulges[back]; --back) bulges[back] = false;
    while (i + 1 < count && bulges[i + 1]) bulges[++i] = false;
  }
  for (int i = 0; i < count; ++i) {
    // Replaces a neck's mark too, as when the top dips deeply but the bottom bulges.
    if (bulges[i]) profiles.marks[first + i] = kAvoidedColumn;
  }
}

}  // namespace

int Cut_MarkCutColumns(CutGraph& graph, int first, int last, const Chunk& chunk) {
  // Curvatures are computed anew on each call, so the change of sign further down is applied just
  // once to each result.
  Cut_ProfileCurvatures(graph, kCurvatureWindow, first, last);
  const std::span marks = Columns(graph.profiles.marks, first, last);
  const int xHeight = graph.KnowsXHeight() ? graph.XHeight() + 1 : -1;
  // Narrower than two thirds of the x-height: at 24, a range of 15 columns is barred and one of 16
  // is examined. An unknown x-height is -1 and never gets here.
  if (2 * xHeight > 3 * std::ssize(marks)) {
    std::ranges::fill(marks, kAvoidedColumn);
    return 0;
  }
  // Rows count downwards, so a dip in the top is a maximum.
  for (int& curvature : Columns(graph.profiles.topCurvature, first, last)) curvature = -curvature;
  std::ranges::fill(marks, 0);
  // Necks are sought only in a chunk at least as wide as it is high.
  if (chunk.box.Height() <= chunk.box.Width()) MarkNecks(graph, first, last, xHeight);
  if (!graph.IsItalic()) AvoidBulges(graph, first, last, xHeight);

  // Avoided columns are negative and do not count.
  const int necks = static_cast<int>(std::ranges::count_if(marks, [](int mark) { return mark > 0; }));
  graph.profiles.markTotal += necks;
  return necks;
}

void Cut_ColumnProfiles(CutGraph& graph, int first, int last) {
  const ByteBitmap& image = *graph.wordImage;
  ColumnProfiles& profiles = graph.profiles;
  AllocateProfiles(profiles, image.width);
  const size_t width = image.width;
  const int height = image.height;
  for (int x = first; x <= last; ++x) {
    // The ends of the column's ink first, then the pixels between them.
    const uint8_t* const column = image.pixels + x;
    int top = 0;
    while (top < height && !column[top * width]) ++top;
    if (top == height) {
      // Marks the column as empty in all three profiles; smoothing leaves it so, and Cut_Curvature
      // looks for it.
      profiles.top[x] = profiles.bottom[x] = profiles.inkCount[x] = kEmptyColumn;
      continue;
    }
    // Needs no lower limit, since the column has ink at `top` at the latest.
    int bottom = height - 1;
    while (!column[bottom * width]) --bottom;
    int count = 0;
    for (const uint8_t* pixel = column + top * width; pixel <= column + bottom * width; pixel += width) {
      count += *pixel != 0 ? 1 : 0;
    }
    profiles.top[x] = top;
    profiles.bottom[x] = bottom;
    profiles.inkCount[x] = count;
  }
  for (PoolVector<int>* profile : {&profiles.top, &profiles.bottom, &profiles.inkCount}) {
    Cut_SmoothProfile(Columns(*profile, first, last), kSmoothingWindow);
  }
}

void Cut_ProfileCurvatures(CutGraph& graph, int window, int first, int last) {
  Cut_ColumnProfiles(graph, first, last);
  const auto derive = [&](PoolVector<int>& profile, PoolVector<int>& curvature) {
    Cut_Curvature(Columns(profile, first, last), Columns(curvature, first, last), window, true);
  };
  derive(graph.profiles.top, graph.profiles.topCurvature);
  derive(graph.profiles.bottom, graph.profiles.bottomCurvature);
  derive(graph.profiles.inkCount, graph.profiles.countCurvature);
}

bool Cut_SmoothProfile(std::span<int> profile, int window) {
  if (std::ssize(profile) < window) return false;
  // The originals are needed until the window has passed them, while `profile` is being
  // overwritten.
  KeptVector<int> rough(profile.size());
  std::copy(profile.begin(), profile.end(), rough.data());
  const int half = window / 2;
  // The positive values in the window around x, kept as the window moves on one column at a time.
  int sum = 0;
  int count = 0;
  const auto enter = [&](int value, int sign) {
    // Neither empty columns nor zeros take part in the average.
    if (value <= 0) return;
    sum += sign * value;
    count += sign;
  };
  for (int x = 0; x < 2 * half; ++x) enter(rough[x], 1);
  for (int x = half; x + half < std::ssize(rough); ++x) {
    enter(rough[x + half], 1);
    // Rounds to the nearest whole number: 4, 5, 5 give (28 + 3) / 6 = 5. Empty columns keep their
    // negative value, and the `half` columns at either end stay unsmoothed.
    if (rough[x] >= 0) profile[x] = count > 0 ? (2 * sum + count) / (2 * count) : 0;
    enter(rough[x - half], -1);
  }
  return true;
}

void Cut_Curvature(std::span<const int> profile, std::span<int> curvature, int window, bool extremaOnly) {
  std::ranges::fill(curvature, 0);
  const int half = window / 2;
  // The empty columns among the 2 * half from x - half on, counted as the window moves.
  int empties = 0;
  const auto count = [&](int column, int sign) {
    if (column >= 0 && column < std::ssize(profile) && profile[column] < 0) empties += sign;
  };
  // One column short of the full count, as the loop adds the next before each test.
  for (int column = 0; column < 2 * half - 1; ++column) count(column, 1);
  for (int x = half; x + half < std::ssize(profile); ++x) {
    count(x + half - 1, 1);
    const bool hasEmpty = half > 0 && empties > 0;
    count(x - half, -1);
    if (hasEmpty) continue;
    const int64_t slopeBefore = profile[x - 1] - profile[x - half];
    const int64_t slopeAfter = profile[x + half] - profile[x + 1];
    // Slopes of opposite sign make x an extremum. In 9 7 5 4 5 7 9 with a window of 7 they are -4
    // and 4, and the curvature is 9 - 8 + 9 = 10: positive at a minimum, negative at a maximum.
    if (!extremaOnly || slopeBefore * slopeAfter < 0)
      curvature[x] = profile[x + half] - 2 * profile[x] + profile[x - half];
  }
}

// Top, bottom and ink count stay usable; the marks go with the curvatures.
void Cut_FreeCurvatures(CutGraph& graph) {
  ColumnProfiles& profiles = graph.profiles;
  // Swapped out, as assigning an empty list would keep the blocks.
  for (PoolVector<int>* curvature : {&profiles.topCurvature, &profiles.bottomCurvature, &profiles.countCurvature}) {
    PoolVector<int>().swap(*curvature);
  }
  PoolVector<int16_t>().swap(profiles.marks);
}

// Resets `markTotal` along with the lists.
void Cut_FreeProfiles(CutGraph& graph) { graph.profiles = {}; }

ScratchGlyph Cut_RenderProfiles(const CutGraph& graph) {
  constexpr int kMarkRows = 10;
  const ByteBitmap& image = *graph.wordImage;
  const ColumnProfiles& profiles = graph.profiles;
  // One row more than the image, because an ink count can equal its height. With 30 rows the marks
  // start at row 30 and the panels at 40, 71 and 102.
  const int panelRows = image.height + 1;
  ScratchGlyph picture(image.width, image.height + kMarkRows + 3 * panelRows);
  if (picture.Area() == 0) return picture;
  Cls_PasteByteBitmap(image, picture, 0, 0);
  // Draws nothing beyond the image once the marks have been freed.
  for (int x = 0; x < std::ssize(profiles.marks); ++x) {
    int y = image.height;
    for (; y < image.height + kMarkRows; ++y) picture.Row(y)[x] = profiles.marks[x] < 0 ? 2 : profiles.marks[x] > 0;
    for (const int value : {profiles.top[x], profiles.bottom[x], profiles.inkCount[x]}) {
      if (value >= 0) picture.Row(y + value)[x] = 1;
      y += panelRows;
    }
  }
  return picture;
}

}  // namespace lumorix
