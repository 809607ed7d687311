// The document model: the recognised page between recognition and output.
//
// It is built from page events (trov_event.h), reshaped by layout and format analysis and read by the writers, mostly
// through accessors.h. A page holds zones, a zone holds one array of character cells, and its lines, spaces and changes
// refer to the cells by index. There is one page at a time; the font table and the writers' lists outlive it.
//
// Lengths are tenths of a millimetre unless a field says otherwise. Line, space and baseline positions start out
// absolute; the full format analysis makes them relative to their zone (PageDoc::relativeDone).
//
// Records and texts come from FA_AllocMisc (spaces from FA_AllocWhiteMarkup, number arrays from Pool_Alloc), and a
// record owns its texts, arrays and sub-lists.
#pragma once

#include <cstdint>

#include "engine/core/flag_set.h"
#include "engine/result/doc_list.h"
#include "engine/zones/zone_layout.h"

namespace lumorix {

struct DocLine;
struct DocZone;
struct FzRecord;
struct HtmlPageRecord;
struct PageExtentRecord;
struct ParaCandidate;
struct ParaNode;
struct PdfObjectNode;
struct TabBlock;
struct TabColumn;
struct ZoneTabBlocks;

// A 16-bit value that has not been set. Every such field is signed, so 65534 is never seen.
constexpr int16_t kUnset = -2;

constexpr int kMaxDocZoneNumber = 2500;  // Zones, pictures and flow groups share the numbers from 1 up to this.
constexpr int kMaxZoneLanguages = 89;
constexpr int kLevelPageSlope = 3810;  // The run per unit of rise, of either sign, that stands for "no slope".

// Inclusive edges. Note the order, which differs from Rect's and Box's.
struct DocRect {
  int16_t left = 0;
  int16_t right = 0;
  int16_t top = 0;
  int16_t bottom = 0;

  static constexpr DocRect FromEdges(int left, int right, int top, int bottom) {
    return {static_cast<int16_t>(left), static_cast<int16_t>(right), static_cast<int16_t>(top),
            static_cast<int16_t>(bottom)};
  }
  friend constexpr bool operator==(const DocRect&, const DocRect&) = default;
};
constexpr DocRect kUnsetRect{kUnset, kUnset, kUnset, kUnset};

// Fonts

constexpr int kDocFontCount = 1001;
constexpr int kFreeFontWidth = -3;       // DocFont::averageWidth of an entry that is not in use.
constexpr int kDefaultCharWidth = 2540;  // Micrometres: ten characters to the inch.
constexpr int16_t kVariablePitch = -4;   // DocFont::charsPerInch of a proportional font (65532).

enum class DocFontStyle : int16_t { kUnknown = kUnset, kRegular = 1, kBold = 2, kItalic = 3, kBoldItalic = 4 };
enum class DocFontClass : int16_t { kUnknown = kUnset, kSansSerif = 1, kThinSerif = 2, kSerif = 3, kRoundSerif = 4 };
enum class DocFontFlag : uint16_t { kUsedInOutput = 1, kDefined = 2 };

struct DocFont {
  char name[24] = {};
  int32_t averageWidth = kFreeFontWidth;  // Of a character, in micrometres; at most 16000.
  int16_t lineHeight = kUnset;
  int32_t tallHeight = kUnset;  // The three height metrics are in micrometres.
  int32_t middleMeasure = kUnset;
  int32_t smallHeight = kUnset;
  int16_t charsPerInch = kUnset;  // kUnset for a fixed pitch that is not known, or kVariablePitch.
  DocFontStyle style = DocFontStyle::kUnknown;
  DocFontClass fontClass = DocFontClass::kUnknown;
  FlagSet<DocFontFlag> flags;
  int16_t pointSize = 0;
  int32_t widthPercent = 0;  // Measured against the width expected for the size (the markup's "sample count").

  bool IsFree() const { return averageWidth == kFreeFontWidth; }
  int UsableWidth() const { return averageWidth < 1 ? kDefaultCharWidth : averageWidth; }
  bool IsBold() const { return style == DocFontStyle::kBold || style == DocFontStyle::kBoldItalic; }
  bool IsItalic() const { return style == DocFontStyle::kItalic || style == DocFontStyle::kBoldItalic; }
};

// Characters, words and lines

constexpr uint8_t kUnrecognisedCell = 2;  // DocCell::code of a character that could not be read.
constexpr int16_t kNoConfidence = -1;     // No confidence was given (65535).

struct DocCell {
  int16_t confidence = 0;  // 0..1000 or kNoConfidence.
  uint8_t code = 0;        // In the zone's code page.
  int32_t top = 0;         // The box is in image pixels.
  int32_t left = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// The values of one word. A line holds those of its first word, a space those of the word after it.
struct DocWord {
  int16_t number = 0;                  // Running number on the page; also the link number (tag) of linked lines.
  int16_t confidence = kNoConfidence;  // The 'w' value, or word marker.
  bool noText = false;                 // The confidence was 0: the word is not to be output as text.
  bool markPending = true;             // No 'v' has come for the word.
  int32_t mark = 0;                    // The 'v' value.
  DocRect box;                         // Absolute; in pixels when word boxes in pixels were asked for.
  int32_t baseline = 0;                // In the box's unit.
};

// What the tab analysis found out about a gap. A field is the text between two gaps.
enum class GapFlag : uint16_t {
  kNumberAfter = 1,
  kEmptyValueAfter = 2,
  kNumberBefore = 4,
  kEmptyValueBefore = 8,
  kAfterListMarker = 16,
  kWide = 32,  // Also when a dash or bullet follows or a ruling passes through.
  kVeryWide = 64,
  kRuled = 128,
  kInAlignedColumn = 0x100,
};

// The space or leader before a word.
struct WhiteMarkup {
  WhiteMarkup* next = nullptr;
  WhiteMarkup* nextSignificant = nullptr;  // In DocLine::significantGaps.
  DocLine* line = nullptr;
  int16_t gapStart = kUnset;     // Right end of the word before.
  int16_t gapEnd = kUnset;       // Left end of the word after.
  int16_t leaderStart = kUnset;  // The extent of the leader marks within the gap.
  int16_t leaderEnd = kUnset;
  int32_t wordCell = 0;    // First cell of the word after.
  uint8_t leader[2] = {};  // The first is the space's kind: 0 for a plain space.
  FlagSet<GapFlag> flags;
  DocWord word;
  DocRect leaderBox;

  bool IsLeader() const { return leader[0] != 0; }
};

// The values are the markup's tag letters.
enum class ChangeTag : uint8_t {
  kToggleLowered = 'B',
  kToggleRaised = 'S',
  kToggleUnderline = 'U',
  kQuestionable = 'Q',
  kSoftHyphen = 'H',
  kInsertedText = 'i',
};

struct DocChange {
  DocChange* next = nullptr;
  int32_t cell = 0;  // The cell that the change precedes; one past the line's last at a line end.
  ChangeTag tag = ChangeTag::kQuestionable;
  char* text = nullptr;  // Only for kInsertedText.
};

struct DocFontChange {
  DocFontChange* next = nullptr;
  int16_t font = 0;  // In DocZone::zoneSwitches a zone number instead.
  DocLine* line = nullptr;
  int32_t cell = 0;  // First cell in the new font.
};

enum class LineRectKind : int32_t {
  kStartsWord = 1,  // The initial is the first letter of the word after it: no space is written between them.
  kWholeWord = 2,
};

// The box of an oversized initial that opens a line: the line's extra box, inset record and position record in one.
struct DocLineRect {
  LineRectKind kind = LineRectKind::kWholeWord;
  int32_t lineCount = kUnset;  // Lines that stand beside it; counted with the page extents.
  DocRect box;                 // Absolute.
};

// The part of a line that lies within a column's range (line_walkers.h).
struct LineSlice {
  const TabColumn* range = nullptr;
  DocLine* line = nullptr;
  int32_t firstCell = 0;
  int32_t lastCell = -1;
  uint16_t lineFlags = 0;  // The low half of the line's.
  int16_t left = 0;
  int16_t right = 0;
  WhiteMarkup* spaceBefore = nullptr;  // Null when the slice starts with the line.
  WhiteMarkup* spaceAfter = nullptr;   // Null when it runs to the line's end.

  bool IsEmpty() const { return firstCell > lastCell; }
};

enum class DocLineFlag : uint32_t {
  kStartsWithNumber = 1,
  kStartsWithEmptyValue = 2,
  kInTabBlock = 4,  // Not running text: the walks over text lines skip it.
  kInListRun = 8,   // Another line of its list run follows; also marks a hanging-indent line.
  kSeparateLine = 16,
  kNotPlainText = 0x40 | 0x80,  // Two bits, tested and compared together.
  kExcludedFromTables = 0x100,
  kCentred = 0x200,
  kAllUnderlined = 0x400,
  kAllItalic = 0x800,
  kAllBold = 0x1000,
  kWritten = 0x2000,
  kObstacleLeft = 0x4000,   // Runs beside a picture, zone or initial, so its left edge says nothing.
  kObstacleRight = 0x8000,  // Likewise: left out of the right-edge tests.
  kObjectBelow = 0x10000,   // A picture or zone lies in the gap to the next line.
  kObjectAbove = 0x20000,
  kEndsParagraph = 0x40000,
};

struct DocLine {
  DocLine* next = nullptr;
  DocLine* previous = nullptr;
  DocZone* zone = nullptr;
  DocList<WhiteMarkup> spaces;
  WhiteMarkup* significantGaps = nullptr;  // Those of the spaces that may be tabs, linked by nextSignificant.
  WhiteMarkup* hangingIndent = nullptr;    // The space that ends a hanging indent: the line's marked tab gap.
  DocList<DocChange> changes;
  DocFontChange* firstFontChange = nullptr;  // The stretch of the zone's font changes that falls in this line.
  DocFontChange* lastFontChange = nullptr;
  int16_t number = 0;     // Position in the zone's list, from 0.
  int32_t firstCell = 0;  // Negative for a deleted line, which stays linked.
  int32_t lastCell = -1;  // firstCell - 1 for an empty line.
  int32_t firstCellCopy = 0;
  int32_t lastCellCopy = -1;
  int16_t startFont = 0;        // In effect at the first cell.
  int16_t font = kUnset;        // The line's font: its primary or dominant one, set by format analysis.
  int16_t heightFont = kUnset;  // The second font value: the one that gives the line its height.
  bool singleFont = false;
  int16_t left = 0;  // Beside an obstacle the page extents turn it into an indent, while startX stays true.
  int16_t right = 0;
  int16_t startX = 0;  // The copies of left and right: where the text really starts and ends.
  int16_t endX = 0;
  int16_t baseline = 0;
  int16_t splitGap = 0;  // Height of the object between this line and its neighbour.
  int16_t decimalX = 0;  // Of the slice; left by the alignment scoring.
  uint16_t mark = 0;     // Temporary, for the running analysis pass (centring, the gap tracker).
  FlagSet<DocLineFlag> flags;
  LineSlice slice;
  DocLineRect* rect = nullptr;
  DocWord firstWord;

  bool IsDeleted() const { return firstCell < 0; }
};

// Zones and tables

enum class GroupAlignmentFlag : uint32_t { kLeft = 1, kRight = 2, kCentred = 4, kNone = 8 };

// A table or a set of columns; the zones that are its cells point to it.
struct FlowGroup {
  FlowGroup* next = nullptr;
  FlowGroup* parent = nullptr;  // The group that was current when this one was made.
  DocRect box;
  int32_t* columnEdges = nullptr;  // columnCount + 1 positions: column k spans edge k to edge k + 1.
  int32_t* rowEdges = nullptr;     // Likewise, rowCount + 1.
  int storedEdgeCount = 0;         // How many of columnEdges have been given.
  int32_t id = 0;
  int16_t columnCount = 0;
  int16_t rowCount = 0;  // The group's "value" in the zone access table, which may set it without any rowEdges.
  FlagSet<GroupAlignmentFlag> alignment;
  uint32_t referenceCount = 0;
};

constexpr bool IsBodyZoneKind(ZoneLayoutType kind) {
  return kind == ZoneLayoutType::kBody || kind == ZoneLayoutType::kHeadline;
}
constexpr bool IsHeaderZoneKind(ZoneLayoutType kind) {
  return kind >= ZoneLayoutType::kLeftHeader && kind <= ZoneLayoutType::kRightHeader;
}
constexpr bool IsFooterZoneKind(ZoneLayoutType kind) {
  return kind >= ZoneLayoutType::kLeftFooter && kind <= ZoneLayoutType::kRightFooter;
}

// The zone's state word, side marks and analysis flags.
enum class DocZoneState : uint16_t {
  kMerged = 1,  // Always with kReblocked.
  kAnalysed = 2,
  kReblocked = 4,  // Made or changed by a split or a merge.
  kObstacleLeft = 8,
  kObstacleRight = 16,
  kObjectBetweenLines = 0x20,
  kSeparateLines = 0x80,
};

// How the text of a table cell sits in it: the centring class and the vertical class.
enum class CellAlignment : int16_t { kStart = 0, kCentred = 2, kRight = 3 };

enum class ZoneListClass : int16_t { kUnknown = kUnset, kFlush = 1, kOrdinary = 2, kCentred = 3, kSeparateLines = 4 };

struct DocZone {
  DocZone* next = nullptr;
  int16_t number = kUnset;  // The zone id.
  int16_t sequence = 0;     // Order number: the reading order, or the position among the cells of a table.
  char* name = nullptr;
  char* beginFieldText = nullptr;
  char* endFieldText = nullptr;
  int32_t languages[kMaxZoneLanguages + 1] = {};  // Ended by 0.
  int32_t codePage = 0;

  DocCell* cells = nullptr;  // Null while the zone holds no text.
  int32_t cellCount = 0;
  int32_t cellCapacity = 0;
  DocList<DocLine> lines;
  DocList<DocLine> linkedLines;  // Secondary lines, each written in place of the word that has its number.
  int16_t defaultFont = 0;       // Of the first cells.
  int16_t currentFont = 0;       // While the zone is being built.
  DocList<DocFontChange> fontChanges;
  int16_t ownNumber = 0;                // The zone number in effect at the first cell.
  DocList<DocFontChange> zoneSwitches;  // Cells from which on another zone number is in effect.

  DocRect extents = kUnsetRect;  // Of the text; left and top are the origin of relative positions.
  DocRect rect;                  // The region's rectangle.
  DocRect borders;               // Non-zero where a cell has a ruling on that side (the "16-bit rectangle").
  int16_t lineLeft = kUnset;     // The text edges: smallest line left and largest line right, absolute.
  int16_t lineRight = kUnset;
  bool inverted = false;   // Light text on a dark ground (bracket flag, content-mask value).
  bool fixedRect = false;  // The extents follow the rectangle instead of the text. No event sets it.

  // What layout analysis found.
  FlowGroup* group = nullptr;  // Belongs to the page.
  int32_t groupId = 0;
  ZoneLayoutType kind = ZoneLayoutType::kBody;
  int16_t columnCount = 0;
  ColumnPair* columnPairs = nullptr;
  int storedPairCount = 0;       // The length of columnPairs, which may differ from columnCount.
  int16_t linkedZone = kUnset;   // Layout value 1: the picture of which this zone is the caption.
  int16_t topPicture = 0;        // Layout value 2: the linked picture above the zone's section.
  int16_t firstColumn = kUnset;  // Layout values 3 to 6: the place of a cell in its table.
  int16_t lastColumn = kUnset;
  int16_t firstRow = kUnset;
  int16_t lastRow = kUnset;
  FlagSet<ZoneLayoutFlag> flags;  // kGroupStart opens a format block; a kContinued zone heads a group.
  int16_t groupTop = 0;           // Over the format block that the zone starts, else the zone's own.
  int16_t groupBottom = 0;
  int16_t columnIndex = 0;  // Into the columns of the block's first zone (the "further layout value").
  uint32_t layoutCode = 0;  // How the edges of the lines are aligned.

  // What format analysis found.
  FlagSet<DocZoneState> state;
  ParaNode* paragraphs = nullptr;
  ZoneTabBlocks* tabBlocks = nullptr;  // The table references.
  FzRecord* commonIndent = nullptr;
  FzRecord* flushEdge = nullptr;
  FzRecord* commonSpacing = nullptr;
  ZoneListClass listClass = ZoneListClass::kUnknown;
  CellAlignment horizontalAlignment = CellAlignment::kStart;
  CellAlignment verticalAlignment = CellAlignment::kStart;

  int TextWidth() const { return lineRight - lineLeft; }
};

// The page

// A picture item.
struct DocPicture {
  DocPicture* next = nullptr;
  char* name = nullptr;
  int16_t id = 0;  // Its region's.
  DocRect box;
  DocRect adjustedBox;    // The second box, which layout analysis may widen.
  int16_t coderType = 0;  // The attribute value: how its region is to be encoded.
  int32_t order = 0;      // In reading order; the zone access table reports it as the picture's kind.
};

enum class DocRuleStyle : int16_t { kSingle = 1, kDouble = 2, kTriple = 3 };

// A ruling line.
struct DocRule {
  DocRule* next = nullptr;
  int32_t id = 0;       // Sequence number on the page.
  bool tested = false;  // Against the text regions; the zone access table reports it as the ruling's kind.
  int16_t centreX = 0;
  int16_t centreY = 0;
  int16_t length = 0;
  int16_t thickness = 0;
  int16_t gap = 0;  // Between the strokes of a double rule.
  DocRuleStyle style = DocRuleStyle::kSingle;
  bool horizontal = false;
  uint16_t inText = 0;  // 1 when it touches a text region.
  uint16_t mark = 0;    // Set by layout analysis.
};

enum class PageDocFlag : uint16_t {
  kTablesFirst = 4,  // The tables-first option was on when format analysis ran.
  kFormatAnalysed = 8,
};

// Measured over zones and pictures before format analysis (page_extents.h).
struct PageExtents {
  DocRect zones;     // zoneLeft, zoneRight, zoneTop, zoneBottom: the page's box, widened by what juts out of it.
  DocRect text;      // textLeft, textRight, textTop, textBottom.
  DocRect pictures;  // picLeft, picRight, picTop, picBottom; -1 without a picture.
  int16_t contentLeft = 0;
  int16_t contentRight = 0;
  int16_t allTop = 0;
  int16_t allBottom = 0;
  int16_t bodyTop = 0;
  int16_t bodyBottom = 0;
  int16_t headerTop = 0;
  int16_t footerBottom = 0;
};

enum class PageOrientation : uint8_t { kNoPage = 0, kLandscape = 'L', kPortrait = 'P' };

struct PageDoc {
  uint16_t pageNumber = 0;
  PageOrientation orientation = PageOrientation::kNoPage;
  DocList<DocZone> zones;
  DocList<DocPicture> pictures;
  DocList<DocRule> rules;
  DocList<FlowGroup> flowGroups;
  DocList<DocLine> unendedLines;  // Begun, but in no zone's list yet; a cancel can leave one here.
  bool recognised = false;        // The page-model mode: built by the engine itself, not read from markup.
  int16_t slope = 0;              // The end skew: mean run per unit of rise of the lines.
  int16_t startSlope = 0;         // The start skew (second page value); 0 unless read from markup.
  int16_t rotation = 0;           // Applied by deskewing, in 1/32768 of a turn.
  int16_t temporaryId = 0;        // The component counter: lowered for every temporary descriptor.
  DocRect box;                    // The page rectangle: the four page values.
  PageExtents extents;
  bool relativeDone = false;     // Lines and spaces have been made relative to their zones.
  bool paragraphClosed = false;  // The last paragraph ends on this page.
  uint16_t flow = 0;
  FlagSet<PageDocFlag> flags;
  int32_t xResolution = 0;  // Dots per inch.
  int32_t yResolution = 0;
};

// The document

// What each writer still has to write once. A header sets every bit, a page start the page bits.
enum class OutputPending : uint16_t {
  kPageDialectL = 0x2,
  kPageDialectP = 0x4,
  kPageDialectE = 0x8,
  kEveryPage = 0xF,
  kPdfDocumentStart = 0x10,
  kHeaderDialectL = 0x20,
  kHeaderDialectP = 0x40,
  kHeaderDialectE = 0x80,
  kPostScriptProlog = 0x100,
  kEverything = 0xFFF,
};

// Shared by the writers and format analysis. The quoted names are the keys of the format-analysis text.
struct PageFormatValues {
  int16_t currentFont = 0;       // "cfont": the writers' current font.
  int16_t primaryFont = kUnset;  // "pv_primfont": the font of the last line analysed or written.
  int16_t pageWidth = kUnset;    // "pgwd", "pght"
  int16_t pageHeight = kUnset;
  int16_t topMargin = kUnset;  // "pgTopMarg", "pgBotMarg", "pgLMarg", "pgRMarg"
  int16_t bottomMargin = kUnset;
  int16_t leftMargin = kUnset;
  int16_t rightMargin = kUnset;
  int16_t indentedRunOpen = 0;       // "bi"
  FzRecord* blockSpacing = nullptr;  // "cfz_bpvsp": the last spacing between blocks that was written.
  FzRecord* runLeft = nullptr;       // "bi_lmarg", "bi_rmarg": the margins of the open indented run.
  FzRecord* runRight = nullptr;
  FzRecord* referenceLeft = nullptr;  // "mrnpnbi_lmarg", "mrnpnbi_rmarg": of the last paragraph outside a run.
  FzRecord* referenceRight = nullptr;
};

struct DocumentRecord {
  char name[256] = {};
  bool namePending = false;  // A name was applied and has not been written in dialect 'L' yet.
  DocList<PdfObjectNode> pdfObjects;
  DocList<HtmlPageRecord> htmlPages;
  DocList<PageExtentRecord> pageExtents;  // The page-geometry list.
  int16_t maxFontIndex = 0;
  int16_t fontIndexOffset = 0;  // Gives the fonts of a further markup document indexes of their own.
  bool preferA4 = false;        // The header options: the style sheet's paper flag and minimum scaling (per cent).
  int16_t minimumScaling = 0;
  bool headerApplied = false;
  bool pageOpen = false;
  FlagSet<OutputPending> pending;
  int32_t outputFormat = 0;  // The current format code of the page-text call.
  PageFormatValues format;
  DocFont fonts[kDocFontCount];
};

DocumentRecord& Doc_Document();
PageDoc& Doc_CurrentPage();

// The entry of the font table; entry 0, the default font, for an index outside it (such as a line's unset font).
DocFont& Doc_Font(int index);
// Inside the table and not free.
bool Doc_IsFontInUse(int index);

// Start-up; also creates the memory classes of format analysis.
int Doc_Init();
// Resets everything but the page's content, which stays until the next page start or Doc_DiscardPage.
void Doc_ResetForPage();
void Doc_ResetState();
// Forgets the zone slots without freeing anything.
void Doc_ClearZoneSlots();
void Doc_DiscardPage();
void Doc_ResetFontTable();
void Doc_ResetDocRecord(DocumentRecord& record);

// Each of these frees a record with all that it owns, ignores null and does not unlink the record.
void Doc_FreePageDoc(PageDoc* page);
void Doc_FreeZone(DocZone* zone);
void Doc_FreeLine(DocLine* line);
void Doc_FreeSpaceRecord(WhiteMarkup* space);
void Doc_FreeBlock(void* block);
// A descriptor goes with its holder while it is temporary; a committed one belongs to format analysis.
void Doc_FreeParagraphRef(ParaCandidate* candidate);
ParaNode* Doc_FreeParagraphRefList(ParaNode* node);  // Returns the next node.
void Doc_FreeTableRef(TabBlock* block);

// Unlinks the change from the line and frees it.
void Doc_RemoveChangeRecord(DocLine& line, DocChange* change);
// Frees the page extent records, the HTML page records and the PDF object list.
void Doc_FreeWriterLists();

}  // namespace lumorix
