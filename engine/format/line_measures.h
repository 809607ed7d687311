// The small vocabulary in which the paragraph and tab analyses talk about lines: walks, characters at the ends,
// and distances in the units of a font. Positions are relative to the zone, so its text runs from 0 to its TextWidth.
#pragma once

#include <cstdlib>
#include <span>
#include <string_view>

#include "engine/format/paragraphs.h"
#include "engine/result/accessors.h"
#include "engine/result/units.h"

namespace lumorix {

// The nodes of a linked list from `first` on. The node under the iterator must stay linked.
template <typename Node, Node* Node::*kLink = &Node::next>
struct Chain {
  Node* first;

  Chain begin() const { return *this; }
  Chain end() const { return {nullptr}; }
  Node& operator*() const { return *first; }
  void operator++() { first = first->*kLink; }
  friend bool operator==(Chain, Chain) = default;
};

inline Chain<ParaNode> NodesOf(const DocZone& zone) { return {zone.paragraphs}; }
inline Chain<ParaCandidate> CandidatesOf(const ParaNode& node) { return {node.candidates}; }
inline Chain<WhiteMarkup, &WhiteMarkup::nextSignificant> SignificantGapsOf(const DocLine& line) {
  return {line.significantGaps};
}

// The live lines from `first` to `last`. Empty when either is null or they are in the wrong order.
struct LineRange {
  DocLine* first = nullptr;
  DocLine* last = nullptr;

  bool IsEmpty() const { return !first || !last || first->number > last->number; }
  // By line numbers, so deleted lines count too.
  int Count() const { return last->number - first->number + 1; }
  bool Holds(const DocLine& line) const { return first->number <= line.number && line.number <= last->number; }
  bool Holds(LineRange lines) const { return Holds(*lines.first) && Holds(*lines.last); }
  LineRange AfterFirst() const { return {Res_NextLine(first), last}; }
  LineRange UnitedWith(LineRange other) const {
    return {other.first->number < first->number ? other.first : first,
            other.last->number > last->number ? other.last : last};
  }
  LineRange ClippedTo(LineRange other) const {
    return {other.first->number > first->number ? other.first : first,
            other.last->number < last->number ? other.last : last};
  }
  friend bool operator==(LineRange, LineRange) = default;

  LineRange begin() const { return IsEmpty() ? end() : *this; }
  LineRange end() const { return {}; }
  DocLine& operator*() const { return *first; }
  void operator++() { *this = AfterFirst().begin(); }

  template <typename Test>
  int CountIf(Test test) const {
    int count = 0;
    for (DocLine& line : *this) count += test(line) ? 1 : 0;
    return count;
  }
};

inline LineRange LinesOf(const DocZone& zone) { return {Res_FirstLine(&zone), Res_LastLine(&zone)}; }
inline LineRange LinesOf(const ParaCandidate& candidate) { return {candidate.node->firstLine, candidate.lastLine}; }

inline bool IsTextLine(const DocLine& line) { return !line.flags.Has(DocLineFlag::kInTabBlock); }
inline bool IsHeaderOrFooter(const DocZone& zone) { return IsHeaderZoneKind(zone.kind) || IsFooterZoneKind(zone.kind); }

// Distances

inline int WidthOf(const DocLine& line) { return line.right - line.left; }
inline int WidthOf(const WhiteMarkup& space) { return space.gapEnd - space.gapStart; }
inline int CentreOf(const DocLine& line) { return (line.left + line.right) / 2; }
inline int BaselineDistance(const DocLine& upper, const DocLine& lower) { return lower.baseline - upper.baseline; }

// A distance in quarters of the font's average character width, and back.
inline int InQuarterChars(int distance, int font) { return Out_ToQuarterCharWidths(distance, Doc_Font(font)); }
inline int QuarterChars(int quarters, int font) { return Out_QuarterCharWidthsToTenthMm(quarters, font); }
inline int LineHeight(int font) { return Doc_Font(font).lineHeight; }
inline int QuarterLines(int quarters, int font) { return Out_MulQuarter(quarters, LineHeight(font)); }

// Evidence from 0 at `zeroAt` to 100 at `fullAt`.
inline int Ramp(int value, int zeroAt, int fullAt) { return Res_LinearRamp(value, zeroAt, fullAt, 100); }
// 0 when there is no whole.
inline int PercentOf(int part, int whole) { return whole > 0 ? static_cast<int>(int64_t{part} * 100 / whole) : 0; }

// -1 when `x` lies clearly left of `otherX`, 1 when clearly right of it, else 0.
inline int FA_LeftDiffers(int x, int otherX, int font) {
  if (std::abs(x - otherX) <= QuarterChars(3, font)) return 0;
  return x < otherX ? -1 : 1;
}

// An empty slot of a descriptor has no average and accepts nothing.
inline int AverageOf(const FzRecord* record) { return record ? FA_FuzzyAverage(*record) : kUnset; }
inline bool Accepts(const FzRecord* record, int value) { return record && FA_FzAccepts(value, *record); }

// Characters and words

// 0 for a cell outside the line.
inline uint8_t CodeOfCell(const DocLine& line, int cell) {
  const std::span<DocCell> cells = Res_Cells(*line.zone, cell, cell);
  return cells.empty() || Res_IsCellOutsideLine(line, cell) ? 0 : cells[0].code;
}
inline uint8_t FirstCode(const DocLine& line) { return CodeOfCell(line, line.firstCell); }
inline uint8_t LastCode(const DocLine& line) { return CodeOfCell(line, line.lastCell); }
inline int CellCount(const DocLine& line) { return line.lastCell - line.firstCell + 1; }
inline bool IsOneOf(uint8_t code, std::string_view codes) { return codes.find(static_cast<char>(code)) != codes.npos; }

// From the start of the line up to the space; the whole line for null.
inline std::span<const DocCell> CellsBefore(const DocLine& line, const WhiteMarkup* space) {
  return Res_Cells(*line.zone, line.firstCell, space ? space->wordCell - 1 : line.lastCell);
}
inline std::span<const DocCell> FirstWordOf(const DocLine& line) { return CellsBefore(line, line.spaces.first); }
inline int WordCount(const DocLine& line) { return Res_CountSegmentsInRange(line, line.left, line.right); }

inline bool EndsWithHyphenationMark(const DocLine& line) {
  return line.changes.last && line.changes.last->tag == ChangeTag::kSoftHyphen;
}

}  // namespace lumorix
