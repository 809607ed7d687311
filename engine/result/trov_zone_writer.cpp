#include "engine/result/trov_zone_writer.h"

#include <algorithm>
#include <utility>

#include "engine/format/paragraphs.h"
#include "engine/format/tab_block.h"
#include "engine/result/accessors.h"
#include "engine/result/trov_page_lists.h"
#include "engine/result/trov_record.h"
#include "engine/result/units.h"

namespace lumorix {
namespace {

constexpr char kHardBreak = 'H';
constexpr char kSoftBreak = 'S';

std::span<const ColumnPair> ColumnPairsOf(const DocZone& zone) {
  if (!zone.columnPairs) return {};
  return {zone.columnPairs, zone.columnPairs + std::clamp<int>(zone.columnCount, 0, zone.storedPairCount)};
}

// A zone without a language lists a single 0.
void WriteLanguages(const DocZone& zone) {
  const int32_t* end = std::find(zone.languages, zone.languages + kMaxZoneLanguages, 0);
  Trov_WriteRecord(TrovTag::kLanguages, zone.codePage, std::span(zone.languages, std::max(end, zone.languages + 1)));
}

int Trov_PictureHeight(const PageDoc& page, int id) {
  const DocPicture* picture = Out_FindPageItemById(page, id);
  return picture ? picture->box.bottom - picture->box.top : 0;
}

// In half lines. Moves the page's mark down to the block's bottom.
int TakeSpaceAbove(TrovPageState& state, const DocZone& zone) {
  const int distance = zone.groupTop - state.previousBlockBottom;
  state.previousBlockBottom = zone.groupBottom;
  if (distance <= 0) return 0;
  const int white = std::max(distance - Trov_PictureHeight(state.page, zone.topPicture), 0);
  return Out_ToHalfUnits(white, Doc_Font(0).lineHeight);
}

void Trov_WriteZoneStartD(const PageDoc& page, DocZone& zone, int sequence) {
  Trov_FillUnsetSides(zone, page);
  const DocRect& text = zone.extents;
  const int height = text.top == kUnset || text.bottom == kUnset ? kUnset : text.bottom - text.top + 1;
  const DocRect& sides = zone.borders;
  Trov_WriteOnNewLine(TrovTag::kZoneGeometry, sequence, text.left, text.top, text.right - text.left + 1, height,
                      zone.rect, CellBorders{sides.top != 0, sides.left != 0, sides.bottom != 0, sides.right != 0});
  Trov_WriteLineEnd();
}

void WriteZoneEndMark(const DocZone& zone) {
  if (zone.kind != ZoneLayoutType::kBody || zone.flags.Has(ZoneLayoutFlag::kGroupMember)) return;
  if (!zone.next || zone.next->flags.Has(ZoneLayoutFlag::kGroupStart)) return;
  Trov_WriteRecord(TrovTag::kZoneEndMark, zone.flags.Has(ZoneLayoutFlag::kMarkA) ? 1 : 2);
}

// Spacing and indents

int AverageOr(const FzRecord* record, int fallback) { return record ? FA_FuzzyAverage(*record) : fallback; }

int Trov_LineSpacingUnits(const FzRecord* spacing) {
  return spacing ? Out_ToLineAdvance(FA_FuzzyAverage(*spacing), Doc_Font(spacing->font)) : 1;
}

// The indent from which a line of a paragraph is measured.
int ExpectedIndent(const Ppd& style, const DocLine& line, const DocLine* lineBefore) {
  if (style.type != ParagraphType::kNormal) return (lineBefore ? *lineBefore : line).left;
  return AverageOr(style.Slot(lineBefore ? FzType::kLeftMargin : FzType::kFirstLineLeft), 0);
}

int Trov_ParagraphLength(const DocLine& first, const DocLine& last) {
  int length = 0;
  for (const DocLine* line = &first; line && line->number <= last.number; line = Res_NextLine(line)) {
    length += line->lastCell - line->firstCell + 1 + Res_CountSpacesBetween(*line, line->firstCell, line->lastCell);
  }
  return length;
}

// Runs of indented paragraphs

FzRecord* RightEdgeOf(const Ppd& style) {
  return style.Slot(style.justRule == JustRule::kRagged ? FzType::kRaggedRight : FzType::kFlushRight);
}

// Further in than the last ordinary paragraph, with the same right edge.
bool Trov_ContinuesList(const Ppd& style) {
  const PageFormatValues& format = Doc_Document().format;
  const FzRecord* left = style.Slot(FzType::kLeftMargin);
  return format.referenceLeft && left && FA_FuzzyAverage(*left) > FA_FuzzyAverage(*format.referenceLeft) &&
         RightEdgeOf(style) == format.referenceRight;
}

void OpenIndentedRunOrTakeReference(const TrovPageState& state, const Ppd& style) {
  PageFormatValues& format = Doc_Document().format;
  if (format.indentedRunOpen) return;
  FzRecord* left = style.Slot(FzType::kLeftMargin);
  FzRecord* right = RightEdgeOf(style);
  if (Trov_ContinuesList(style)) {
    if (state.dialect == TrovDialect::kParagraphs) Trov_WriteRecord(TrovTag::kIndentedRunStart);
    format.indentedRunOpen = true;
    format.runLeft = left;
    format.runRight = right;
    return;
  }
  if (left) format.referenceLeft = left;
  if (right) format.referenceRight = right;
}

bool BelongsToIndentedRun(const ParaNode* node) {
  const Ppd* style = node && node->candidates ? node->candidates->ppd : nullptr;
  if (!style || style->type != ParagraphType::kNormal) return false;
  const PageFormatValues& format = Doc_Document().format;
  // Judged by the edges of the paragraph that opened the run, not by the last one: a list stays one run.
  const auto fits = [](const FzRecord* own, const FzRecord* ofRun) { return !own || own == ofRun; };
  return fits(style->Slot(FzType::kLeftMargin), format.runLeft) && fits(RightEdgeOf(*style), format.runRight);
}

// Spacing between blocks

void Trov_SpacingRecord(int distance, int halfLines) { Trov_WriteRecord(TrovTag::kBlockSpacing, distance, halfLines); }

// The distance between blocks is a style of the page: it is averaged, and written only when it changes. The previous
// block's font is the page's primary font; `lastWritten` holds the half lines of the last record written.
void Trov_WriteBlockSpacing(const DocLine& first, int previousBaseline, int& lastWritten, int previousSpacing) {
  if (previousBaseline == kUnset || first.flags.Has(DocLineFlag::kObjectAbove)) return;
  PageFormatValues& format = Doc_Document().format;
  FzRecord* record =
      FA_AddFzSample(ToDocValue(first.baseline - previousBaseline), FzType::kBlockSpacing, format.primaryFont);
  if (!record) return;
  if (std::exchange(format.blockSpacing, record) != record) lastWritten = kNoSpacingWritten;

  const int height = Doc_Font(format.primaryFont).lineHeight;
  const bool spacingIsPlausible = previousSpacing >= height >> 1 && previousSpacing <= height + (height >> 2);
  const int distance = FA_FuzzyAverage(*record);
  const int halfLines = Out_ToHalfUnits(distance, spacingIsPlausible ? previousSpacing : height);
  if (halfLines == lastWritten) return;
  Trov_SpacingRecord(distance, halfLines);
  lastWritten = halfLines;
}

// Walks the text lines of a zone together with its tab blocks.
class BlockWriter {
 public:
  BlockWriter(TrovPageState& state, DocZone& zone)
      : state_(state), zone_(zone), lines_(zone, state.dialect, state.options), nextNode_(zone.paragraphs) {}

  void WriteAll() {
    std::span<TabBlock* const> blocks;
    if (zone_.tabBlocks) blocks = std::span(zone_.tabBlocks->blocks, zone_.tabBlocks->count);
    DocLine* line = Res_FirstTextLine(&zone_);
    // On until both are used up: a zone that ends with a table, or is one, has tab blocks after its last text line.
    while (line || !blocks.empty()) {
      if (!blocks.empty() && (!line || blocks[0]->firstLine->number <= line->number)) {
        Trov_WriteTabBlock(*blocks[0]);
        blocks = blocks.subspan(1);
      } else {
        line = WriteParagraphAt(*line);
      }
    }
  }

 private:
  // Returns the text line after the paragraph.
  DocLine* WriteParagraphAt(DocLine& first) {
    const ParaCandidate* paragraph = TakeParagraph(first);
    const Ppd plainStyle;
    const DocLine& last = paragraph ? *paragraph->lastLine : first;
    Trov_WriteParagraph(first, last, paragraph && paragraph->ppd ? *paragraph->ppd : plainStyle);
    if (!BelongsToIndentedRun(nextNode_ || !zone_.next ? nextNode_ : zone_.next->paragraphs)) {
      Trov_CloseIndentedRun(state_);
    }
    return Res_NextTextLine(&last);
  }

  // Null when there is no memory for one; the line is then written on its own.
  const ParaCandidate* TakeParagraph(DocLine& first) {
    const auto reachesLine = [&](const ParaNode& node) {
      return node.candidates && node.candidates->lastLine && node.candidates->lastLine->number >= first.number;
    };
    while (nextNode_ && !reachesLine(*nextNode_)) nextNode_ = nextNode_->next;
    ParaNode* node = nextNode_ ? nextNode_ : FA_GetLineParagraphNode(first, ParagraphType::kNormal);
    if (!node || !reachesLine(*node)) return nullptr;
    node->firstLine = &first;
    nextNode_ = node->next;
    return node->candidates;
  }

  void Trov_WriteParagraph(DocLine& first, const DocLine& last, const Ppd& style) {
    const bool normal = style.type == ParagraphType::kNormal;
    Trov_WriteBlockSpacing(first, previousBaseline_, state_.writtenSpacing, previousSpacing_);
    if (normal) OpenIndentedRunOrTakeReference(state_, style);
    if (WritesStructure() && normal) Trov_WriteRecord(TrovTag::kParagraph, style.id);
    if (WritesStructure() && !normal) {
      Trov_WriteRecord(TrovTag::kCentredParagraph, style.id, Trov_ParagraphLength(first, last));
    }
    OpenInvertedBracket();

    const FzRecord* spacing = style.Slot(FzType::kLineSpacing);
    const DocLine* lineBefore = nullptr;
    for (DocLine* line = &first; line;) {
      DocLine* next = UpTo(last, Res_NextTextLine(line));
      if (Res_ClaimLineForOutput(*line)) {
        lines_.Trov_WriteLine(*line, nullptr, ExpectedIndent(style, *line, lineBefore),
                              normal ? TrovLineKind::kParagraph : TrovLineKind::kCentred);
        EndLine(*line, spacing, !next, next ? kSoftBreak : kHardBreak);
      }
      lineBefore = line;
      line = next;
    }
    RememberBlock(last, spacing);
  }

  void Trov_WriteTabBlock(const TabBlock& block) {
    Trov_WriteBlockSpacing(*block.firstLine, previousBaseline_, state_.writtenSpacing, previousSpacing_);
    if (WritesStructure()) Trov_WriteRecord(TrovTag::kTabBlock, block.tpd ? block.tpd->id : 0);
    OpenInvertedBracket();

    const FzRecord* spacing = block.tpd ? block.tpd->lineSpacing : nullptr;
    for (DocLine* line = block.firstLine; line;) {
      DocLine* next = UpTo(*block.lastLine, Res_NextLine(line));
      if (Res_ClaimLineForOutput(*line)) {
        lines_.Trov_WriteLine(*line, &block, line->left, TrovLineKind::kTabBlock);
        EndLine(*line, spacing, !next, next && WritesStructure() ? kSoftBreak : kHardBreak);
      }
      line = next;
    }
    RememberBlock(*block.lastLine, spacing);
  }

  static DocLine* UpTo(const DocLine& last, DocLine* line) {
    return line && line->number <= last.number ? line : nullptr;
  }

  void OpenInvertedBracket() {
    if (zone_.inverted && !bracketOpen_) Trov_WriteRecord(TrovTag::kInverted, 1);
    bracketOpen_ = zone_.inverted;
  }

  void EndLine(const DocLine& line, const FzRecord* spacing, bool endsBlock, char breakKind) {
    if (endsBlock) lines_.EndBlock();
    if (bracketOpen_ && !Res_NextLine(&line)) {
      Trov_WriteRecord(TrovTag::kInverted, 0);
      bracketOpen_ = false;
    }
    if (WritesStructure()) {
      Trov_WriteRecord(TrovTag::kLineBreak, breakKind);
    } else {
      const DocRect& origin = zone_.extents;
      const int advance = endsBlock ? Trov_SpacingToNextLine(line) : Trov_LineSpacingUnits(spacing);
      Trov_WriteRecord(TrovTag::kLineEnd, origin.right, origin.right - origin.left - line.right,
                       origin.top + line.baseline, advance, breakKind);
    }
    Trov_WriteLineEnd();
  }

  void RememberBlock(const DocLine& last, const FzRecord* spacing) {
    previousBaseline_ = last.baseline;
    previousSpacing_ = AverageOr(spacing, kUnset);
    Doc_Document().format.primaryFont = last.font;
  }

  bool WritesStructure() const { return state_.dialect == TrovDialect::kParagraphs; }

  TrovPageState& state_;
  DocZone& zone_;
  TrovLineWriter lines_;
  ParaNode* nextNode_;
  bool bracketOpen_ = false;
  int previousBaseline_ = kUnset;
  int previousSpacing_ = kUnset;
};

// The zone's format block, as the model keeps it.
void Trov_WriteZoneFormatV3(const DocZone& zone) {
  Trov_WriteRecordV3(TrovTag::kZoneFormat, zone.groupId, static_cast<int>(zone.kind), zone.columnCount, zone.linkedZone,
                     zone.topPicture, zone.firstColumn, zone.lastColumn, zone.firstRow, zone.lastRow, zone.columnIndex,
                     static_cast<int>(zone.flags.bits()), ColumnPairsOf(zone));
}

}  // namespace

void Trov_WriteZoneFormat(TrovPageState& state, const DocZone& zone) {
  constexpr TrovTag kTag = TrovTag::kBlockFormat;
  const auto has = [&](ZoneLayoutFlag flag) { return zone.flags.Has(flag); };
  const auto placeFrom = [&](ZoneLayoutType left) { return static_cast<int>(zone.kind) - static_cast<int>(left) + 1; };
  const std::span<const ColumnPair> columns = ColumnPairsOf(zone);

  Trov_WriteLineEnd();
  if (zone.kind == ZoneLayoutType::kCaption) {
    Trov_WriteRecord(kTag, 'C', 0, zone.linkedZone, has(ZoneLayoutFlag::kCaptionAbove), 0, 0, 0);
  } else if (zone.kind == ZoneLayoutType::kKeptOut) {
    Trov_WriteRecord(kTag, 'S', zone.columnCount, zone.linkedZone, 0, 0, 0, 0);
  } else if (IsHeaderZoneKind(zone.kind)) {
    Trov_WriteRecord(kTag, 'H', zone.columnCount, placeFrom(ZoneLayoutType::kLeftHeader), 0, 0, 0, 0, columns);
  } else if (IsFooterZoneKind(zone.kind)) {
    Trov_WriteRecord(kTag, 'F', zone.columnCount, placeFrom(ZoneLayoutType::kLeftFooter), 0, 0, 0, 0, columns);
  } else {
    Trov_WriteRecord(kTag, 'T', zone.columnCount, zone.linkedZone, has(ZoneLayoutFlag::kRuledColumns),
                     TakeSpaceAbove(state, zone), has(ZoneLayoutFlag::kRegularColumns),
                     has(ZoneLayoutFlag::kFullColumns), IsBodyZoneKind(zone.kind) ? columns : columns.first(0));
  }
  Trov_WriteLineEnd();
}

void Trov_WriteZone(TrovPageState& state, DocZone& zone, int sequence) {
  const bool markedHeadline = zone.kind == ZoneLayoutType::kHeadline && state.options.markHeadlines;
  if (markedHeadline) Trov_WriteRecord(TrovTag::kHeadline);
  if (state.dialect == TrovDialect::kParagraphs) {
    Trov_WriteZoneStartD(state.page, zone, sequence);
  } else {
    Trov_WriteRecord(TrovTag::kZoneText, zone.number);
  }
  WriteLanguages(zone);
  // Every line and tab asks for the font at its cell; on a tall zone walking the changes for each would be quadratic.
  const FontChangeIndex fontIndex(zone);
  BlockWriter(state, zone).WriteAll();
  if (markedHeadline) Trov_WriteRecord(TrovTag::kHeadline);
  WriteZoneEndMark(zone);
}

void Trov_CloseIndentedRun(const TrovPageState& state) {
  const bool wasOpen = std::exchange(Doc_Document().format.indentedRunOpen, 0) != 0;
  if (wasOpen && state.dialect == TrovDialect::kParagraphs) Trov_WriteRecord(TrovTag::kIndentedRunEnd);
}

void Trov_WriteZoneBodyV3(const TrovPageState& state, DocZone& zone) {
  Trov_WriteLineEnd();
  WriteLanguages(zone);
  Trov_WriteZoneFormatV3(zone);
  if (!zone.cells) return;

  const FontChangeIndex fontIndex(zone);
  TrovLineWriter lines(zone, state.dialect, state.options);
  for (DocLine* line = Res_FirstLine(&zone); line; line = Res_NextLine(line)) {
    if (!Res_ClaimLineForOutput(*line)) continue;
    lines.Trov_WriteLineV3(*line);
    Trov_WriteRecordV3(TrovTag::kLineEnd, zone.extents.right, zone.extents.right - line->right, line->baseline);
  }
}

}  // namespace lumorix
