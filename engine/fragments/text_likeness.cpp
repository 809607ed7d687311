// Rates how much of a zone's ink looks like text. Every fragment of every line gets a doubt from 0 (a character) to 1
// by its size, its number of runs and how well it sits on the line's reference rows.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "engine/fragments/line_finder_internal.h"
#include "engine/fragments/zone_line.h"

namespace lumorix {
namespace {

// Each fragment is split between the two sides by its doubt, so the counts are fractions and not
// whole numbers.
struct InkTally {
  float textCount = 0;
  float otherCount = 0;
  float textPixels = 0;
  float otherPixels = 0;
};

float Ratio(int part, int whole) { return static_cast<float>(part) / static_cast<float>(whole); }

int DistanceFromRows(const OCR::Fragment& fragment, int top, int bottom) {
  return std::abs(fragment.Top() - top) + std::abs(fragment.Bottom() - bottom);
}

float DoubtForHeight(const OCR::Fragment& fragment, int typicalHeight) {
  // Whole division leaves heights below three times the typical one without doubt. At a typical
  // height of 20, 59 rows give 0 and 60 give 1, which is already full doubt.
  const int wholeHeightsTooTall = std::max(fragment.Height() - 2 * typicalHeight, 0) / typicalHeight;
  return static_cast<float>(wholeHeightsTooTall);
}

// A character has at most four runs a row.
float DoubtForRuns(const LineFinder& finder, const OCR::Fragment& fragment, int typicalHeight) {
  // The width is converted to the vertical resolution and measured in typical heights, with at
  // least one character assumed.
  const float characters = std::max(Ratio(fragment.Width() * finder.yDpi, finder.xDpi * typicalHeight), 1.0F);
  const float mostRuns = characters * 4 * static_cast<float>(fragment.Height());
  const auto runs = static_cast<float>(fragment.runCount);
  // One character 30 rows high may have 120 runs, so 150 give a doubt of 150 / 240 = 0.625. Any
  // excess starts above one half.
  return runs > mostRuns ? runs / (2 * mostRuns) : 0;
}

float DoubtForMarkPosition(const OCR::Fragment& fragment, const LineStats& stats) {
  const int baseline = Line_StatsBaseline(stats);
  int nearest = INT32_MAX;
  for (const int row : {Line_StatsTop(stats), baseline, baseline + stats.typicalHeight / 2, Line_StatsBodyTop(stats),
                        Line_StatsBottom(stats)}) {
    // Both edges are measured against the same row, as a small mark has hardly any height of its
    // own.
    nearest = std::min(nearest, DistanceFromRows(fragment, row, row));
  }
  // Size alone makes a mark doubtful, so even a well placed one keeps a doubt of one half.
  return std::clamp(Ratio(nearest, stats.typicalHeight), 0.5F, 0.6F);
}

float DoubtForLetterPosition(const LineFinder& finder, const OCR::Fragment& fragment, const LineStats& stats) {
  struct LetterForm {
    int distance;
    float leastDoubt;
  };
  const std::array<LetterForm, 4> forms{{
      {DistanceFromRows(fragment, Line_StatsBodyTop(stats), Line_StatsBaseline(stats)), 0},   // x
      {DistanceFromRows(fragment, Line_StatsTop(stats), Line_StatsBaseline(stats)), 0.1F},    // h
      {DistanceFromRows(fragment, Line_StatsBodyTop(stats), Line_StatsBottom(stats)), 0.1F},  // p
      {DistanceFromRows(fragment, Line_StatsTop(stats), Line_StatsBottom(stats)), 0.2F},      // Touching letters.
  }};
  // A fragment less than one and a half times as wide as high, in real measure, cannot be several
  // touching letters, so the last form is left out for it.
  const bool isNarrow = 2 * fragment.Width() * finder.yDpi < 3 * fragment.Height() * finder.xDpi;
  const auto isNearer = [](const LetterForm& a, const LetterForm& b) { return a.distance < b.distance; };
  // On equal distances the earlier form wins, which is why the list runs from the least doubt to
  // the most.
  const LetterForm& form = *std::min_element(forms.begin(), forms.end() - (isNarrow ? 1 : 0), isNearer);
  // At a typical height of 20, a fragment 3 rows off the h form gets 0.15, and an exact fit still
  // gets 0.1.
  return std::clamp(Ratio(form.distance, stats.typicalHeight), form.leastDoubt, 1.0F);
}

// The typical height must not be 0, since the doubts are divided by it. The caller leaves such
// lines out.
InkTally RateLine(const LineFinder& finder, const ZoneLine& line) {
  const int typicalHeight = line.stats.typicalHeight;
  InkTally tally;
  for (const auto& fragment : line.main) {
    if (fragment->Width() == 0) continue;
    const float position = 3 * fragment->Height() < typicalHeight
                               ? DoubtForMarkPosition(*fragment, line.stats)
                               : DoubtForLetterPosition(finder, *fragment, line.stats);
    const float doubt = std::min(
        DoubtForRuns(finder, *fragment, typicalHeight) + DoubtForHeight(*fragment, typicalHeight) + position, 1.0F);
    const auto pixels = static_cast<float>(fragment->pixelCount);
    tally.textCount += 1 - doubt;
    tally.otherCount += doubt;
    tally.textPixels += pixels * (1 - doubt);
    tally.otherPixels += pixels * doubt;
  }
  return tally;
}

// What looks like text in a short or doubtful line counts against the zone as well.
void AddLine(InkTally& zone, const InkTally& line) {
  // Five text fragments against one other earn full trust, three against one earn a third, and a
  // lone perfect character only a half.
  const auto trust =
      static_cast<float>(std::clamp((line.textCount - 2.0 * line.otherCount) / (line.otherCount + 2.0), 0.0, 1.0));
  // The text count goes in whole and its untrusted part is added to the other side as well, while
  // the pixels are divided between the sides.
  zone.textCount += line.textCount;
  zone.otherCount += line.textCount * (1 - trust) + line.otherCount;
  zone.textPixels += line.textPixels * trust;
  zone.otherPixels += line.textPixels * (1 - trust) + line.otherPixels;
}

// No text gives 0, which also avoids dividing 0 by 0 in an empty zone.
float TextShare(float text, float other) { return text == 0 ? 0 : text / (text + other); }

}  // namespace

TextLikeness Line_MeasureTextLikeness(LineFinder& finder) {
  if (finder.xDpi == 0 || finder.yDpi == 0) return {};
  // The source's pixels start on the other side, so they lower the share before any line is rated.
  InkTally zone{.otherPixels = static_cast<float>(finder.source->PixelCount())};
  for (ZoneLine& line : finder.target->lines) {
    line.zoneId = 0;
    // The statistics must be fresh before the typical height is tested and the line is rated.
    Line_ComputeStats(line, *finder.target, static_cast<float>(finder.skew));
    if (line.stats.typicalHeight != 0) AddLine(zone, RateLine(finder, line));
  }
  const float share = (TextShare(zone.textCount, zone.otherCount) + TextShare(zone.textPixels, zone.otherPixels)) / 2;
  const bool measuresAgree = (share > 0.5F) == (zone.textCount > zone.otherCount);
  const auto [fewer, more] = std::minmax(zone.textCount, zone.otherCount);
  // The confidence grows with the lead and with the number of fragments: 20 against 5 gives 15 /
  // 30 = 0.5, but 2 against 0 only 2 / 7. It is 0 when the share and the counts favour different
  // sides.
  return {share, measuresAgree ? static_cast<float>((more - fewer) / (more + 5.0 + fewer)) : 0};
}

}  // namespace lumorix
