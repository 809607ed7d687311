// Tidying the lines once they have their statistics, whichever way they were found. Rows are page rows here.
#include <algorithm>
#include <iterator>

#include "engine/bitmap/raster_ops.h"
#include "engine/fragments/line_profiler.h"

namespace lumorix {
namespace {

struct SpeckLimits {
  int height = 0;
  int width = 0;
  int meanRun = 0;

  // All three limits are inclusive and must hold together, so a long, low dash fails on its width
  // alone.
  bool Admit(const OCR::Fragment& fragment) const {
    return fragment.Height() <= height && fragment.Width() <= width && fragment.MeanRunLength() <= meanRun;
  }
};

// A speck is thinner than the line's pen. Above or below the text it may be somewhat larger.
void RemoveSpecks(ZoneLine& line, int xDpi, int yDpi) {
  const LineStats& stats = line.stats;
  const int pen = stats.medianRunBound;
  if (pen < 2) return;
  // Turns the pen from columns into rows for pages whose two resolutions differ. The division
  // needs an xDpi of at least 1, which Line_CleanLines ensures.
  const int penHeight = pen * yDpi / xDpi;
  const int textTop = stats.baseline - static_cast<int>(stats.typicalHeight * 1.3333);
  const int textBottom = stats.baseline + static_cast<int>(stats.typicalHeight * 0.3333);
  // At 300 dpi with a pen of 5 both ways, a speck may measure 2 by 2 anywhere and 3 by 3 outside
  // the text, with a mean run of at most 3 in either case.
  const SpeckLimits anywhere{std::min(yDpi / 140, penHeight - 1), std::min(xDpi / 140, pen - 1),
                             std::min(stats.runAt2Percent, pen - 2)};
  const SpeckLimits outside{std::min(yDpi / 100, penHeight), std::min(xDpi / 100, pen), pen - 2};

  for (auto position = line.main.begin(); position != line.main.end();) {
    OCR::Fragment& fragment = **position;
    const bool isOutside = fragment.Bottom() < textTop || fragment.Top() > textBottom;
    if (anywhere.Admit(fragment) || (isOutside && outside.Admit(fragment))) {
      // With its mark reset, the speck is open to AttachSmallToCharacters, which passes over
      // grouped fragments.
      fragment.fragmentClass = FragmentClass::kNone;
      fragment.mark = FragmentMark::kNone;
      fragment.oddColumn = false;
      position = Line_MoveToSmallList(line, position);
    } else {
      ++position;
    }
  }
}

// `first` follows the small fragments along the main list and only moves forward.
bool LiesNearCharacter(const OCR::Fragment& small, ZoneLine& line, OCR::FragmentList::Position& first) {
  // The distance is taken from the small fragment's centre, hence half its longer side. A stroke
  // of 4 and a fragment of 6 by 3 give 8 + 3 = 11.
  const int reach = 2 * line.stats.strokeWidth + std::max(small.Width(), small.Height()) / 2;
  const int64_t reachSquared = int64_t{reach} * reach;
  while (first != line.main.end() && (*first)->Right() + reach < small.Left()) ++first;
  // Stopping at the first character that starts too far right is only right while the main list is
  // sorted by left edge.
  for (auto character = first; character != line.main.end() && (*character)->Left() < small.Right() + reach;
       ++character) {
    if (Frag_DistanceSquared(**character, small.CentreColumn(), small.CentreRow(), reachSquared, reachSquared) <=
        reachSquared) {
      return true;
    }
  }
  return false;
}

void AttachSmallToCharacters(ZoneLine& line) {
  // Ascending left edges let firstCandidate move forward only, instead of starting from the first
  // character for each fragment. The main list is not changed in this loop, so that position stays
  // valid.
  line.small.SortByLeft();
  auto firstCandidate = line.main.begin();
  for (auto position = line.small.begin(); position != line.small.end();) {
    const OCR::Fragment& small = **position;
    const bool attaches = small.mark != FragmentMark::kGrouped && LiesNearCharacter(small, line, firstCandidate);
    position = attaches ? line.attached.Take(line.small, position) : std::next(position);
  }
  line.attached.SortByLeft();
}

// Specks go first, so that those lying close to a character can still be attached to it. The
// histograms are freed last, once both steps have read the statistics.
void Line_CleanLine(ZoneLine& line, int xDpi, int yDpi) {
  RemoveSpecks(line, xDpi, yDpi);
  AttachSmallToCharacters(line);
  Line_FreeStatsHistograms(line.stats);
}

// Where an underline is looked for in one line, and what it must be like.
struct UnderlineSearch {
  // Sizes across the line are typical heights converted to columns. At 300 dpi both ways, a height
  // of 80 gives a minWidth of 400, while a height of 30 gives 150 and so falls back to one inch,
  // 300.
  UnderlineSearch(const LineFindParams& params, const LineStats& stats)
      : xDpi(std::max(params.xDpi, 1)),
        yDpi(std::max(params.yDpi, 1)),
        firstRow(stats.baseline - stats.typicalHeight / 3),
        lastRow(stats.bottom),
        minWidth(std::max(xDpi, 5 * xDpi * stats.typicalHeight / yDpi)),
        minRun(static_cast<int>(xDpi * stats.typicalHeight / yDpi)),
        debrisHeight(stats.typicalHeight / 6) {}

  // Cross-multiplying compares the true proportions without a division: the fragment must be over
  // four times as wide as high on paper. At equal resolutions 600 by 100 passes and 600 by 200
  // does not.
  bool MayBeUnderlined(const OCR::Fragment& fragment) const {
    constexpr int kLargestArea = 2'000'000;
    return fragment.Width() > minWidth && fragment.Width() * yDpi > fragment.Height() * xDpi * 4 &&
           fragment.Width() * fragment.Height() < kLargestArea;
  }
  // A stroke must be at least twenty times as wide as high, so one of 400 columns may take up to
  // 20 rows at equal resolutions.
  bool IsStroke(const OCR::Fragment& piece) const {
    return piece.Width() >= minWidth && piece.Width() * yDpi >= piece.Height() * xDpi * 20;
  }

  // The resolutions must stay declared ahead of minWidth and minRun, whose initializers read them.
  // Their 64 bits also widen the products in the tests above.
  int64_t xDpi;
  int64_t yDpi;
  int firstRow;
  int lastRow;
  int64_t minWidth;
  int minRun;
  int debrisHeight;
};

// Each stroke counts equally whatever its length; 1600 pixels over 400 columns make a thickness of
// 4. The list must not be empty, as the sum is divided by its count.
float MeanThickness(const OCR::FragmentList& strokes) {
  float sum = 0;
  for (const auto& stroke : strokes)
    sum += static_cast<float>(stroke->pixelCount) / static_cast<float>(stroke->Width());
  return sum / static_cast<float>(strokes.Count());
}

// Finds strokes in the rows around the baseline, takes them out of a painted copy of the fragment
// and labels what remains as characters. On false neither output list has been touched, and the
// caller keeps the fragment whole.
bool Line_SplitUnderlined(const LineProfiler& profiler, OCR::Fragment& fragment, const UnderlineSearch& search,
                          OCR::FragmentList& characters, OCR::FragmentList& pieces) {
  OCR::FragmentList strokes;
  Frag_ExtractRowBand(fragment, strokes, search.firstRow, search.lastRow, search.minRun);
  strokes.items.remove_if([&](const auto& piece) { return !search.IsStroke(*piece); });
  if (strokes.IsEmpty()) return false;
  const StrokeLayers layers(fragment.box);
  if (!layers.IsAllocated()) return false;

  layers.Paint(fragment, *layers.characters);
  for (const auto& stroke : strokes) layers.Paint(*stroke, *layers.stroke);
  Bmp_RasterOp(*layers.stroke, *layers.characters, RasterOp::kAndNot);
  // A mean thickness of 4.5 gives a bridge of 6 rows, and the debris limit is then at most 5.
  const int bridgeHeight = static_cast<int>(MeanThickness(strokes) + 2.0);
  Line_LabelBridgedCharacters(layers, bridgeHeight, std::min(bridgeHeight - 1, search.debrisHeight), profiler.source,
                              characters);
  pieces.TakeAll(strokes);
  return true;
}

void Line_SplitLongFragments(const LineProfiler& profiler, ZoneLine& line) {
  const UnderlineSearch search(profiler.params, line.stats);
  OCR::FragmentList characters;
  // The new characters wait in their own list until the loop ends, so they are not themselves
  // tested for underlines. Joining them to the main list breaks its order, hence the sort
  // afterwards.
  for (auto position = line.main.begin(); position != line.main.end();) {
    const bool split = search.MayBeUnderlined(**position) &&
                       Line_SplitUnderlined(profiler, **position, search, characters, line.pieces);
    position = split ? line.main.items.erase(position) : std::next(position);
  }
  line.main.TakeAll(characters);
  line.main.SortByLeft();
  line.pieces.SortByLeft();
}

}  // namespace

void Line_CleanLines(ZoneLineSet& set, int xDpi, int yDpi) {
  // A resolution of 0 is raised to 1 because RemoveSpecks divides by xDpi.
  for (ZoneLine& line : set.lines) Line_CleanLine(line, std::max(xDpi, 1), std::max(yDpi, 1));
}

void Line_SplitLongFragmentsAll(LineProfiler& profiler) {
  for (ZoneLine& line : profiler.set.lines) Line_SplitLongFragments(profiler, line);
}

}  // namespace lumorix
