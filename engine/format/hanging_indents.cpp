/*
 * Finds the gap in a paragraph's first line under which its other lines hang, and brings loose
 * paragraphs and two-column tables into list styles. FA_HangingIndentPass stores the gap in the
 * line's hangingIndent and samples its end into the paragraph's style. FA_JoinListsAndTables
 * builds on such indents: it first turns fitting tables into list items, then compares normal
 * paragraphs still without an indent with the items of their zone. Paragraphs share styles, so
 * instances and references are counted as they move from one to another.
 */
#include "engine/format/hanging_indents.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/format/centring.h"
#include "engine/format/continuation_rules.h"
#include "engine/format/format_analysis.h"
#include "engine/format/format_memory.h"
#include "engine/format/line_measures.h"
#include "engine/format/list_markers.h"
#include "engine/format/tab_columns.h"
#include "engine/format/zone_tabs.h"
#include "engine/words/charset.h"

namespace lumorix {
namespace {

bool IsNormal(const ParaNode& node) { return node.candidates->ppd->type == ParagraphType::kNormal; }
bool IsMarker(std::span<const DocCell> cells) { return FA_ClassifyListMarker(cells) != ListMarker::kNone; }
bool IsDigit(const DocCell& cell) { return Cset_HasClass(cell.code, CharClass::kDigit); }

// Finding the indent

// A wide gap with much text behind it wins.
struct BestSpace {
  WhiteMarkup* space = nullptr;
  int64_t score = 0;

  // The score is the gap's width times the text behind it: a gap of 20 before 300 of text scores
  // 6000 and beats one of 50 before 100. A tie keeps the earlier offer, and a score of zero never
  // wins.
  void Offer(WhiteMarkup& rival) {
    const int64_t rivalScore = int64_t{WidthOf(rival)} * (rival.line->right - rival.gapEnd);
    if (rivalScore > score) *this = {&rival, rivalScore};
  }
};

// Offers the gaps that end where the next line of the same paragraph begins, as the text of a list
// item does above its second line.
void OfferSpacesAboveNextLine(const DocLine& line, const ParaCandidate& paragraph, BestSpace& best) {
  const DocLine* next = Res_NextLine(&line);
  if (&line == paragraph.lastLine || !next || FA_LeftDiffers(line.left, next->left, line.font) >= 0) return;
  for (WhiteMarkup& space : line.spaces) {
    // The walk stops at the first gap that ends in the right half of the line, so the gaps have to
    // come from left to right.
    if (space.gapEnd >= CentreOf(line)) return;
    if (FA_LeftDiffers(space.gapEnd, next->left, line.font) != 0) continue;
    // In a paragraph of two centred lines a gap may stand above the second line's start by chance,
    // so only a very wide one counts there.
    if (next == paragraph.lastLine && !space.flags.Has(GapFlag::kVeryWide) && FA_CentredAlike(line, *next)) return;
    best.Offer(space);
  }
}

bool PreviousZoneEndsOpen() {
  const ParaNode* node = FA_PreviousZone() ? FA_PreviousZone()->paragraphs : nullptr;
  while (node && node->next) node = node->next;
  return node && node->candidates->openEnd;
}

// Joining a paragraph to a list

// Whether the paragraph would have the list's style if it had its indent and, when it is one line, its further lines.
bool FitsListStyle(const ParaCandidate& paragraph, const Ppd& list) {
  // A trial copy, in which slots are pointed at the list's records without counting a reference.
  // The paragraph's own style stays as it is.
  Ppd asItem = *paragraph.ppd;
  asItem.Slot(FzType::kHangingIndent) = list.Slot(FzType::kHangingIndent);
  if (LinesOf(paragraph).Count() == 1) {
    for (FzType slot : {FzType::kLineSpacing, FzType::kLeftMargin}) asItem.Slot(slot) = list.Slot(slot);
  }
  return FA_PpdsEquivalent(asItem, list);
}

// After the line's first gap the whole markers are compared. After a later gap the label contains
// a space, as in "Note 1:" and "Note 2:", so it is enough that both labels end in the same
// punctuation and the item's gap is not its first either.
bool IsMarkedLike(const WhiteMarkup& space, const WhiteMarkup& itemIndent) {
  if (&space == space.line->spaces.first) return FA_ListMarkersAlike(space, itemIndent);
  const uint8_t labelEnd = CodeOfCell(*space.line, space.wordCell - 1);
  return &itemIndent != itemIndent.line->spaces.first && IsOneOf(labelEnd, ":.-)\x97") &&
         labelEnd == CodeOfCell(*itemIndent.line, itemIndent.wordCell - 1);
}

void MoveToListStyle(ParaCandidate& paragraph, Ppd& list) {
  Ppd& own = *paragraph.ppd;
  FA_ShareUnsetFields(own, list);
  for (FzType slot : {FzType::kLeftMargin, FzType::kLineSpacing}) {
    // Only a paragraph of several lines has a margin and spacing of its own to give, and it gives
    // them only where the list has none.
    if (LinesOf(paragraph).Count() > 1 && own.Slot(slot) && !list.Slot(slot)) {
      FA_PpdAddSample(AverageOf(own.Slot(slot)), list, slot);
    }
  }
  paragraph.ppd = &list;
  ++list.instances;
}

// The space of the paragraph's first line under which the list's items hang, where the paragraph fits the list.
// A zone's items share a few styles, and a tall one has as many items as lines: each style is weighed once for the
// paragraph, not once for every item.
class IndentsUnderLists {
 public:
  explicit IndentsUnderLists(const ParaNode& node) : node_(node) {}

  // A null answer is remembered too, so a style that does not fit is not weighed again. The
  // answers hold for the whole search, because a list is changed only by the join that ends it.
  WhiteMarkup* Under(const Ppd& list) {
    for (int entry = 0; entry < count_; ++entry) {
      if (weighed_[entry].list == &list) return weighed_[entry].indent;
    }
    WhiteMarkup* space = nullptr;
    if (FitsListStyle(*node_.candidates, list)) {
      space = node_.firstLine->spaces.first;
      while (space && !Accepts(list.Slot(FzType::kHangingIndent), space->gapEnd)) space = space->next;
    }
    // Once the table is full, further styles are weighed each time they turn up; the answer is the
    // same.
    if (count_ < static_cast<int>(weighed_.size())) weighed_[count_++] = {&list, space};
    return space;
  }

 private:
  struct Weighed {
    const Ppd* list;
    WhiteMarkup* indent;
  };

  const ParaNode& node_;
  std::array<Weighed, 16> weighed_{};
  int count_ = 0;
};

// The first item in the zone that fits decides. The paragraph cannot match itself, as the caller
// passes only nodes without a hanging indent. Releasing the old style is left to the caller.
bool FA_JoinListStyle(ParaNode& node, const DocZone& zone) {
  IndentsUnderLists indents(node);
  for (const ParaNode& item : NodesOf(zone)) {
    Ppd& list = *item.candidates->ppd;
    const WhiteMarkup* itemIndent = item.firstLine->hangingIndent;
    if (!itemIndent || !IsNormal(item)) continue;
    WhiteMarkup* space = indents.Under(list);
    if (!space || !IsMarkedLike(*space, *itemIndent)) continue;
    MoveToListStyle(*node.candidates, list);
    node.firstLine->hangingIndent = space;
    return true;
  }
  return false;
}

// A list that was taken for a table

bool OpensItem(const DocLine& line, const TabBlock& block) { return WordsInColumn(line, block.columns[0]) > 0; }

// An empty slot takes any value as its first sample; after that a value must agree with the
// samples so far.
bool AddIfAccepted(int x, Ppd& ppd, FzType slot) {
  if (ppd.Slot(slot) && !Accepts(ppd.Slot(slot), x)) return false;
  FA_PpdAddSample(x, ppd, slot);
  return true;
}

// A line with nothing in the first column continues an item and has only its left edge checked. A
// line with a marker must agree in its left edge, its right edge and the start of its text. A
// failure may leave the style partly sampled, so it is then of no further use.
bool SampleListLine(DocLine& line, const TabBlock& block, Ppd& ppd) {
  if (!OpensItem(line, block)) return AddIfAccepted(line.left, ppd, FzType::kLeftMargin);
  const LineSlice text = SliceOf(line, block.columns[1]);
  if (!AddIfAccepted(line.left, ppd, FzType::kFirstLineLeft) || text.IsEmpty()) return false;
  const int withNextWord = Res_RightEdgeWithNextWord(line);
  const FzRecord* edge = ppd.Slot(FzType::kRaggedRight);
  if (edge && !FA_FzNear(line.right, withNextWord, *edge)) return false;
  FA_PpdAddRaggedSample(line.right, withNextWord, ppd);
  return AddIfAccepted(text.left, ppd, FzType::kHangingIndent);
}

// False when the block's lines do not keep to one list layout.
bool DescribeAsList(const TabBlock& block, Ppd& ppd) {
  FA_InitPpd(ppd, ParagraphType::kNormal);
  ppd.minSpaceBelow = block.tpd->minSpaceBelow;
  ppd.primaryFont = block.tpd->primaryFont;
  ppd.instances = 1;
  if (block.tpd->lineSpacing) FA_PpdAddSample(AverageOf(block.tpd->lineSpacing), ppd, FzType::kLineSpacing);
  FA_PpdAddSample(block.columns[1].right, ppd, FzType::kFlushRight);
  for (DocLine& line : LinesOf(block)) {
    if (!SampleListLine(line, block, ppd)) return false;
  }
  // The slot stays empty when no line had a marker, and then the block is no list.
  return ppd.Slot(FzType::kHangingIndent) != nullptr;
}

void TakeRuleOf(const Ppd& list, Ppd& ppd) {
  if (list.justRule != JustRule::kUndecided) FA_SetJustRule(ppd, list.justRule);
}

// The lines above the first marker: the rest of an item that began earlier.
ParaCandidate* OpenUnmarkedRest(const TabBlock& block, Ppd& list) {
  ParaNode* node = FA_GetLineParagraphNode(*block.firstLine, ParagraphType::kNormal);
  if (!node) return nullptr;
  // A reference to the candidate's own pointer, so that the exchange below puts the permanent
  // style into the paragraph and hands on the temporary one.
  Ppd*& ppd = node->candidates->ppd;
  FA_PpdAddSample(block.firstLine->left, *ppd, FzType::kLeftMargin);
  if (block.tpd->lineSpacing) FA_PpdAddSample(AverageOf(block.tpd->lineSpacing), *ppd, FzType::kLineSpacing);
  if (Ppd* style = FA_FindPermanentPpd(*ppd)) {
    FA_UsePermanentPpd(std::exchange(ppd, style), *style);
    return node->candidates;
  }
  TakeRuleOf(list, *ppd);
  for (FzType slot : {FzType::kRaggedRight, FzType::kFlushRight}) {
    // The edges are shared with the list, not copied, hence the extra reference on each. This has
    // to be done before the style is committed.
    FzRecord* edge = ppd->Slot(slot) = list.Slot(slot);
    if (edge) ++edge->refTemp;
  }
  FA_CommitPpd(*ppd);
  return node->candidates;
}

ParaCandidate* OpenItem(DocLine& line, int textLeft, Ppd& list) {
  ParaNode* node = FA_GetLineParagraphNode(line, ParagraphType::kNormal);
  if (!node) return nullptr;
  FA_FreePpd(std::exchange(node->candidates->ppd, &list));
  ++list.instances;
  // The indent is the last gap that starts no further right than the text column. With the text at
  // 120 and gaps starting at 60, 100 and 180, it is the one at 100; the earlier gap lies inside
  // the marker.
  for (WhiteMarkup& space : line.spaces) {
    if (space.gapStart > textLeft) break;
    line.hangingIndent = &space;
  }
  return node->candidates;
}

// Does nothing without an open item. The last line is set first, because the rules are then asked
// about the finished item.
void CloseItem(ParaCandidate* item, DocLine* last) {
  if (!item) return;
  item->lastLine = last;
  item->done = true;
  const int evidence = FA_RuleSentenceEnd(*item) / 4 + FA_RuleShortLastLine(*item) + FA_RuleOffCentreSingleLine(*item);
  // Shortness can only tip the balance and is not part of the score: evidence of 60 with a
  // shortness of 30 stays 60, while with 45 it passes 100 and becomes a definite break.
  const auto verdict = [=](int shortness) {
    return ToDocValue(evidence + shortness < 100 ? evidence : kDefiniteBreak);
  };
  if (item->ppd->justRule == JustRule::kFlush) item->flushScore = verdict(FA_RuleShortJustifiedLine(*item));
  if (item->ppd->justRule == JustRule::kRagged) item->raggedScore = verdict(FA_RuleShortRaggedLine(*item));
}

bool FA_ListTableToParagraphs(const TabBlock& block) {
  Ppd* layout = FA_AllocPpd();
  // The table is converted only if its layout matches a permanent style. Until that is known no
  // paragraph is opened and no flag cleared, so a refusal leaves the block a table.
  Ppd* list = layout && DescribeAsList(block, *layout) ? FA_FindPermanentPpd(*layout) : nullptr;
  if (!list) {
    FA_FreePpd(layout);
    return false;
  }
  TakeRuleOf(*list, *layout);
  ParaCandidate* item = OpensItem(*block.firstLine, block) ? nullptr : OpenUnmarkedRest(block, *list);
  for (DocLine& line : LinesOf(block)) {
    line.flags.Clear(DocLineFlag::kInTabBlock);
    if (!OpensItem(line, block)) continue;
    // Each marker line ends the item before it. Lines without a marker fall to the item that is
    // open, so only the line above the next marker is needed to close it.
    CloseItem(item, Res_PrevLine(&line));
    item = OpenItem(line, block.columns[1].left, *list);
  }
  CloseItem(item, block.lastLine);
  // The layout is handed over last and not touched again.
  FA_UsePermanentPpd(layout, *list);
  return true;
}

void ConvertListTables(ZoneTabBlocks& blocks) {
  for (int index = 0; index < blocks.count;) {
    const TabBlock& block = *blocks.blocks[index];
    if (block.columnCount == 2 && FA_ListTableToParagraphs(block)) {
      // The index stays, because the next block moves into this place.
      Tab_RemoveBlock(blocks, index);
    } else {
      ++index;
    }
  }
}

}  // namespace

// Three kinds of gap compete by score: those above the start of the next line, those behind a list
// marker, and very wide ones. Null when none of them is found.
WhiteMarkup* FA_FindHangingIndent(const DocLine& line, const ParaCandidate& paragraph) {
  BestSpace best;
  OfferSpacesAboveNextLine(line, paragraph, best);
  for (WhiteMarkup& space : line.spaces) {
    // In quarters of a character: the first gap must be wider than half a character, a later one
    // wider than two, since ordinary word spaces are more likely there.
    const int widestPlainSpace = &space == line.spaces.first ? 2 : 8;
    if (InQuarterChars(WidthOf(space), line.font) > widestPlainSpace && IsMarker(CellsBefore(line, &space))) {
      best.Offer(space);
    }
  }
  for (WhiteMarkup& space : line.spaces) {
    if (space.flags.Has(GapFlag::kVeryWide)) best.Offer(space);
  }
  return best.space;
}

void FA_HangingIndentPass(DocZone& zone) {
  for (const ParaNode& node : NodesOf(zone)) {
    DocLine& first = *node.firstLine;
    const ParaCandidate& paragraph = *node.candidates;
    if (!IsNormal(node) || (paragraph.lastLine == &first && LastCode(first) == '_')) continue;
    // The zone's first paragraph may be the rest of one from the zone before, and its first line
    // then shows no marker to hang from. An indent set earlier is still sampled.
    const bool beganInPreviousZone = &node == zone.paragraphs && PreviousZoneEndsOpen();
    if (!first.hangingIndent && !beganInPreviousZone) first.hangingIndent = FA_FindHangingIndent(first, paragraph);
    if (first.hangingIndent) FA_PpdAddSample(first.hangingIndent->gapEnd, *paragraph.ppd, FzType::kHangingIndent);
  }
}

// Labels are alike when both are markers with the same last character or with a digit at the end,
// when both are Roman numerals, bare or before the same last character, as in "iv)" and "x)", or
// when both are all digits.
bool FA_ListMarkersAlike(const WhiteMarkup& a, const WhiteMarkup& b) {
  const std::span<const DocCell> one = CellsBefore(*a.line, &a);
  const std::span<const DocCell> other = CellsBefore(*b.line, &b);
  // Guards back() and the size() - 1 below, which need at least one cell.
  if (!one.empty() && !other.empty()) {
    const bool endAlike = one.back().code == other.back().code;
    if (IsMarker(one) && IsMarker(other) && (endAlike || (IsDigit(one.back()) && IsDigit(other.back())))) return true;
    if (endAlike && FA_IsRomanNumeral(one.first(one.size() - 1)) && FA_IsRomanNumeral(other.first(other.size() - 1))) {
      return true;
    }
  }
  return (FA_IsRomanNumeral(one) && FA_IsRomanNumeral(other)) ||
         (std::ranges::all_of(one, IsDigit) && std::ranges::all_of(other, IsDigit));
}

void FA_JoinListsAndTables(DocZone& zone) {
  // Tables come first, because converting them opens paragraphs and sets the hangingIndent of
  // their first lines, which the loop below tests.
  if (zone.tabBlocks) ConvertListTables(*zone.tabBlocks);
  for (ParaNode& node : NodesOf(zone)) {
    if (!IsNormal(node) || node.firstLine->spaces.IsEmpty() || node.firstLine->hangingIndent) continue;
    // Kept before the join, which points the candidate at the list's style. The old style loses
    // its instance only if the paragraph really moved.
    Ppd* oldStyle = node.candidates->ppd;
    if (FA_JoinListStyle(node, zone)) FA_DropPpdInstance(oldStyle);
  }
}

}  // namespace lumorix
