/*
 * Writes fonts, page setup, paragraph styles and table styles as lines of keys and values. The
 * header functions need no earlier call; the entries for paragraphs and tables come from separate
 * calls and share their usage, alias and marker lines. Two things are kept on the descriptors
 * between calls: the written mark, which makes FA_PutPpdStyle skip a paragraph style, and the link
 * from a table style to its relation, without which its tab stops are left out.
 * FA_PutRelationStyles sets that link, so it has to run before a table style is written on its own
 * with its stops.
 */
#include "engine/format/style_sheet.h"

#include <algorithm>

#include "engine/core/parameters.h"
#include "engine/format/keyed_lines.h"
#include "engine/format/page_setup.h"
#include "engine/format/relation.h"
#include "engine/result/line_walkers.h"
#include "engine/result/units.h"
#include "engine/words/lexicon_registry.h"

namespace lumorix {
namespace {

template <typename... Values>
void PutLine(const char* key, const Values&... values) {
  FA_PutKeyLine(0, key, values...);
}

void PutSeparator(const char* key, uint8_t separator) {
  // The separator is a single byte, so it needs a terminator before it can be passed on as a
  // string.
  const char text[] = {static_cast<char>(separator), '\0'};
  PutLine(key, text);
}

void PutCounts(const char* countKey, int count, const char* largestKey, int largest) {
  FA_Put("\n", countKey, "=", count, "\n", largestKey, "=", largest, "\n ");
}

const char* PaperName(PaperClass paper) {
  switch (paper) {
    case PaperClass::kLegal: return "LEGAL";
    case PaperClass::kA3: return "A3";
    case PaperClass::kA4: return "A4";
    default: return "LETTER";
  }
}

// Fonts

const char* StyleName(const DocFont& font) {
  if (font.IsBold()) return font.IsItalic() ? "BOLD/ITALIC" : "BOLD";
  return font.IsItalic() ? "ITALIC" : "ROMAN";
}

// Falls back from the font's own size to that of its nearest neighbour in the table, and then to
// 10, so the result is never zero.
int PointSizeOf(int index) {
  constexpr int kUsualSize = 10;
  if (Doc_Font(index).pointSize != 0) return Doc_Font(index).pointSize;
  const int nearest = FA_NearestFontSize(index);
  return nearest != 0 ? nearest : kUsualSize;
}

void PutFontStyle(int index, const DocFont& font) {
  FA_Put("\n");
  PutLine("FONTID", index);
  PutLine("NAME", font.name[0] != '\0' ? font.name : kUnnamedFont);
  PutLine("STYLE", StyleName(font));
  PutLine("COLW", Out_TenthMmToPoints(font.averageWidth));
  PutLine("LINEH", Out_TenthMmToPoints(font.lineHeight));
  font.charsPerInch == kVariablePitch ? PutLine("PITCH", "VAR") : PutLine("PITCH", font.charsPerInch);
  // The scaling is a percentage and the 50 rounds to the nearest point: 80 percent of 12 gives
  // 960, then 1010, then 10, where plain division would give 9.
  PutLine("PTSIZE", (Doc_Document().minimumScaling * PointSizeOf(index) + 50) / 100);
  PutLine("WIDTH", font.widthPercent);
}

// What the entries of paragraphs and tables have in common

bool HasSamples(const FzRecord* record) { return record && record->count > 0; }

void PutMeasureLine(const char* key, const FzRecord& record, const char* rest = "") {
  FA_Put(key, "=");
  FA_PutFzMeasure(record);
  FA_Put(rest, "\n");
}

template <typename Descriptor>
void PutAlias(const Descriptor& descriptor, Descriptor* (*findAlias)(const Descriptor&)) {
  // The tolerances are widened for this one search. The reset comes before the result is tested,
  // so it happens whether or not an alias was found.
  FA_WidenTolerances();
  const Descriptor* alias = findAlias(descriptor);
  FA_ResetRecordDefaults();
  if (alias) PutLine("ALIAS", alias->id);
}

template <typename Descriptor>
void PutUsage(const Descriptor& descriptor, const char* type, const FzRecord* spacing) {
  PutLine("TYPE", type);
  PutLine("COUNT", descriptor.instances);
  PutLine("FONT", descriptor.primaryFont);
  // Without spacing samples there is no average to give, and the LINESP line is left out.
  // Otherwise it holds the spacing twice, in half lines of the primary font and as measured.
  if (!HasSamples(spacing)) return;
  const int average = FA_FuzzyAverage(*spacing);
  PutLine("LINESP", Out_ToHalfUnits(average, Doc_Font(descriptor.primaryFont).lineHeight), average);
}

template <typename Descriptor>
void PutMarkers(const Descriptor& descriptor) {
  // The fields are compared with 1 rather than tested for non-zero, so any other value writes no
  // marker.
  if (descriptor.underlined == 1) PutLine("UNDERLINED");
  if (descriptor.superscriptMarker == 1) PutLine("1SUPER");
  if (descriptor.bullet == 1) PutLine("BULLET");
}

// Tables

const char* TabKindName(TabKind kind) {
  switch (kind) {
    case TabKind::kDecimal: return "DECIMAL";
    case TabKind::kRight: return "RIGHT";
    case TabKind::kCentred: return "CENTER";
    default: return "LEFT";
  }
}

// Counts the columns that end before the stop does, which needs right edges in ascending order.
// With right edges 300, 700 and 1100, a stop ending at 700 gets column 1 and one ending at 701
// gets column 2; one ending at 1200 gets 3, the column count itself.
int ColumnOf(const TabStop& stop, const Relation& relation) {
  int column = 0;
  while (column < relation.columnCount && relation.rightEdges[column] < stop.right) ++column;
  return column;
}

void PutExtent(const char* separator, TabExtent extent) { FA_Put(separator, extent.recognised, " ", extent.all); }

void PutTabStop(const TabStop& stop, const Relation& relation) {
  FA_Put("TABSTOP=");
  FA_PutFzMeasure(*stop.position);
  FA_Put(" ", TabKindName(stop.kind));
  PutExtent(" ", stop.beforeStop);
  // Only decimal stops carry these two extents, so the number of fields on the line depends on the
  // kind written before them.
  if (stop.kind == TabKind::kDecimal) {
    PutExtent(" ", stop.decimalWhole);
    PutExtent(" ", stop.afterStop);
  }
  const int column = ColumnOf(stop, relation);
  FA_Put(" ", column, " ", column);
  PutExtent("  ", stop.toNextStop[0]);
  FA_Put("  ", stop.maxSkipped, "\n");
  // Entry 0 of toNextStop is already on the first line. A second line follows only if stops were
  // skipped: with maxSkipped at 2 it holds entries 1 and 2, so the array must reach index
  // maxSkipped.
  if (stop.maxSkipped < 1) return;
  for (int i = 1; i <= stop.maxSkipped; ++i) PutExtent(i == 1 ? "        " : "  ", stop.toNextStop[i]);
  FA_Put("\n");
}

// Paragraphs

void PutCentredMargins(const Ppd& ppd) {
  // For centred paragraphs the first-line slot is written as the alignment position, not as a
  // first-line margin.
  const FzRecord* centre = ppd.Slot(FzType::kFirstLineLeft);
  const FzRecord* margin = ppd.Slot(FzType::kLeftMargin);
  if (HasSamples(centre)) PutMeasureLine("ALIGN", *centre);
  if (HasSamples(margin)) PutMeasureLine("LMARG", *margin);
}

void PutNormalMargins(const Ppd& ppd) {
  if (ppd.justRule == JustRule::kFlush) PutLine("JUST", "FLUSH");
  if (ppd.justRule == JustRule::kRagged) PutLine("JUST", "RAGGED");
  if (const FzRecord* firstLine = ppd.Slot(FzType::kFirstLineLeft)) PutMeasureLine("L1MARG", *firstLine);
  const FzRecord* hanging = ppd.Slot(FzType::kHangingIndent);
  // When the left margin has no samples, the hanging indent stands in for it, and the same record
  // then supplies both LMARG and TABSTOP.
  const FzRecord* margin = HasSamples(ppd.Slot(FzType::kLeftMargin)) ? ppd.Slot(FzType::kLeftMargin) : hanging;
  if (HasSamples(margin)) PutMeasureLine("LMARG", *margin);
  if (HasSamples(hanging)) PutMeasureLine("TABSTOP", *hanging, " LEFT 0 0");
}

}  // namespace

void FA_PutStyleHeader() {
  PutLine("VERSION", kFormatTextVersion);
  FA_Put("\n");
  PutSeparator("DECSEP", Res_DecimalSeparator());
  PutSeparator("THOUSEP", Res_ThousandsSeparator());
  FA_PutPpdCounts();
  FA_PutFontCounts();
  FA_PutPageSetup();
  FA_PutFontStyles();
}

// Paragraph and table descriptors are counted together because both are written under the key
// PPDID. Paragraph ids 1, 2 and 5 with table id 3 give a count of 4 and a largest id of 5.
void FA_PutPpdCounts() {
  int count = 0;
  int largestId = 0;
  const auto countAll = [&](const auto& descriptors) {
    for (const auto& descriptor : descriptors) {
      ++count;
      largestId = std::max<int>(largestId, descriptor.id);
    }
  };
  countAll(FA_CommittedPpds());
  countAll(FA_CommittedTpds());
  PutCounts("NUM_PPD", count, "MAX_PPD_NUM", largestId);
}

// The loop goes upwards, so the last font accepted has the largest index. The count is written
// with one added: fonts 2 and 5 give NUM_FONT=3 and MAX_FONT_NUM=5.
void FA_PutFontCounts() {
  int count = 0;
  int largestIndex = 0;
  for (int index = 0; index < kDocFontCount; ++index) {
    if (!FA_IsFontInOutput(index)) continue;
    ++count;
    largestIndex = index;
  }
  PutCounts("NUM_FONT", count + 1, "MAX_FONT_NUM", largestIndex);
}

void FA_PutPageSetup() {
  const PageSetup setup = FA_ComputePageSetup();
  const auto putArea = [](const char* key, TextArea area) {
    PutLine(key, area.top, area.left, area.right, area.bottom);
  };
  FA_Put("\nPAGESIZE=", PaperName(setup.paper), "\n\n");
  putArea("PTMARG", setup.portrait);
  putArea("LTMARG", setup.landscape);
  PutLine("SCALING", setup.scaling);
}

void FA_PutFontStyles() {
  for (int index = 0; index < kDocFontCount; ++index) {
    if (FA_IsFontInOutput(index)) PutFontStyle(index, Doc_Font(index));
  }
  // With no committed paragraph style, a fixed entry with id 0 and font 0 takes its place, so that
  // the sheet still has one.
  if (FA_CommittedPpds().IsEmpty()) FA_Put("\nPPDID=0\nTYPE=NORMAL\nCOUNT=1\nFONT=0\nJUST=RAGGED\n");
}

void FA_PutRelationStyles() {
  for (Relation& relation : FA_PermanentRelations()) {
    FA_Put("\nRELATION_BEGIN\n");
    for (int i = 0; i < relation.columnCount; ++i) {
      FA_Put("\nCOLUMN_POS=", relation.leftEdges[i], " ", relation.rightEdges[i]);
    }
    FA_Put("\n");
    for (Tpd* tpd : relation.Tpds()) {
      // Must precede the call below, which looks up the columns of the tab stops through this
      // link. The link stays set afterwards and is good only while the relation exists. A
      // descriptor held by two relations is written under both and keeps the link to the later
      // one.
      tpd->relation = &relation;
      FA_PutTpdStyle(*tpd, false);
    }
    FA_Put("RELATION_END\n\n");
  }
  if (!FA_PermanentRelations().IsEmpty()) FA_Put("\n");
}

void FA_PutTpdStyle(const Tpd& tpd, bool withAlias) {
  PutLine("PPDID", tpd.id);
  if (withAlias) PutAlias(tpd, FA_FindTpdAlias);
  PutUsage(tpd, "TABLE", tpd.lineSpacing);
  for (const TabStop* stop : tpd.Stops()) {
    if (tpd.relation && stop && stop->position) PutTabStop(*stop, *tpd.relation);
  }
  PutMarkers(tpd);
}

void FA_PutPpdStyle(Ppd& ppd, bool withAlias) {
  if (ppd.flags.Has(PpdFlag::kWritten)) return;
  ppd.flags.Set(PpdFlag::kWritten);
  const bool normal = ppd.type == ParagraphType::kNormal;
  const bool centred = ppd.type == ParagraphType::kCentred;
  PutLine("PPDID", ppd.id);
  if (withAlias) PutAlias(ppd, FA_FindPpdAlias);
  // A type other than normal or centred still gets its usage and marker lines, but no margins.
  PutUsage(ppd, normal ? "NORMAL" : centred ? "CENTERED" : "", ppd.Slot(FzType::kLineSpacing));
  if (centred) PutCentredMargins(ppd);
  if (normal) PutNormalMargins(ppd);
  PutMarkers(ppd);
}

void FA_PutPpdStyles(bool withAliases) {
  for (Ppd& ppd : FA_CommittedPpds()) {
    FA_Put("\n");
    FA_PutPpdStyle(ppd, withAliases);
  }
}

void FA_ClearWrittenMarks() {
  for (Ppd& ppd : FA_CommittedPpds()) ppd.flags.Clear(PpdFlag::kWritten);
}

// Paragraph styles are searched before table styles, so they win if an id occurs in both. An
// unknown id writes nothing beyond the header, and so does a paragraph style already marked as
// written.
void FA_PutStyleById(int id, bool headerPending) {
  if (headerPending) FA_PutStyleHeader();
  for (Ppd& ppd : FA_CommittedPpds()) {
    if (ppd.id == id) return FA_PutPpdStyle(ppd, false);
  }
  if (const Tpd* tpd = FA_FindTpdById(id)) FA_PutTpdStyle(*tpd, false);
}

void FA_PutMeasure(int value, const DocFont& font, bool vertical) {
  const int halves = vertical ? Out_ToHalfUnits(value, font.lineHeight) : Out_ToHalfCharWidths(value, font);
  // Horizontal distances of less than two halves, negative ones included, are given as 0 halves,
  // while the second number keeps the measured value. Vertical distances are not cut off.
  FA_Put(vertical || halves >= 2 ? halves : 0, " ", value);
}

void FA_PutFzMeasure(const FzRecord& record) {
  constexpr int kAtTheEdge = 3;  // Quarter characters.
  DocFont& font = Doc_Font(record.font);
  const bool vertical = IsVerticalMeasure(record.type);
  int value = FA_FuzzyAverage(record);
  // Ragged right edges are represented by their largest sample. Any other horizontal measure
  // becomes zero if its smallest sample is within three quarter characters of the edge, however
  // large the average is.
  if (record.type == FzType::kRaggedRight) {
    value = record.max;
  } else if (!vertical && Out_ToQuarterCharWidths(record.min, font) <= kAtTheEdge) {
    value = 0;
  }
  FA_PutMeasure(value, font, vertical);
}

bool FA_IsFontInOutput(int index) {
  return Doc_IsFontInUse(index) && Doc_Font(index).flags.Has(DocFontFlag::kUsedInOutput);
}

// Widens the search one step at a time: from index 5 it tries 4, 6, 3, 7 and so on. Index 0 is
// never accepted as a neighbour.
int FA_NearestFontSize(int index) {
  for (int distance = 1; distance < kDocFontCount; ++distance) {
    for (const int other : {index - distance, index + distance}) {
      if (other >= 1 && Doc_IsFontInUse(other) && Doc_Font(other).pointSize != 0) return Doc_Font(other).pointSize;
    }
  }
  return 0;
}

}  // namespace lumorix
