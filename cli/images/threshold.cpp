#include "cli/images/threshold.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

namespace lumorix::cli {
namespace {

constexpr int kGreyLevels = 256;
constexpr int kMiddleGrey = 127;
constexpr double kLeastInkContrast = 24;

// The page is summed in square cells of this side, and a window is a square of whole cells around the pixel's cell.
constexpr int kCell = 8;
// A window is a sixth of an inch square: a line of body text with the space above it, and wider than the strokes of
// a heading.
constexpr int kWindowsPerInch = 6;

// Sauvola's weights: how far below the window's mean ink lies where the window has no contrast, and the deviation
// of a window of full contrast on 8-bit grey in full light.
constexpr double kSauvolaWeight = 0.4;
constexpr double kFullDeviation = 128;

// A window whose deviation stays within this many times the paper's grain holds no ink to tell from the paper, and
// the page's own level for ink keeps this many grains below the paper.
constexpr double kFlatWindowGrains = 2;
constexpr double kGrainsBelowPaper = 5;
// Neighbours that differ more than this share of the paper's light differ by their texture: they are a picture, a
// halftone or a dense print, not paper.
constexpr double kMostGrain = 1.0 / 16;

// The paper's light is measured in blocks of half an inch: the level that the lightest tenth of a block's pixels
// reach. A block whose paper has less than half the light of the lightest blocks' holds no paper (light falls across
// a scan by half at most, in a book's gutter or a phone's shadow): it is a picture or a black border, and takes the
// light of the blocks around it.
constexpr int kBlocksPerInch = 2;
// Whatever the resolution and the page's size say, for a block's histogram takes a kilobyte.
constexpr int kLeastBlockSide = 64;
constexpr int kMostBlocks = 4096;
constexpr double kPaperShare = 0.1;
constexpr double kLightestBlocks = 0.9;  // The lightest blocks are lighter than this share of the others.
constexpr double kDarkestPaper = 0.5;

int CellCount(int pixels) { return (pixels + kCell - 1) / kCell; }

constexpr uint64_t kEveryByte = 0x0101010101010101;
constexpr uint64_t kHighBits = 0x80 * kEveryByte;

// Eight bytes as one word, the first in the low byte.
uint64_t Word(const uint8_t* bytes) {
  uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, bytes, sizeof word);
  } else {
    for (int at = 0; at < 8; ++at) word |= uint64_t{bytes[at]} << (8 * at);
  }
  return word;
}

// The high bit of each byte of `levels` that is at least the same byte of `limits`: the high bits decide where they
// differ, the low seven bits where they agree (seven-bit differences never borrow from the byte above).
uint64_t AtLeast(uint64_t levels, uint64_t limits) {
  const uint64_t lowAtLeast = (levels | kHighBits) - (limits & ~kHighBits);
  return ((levels & ~limits) | (~(levels ^ limits) & lowAtLeast)) & kHighBits;
}

// The high bits of the eight bytes as one byte, the first byte's in the top bit, as the page keeps its pixels.
uint8_t PackHighBits(uint64_t highBits) { return static_cast<uint8_t>(((highBits >> 7) * 0x8040201008040201) >> 56); }

// The sums of the levels and of their squares of one row of cells. Unsigned sums whose wrapping cancels in the
// differences of prefix sums; a window's own sum of squares stays below 2^32 (see WindowRadius).
struct CellRow {
  std::vector<uint32_t> sums;
  std::vector<uint32_t> squares;

  explicit CellRow(int cells = 0) : sums(cells), squares(cells) {}
};

// Rows are held in runs of this many pixels, black beyond the page's edge, so that the loops over them have no
// remainder and the compiler can turn them into vector instructions.
constexpr int kRun = 16;

int PaddedWidth(int width) { return (width + kRun - 1) / kRun * kRun; }

void AddToColumns(const uint8_t* __restrict row, uint16_t* __restrict sums, uint32_t* __restrict squares,
                  int paddedWidth) {
  for (int run = 0; run < paddedWidth; run += kRun) {
    for (int x = run; x < run + kRun; ++x) {
      sums[x] = static_cast<uint16_t>(sums[x] + row[x]);
      squares[x] += uint32_t{row[x]} * row[x];
    }
  }
}

// Sums the rows of a row of cells, column by column, and then the columns of each cell.
class CellRowSums {
 public:
  explicit CellRowSums(int width) : sums_(PaddedWidth(width)), squares_(PaddedWidth(width)) {}

  // `row` is padded.
  void Add(std::span<const uint8_t> row) {
    AddToColumns(row.data(), sums_.data(), squares_.data(), static_cast<int>(sums_.size()));
  }

  void Finish(CellRow& cells) {
    for (size_t cell = 0; cell < cells.sums.size(); ++cell) {
      uint32_t sum = 0;
      uint32_t square = 0;
      for (size_t x = cell * kCell; x < (cell + 1) * kCell; ++x) {
        sum += sums_[x];
        square += squares_[x];
      }
      cells.sums[cell] = sum;
      cells.squares[cell] = square;
    }
    std::fill(sums_.begin(), sums_.end(), 0);
    std::fill(squares_.begin(), squares_.end(), 0);
  }

 private:
  std::vector<uint16_t> sums_;  // Of each column of pixels.
  std::vector<uint32_t> squares_;
};

// The split with the largest variance between its two classes: N. Otsu, "A threshold selection method from
// gray-level histograms", IEEE Trans. Systems, Man and Cybernetics 9 (1979).
struct OtsuSplit {
  int level = kMiddleGrey;  // The lightest level that is ink.
  double contrast = 0;      // Between the means of the two classes.
};

OtsuSplit SplitByOtsu(const std::array<int64_t, kGreyLevels>& histogram, int64_t pixelCount) {
  int64_t totalSum = 0;
  for (int level = 0; level < kGreyLevels; ++level) totalSum += level * histogram[level];
  int bestLevel = kMiddleGrey;
  double bestVariance = 0;
  double bestContrast = 0;
  int64_t darkCount = 0;
  int64_t darkSum = 0;
  for (int level = 0; level < kGreyLevels; ++level) {
    darkCount += histogram[level];
    darkSum += level * histogram[level];
    const int64_t lightCount = pixelCount - darkCount;
    if (darkCount == 0 || lightCount == 0) continue;
    const double contrast =
        static_cast<double>(totalSum - darkSum) / lightCount - static_cast<double>(darkSum) / darkCount;
    const double variance = contrast * contrast * darkCount * lightCount;
    if (variance <= bestVariance) continue;
    bestVariance = variance;
    bestContrast = contrast;
    bestLevel = level;
  }
  // On a blank page the best split runs through the paper's own grain.
  if (bestContrast < kLeastInkContrast) return {};
  // Where no level lies between the two classes, every split across the gap is as good: take its middle, so that ink
  // of the lightest level stays ink where the light is a little less.
  int gapEnd = bestLevel;
  while (gapEnd + 1 < kGreyLevels && histogram[gapEnd + 1] == 0) ++gapEnd;
  return {(bestLevel + gapEnd) / 2, bestContrast};
}

// The level that a share of the counts reaches from the light end.
int LightestShare(std::span<const uint32_t> histogram, double share) {
  int64_t total = 0;
  for (const uint32_t count : histogram) total += count;
  int64_t lighter = 0;
  for (int level = static_cast<int>(histogram.size()) - 1; level > 0; --level) {
    lighter += histogram[level];
    if (lighter >= total * share) return level;
  }
  return 0;
}

// A page stored with four bits a sample or fewer holds a handful of levels far apart, and each stands for every
// level half-way to its neighbours: paper that is grainy may fall on two of them, and at two bits a light grey
// between ink and paper holds the outer half of a letter's blurred edge, and specks of paper that is not quite white.
// At three bits or fewer, the page's level of ink is found among the levels that they stand for, never in the empty
// levels between two of its own. Where they lie as far apart as at two bits, whether a pixel of a level between the
// darkest and the lightest is ink is told by the mean of its neighbourhood, kept within what its level stands for, so
// that an edge is cut where it would be at 8 bits rather than inked whole, and a speck of grey on paper stays paper. A
// thin stroke or a dot lying on a grey, as a hairline, a crossbar or the dot of an i does on a page cut rather than
// rounded to its levels, has a neighbourhood lighter than itself, and keeps its own level instead. Nearer levels are
// cut as they are: there a page reads as it would at 8 bits.
constexpr int kLeastLevelStep = 16;   // The levels of four bits lie 17 apart.
constexpr int kLeastStepToMend = 64;  // Those of two bits 85, of three 36.
// Levels as near as at four bits are a fine enough sample of the page's for Otsu's split across the middle of a gap to
// fall near the 8-bit page's. Spread evenly over what it stands for, white paper's level pulls the split a few levels
// darker, and on a heavily blurred page the level that holds the middle of a stroke's edge turns to paper.
constexpr int kLeastStepToSpread = 32;
// The grain, in levels, above which a grey's thin strokes are not told from clusters of the paper's specks: clean pages
// measure up to about 4 from their letters' edges alone, paper whose grain falls on a grey here and there 5 and more.
constexpr double kMostGrainForThinParts = 4.5;

struct LevelSpan {
  double from = 0;  // Of the levels that one level stands for.
  double to = 0;
};

struct FewLevels {
  bool any = false;       // The page's levels lie far apart, and some lie between its darkest and lightest.
  bool farApart = false;  // As far apart as at two bits.
  int leastStep = 0;      // Between two of the levels.
  std::array<LevelSpan, kGreyLevels> spans = {};  // Of the levels that the page uses.
  int darkest = 0;
  int lightest = kGreyLevels - 1;

  bool StandsBetween(int level) const { return farApart && level > darkest && level < lightest; }
  // Otsu's split is sought among the levels that each level stands for.
  bool SplitsWithinSpans() const { return any && leastStep >= kLeastStepToSpread; }
};

FewLevels FewLevelsOf(std::span<const int64_t> histogram) {
  std::vector<int> used;
  for (int level = 0; level < kGreyLevels; ++level) {
    if (histogram[level] > 0) used.push_back(level);
  }
  FewLevels few;
  if (used.size() < 3) return few;
  int leastStep = kGreyLevels;
  for (size_t index = 1; index < used.size(); ++index) leastStep = std::min(leastStep, used[index] - used[index - 1]);
  if (leastStep < kLeastLevelStep) return few;
  few.any = true;
  few.farApart = leastStep >= kLeastStepToMend;
  few.leastStep = leastStep;
  few.darkest = used.front();
  few.lightest = used.back();
  for (size_t index = 0; index < used.size(); ++index) {
    const int level = used[index];
    // The darkest and lightest reach as far beyond themselves as towards their one neighbour, within the scale.
    const int below = index > 0 ? used[index - 1] : 2 * level - used[index + 1];
    const int above = index + 1 < used.size() ? used[index + 1] : 2 * level - used[index - 1];
    few.spans[level] = {std::max(0.0, (below + level) / 2.0), std::min(kGreyLevels - 1.0, (level + above) / 2.0)};
  }
  return few;
}

// The paper's light across the page, as a share of the lightest paper's, from a histogram of each block.
class LightMap {
 public:
  LightMap(int width, int height, int blockWidth, int blockHeight)
      : blockWidth_(blockWidth),
        blockHeight_(blockHeight),
        blocksAcross_((width + blockWidth - 1) / blockWidth),
        blocksDown_((height + blockHeight - 1) / blockHeight),
        histograms_(static_cast<size_t>(blocksAcross_) * blocksDown_ * kGreyLevels),
        light_(static_cast<size_t>(blocksAcross_) * blocksDown_, 1.0f) {}

  void Add(std::span<const uint8_t> row, int y, int columnStep) {
    uint32_t* histogram = &histograms_[static_cast<size_t>(y / blockHeight_) * blocksAcross_ * kGreyLevels];
    for (size_t left = 0; left < row.size(); left += blockWidth_, histogram += kGreyLevels) {
      for (size_t x = left; x < std::min(row.size(), left + blockWidth_); x += columnStep) ++histogram[row[x]];
    }
  }

  // Once the rows are in. Blocks cut short by the page's edge, where the few pixels may be a dark border, take the
  // light of their neighbours too.
  void Finish(int64_t samplesOfWholeBlock) {
    std::vector<int> papers(light_.size(), -1);
    for (size_t block = 0; block < light_.size(); ++block) {
      const std::span<const uint32_t> histogram = Histogram(block);
      int64_t samples = 0;
      for (const uint32_t count : histogram) samples += count;
      if (2 * samples >= samplesOfWholeBlock) papers[block] = LightestShare(histogram, kPaperShare);
    }
    std::vector<int> measured;
    for (const int paper : papers) {
      if (paper > 0) measured.push_back(paper);
    }
    if (measured.empty()) return;
    std::sort(measured.begin(), measured.end());
    const double lightest = measured[static_cast<size_t>(kLightestBlocks * (measured.size() - 1))];
    paper_ = static_cast<int>(lightest);
    std::vector<bool> known(light_.size());
    for (size_t block = 0; block < light_.size(); ++block) {
      known[block] = papers[block] >= kDarkestPaper * lightest;
      if (known[block]) light_[block] = static_cast<float>(std::min(1.0, papers[block] / lightest));
    }
    FillFromNeighbours(known);
  }

  // The light at the centres of a row of cells, between the centres of the blocks around them.
  void AlongRow(double y, int cellSide, std::span<float> light) const {
    const Between down = Locate(y, blockHeight_, blocksDown_);
    for (size_t cell = 0; cell < light.size(); ++cell) {
      const Between across = Locate((cell + 0.5) * cellSide, blockWidth_, blocksAcross_);
      const auto at = [&](int column, int row) { return light_[static_cast<size_t>(row) * blocksAcross_ + column]; };
      const float above = at(across.first, down.first) +
                          (at(across.second, down.first) - at(across.first, down.first)) * across.towardsSecond;
      const float below = at(across.first, down.second) +
                          (at(across.second, down.second) - at(across.first, down.second)) * across.towardsSecond;
      light[cell] = above + (below - above) * down.towardsSecond;
    }
  }

  // The level of the lightest blocks' paper.
  int Paper() const { return paper_; }
  float Darkest() const { return *std::min_element(light_.begin(), light_.end()); }

  // The page's histogram as if it were lit evenly by the lightest blocks' light. The levels of a page of three bits or
  // fewer are spread evenly over the levels that they stand for, so that Otsu's split finds where the page would be cut
  // at 8 bits rather than the middle of the empty levels between two of its own.
  std::array<int64_t, kGreyLevels> EvenedHistogram(const FewLevels& few) const {
    std::array<int64_t, kGreyLevels> evened = {};
    const auto evenedLevel = [](double level, float light) {
      return std::min(kGreyLevels - 1, static_cast<int>(std::lround(level / light)));
    };
    for (size_t block = 0; block < light_.size(); ++block) {
      const std::span<const uint32_t> histogram = Histogram(block);
      for (int level = 0; level < kGreyLevels; ++level) {
        if (histogram[level] == 0) continue;
        if (!few.SplitsWithinSpans()) {
          evened[evenedLevel(level, light_[block])] += histogram[level];
          continue;
        }
        const int from = evenedLevel(few.spans[level].from, light_[block]);
        const int to = evenedLevel(few.spans[level].to, light_[block]);
        // Whole counts, the remainder to the first levels, so that the page's count stays the same.
        const int64_t levelCount = to - from + 1;
        for (int spread = from; spread <= to; ++spread) {
          evened[spread] += histogram[level] / levelCount + (spread - from < histogram[level] % levelCount ? 1 : 0);
        }
      }
    }
    return evened;
  }

  // The page's own levels, of the pixels measured.
  std::array<int64_t, kGreyLevels> PageHistogram() const {
    std::array<int64_t, kGreyLevels> page = {};
    for (size_t block = 0; block < light_.size(); ++block) {
      const std::span<const uint32_t> histogram = Histogram(block);
      for (int level = 0; level < kGreyLevels; ++level) page[level] += histogram[level];
    }
    return page;
  }

 private:
  struct Between {
    int first;
    int second;
    float towardsSecond;
  };

  // The two blocks whose centres lie on either side of a position.
  static Between Locate(double at, int side, int count) {
    const double position = std::clamp(at / side - 0.5, 0.0, count - 1.0);
    const int first = std::min(static_cast<int>(position), count - 1);
    return {first, std::min(first + 1, count - 1), static_cast<float>(position - first)};
  }

  std::span<const uint32_t> Histogram(size_t block) const { return {&histograms_[block * kGreyLevels], kGreyLevels}; }

  // Sweeps until every block is known, each sweep giving a block the mean of its known neighbours, so that the light
  // of a picture's blocks comes from the paper around it. A page with no paper at all stays lit fully.
  void FillFromNeighbours(std::vector<bool>& known) {
    bool anyKnown = false;
    for (const bool isKnown : known) anyKnown |= isKnown;
    for (bool unknownLeft = anyKnown; unknownLeft;) {
      unknownLeft = false;
      std::vector<bool> nowKnown = known;
      for (int row = 0; row < blocksDown_; ++row) {
        for (int column = 0; column < blocksAcross_; ++column) {
          const size_t block = static_cast<size_t>(row) * blocksAcross_ + column;
          if (known[block]) continue;
          float sum = 0;
          int count = 0;
          for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
            const int neighbourColumn = column + dx;
            const int neighbourRow = row + dy;
            if (neighbourColumn < 0 || neighbourRow < 0 || neighbourColumn >= blocksAcross_ ||
                neighbourRow >= blocksDown_) {
              continue;
            }
            const size_t neighbour = static_cast<size_t>(neighbourRow) * blocksAcross_ + neighbourColumn;
            if (!known[neighbour]) continue;
            sum += light_[neighbour];
            ++count;
          }
          if (count == 0) {
            unknownLeft = true;
            continue;
          }
          light_[block] = sum / count;
          nowKnown[block] = true;
        }
      }
      known = std::move(nowKnown);
    }
  }

  const int blockWidth_;
  const int blockHeight_;
  const int blocksAcross_;
  const int blocksDown_;
  std::vector<uint32_t> histograms_;
  std::vector<float> light_;
  int paper_ = kGreyLevels - 1;
};

// What a first look at the whole page tells.
struct PageLevels {
  int otsu = kMiddleGrey;  // The lightest level that is ink where the paper is lightest, by one level for the page.
  double grain = 0;        // The deviation of the paper's levels.
  LightMap light;
  FewLevels few;
};

// Neighbours of the same paper differ by their grain times the square root of 2, which half of them stay within 0.674
// times. Most neighbours lie on paper, even in a dense picture.
double Grain(const std::array<int64_t, kGreyLevels>& differences) {
  int64_t pairCount = 0;
  for (const int64_t count : differences) pairCount += count;
  int64_t within = 0;
  for (int difference = 0; difference < kGreyLevels; ++difference) {
    within += differences[difference];
    if (2 * within >= pairCount) return difference / (0.674 * std::sqrt(2.0));
  }
  return 0;
}

// Where the levels lie far apart, most neighbours of the same paper share a level however grainy it is, and grainy
// paper whose level lies near the boundary of two falls on both, one step apart. The mean difference of neighbours a
// step apart at most is then the measure: neighbours of the same paper differ by 2 / sqrt(pi) times their grain on
// average.
double GrainOfFewLevels(const std::array<int64_t, kGreyLevels>& differences, int step) {
  int64_t pairCount = 0;
  int64_t sum = 0;
  for (int difference = 0; difference <= step; ++difference) {
    pairCount += differences[difference];
    sum += difference * differences[difference];
  }
  return pairCount == 0 ? 0 : sum / static_cast<double>(pairCount) * std::sqrt(std::numbers::pi) / 2;
}

// A page of two levels that differ as ink and paper do is a binary page stored as grey, and is cut as its binary
// form would be read: a dense halftone's ink may fill most of a block, which must not pass for paper in a shadow.
bool IsBinaryPage(const std::array<int64_t, kGreyLevels>& histogram) {
  std::vector<int> used;
  for (int level = 0; level < kGreyLevels; ++level) {
    if (histogram[level] > 0) used.push_back(level);
  }
  return used.size() == 2 && used[1] - used[0] >= kLeastInkContrast;
}

// From every eighth row and every other pixel of a page of some size: plenty for the histograms.
PageLevels MeasurePage(GreyRows& rows, int blockWidth, int blockHeight) {
  constexpr int kSmallSide = 64;
  const int width = rows.Width();
  const int height = rows.Height();
  const int rowStep = height > kSmallSide ? 8 : 1;
  const int columnStep = width > kSmallSide ? 2 : 1;
  std::array<int64_t, kGreyLevels> differences = {};  // Of a pixel's level and its right neighbour's.
  PageLevels levels{.light = LightMap(width, height, blockWidth, blockHeight), .few = {}};
  rows.Rewind();
  for (int y = 0; y < height; ++y) {
    const std::span<const uint8_t> row = rows.NextRow().first(width);
    if (y % rowStep != 0) continue;
    for (int x = 0; x + 1 < width; x += columnStep) ++differences[std::abs(row[x + 1] - row[x])];
    levels.light.Add(row, y, columnStep);
  }
  const std::array<int64_t, kGreyLevels> pageHistogram = levels.light.PageHistogram();
  if (IsBinaryPage(pageHistogram)) {
    // Its paper is lit evenly and has no grain, and the darker level is ink wherever it lies.
    int64_t pixelCount = 0;
    for (const int64_t count : pageHistogram) pixelCount += count;
    levels.otsu = SplitByOtsu(pageHistogram, pixelCount).level;
    return levels;
  }
  levels.light.Finish(int64_t{blockWidth / columnStep} * (blockHeight / rowStep));

  levels.few = FewLevelsOf(pageHistogram);
  const std::array<int64_t, kGreyLevels> histogram = levels.light.EvenedHistogram(levels.few);
  int64_t pixelCount = 0;
  for (const int64_t count : histogram) pixelCount += count;
  levels.grain = std::min(levels.few.any ? GrainOfFewLevels(differences, levels.few.leastStep) : Grain(differences),
                          kMostGrain * levels.light.Paper());
  // Grain keeps its strength in a shadow, so that against the evened levels it grows as the light falls: the page's
  // level keeps clear of the grain of the darkest paper.
  const double clearOfGrain = levels.light.Paper() - kGrainsBelowPaper * levels.grain / levels.light.Darkest();
  levels.otsu = std::min<int>(SplitByOtsu(histogram, pixelCount).level, std::max(0.0, clearOfGrain));
  // The lightest of levels as far apart as at two bits stands for paper anywhere in its span. Where the paper's grain
  // falls on the light grey next to it, that paper lies near the span's dark end, a grey stored as white, and the
  // page's level is taken as it would be on such paper: else the wide light grey halo of a blurred letter lies below
  // it and is inked whole.
  if (levels.few.farApart && levels.grain >= kMostGrainForThinParts) {
    const double darkestPaper = levels.few.spans[levels.few.lightest].from;
    levels.otsu = static_cast<int>(levels.otsu * darkestPaper / levels.few.lightest);
  }
  return levels;
}

// Sauvola's threshold: J. Sauvola and M. Pietikäinen, "Adaptive document image binarization", Pattern Recognition
// 33 (2000). Ink is what lies below  mean * (1 + k * (deviation / R - 1))  of a window around the pixel: near the
// mean where the window holds text and its deviation is high, far below the paper's grain where it holds only paper.
// R, the deviation of a window of full contrast, falls with the paper's light, so that text in a shadow is cut as it
// would be in full light. The windows' sums are differences of integral images, as in F. Shafait, D. Keysers and
// T. Breuel, "Efficient implementation of local adaptive thresholding techniques using integral images" (2008), but
// of square cells of pixels and over a band of rows of cells that slides down the page, never the whole page. A
// window is centred on a cell; its threshold holds for the cell's pixels across and is interpolated down between the
// cells' centres. Two rules keep what one level for the page gets right: a window no rougher than the paper's grain
// is paper, so that grain never becomes specks; and whatever is darker than the page's own level (Otsu's, of the page
// as if lit evenly), in the light where it lies, is ink, so that a black band or a photograph's dark tones stay
// solid where the window has no contrast, and clean scans keep the weight of their strokes.
class LocalThreshold {
 public:
  LocalThreshold(GreyRows& rows, const PageLevels& levels, int radiusAcross, int radiusDown)
      : rows_(rows),
        width_(rows.Width()),
        height_(rows.Height()),
        cellsAcross_(CellCount(width_)),
        cellsDown_(CellCount(height_)),
        radiusAcross_(radiusAcross),
        radiusDown_(radiusDown),
        levels_(levels),
        leastInkDeviation_(kFlatWindowGrains * levels.grain),
        cellRows_(2 * radiusDown + 1, CellRow(cellsAcross_)),
        greyRowsHeld_(kCell * (radiusDown + 3)),
        columns_(width_),
        greyStride_(PaddedWidth(width_)),
        grey_(static_cast<size_t>(greyRowsHeld_) * greyStride_),
        asInk_(levels.few.farApart ? greyStride_ : 0),
        columnSums_(cellsAcross_),
        columnSquares_(cellsAcross_),
        windowSums_(cellsAcross_ + 2 * radiusAcross + 1),
        windowSquares_(windowSums_.size()),
        above_(cellsAcross_),
        below_(cellsAcross_),
        light_(cellsAcross_),
        rowThresholds_(cellsAcross_) {}

  void Ink(host::CImage& page) {
    rows_.Rewind();
    for (int cellRow = 0; cellRow < cellsDown_; ++cellRow) {
      for (; cellRowsRead_ <= std::min(cellsDown_ - 1, cellRow + radiusDown_); ++cellRowsRead_) ReadCellRow();
      std::swap(above_, below_);
      CellThresholds(cellRow, below_);
      // The rows between the centres of this cell row and the one above; the first rows are above any centre.
      const int firstRow = cellRow == 0 ? 0 : CentreRow(cellRow - 1) + 1;
      const int endRow = cellRow == cellsDown_ - 1 ? height_ : CentreRow(cellRow) + 1;
      for (int y = firstRow; y < endRow; ++y) {
        const double towardsBelow = cellRow == 0 ? 1 : std::clamp((y - CentreRow(cellRow - 1) - 0.5) / kCell, 0.0, 1.0);
        InkRow(y, towardsBelow, page);
      }
    }
  }

 private:
  // The last row above the cell's centre.
  static int CentreRow(int cell) { return cell * kCell + kCell / 2 - 1; }

  void ReadCellRow() {
    for (int y = cellRowsRead_ * kCell; y < std::min(height_, (cellRowsRead_ + 1) * kCell); ++y) {
      const std::span<const uint8_t> row = rows_.NextRow().first(width_);
      std::copy(row.begin(), row.end(), GreyRow(y).begin());
      columns_.Add(GreyRow(y));
    }
    columns_.Finish(cellRows_[cellRowsRead_ % cellRows_.size()]);
  }

  // Whole cells, black beyond the page's edge so that the cells' sums hold only the page's pixels.
  std::span<uint8_t> GreyRow(int y) {
    return {grey_.data() + static_cast<size_t>(y % greyRowsHeld_) * greyStride_, static_cast<size_t>(greyStride_)};
  }

  // The thresholds at the centres of a row of cells.
  void CellThresholds(int cellRow, std::vector<float>& thresholds) {
    const int firstCellRow = std::max(0, cellRow - radiusDown_);
    const int lastCellRow = std::min(cellsDown_ - 1, cellRow + radiusDown_);
    const int windowHeight = std::min(height_, (lastCellRow + 1) * kCell) - firstCellRow * kCell;
    std::fill(columnSums_.begin(), columnSums_.end(), 0);
    std::fill(columnSquares_.begin(), columnSquares_.end(), 0);
    for (int row = firstCellRow; row <= lastCellRow; ++row) {
      const CellRow& cells = cellRows_[row % cellRows_.size()];
      for (int cell = 0; cell < cellsAcross_; ++cell) {
        columnSums_[cell] += cells.sums[cell];
        columnSquares_[cell] += cells.squares[cell];
      }
    }
    uint32_t sum = 0;
    uint32_t squares = 0;
    for (size_t padded = 0; padded < windowSums_.size(); ++padded) {
      windowSums_[padded] = sum;
      windowSquares_[padded] = squares;
      const int cell = static_cast<int>(padded) - radiusAcross_;
      if (cell < 0 || cell >= cellsAcross_) continue;
      sum += columnSums_[cell];
      squares += columnSquares_[cell];
    }
    levels_.light.AlongRow((cellRow + 0.5) * kCell, kCell, light_);
    const int reach = 2 * radiusAcross_ + 1;
    for (int cell = 0; cell < cellsAcross_; ++cell) {
      const int windowWidth =
          std::min(width_, (cell + radiusAcross_ + 1) * kCell) - std::max(0, cell - radiusAcross_) * kCell;
      const double count = static_cast<double>(windowWidth) * windowHeight;
      const double mean = (windowSums_[cell + reach] - windowSums_[cell]) / count;
      const double meanSquare = (windowSquares_[cell + reach] - windowSquares_[cell]) / count;
      const double deviation = std::sqrt(std::max(0.0, meanSquare - mean * mean));
      const double light = light_[cell];
      double threshold = light * levels_.otsu;
      if (deviation > leastInkDeviation_) {
        const double contrast = std::min(1.0, deviation / (light * kFullDeviation));
        threshold = std::max(threshold, mean * (1 + kSauvolaWeight * (contrast - 1)));
      }
      thresholds[cell] = static_cast<float>(threshold);
    }
  }

  // A threshold for each cell's pixels in the row, whose cells lie between two rows of cell centres.
  void InkRow(int y, double towardsBelow, host::CImage& page) {
    const auto down = static_cast<float>(towardsBelow);
    for (int cell = 0; cell < cellsAcross_; ++cell) {
      // Thresholds are positive and below the lightest level, and ink lies at or below their whole part.
      const float threshold = above_[cell] + (below_[cell] - above_[cell]) * down;
      rowThresholds_[cell] = static_cast<uint8_t>(std::min(static_cast<int>(threshold) + 1, kGreyLevels - 1));
    }
    std::span<const uint8_t> grey = GreyRow(y);
    if (levels_.few.farApart) grey = FewLevelsAsInk(y);
    uint8_t* const bits = page.Row(y);
    for (int cell = 0; cell < cellsAcross_; ++cell) {
      bits[cell] |= PackHighBits(~AtLeast(Word(&grey[cell * kCell]), rowThresholds_[cell] * kEveryByte) & kHighBits);
    }
    // The pixels beyond the page's edge.
    if (width_ % kCell != 0) bits[cellsAcross_ - 1] &= static_cast<uint8_t>(0xFF00 >> (width_ % kCell));
  }

  // The row with each level that stands for several replaced by the mean of the pixel's neighbourhood of three by
  // three, kept within what the level stands for. The rows above and below are still held.
  std::span<const uint8_t> FewLevelsAsInk(int y) {
    const std::span<const uint8_t> above = GreyRow(std::max(0, y - 1));
    const std::span<const uint8_t> row = GreyRow(y);
    const std::span<const uint8_t> below = GreyRow(std::min(height_ - 1, y + 1));
    for (int x = 0; x < width_; ++x) {
      if (!levels_.few.StandsBetween(row[x])) {
        asInk_[x] = row[x];
        continue;
      }
      int sum = 0;
      for (const int column : {std::max(0, x - 1), x, std::min(width_ - 1, x + 1)}) {
        sum += above[column] + row[column] + below[column];
      }
      const LevelSpan& span = levels_.few.spans[row[x]];
      double level = std::clamp(sum / 9.0, span.from, span.to);
      // Only where the page's own level leaves the grey to the paper, which would lose the stroke with its mean, and
      // the paper is clean enough that its specks do not pass for strokes.
      const bool keepsItsLevel =
          level > row[x] && levels_.otsu < row[x] && levels_.grain < kMostGrainForThinParts && IsThinPart(x, y);
      if (keepsItsLevel) level = row[x];
      asInk_[x] = static_cast<uint8_t>(level);
    }
    return asInk_;
  }

  // A pixel of a thin stroke or a dot on its grey: across it, on both sides, a lighter level lies within two pixels
  // with nothing darker before it, and the stroke runs on along it, or a dot is so bounded two ways. Two neighbours at
  // least share its level, as a speck of grain seldom does.
  bool IsThinPart(int x, int y) {
    std::array<const uint8_t*, 5> rows = {};  // From two above to two below.
    for (int dy = -2; dy <= 2; ++dy) rows[dy + 2] = GreyRow(std::clamp(y + dy, 0, height_ - 1)).data();
    const auto at = [&](int dx, int dy) { return rows[dy + 2][std::clamp(x + dx, 0, width_ - 1)]; };
    const int level = at(0, 0);
    // Lighter within two pixels, with nothing darker before it.
    const auto lighterWithinTwo = [&](int dx, int dy) {
      return at(dx, dy) > level || (at(dx, dy) == level && at(2 * dx, 2 * dy) > level);
    };
    int same = 0;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) same += (dx != 0 || dy != 0) && at(dx, dy) == level;
    }
    if (same < 2) return false;
    int bounded = 0;
    for (const auto& [dx, dy] : {std::pair{1, 0}, {0, 1}, {1, 1}, {1, -1}}) {
      if (!lighterWithinTwo(dx, dy) || !lighterWithinTwo(-dx, -dy)) continue;
      if (at(-dy, dx) == level && at(dy, -dx) == level) return true;
      ++bounded;
    }
    return bounded >= 2;
  }

  GreyRows& rows_;
  const int width_;
  const int height_;
  const int cellsAcross_;
  const int cellsDown_;
  const int radiusAcross_;  // In cells.
  const int radiusDown_;
  const PageLevels& levels_;
  const double leastInkDeviation_;
  std::vector<CellRow> cellRows_;  // The rows of cells within the window's reach, by their number modulo the count.
  const int greyRowsHeld_;
  CellRowSums columns_;
  const int greyStride_;
  std::vector<uint8_t> grey_;         // The same for rows of pixels, from the highest still to be inked.
  std::vector<uint8_t> asInk_;        // The row being inked as the threshold reads a few-level page's levels.
  std::vector<uint32_t> columnSums_;  // Those of the window's rows of cells.
  std::vector<uint32_t> columnSquares_;
  std::vector<uint32_t> windowSums_;  // Prefix sums of the window's columns of cells, padded by the radius.
  std::vector<uint32_t> windowSquares_;
  std::vector<float> above_;  // The thresholds at the centres of two rows of cells.
  std::vector<float> below_;
  std::vector<float> light_;            // At the centres of the row of cells whose thresholds are being set.
  std::vector<uint8_t> rowThresholds_;  // Those of the row being inked, a cell's eight pixels the same.
  int cellRowsRead_ = 0;
};

// In cells, for a window of 1 / kWindowsPerInch. The largest keeps a window's sum of squares within 32 bits.
int WindowRadius(int dpi) {
  constexpr int kLargestRadius = 15;
  const int side = (dpi > 0 ? dpi : host::CImage::kDefaultDpi) / kWindowsPerInch;
  return std::clamp(side / kCell / 2, 1, kLargestRadius);
}

}  // namespace

void Threshold(GreyRows& rows, host::CImage& page) {
  if (rows.Width() <= 0 || rows.Height() <= 0) return;
  const int leastBlockSide = std::max<int>(
      kLeastBlockSide, std::ceil(std::sqrt(static_cast<double>(rows.Width()) * rows.Height() / kMostBlocks)));
  const auto blockSide = [&](int dpi) {
    return std::max(leastBlockSide, (dpi > 0 ? dpi : host::CImage::kDefaultDpi) / kBlocksPerInch);
  };
  const PageLevels levels = MeasurePage(rows, blockSide(page.info.xDpi), blockSide(page.info.yDpi));
  LocalThreshold(rows, levels, WindowRadius(page.info.xDpi), WindowRadius(page.info.yDpi)).Ink(page);
}

}  // namespace lumorix::cli
