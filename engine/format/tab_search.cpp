#include "engine/format/tab_search.h"

#include <algorithm>
#include <optional>
#include <span>

#include "engine/core/interaction.h"
#include "engine/core/status.h"
#include "engine/format/centring.h"
#include "engine/format/word_gaps.h"
#include "engine/format/zone_tabs.h"

namespace lumorix {
namespace {

constexpr int kLineBonus = 15;  // What one more line is worth; also the lead at which a rival is given up.
constexpr int kFailingScore = 100;
constexpr int kMaxSearchDepth = 100;
// Each line that a block gains rebuilds and rescores it over all its lines, so a block is sought within at most this
// many lines, and a taller run is found as several blocks in turn; no table of a page comes near it.
constexpr int kLinesSought = 200;

struct BlockHypothesis {
  TabBlock block;
  LineRange searched;  // May reach below the block: the score then pays for the gaps that it leaves unexplained.
  int score = 0;
};

// Scoring

// White in a channel, in an empty cell or on the ragged side of a column is to be expected; this is how much of the gap
// is of that kind. Only the columns that the gap overlaps count.
int Tab_GapOutsideColumns(std::span<const TabColumn> columns, const WhiteMarkup& gap) {
  int outside = WidthOf(gap);
  for (const TabColumn& column : columns) {
    const int overlap = std::min(gap.gapEnd, column.right) - std::max(gap.gapStart, column.left);
    const bool atLeftEdge = gap.gapStart <= column.left;
    const bool atRightEdge = gap.gapEnd >= column.right;
    if (overlap <= 0 || (atLeftEdge && atRightEdge)) continue;
    if (atLeftEdge ? column.kind == TabKind::kLeft : !atRightEdge || column.kind == TabKind::kRight) outside -= overlap;
  }
  return outside;
}

// Whether the columns' left edges and right edges each rise from left to right, as they do unless positions have
// wrapped round.
bool EdgesRise(std::span<const TabColumn> columns) {
  for (size_t index = 1; index < columns.size(); ++index) {
    if (columns[index].left < columns[index - 1].left || columns[index].right < columns[index - 1].right) return false;
  }
  return true;
}

// The columns that a gap may overlap: with rising edges, those from the first that ends right of the gap's start to
// the last that starts left of its end; else all.
std::span<const TabColumn> ColumnsAround(std::span<const TabColumn> columns, bool edgesRise, const WhiteMarkup& gap) {
  if (!edgesRise) return columns;
  const auto first = std::partition_point(columns.begin(), columns.end(),
                                          [&](const TabColumn& column) { return column.right <= gap.gapStart; });
  const auto last =
      std::partition_point(first, columns.end(), [&](const TabColumn& column) { return column.left < gap.gapEnd; });
  return {first, last};
}

struct ScoreTally {
  int bonus = 0;
  int white = 0;
  int strayWhite = 0;  // The part of it that the columns do not explain.
  bool anyGapExplained = false;

  void AddWhite(int width, int stray) {
    white += width;
    strayWhite += stray;
    // The ramp takes both as positions, so both are kept within their reach, not the whole white alone: where positions
    // have wrapped, the unexplained part may pass the whole, and either may fall below 0.
    while (std::abs(white) > 32000 || std::abs(strayWhite) > 32000) {
      white /= 2;
      strayWhite /= 2;
    }
  }
  void AddStray(int width) { AddWhite(width, width); }
};

int MeanDeviation(const TabBlock& block) {
  int sum = 0;
  for (const TabColumn& column : block.Columns()) sum += column.deviation;
  return (sum + block.columnCount / 2) / block.columnCount;
}

// Every line that looks like a row counts, apart from the one with which the table opens.
struct RowCount {
  int rows = 0;
  bool opened = false;

  int Bonus() const { return kLineBonus * (rows - opened); }
};

void CountRow(const TabBlock& block, const DocLine& line, RowCount& count) {
  const bool broadRow = line.significantGaps && WidthOf(line) > (block.right - block.left) / 4;
  if (!broadRow && FA_IsLineCentredInZone(line)) return;
  ++count.rows;
  count.opened = count.opened || WordsInColumn(line, block.columns[0]) > 0;
}

void TallyCells(const TabBlock& block, DocLine& line, bool final, ScoreTally& tally) {
  const bool inBlock = LinesOf(block).Holds(line);
  for (const TabColumn& column : block.Columns()) {
    const LineSlice cell = SliceOf(line, column);
    if (cell.IsEmpty()) continue;
    if (&column == &block.Columns().front() && column.kind == TabKind::kLeft) tally.AddStray(cell.left - block.left);
    if (&column == &block.Columns().back() && column.kind == TabKind::kRight) tally.AddStray(block.right - cell.right);
    if (column.kind == TabKind::kDecimal) {
      bool isNumber = false;
      bool hasPoint = false;
      tally.AddStray(std::abs(Res_FindDecimalPoint(cell, isNumber, hasPoint) - column.decimalX));
      if (inBlock && !isNumber && WordsInColumn(line, column) > 2) tally.bonus -= kLineBonus;
    }
    int matched = 0;
    const bool setFromRight = column.kind == TabKind::kRight || column.kind == TabKind::kDecimal;
    if (final && inBlock && setFromRight && !Res_MatchTabStop(cell.spaceBefore, &line, &block, matched)) {
      tally.bonus -= kLineBonus;
    }
  }
}

void TallyGaps(const TabBlock& block, const DocLine& line, ScoreTally& tally) {
  const bool edgesRise = EdgesRise(block.Columns());
  for (const WhiteMarkup& gap : SignificantGapsOf(line)) {
    if (!gap.flags.HasAny({GapFlag::kEmptyValueAfter, GapFlag::kEmptyValueBefore, GapFlag::kWide})) continue;
    const int explained = Tab_GapOutsideColumns(ColumnsAround(block.Columns(), edgesRise, gap), gap);
    tally.AddWhite(WidthOf(gap), WidthOf(gap) - explained);
    if (explained > 0) tally.anyGapExplained = true;
  }
}

void TallyLine(const TabBlock& block, DocLine& line, bool final, ScoreTally& tally) {
  TallyCells(block, line, final, tally);
  TallyGaps(block, line, tally);
}

// `tally` holds the rows' bonus as well.
int ScoreOfTally(const TabBlock& block, const ScoreTally& tally) {
  if (!tally.anyGapExplained) return 0;
  const auto aboveNoise = [](int flaw) { return flaw < 3 ? 0 : flaw; };
  return 200 + std::max(tally.bonus, 0) - aboveNoise(Ramp(tally.strayWhite, 0, tally.white)) -
         aboveNoise(MeanDeviation(block));
}

// A growing block is scored again from its first line for every line that it gains, and so is the best so far for
// every line searched beyond it; their columns mostly stay as they were. So the score of a block whose columns are
// those of one scored before, from the same line, goes on from the lines that that score walked. The lines count
// alike as long as they lie in both blocks or the blocks end alike; the bonuses for rows and the penalties for cells
// add up in any order.
class ScoreMemo {
 public:
  struct Column {
    int16_t left;
    int16_t right;
    int16_t decimalX;
    TabKind kind;
    friend bool operator==(const Column&, const Column&) = default;
  };

  struct Known {
    const DocLine* firstLine = nullptr;
    int16_t left = 0;
    int16_t right = 0;
    int columnCount = 0;
    Column columns[kMaxTabStops] = {};
    int blockLast = 0;
    RowCount rows;
    const DocLine* rowsThrough = nullptr;  // The last line walked for the rows; null before the first.
    int rowsReach = 0;                     // The number of the last line that that walk was asked to reach.
    ScoreTally tally;                      // Without the rows' bonus.
    const DocLine* through = nullptr;
    int reach = 0;
    uint64_t lastUse = 0;
  };

  // The score of this very block so far; else a copy of that of a shorter block with the same columns, so that the
  // block that was grown stays at hand for when it is the best; else a fresh one. The block's first line is the first
  // searched.
  Known& Find(const BlockHypothesis& hypothesis) {
    const TabBlock& block = hypothesis.block;
    const int blockLast = block.lastLine->number;
    Known* shorter = nullptr;
    for (Known& known : known_) {
      if (!Holds(known, block)) continue;
      if (known.through && known.blockLast == blockLast) return Use(known);
      if (known.rowsThrough && known.rowsReach <= blockLast) shorter = &known;
    }
    Known* unused = nullptr;
    for (Known& known : known_) {
      if (&known != shorter && (!unused || known.lastUse < unused->lastUse)) unused = &known;
    }
    if (shorter) {
      *unused = *shorter;
      return Use(*unused);
    }
    *unused = Known();
    unused->firstLine = block.firstLine;
    unused->left = block.left;
    unused->right = block.right;
    unused->columnCount = block.columnCount;
    for (int i = 0; i < block.columnCount; ++i) unused->columns[i] = ColumnOf(block.columns[i]);
    return Use(*unused);
  }

 private:
  static Column ColumnOf(const TabColumn& column) { return {column.left, column.right, column.decimalX, column.kind}; }

  static bool Holds(const Known& known, const TabBlock& block) {
    if (known.firstLine != block.firstLine || known.left != block.left || known.right != block.right ||
        known.columnCount != block.columnCount) {
      return false;
    }
    for (int i = 0; i < block.columnCount; ++i) {
      if (!(known.columns[i] == ColumnOf(block.columns[i]))) return false;
    }
    return true;
  }

  Known& Use(Known& known) {
    known.lastUse = ++uses_;
    return known;
  }

  static constexpr int kSlots = 4;
  Known known_[kSlots];
  uint64_t uses_ = 0;
};

template <typename Step>
void Walk(LineRange lines, const DocLine*& through, int& reach, Step step) {
  for (DocLine& line : lines) {
    step(line);
    through = &line;
  }
  reach = lines.last->number;
}

// The final score also asks whether the cells would be written at their tab stops. With a memo, the score goes on from
// what it holds of a block with the same columns from the same line, and leaves there what it walked; the final score
// is never kept.
int Tab_ScoreHypothesis(const BlockHypothesis& hypothesis, bool final, ScoreMemo* memo = nullptr) {
  const TabBlock& block = hypothesis.block;
  if (block.columnCount < 2) return 0;
  ScoreMemo::Known fresh;
  ScoreMemo::Known& known = memo && !final ? memo->Find(hypothesis) : fresh;
  const int blockLast = block.lastLine->number;
  const auto countRow = [&](DocLine& line) { CountRow(block, line, known.rows); };
  if (!known.rowsThrough || known.rowsReach > blockLast) {
    known.rows = {};
    known.rowsThrough = nullptr;
    Walk(LinesOf(block), known.rowsThrough, known.rowsReach, countRow);
  } else {
    Walk({Res_NextLine(known.rowsThrough), block.lastLine}, known.rowsThrough, known.rowsReach, countRow);
  }
  const bool linesCountAlike =
      known.blockLast == blockLast || (known.blockLast >= known.reach && blockLast >= known.reach);
  const auto tally = [&](DocLine& line) { TallyLine(block, line, final, known.tally); };
  if (!known.through || known.reach > hypothesis.searched.last->number || !linesCountAlike) {
    known.tally = {};
    known.through = nullptr;
    Walk(hypothesis.searched, known.through, known.reach, tally);
  } else {
    Walk({Res_NextLine(known.through), hypothesis.searched.last}, known.through, known.reach, tally);
  }
  known.blockLast = blockLast;
  ScoreTally withRows = known.tally;
  withRows.bonus += known.rows.Bonus();
  return ScoreOfTally(block, withRows);
}

// Growing

// A line that clings to the text above is its end rather than the start of a table.
bool Tab_BlockStartOk(const TabBlock& block) {
  const DocLine& first = *block.firstLine;
  const DocLine* previous = Res_PrevLine(&first);
  const DocLine* next = Res_NextLine(&first);
  if (!previous || !next || block.columnCount == 0) return true;
  if (BaselineDistance(*previous, first) + LineHeight(first.font) / 2 >= BaselineDistance(first, *next)) return true;
  const auto reaches = [&](const TabColumn& column) { return WordsInColumn(*previous, column) > 0; };
  if (std::ranges::any_of(block.Columns().subspan(1), reaches)) return true;
  const auto [leftmost, rightmost] =
      std::minmax({first.left, next->left, reaches(block.columns[0]) ? previous->left : first.left});
  return InQuarterChars(rightmost - leftmost, first.font) <= 4;
}

BlockHypothesis HypothesisOver(LineRange lines, const GapTracker& tracker, ScoreMemo& scores) {
  BlockHypothesis hypothesis{Tab_BlockOfLines(lines), lines};
  Tab_BuildBlockColumns(tracker, hypothesis.block);
  hypothesis.score = Tab_ScoreHypothesis(hypothesis, false, &scores);
  return hypothesis;
}

// Extends the growing hypothesis to `last`. False once it has fallen hopelessly behind the best.
bool Tab_RebuildHypothesis(BlockHypothesis& growing, DocLine* last, const GapTracker& tracker, BlockHypothesis& best,
                           ScoreMemo& scores) {
  if (growing.block.lastLine == last) return true;
  growing = HypothesisOver({growing.block.firstLine, last}, tracker, scores);
  best.searched.last = last;
  best.score = Tab_ScoreHypothesis(best, false, &scores);
  if (growing.score >= best.score) best = growing;
  return best.score <= growing.score + kLineBonus;
}

bool Succeeds(const BlockHypothesis& hypothesis) { return hypothesis.score > kFailingScore; }

// The best block that starts at the first of the lines; it may fail. Null when the output is stopped.
std::optional<BlockHypothesis> Tab_GrowHypothesis(LineRange lines, const GapTracker& tracker, ScoreMemo& scores) {
  BlockHypothesis growing = HypothesisOver({lines.first, lines.first}, tracker, scores);
  BlockHypothesis best = growing;
  for (DocLine& line : Tab_BlockStartOk(growing.block) ? lines.AfterFirst() : LineRange()) {
    if (Eng_IsOutputStopped()) return std::nullopt;
    const bool fits = Tab_LineFitsColumns(line, growing.block);
    // The lines that fit are taken in unscored, so the block that they make is scored before a line that does not fit
    // is taken in too; else a table would never be found ending above the text that follows it.
    if (!fits && !Tab_RebuildHypothesis(growing, Res_PrevLine(&line), tracker, best, scores)) break;
    if ((!fits || &line == lines.last) && !Tab_RebuildHypothesis(growing, &line, tracker, best, scores)) break;
  }
  return best;
}

void JoinWithNextColumn(TabBlock& block, int index) {
  TabColumn& column = block.columns[index];
  column.right = block.columns[index + 1].right;
  std::copy(block.columns + index + 2, block.columns + block.columnCount, block.columns + index + 1);
  --block.columnCount;
  Res_ChooseAlignment(column, block.firstLine, block.lastLine->number);
}

void Tab_MergeNarrowColumns(BlockHypothesis& hypothesis) {
  const TabBlock& block = hypothesis.block;
  hypothesis.score = Tab_ScoreHypothesis(hypothesis, true);
  for (int index = 0; index + 1 < block.columnCount; ++index) {
    const TabColumn& next = block.columns[index + 1];
    if (InQuarterChars(next.left - block.columns[index].right, block.lastLine->font) >= 8) continue;
    if (next.gapFlags.Has(GapFlag::kAfterListMarker) || IsBetweenValues(next.gapFlags)) continue;
    BlockHypothesis joined = hypothesis;
    JoinWithNextColumn(joined.block, index);
    joined.score = Tab_ScoreHypothesis(joined, true);
    if (joined.score <= hypothesis.score) continue;
    hypothesis = joined;
    --index;
  }
}

std::optional<BlockHypothesis> Tab_BestBlockFrom(LineRange lines, const GapTracker& tracker, ScoreMemo& scores) {
  std::optional<BlockHypothesis> best;
  for (DocLine& start : lines) {
    if (Eng_IsOutputStopped()) return std::nullopt;
    if (best && start.number > best->block.lastLine->number) break;
    const std::optional<BlockHypothesis> rival = Tab_GrowHypothesis({&start, lines.last}, tracker, scores);
    if (!rival) return std::nullopt;
    if (Succeeds(*rival) &&
        (!best || rival->score > best->score || rival->block.columnCount > best->block.columnCount)) {
      best = rival;
    } else if (best && rival->score < best->score - kLineBonus) {
      break;
    }
  }
  if (best) Tab_MergeNarrowColumns(*best);
  return best;
}

// Splitting a block whose head is aligned otherwise than its body

// How one column sits on some of the block's lines.
struct ColumnPart {
  TabColumn column;
  int16_t textLeft = INT16_MAX;
  int16_t textRight = INT16_MIN;

  ColumnPart(const TabColumn& whole, LineRange lines) : column(whole) {
    Res_ChooseAlignment(column, lines.first, lines.last->number);
    for (const DocLine& line : lines) {
      if (line.slice.IsEmpty()) continue;
      textLeft = std::min(textLeft, line.slice.left);
      textRight = std::max(textRight, line.slice.right);
    }
  }
  bool HasText() const { return textLeft <= textRight; }
};

struct BlockCut {
  DocLine* line = nullptr;  // The first line below it; null for no cut.
  bool sideBySide = false;  // What was taken for one column is two, one above the cut and one below.
};

BlockCut Tab_SplitBlock(const TabBlock& block) {
  constexpr int kLongestHead = 15;
  constexpr int kClearGain = 10;
  const LineRange lines = LinesOf(block);
  for (DocLine& line : lines.AfterFirst()) {
    if (line.number - lines.first->number > std::min(lines.Count() / 2, kLongestHead)) break;
    for (const TabColumn& column : block.Columns()) {
      if (column.deviation <= kClearGain) continue;
      const ColumnPart head(column, {lines.first, Res_PrevLine(&line)});
      const ColumnPart body(column, {&line, lines.last});
      if (!head.HasText() || !body.HasText() || head.column.kind == body.column.kind) continue;
      const bool stopsBeingDecimal = column.kind == TabKind::kDecimal && head.column.kind == TabKind::kDecimal;
      if (!stopsBeingDecimal && body.column.deviation > column.deviation - kClearGain) continue;
      return {&line, head.textRight < body.textLeft || body.textRight < head.textLeft};
    }
  }
  return {};
}

// The search

bool HasWideGap(const DocLine& line) {
  for (const WhiteMarkup& gap : SignificantGapsOf(line)) {
    if (gap.flags.Has(GapFlag::kWide)) return true;
  }
  return false;
}

// Centred lines above a table are its title, unless the lines are all one long list run.
LineRange WithoutTitle(LineRange lines) {
  const auto allOneRun = [&] {
    for (const DocLine& line : lines) {
      if (&line != lines.last && !line.flags.Has(DocLineFlag::kInListRun)) return false;
    }
    return true;
  };
  if (lines.Count() > 4 && allOneRun()) return lines;
  while (!lines.IsEmpty() && FA_IsLineCentredInZone(*lines.first) && !HasWideGap(*lines.first)) ++lines;
  return lines;
}

// The first `count` lines, by line numbers.
LineRange FirstLines(LineRange lines, int count) {
  if (lines.IsEmpty() || lines.Count() <= count) return lines;
  DocLine* last = lines.first;
  for (DocLine* next = Res_NextLine(last); last != lines.last && next && next->number - lines.first->number < count;
       next = Res_NextLine(next)) {
    last = next;
  }
  return {lines.first, last};
}

// Every range that it searches is a proper part of the one before, so none is searched twice.
struct BlockSearch {
  const GapTracker& tracker;
  BlockList& found;
  ScoreMemo scores;

  void Search(LineRange lines, int depth) {
    if (lines.IsEmpty() || depth > kMaxSearchDepth) return;
    Eng_Tick();
    const LineRange untitled = WithoutTitle(lines);
    const LineRange sought = FirstLines(untitled, kLinesSought);
    std::optional<BlockHypothesis> best = Tab_BestBlockFrom(sought, tracker, scores);
    if (!best && sought != untitled && !Eng_IsOutputStopped()) {
      Search({Res_NextLine(sought.last), lines.last}, depth + 1);
    }
    if (!best) return;
    TabBlock& block = best->block;
    Search({lines.first, Res_PrevLine(block.firstLine)}, depth + 1);
    Tab_AddOrSplitBlock(block, depth);
    Search({Res_NextLine(block.lastLine), lines.last}, depth + 1);
  }

  // A block that is cut ends above the cut afterwards.
  void Tab_AddOrSplitBlock(TabBlock& block, int depth) {
    if (block.columnCount < 2) return;
    const BlockCut cut = Tab_SplitBlock(block);
    if (cut.line) {
      block.lastLine = Res_PrevLine(cut.line);
      if (cut.sideBySide) return Search(LinesOf(block), depth + 1);
      block.left = ToDocValue(Tab_MinTextLeft(LinesOf(block)));
      block.right = ToDocValue(Tab_MaxTextRight(LinesOf(block)));
      for (TabColumn& column : block.Columns()) Res_ChooseAlignment(column, block.firstLine, block.lastLine->number);
    }
    Tab_AddBlockToZone(block, found);
  }
};

}  // namespace

void Tab_FindBlocks(const GapTracker& tracker, BlockList& found) {
  const BlockColumnIndex columnIndex(tracker);
  const DecimalPointMemo decimalPoints;
  BlockSearch{tracker, found, {}}.Search(tracker.lines, 1);
}

bool Tab_LineFitsColumns(const DocLine& line, const TabBlock& block) {
  for (int index = 1; index < block.columnCount; ++index) {
    const int channelLeft = block.columns[index - 1].right;
    const int channelRight = block.columns[index].left;
    const WhiteMarkup* gap = Res_FindSpaceAfter(line, channelLeft - 1);
    if (!gap && line.right > block.right) return false;
    const int tolerance = std::max((channelRight - channelLeft) / 10, QuarterChars(8, line.font));
    if (std::abs((gap ? gap->gapStart : line.right) - channelLeft) > tolerance &&
        std::abs((gap ? gap->gapEnd : block.right) - channelRight) > tolerance) {
      return false;
    }
  }
  return true;
}

}  // namespace lumorix
