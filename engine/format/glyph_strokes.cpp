/*
 * Reduces a glyph to runs, chains the runs into strokes, and enters the leans and end widths it
 * measures into histograms. Glyph_ExtractRuns fills a GlyphRuns, which Glyph_MeasureStyle then
 * takes on. Where ends are wanted, StrokeBuilder numbers the strokes and links them above and
 * below, and Glyph_MeasureStrokes fits lines to the steeper ones and sends an EndTracer along the
 * links. The tracers share the `used` marks of the stroke array, so the order of the stems
 * matters. The slants of outlines and centre line need only the runs.
 */
#include "engine/format/glyph_strokes.h"

#include <algorithm>
#include <cstdlib>

#include "engine/chars/chunk.h"
#include "engine/fragments/span.h"

namespace lumorix {
namespace {

constexpr int kMaxRows = 200;  // The reduction keeps every glyph well below this.
constexpr int kEdgeJump = 3;   // An edge that moves this far from one row to the next is broken.
constexpr int kAbsent = -1;

using Profile = std::array<int16_t, kMaxRows>;

// 1032 is 64 bins of 16 plus 8 for rounding. An upright edge gives 1032 >> 4 = 64; a slope of
// -256, one column to the left in four rows, gives 776 >> 4 = 48.
int SlantBin(int slope) { return (slope + 1032) >> 4; }

// A slant outside the range is dropped, not moved to the nearest bin, so wild fits do not swell
// the outermost bins.
void EnterSlant(StyleHistogram& histogram, int bin, int weight, int lastBin = kLastSlantBin) {
  if (bin >= kFirstSlantBin && bin <= lastBin) histogram[bin] += weight;
}

// kAbsent is negative and enters nothing; widths of 199 and more share the last bin.
void EnterWidth(StyleHistogram& histogram, int width) {
  if (width >= 0) ++histogram[std::min(width, kStyleBins - 1)];
}

// Only fragments whose columns overlap the chunk's box compete, and the first of equally tall ones
// stays. Null when none overlaps.
const SpanFragment* TallestFragment(const Chunk& chunk) {
  const SpanFragment* tallest = nullptr;
  for (const Comb* comb = chunk.combs; comb; comb = comb->next) {
    const Box& box = comb->fragment->box;
    if (box.right <= chunk.box.left || box.left >= chunk.box.right) continue;
    if (!tallest || box.bottom - box.top > tallest->box.bottom - tallest->box.top) tallest = comb->fragment;
  }
  return tallest;
}

// Grouping runs into strokes

// The runs of the other row that touch a run; only the first two are recorded.
struct Contacts {
  int count;
  int runs[2];

  // The count goes on past two, so that a crowded junction can be told from a pair.
  void Add(int run) {
    if (count < 2) runs[count] = run;
    ++count;
  }
};

bool Glyph_RunsAreClose(const GlyphRun& a, const GlyphRun& b) {
  return std::abs(a.left - b.left) < kEdgeJump && std::abs(a.end - b.end) < kEdgeJump;
}

class StrokeBuilder {
 public:
  StrokeBuilder(std::span<GlyphRun> runs, std::span<StrokeNode> strokes) : runs_(runs), strokes_(strokes) {}

  int count() const { return count_; }

  // False when there is no room for its strokes.
  bool AddRow(std::span<GlyphRun> row) {
    // Strokes do not reach across an empty row: with the row above forgotten, every run here
    // starts a stroke. The row itself must hold at least one run.
    if (!above_.empty() && above_.front().row + 1 != row.front().row) above_ = {};
    FindContacts(row);
    for (size_t i = 0; i < row.size(); ++i) {
      if (!Place(row[i], upwards_[i])) return false;
    }
    // Merges can be linked downwards only now, because the run below got its stroke number in the
    // loop above. Splits and broken edges were linked by Place.
    for (size_t i = 0; i < above_.size(); ++i) {
      const int target = downwards_[i].runs[0];
      const bool merges = downwards_[i].count == 1 && upwards_[target].count > 1;
      if (merges) strokes_[above_[i].stroke].below = {1, {row[target].stroke}};
    }
    above_ = row;
    return true;
  }

 private:
  void FindContacts(std::span<const GlyphRun> row) {
    std::fill_n(upwards_.begin(), row.size(), Contacts{});
    std::fill_n(downwards_.begin(), above_.size(), Contacts{});
    for (int lower = 0; lower < std::ssize(row); ++lower) {
      for (int upper = 0; upper < std::ssize(above_); ++upper) {
        // The end is exclusive and the test strict, so runs that meet only at a corner touch: a
        // run over columns 3 and 4 has end 5 and touches one above whose left is 5.
        if (row[lower].end < above_[upper].left || above_[upper].end < row[lower].left) continue;
        upwards_[lower].Add(upper);
        downwards_[upper].Add(lower);
      }
    }
  }

  // A run carries on the stroke above only if each is the other's sole contact and both edges stay
  // close. Otherwise it starts a stroke, linked below the upper one when that is its only contact,
  // or linked above to the first two of several.
  bool Place(GlyphRun& run, const Contacts& contacts) {
    if (contacts.count != 1) return StartStroke(run, contacts);
    GlyphRun& upper = above_[contacts.runs[0]];
    StrokeNode& stroke = strokes_[upper.stroke];
    if (downwards_[contacts.runs[0]].count == 1 && Glyph_RunsAreClose(run, upper)) {
      upper.nextInStroke = IndexOf(run);
      run.stroke = upper.stroke;
      stroke.left = std::min(stroke.left, run.left);
      stroke.right = std::max(stroke.right, run.end);
      ++stroke.endRow;
      return true;
    }
    // count_ is the number the new stroke is about to get, so this must come before StartStroke.
    if (stroke.below.count < 2) stroke.below.strokes[stroke.below.count] = static_cast<int16_t>(count_);
    ++stroke.below.count;
    return StartStroke(run, contacts);
  }

  // False as soon as the last place is filled, so that the caller stops before a stroke would be
  // written past the end.
  bool StartStroke(GlyphRun& run, const Contacts& contacts) {
    StrokeLinks above{static_cast<int16_t>(contacts.count)};
    for (int i = 0; i < std::min(contacts.count, 2); ++i) above.strokes[i] = above_[contacts.runs[i]].stroke;
    run.stroke = static_cast<int16_t>(count_);
    strokes_[count_++] = {run.left, run.end, run.row, static_cast<int16_t>(run.row + 1), above, {}, IndexOf(run)};
    return count_ < kMaxStrokes;
  }

  int IndexOf(const GlyphRun& run) const { return static_cast<int>(&run - runs_.data()); }

  std::span<GlyphRun> runs_;
  std::span<StrokeNode> strokes_;
  int count_ = 0;
  std::span<GlyphRun> above_;
  std::array<Contacts, kMaxStrokes> upwards_;    // Of the row being added.
  std::array<Contacts, kMaxStrokes> downwards_;  // Of the row above it.
};

// Stems and their ends

// A stroke with the lines through its edges.
struct Stem {
  int stroke = 0;
  LineFit left;
  LineFit right;
  int topWidth = 0;  // The greatest of its first three rows.
  int bottomWidth = 0;

  int Slope() const { return (left.slope + right.slope) >> 1; }
};

// Follows the runs through nextInStroke. The chain has no end mark, so the row count alone ends
// the walk. In a stroke of ten rows the top width comes from rows 0 to 2 and the bottom width from
// rows 7 to 9; in a very short one the two share rows.
Stem Glyph_FitStrokeEdges(std::span<const StrokeNode> strokes, int index, std::span<const GlyphRun> runs) {
  constexpr int kEndRows = 3;
  const int count = std::min(strokes[index].RunCount(), kMaxRows);
  Stem stem;
  stem.stroke = index;
  Profile lefts;
  Profile rights;
  const GlyphRun* run = &runs[strokes[index].firstRun];
  for (int row = 0; row < count; ++row, run = &runs[run->nextInStroke]) {
    lefts[row] = run->left;
    rights[row] = run->end;
    if (row < kEndRows) stem.topWidth = std::max(stem.topWidth, run->Width());
    if (row >= count - kEndRows) stem.bottomWidth = std::max(stem.bottomWidth, run->Width());
  }
  stem.left = Glyph_FitLine(std::span(lefts).first(count));
  stem.right = Glyph_FitLine(std::span(rights).first(count));
  return stem;
}

enum class EdgeNoise { kStraight, kRough, kCurved };

// The worse edge decides: a deviation of up to 512, half a pixel, is straight, and one of up to
// 2048, two pixels, is rough.
EdgeNoise Glyph_NoiseClass(const Stem& stem) {
  const int deviation = std::max(stem.left.deviation, stem.right.deviation);
  if (deviation > 2 * kGlyphFixedOne) return EdgeNoise::kCurved;
  return deviation > kGlyphFixedOne / 2 ? EdgeNoise::kRough : EdgeNoise::kStraight;
}

struct StrokeEnd {
  int width = kAbsent;
  int join = kAbsent;  // Together with another stroke that runs into the same end.
};

// Follows stems to the top or to the bottom of the glyph, to find how wide they end.
class EndTracer {
 public:
  EndTracer(std::span<StrokeNode> strokes, int height, GlyphMeasures measures, StrokeFlag side)
      : strokes_(strokes), height_(height), measures_(measures), side_(side) {}

  // Follows single links from the stem towards its side until they run out, fork or reach a bar,
  // and keeps the widest stroke met. A result of kAbsent means there is no end to enter.
  StrokeEnd Trace(const Stem& stem) const {
    StrokeNode* node = &strokes_[stem.stroke];
    // The stem must start within a third of the height from its side: at height 30 an inset of 10
    // passes and 11 does not.
    if (!measures_.Wants(side_) || 3 * Inset(*node) > height_) return {};
    if (Onwards(*node).count >= 2 && !measures_.strokeClass.Has(side_) && IsInside(*node)) return {};

    // The stem's own width is taken from its end rows, because Width() spans all rows of a stroke
    // and grows with its lean.
    StrokeEnd end{AtTop() ? stem.topWidth : stem.bottomWidth};
    StrokeNode* widest = node;
    const StrokeNode* cameFrom = nullptr;
    for (bool goesOn = Onwards(*node).count == 1; goesOn;) {
      cameFrom = node;
      node = &strokes_[Onwards(*node).strokes[0]];
      // Another stem already has its end from this stroke, which would otherwise be entered twice.
      if (node->used) return {};
      // On a tie the stroke nearer the side wins, which gives the smaller inset for the test after
      // the loop.
      if (node->Width() >= end.width) {
        end.width = node->Width();
        widest = node;
      }
      if (Onwards(*node).count == 0) break;
      goesOn = Onwards(*node).count == 1 && !IsBarOn(stem, *node);
      // When the mode asks for this side, a fork or bar that stops the walk counts only near the
      // glyph's edge and at no more than three times the stem's thickness.
      if (!goesOn && measures_.mode.Has(side_) && (IsInside(*node) || IsWiderThan(stem, *node))) return {};
    }
    if (end.width > 0 && 4 * Inset(*widest) >= height_) return {};
    widest->used = true;
    // The join is never less than the width, so an end without a partner enters the same value in
    // both histograms.
    end.join = std::max(end.width, JoinWidth(*node, cameFrom));
    return end;
  }

 private:
  bool AtTop() const { return side_ == StrokeFlag::kTopEnds; }
  const StrokeLinks& Onwards(const StrokeNode& node) const { return AtTop() ? node.above : node.below; }
  // Rows between the stroke and this side of the glyph.
  int Inset(const StrokeNode& node) const { return AtTop() ? node.topRow : height_ - node.endRow; }
  bool IsInside(const StrokeNode& node) const { return Inset(node) > (AtTop() ? 2 : 3); }

  // Each mean is the column of the fitted line at the stem's middle row, so the difference is the
  // thickness there, whatever the lean.
  static int Thickness(const Stem& stem) { return std::abs(stem.left.mean - stem.right.mean); }
  static bool IsWiderThan(const Stem& stem, const StrokeNode& node) {
    return node.Width() > RoundGlyphFixed(3 * Thickness(stem));
  }
  // A bar that is flush with the stem.
  static bool IsBarOn(const Stem& stem, const StrokeNode& node) {
    const int half = RoundGlyphFixed(Thickness(stem) / 2);
    return IsWiderThan(stem, node) && (RoundGlyphFixed(stem.right.mean) - node.right <= half ||
                                       node.left - RoundGlyphFixed(stem.left.mean) <= half);
  }

  // The partner is whichever of the two links back is not cameFrom. The width runs from the
  // partner's left edge to the last stroke's right at the top, and from the last stroke's left to
  // the partner's right at the bottom.
  int JoinWidth(const StrokeNode& last, const StrokeNode* cameFrom) const {
    const StrokeLinks& backwards = AtTop() ? last.below : last.above;
    if (!cameFrom || backwards.count != 2 || !measures_.strokeClass.Has(side_)) return kAbsent;
    const StrokeNode& other = strokes_[backwards.strokes[&strokes_[backwards.strokes[0]] == cameFrom ? 1 : 0]];
    return AtTop() ? last.right - other.left : other.right - last.left;
  }

  std::span<StrokeNode> strokes_;
  int height_;
  GlyphMeasures measures_;
  StrokeFlag side_;
};

struct StemEnds {
  StrokeEnd top;
  StrokeEnd bottom;
};

StemEnds Glyph_TraceStrokeEnds(const Stem& stem, std::span<StrokeNode> strokes, int height, GlyphMeasures measures) {
  StemEnds ends;
  // Asked once, before either trace: the bottom trace may mark this very stem, whose top is still
  // to be measured.
  if (strokes[stem.stroke].used) return ends;
  ends.bottom = EndTracer(strokes, height, measures, StrokeFlag::kBottomEnds).Trace(stem);
  ends.top = EndTracer(strokes, height, measures, StrokeFlag::kTopEnds).Trace(stem);
  return ends;
}

// Width and join may come from different stems. kAbsent gives way to any real width.
void KeepWidest(StrokeEnd& widest, StrokeEnd end) {
  widest = {std::max(widest.width, end.width), std::max(widest.join, end.join)};
}

void EnterEnds(StyleHistograms& histograms, const StemEnds& ends) {
  EnterWidth(histograms.topEnds, ends.top.width);
  EnterWidth(histograms.topJoins, ends.top.join);
  EnterWidth(histograms.bottomEnds, ends.bottom.width);
  EnterWidth(histograms.bottomJoins, ends.bottom.join);
}

// Touching letters of such a height hold a t, whose bar would be taken for a serif.
bool IsBetweenLetterHeights(int height, LetterHeights heights) {
  const int ascent = heights.tall - heights.small;
  // With tall 30 and small 20 the ascent is 10, and heights 24 to 28 lie between: 24 is the first
  // above 20 + 3, and 8 * 128 = 1024 is still below 1090.
  return height > heights.small + ascent / 3 && (height - heights.small) * 128 < ascent * 109;
}

void Glyph_MeasureStrokes(std::span<StrokeNode> strokes, const GlyphRuns& glyph, LetterHeights heights,
                          StyleHistograms& histograms, GlyphMeasures measures) {
  if (measures.strokeClass.IsEmpty() && IsBetweenLetterHeights(glyph.height, heights)) return;
  int slantRows = 0;
  int slantSum = 0;
  StemEnds widest;
  for (int index = 0; index < std::ssize(strokes); ++index) {
    const int rows = strokes[index].RunCount();
    // Drops scraps lower than a fifth of the glyph and bars more than twice as wide as high. A
    // stroke dropped here or below is not traced, so it marks nothing as used.
    if (rows < glyph.height / 5 || 2 * rows < strokes[index].Width()) continue;
    const Stem stem = Glyph_FitStrokeEdges(strokes, index, glyph.runs);
    const EdgeNoise noise = Glyph_NoiseClass(stem);
    if (std::abs(stem.Slope()) > kGlyphFixedOne || noise == EdgeNoise::kCurved) continue;
    // Rough stems still have their ends traced but stay out of the slant. Rows are the weight: 20
    // rows at -200 and 10 at -50 make -4500 / 30 = -150, entered in bin 55 with weight 30.
    if (noise == EdgeNoise::kStraight && measures.Wants(StrokeFlag::kStrokeSlant)) {
      slantRows += rows;
      slantSum += rows * stem.Slope();
    }

    const StemEnds ends = Glyph_TraceStrokeEnds(stem, strokes, glyph.height, measures);
    if (measures.strokeClass.Has(StrokeFlag::kStemFeet)) EnterWidth(histograms.stemFeet, ends.bottom.width);
    if (measures.strokeClass.Has(StrokeFlag::kMaximaPerGlyph)) {
      KeepWidest(widest.top, ends.top);
      KeepWidest(widest.bottom, ends.bottom);
    } else {
      EnterEnds(histograms, ends);
    }
  }
  // Without kMaximaPerGlyph both ends are still kAbsent here, and nothing is entered.
  EnterEnds(histograms, widest);
  if (slantRows > 0) EnterSlant(histograms.strokeSlant, SlantBin(slantSum / slantRows), slantRows);
}

// The lean of the outlines and of the centre line

Profile Glyph_BuildProfile(const GlyphRuns& glyph, StrokeFlag outline) {
  // Runs come in reading order, so the last run of a row overwrites the others for the right
  // outline, while the first one stays for the left. Rows without runs keep kAbsent.
  Profile profile;
  profile.fill(kAbsent);
  for (const GlyphRun& run : glyph.runs) {
    if (outline == StrokeFlag::kRightOutline) {
      profile[run.row] = run.end;
    } else if (profile[run.row] == kAbsent) {
      profile[run.row] = run.left;
    }
  }
  return profile;
}

// How many of the rows, from the first on, form an unbroken edge.
int Glyph_SegmentLength(std::span<const int16_t> rows) {
  int length = rows.front() == kAbsent ? 0 : 1;
  while (length > 0 && length < std::ssize(rows) && rows[length] != kAbsent &&
         std::abs(rows[length] - rows[length - 1]) < kEdgeJump) {
    ++length;
  }
  return length;
}

void Glyph_ProfileSlant(const GlyphRuns& glyph, int margin, StyleHistogram& histogram, GlyphMeasures measures) {
  constexpr int kShortestFit = 5;
  constexpr int kLargestDeviation = 3 * kGlyphFixedOne / 4;
  int binSum = 0;
  int rowsFitted = 0;
  for (const StrokeFlag outline : {StrokeFlag::kLeftOutline, StrokeFlag::kRightOutline}) {
    if (!measures.Wants(outline) || glyph.height <= 2 * margin) continue;
    const Profile profile = Glyph_BuildProfile(glyph, outline);
    std::span<const int16_t> rows = std::span(profile).subspan(margin, glyph.height - 2 * margin);
    // An absent row has length 0, and the step of at least one row keeps the loop moving. A
    // rejected segment also passes through this step and is skipped whole.
    for (int length = 0; !rows.empty(); rows = rows.subspan(std::max(length, 1))) {
      length = Glyph_SegmentLength(rows);
      const int shortened = length - (margin >> 2) * 2;
      if (length <= margin || shortened < kShortestFit) continue;
      // Odd, like the number of values Glyph_FitLine uses, so that the weight equals the rows in
      // the fit: 26 becomes 25, and 25 stays.
      const int fitted = (shortened - 1) | 1;
      const LineFit fit = Glyph_FitLine(rows.first(fitted));
      if (fit.deviation > kLargestDeviation) continue;
      binSum += SlantBin(fit.slope) * fitted;
      rowsFitted += fitted;
    }
  }
  if (rowsFitted > 0) EnterSlant(histogram, binSum / rowsFitted, rowsFitted);
}

// Left plus exclusive end is twice the centre, which keeps the half pixel in whole numbers.
int TwiceTheCentre(std::span<const GlyphRun> runs) {
  return std::ranges::min(runs, {}, &GlyphRun::left).left + std::ranges::max(runs, {}, &GlyphRun::end).end;
}

// Compares the centre of the first three runs with that of the last three. If it moves from 10 to
// 7 over 24 rows, twice the drift is -6, the slope -6 * 1024 / 48 = -128, and the bin 56.
void Glyph_CentreSlant(std::span<const GlyphRun> runs, StyleHistogram& histogram) {
  const int rows = runs.back().row - runs.front().row;
  // A glyph of one row has no lean, and the division below would be by zero.
  if (rows == 0) return;
  const size_t endRuns = std::min<size_t>(runs.size(), 3);
  const int twiceTheDrift = TwiceTheCentre(runs.last(endRuns)) - TwiceTheCentre(runs.first(endRuns));
  EnterSlant(histogram, SlantBin(twiceTheDrift * kGlyphFixedOne / (2 * rows)), 1, kLastSlantBin + 1);
}

}  // namespace

void Glyph_ExtractRuns(const Chunk& chunk, GlyphRuns& glyph, int shift) {
  glyph.runs.clear();
  glyph.width = glyph.height = 0;
  const SpanFragment* fragment = TallestFragment(chunk);
  if (!fragment) return;
  const Box& box = chunk.box;
  const auto scaled = [shift](int length) { return static_cast<int16_t>(length >> shift); };
  // One step above the box, so that its first row is kept whatever the shift.
  int keptRow = box.top - (1 << shift);
  int leftmost = box.right;
  int rightmost = box.left;
  for (const Span& span : fragment->Spans()) {
    if (span.row > box.bottom || scaled(span.row - box.top) >= kMaxRows) break;
    // A span that sticks out at the side is left out whole, not clipped.
    if (span.row < box.top || span.first < box.left || span.last > box.right) continue;
    // Further spans of the kept row pass, but a new row must lie at least 2^shift below it, so no
    // two kept rows scale to the same one. With shift 1, rows 0, 2 and 4 become 0, 1 and 2.
    if (span.row != keptRow && span.row < keptRow + (1 << shift)) continue;
    keptRow = span.row;
    leftmost = std::min<int>(leftmost, span.first);
    rightmost = std::max<int>(rightmost, span.last);
    glyph.runs.push_back({scaled(span.first - box.left), scaled(span.last - box.left + 1), scaled(span.row - box.top)});
  }
  if (glyph.runs.empty()) return;
  glyph.width = scaled(rightmost - leftmost);
  glyph.height = glyph.runs.back().row - glyph.runs.front().row + 1;
}

int Glyph_BuildStrokes(std::span<GlyphRun> runs, std::span<StrokeNode, kMaxStrokes> strokes) {
  StrokeBuilder builder(runs, strokes);
  while (!runs.empty()) {
    size_t length = 1;
    while (length < runs.size() && runs[length].row == runs.front().row) ++length;
    // The builder's contact arrays hold kMaxStrokes entries for a row, so the check comes before
    // AddRow.
    if (length >= kMaxStrokes) return -1;
    if (!builder.AddRow(runs.first(length))) break;
    runs = runs.subspan(length);
  }
  return builder.count();
}

// Offsets are counted from the middle value, so mean and slope can be found independently. The
// values 10, 9, 8, 7, 6 have moment -10 and spread 10, hence slope -1024, mean 8192 and deviation
// 0.
LineFit Glyph_FitLine(std::span<const int16_t> values) {
  constexpr int kNoSlope = 9999;
  if (values.empty()) return {kNoSlope};
  const int64_t count = (std::ssize(values) - 1) | 1;
  const int64_t centre = count / 2;
  int64_t sum = 0;
  int64_t moment = 0;
  for (int64_t i = 0; i < count; ++i) {
    sum += values[i];
    moment += (i - centre) * values[i];
  }
  // The sum of the squared offsets: for five values 120 / 12 = 10, which is 4 + 1 + 0 + 1 + 4. It
  // is zero for a single value, whose kNoSlope is steep enough for Glyph_MeasureStrokes to pass
  // the stroke over.
  const int64_t spread = (count * count * count - count) / 12;
  const int64_t slope = spread == 0 ? kNoSlope : moment * kGlyphFixedOne / spread;
  const int64_t mean = sum * kGlyphFixedOne / count;
  int64_t distances = 0;
  for (int64_t i = 0; i < count; ++i) distances += std::abs(mean + slope * (i - centre) - values[i] * kGlyphFixedOne);
  return {static_cast<int>(slope), static_cast<int>(mean), static_cast<int>(distances / count)};
}

void Glyph_MeasureStyle(GlyphRuns& glyph, LetterHeights heights, StyleHistograms& histograms, GlyphMeasures measures) {
  constexpr int kMostStrokesMeasured = 98;
  // With tall letters of 30, glyphs of height 15 to 35 are measured.
  if (glyph.runs.empty() || 2 * glyph.height < heights.tall || 5 * glyph.height >= 6 * heights.tall) return;
  if (measures.Wants({StrokeFlag::kTopEnds, StrokeFlag::kBottomEnds})) {
    std::array<StrokeNode, kMaxStrokes> strokes;
    const int count = Glyph_BuildStrokes(glyph.runs, strokes);
    // Also catches -1 and a build that stopped at kMaxStrokes. Such a glyph is left out of the
    // slants below as well.
    if (count < 1 || count > kMostStrokesMeasured) return;
    Glyph_MeasureStrokes(std::span(strokes).first(count), glyph, heights, histograms, measures);
  }
  Glyph_ProfileSlant(glyph, heights.small >> 2, histograms.profileSlant, measures);
  if (measures.Wants(StrokeFlag::kCentreSlant)) Glyph_CentreSlant(glyph.runs, histograms.centreSlant);
}

}  // namespace lumorix
