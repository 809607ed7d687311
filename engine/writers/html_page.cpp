// The frame of an HTML page: its head, the navigation bars, and the order of zones and pictures.
#include <cstdint>

#include "engine/core/output_queue.h"
#include "engine/core/page_text.h"
#include "engine/words/charset.h"
#include "engine/writers/html_internal.h"
#include "engine/writers/page_description.h"
#include "engine/zones/zone_access.h"

namespace lumorix {
namespace {

using enum EngineParam;

// Points.
constexpr int kBarMargin = 3;
// Leaves room for the upper bar. It is also the yOffset of the state, so positioned content moves
// down by the same amount.
constexpr int kContentTop = 28;
constexpr int kLayoutSlack = 200;

// Shared by the sources of the writer through Html_Document and kept from page to page until
// Html_ForgetDocument resets it.
HtmlDocumentState document;

template <size_t kSize>
void CopyParameter(char (&target)[kSize], EngineParam id) {
  // copy returns the number of characters taken, which is where the terminator goes. Longer text
  // is cut to kSize - 1 characters, and an unset parameter leaves an empty string.
  target[Html_Parameter(id).copy(target, kSize - 1)] = '\0';
}

// A zone that only holds others has no code page.
int CodePageOf(const PageDoc& page) {
  // The head can declare just one code page, so the first zone that has one decides for the whole
  // page.
  for (const DocZone& zone : page.zones) {
    if (zone.codePage != 0) return zone.codePage;
  }
  return kCodePageLatin1;
}

// Reads the mode and the code page from the document state, so both must be set before. Modes
// other than flowing and positioned get no redirect.
void WriteHead() {
  Html_PutString("<HTML>\n<HEAD>\n");
  Html_WriteHeadMeta(document.codePage, Html_Parameter(kHtmlBasePath), Html_Parameter(kHtmlStyleSheetName));
  Html_PutString(
      Concat("<TITLE>", Html_Escaped(Html_Parameter(kHtmlTitle)), "</TITLE>\n</HEAD>\n<BODY bgcolor=\"#FFFFFF\">\n"));
  if (document.mode == OutputFormat::kHtmlFlowing) {
    Html_RedirectToPositioned(Html_Parameter(kHtmlBasePath), Html_Parameter(kHtmlPositionedName), "wysiwyg");
  } else if (document.mode == OutputFormat::kHtmlPositioned) {
    Html_RedirectToFlowing(Html_Parameter(kHtmlFirstPagePath), Html_Parameter(kHtmlFlowingName));
  }
}

// Null without memory.
HtmlPageRecord* AddPageRecord() {
  auto* record = Pool_Construct<HtmlPageRecord>(Pool_AllocArena(sizeof(HtmlPageRecord)));
  if (!record) return nullptr;
  // The page count has already been raised for this page, so the first record gets number 1.
  record->pageNumber = document.pageCount;
  CopyParameter(record->fileName, kHtmlFlowingName);
  Doc_Document().htmlPages.Append(record);
  return record;
}

// The first flowing page may lie in a folder of its own.
void WriteNavigationBar(const HtmlState& state, const PageDoc& page, int top) {
  // On flowing page 2 the previous page is page 1, which is why that case alone takes the path of
  // the first page. The previous names come from the document state, as the parameters by now name
  // the current page.
  const bool positioned = state.IsPositioned();
  Html_NavigationBar({
      .pageNumber = document.pageCount,
      .basePath = Html_Parameter(kHtmlBasePath),
      .previousPath = Html_Parameter(!positioned && document.pageCount == 2 ? kHtmlFirstPagePath : kHtmlBasePath),
      .previous = positioned ? document.previousPositionedName : document.previousFlowingName,
      .next = Html_Parameter(positioned ? kHtmlNextPositionedName : kHtmlNextFlowingName),
      .index = Html_Parameter(kHtmlIndexName),
      .position = positioned ? std::optional(HtmlPosition{Html_ToPoints(page.box.left), top}) : std::nullopt,
  });
}

// Some stay open when the output is stopped or only a selection is written.
void CloseElements(HtmlState& state) {
  // From the inside out: the text lies in a grid cell, and the grid in a column's cell. Whatever
  // is not open is passed over.
  Html_CloseDiv(state.text);
  state.grid.Close();
  state.columns.Close();
}

void Html_WritePictures(const HtmlState& state, const PageDoc& page) {
  for (const DocPicture& picture : page.pictures) {
    // Each edge is converted before subtracting, so the far side lands exactly on its own
    // converted position instead of gathering the rounding of two lengths.
    const int left = Html_ToPoints(picture.box.left);
    const int top = Html_ToPoints(picture.box.top);
    Html_PositionedImage({left, state.yOffset + top},
                         Html_ToPoints(Html_UnwrappedRight(picture.box.left, picture.box.right)) - left,
                         Html_ToPoints(Html_UnwrappedBottom(picture.box.top, picture.box.bottom)) - top,
                         Html_Parameter(kHtmlBasePath), picture.name);
  }
}

// Has to run before any edge is unwrapped, since Html_UnwrappedRight and Html_UnwrappedBottom read
// these flags.
void NotePageSize(const PageDoc& page) {
  const PageEdges edges = Out_PageEdges(page);
  document.wrapsAcross = edges.right > INT16_MAX;
  document.wrapsDown = edges.bottom > INT16_MAX;
}

int Unwrapped(int near, int far, bool wraps) {
  constexpr int kTurn = 1 << 16;
  // A far edge of 33000 kept in 16 bits reads -32536; after a near edge of 32000 it becomes 33000
  // again. When both edges have wrapped nothing is added, and their difference is still right.
  return wraps && far < near ? far + kTurn : far;
}

void WritePositionedContent(HtmlState& state, PageDoc& page) {
  // The pictures carry absolute positions and are written ahead of the layout table, outside its
  // cell. The elements of the zones must be closed before that table is, or the tags would cross.
  Html_WritePictures(state, page);
  Html_OpenLayoutTable(Html_ToPoints(Out_PageEdges(page).right) + kLayoutSlack);
  for (DocZone& zone : page.zones) Html_WriteZone(state, zone, nullptr);
  CloseElements(state);
  Html_CloseLayoutTable();
}

// No picture comes between the cells of a table.
void Html_WriteZonesInOrder(HtmlState& state, PageDoc& page, HtmlPageRecord* record) {
  DocZone* zone = page.zones.first;
  const DocPicture* picture = page.pictures.first;
  while (zone || picture) {
    // Merges the two lists by comparing their heads. A picture of order 3 follows a zone of
    // sequence 3 and precedes one of sequence 4; if that zone is a group member, the picture waits
    // for the next zone that is not, or for the end.
    if (picture && (!zone || (!zone->flags.Has(ZoneLayoutFlag::kGroupMember) && zone->sequence > picture->order))) {
      Html_InlineImage(Html_Parameter(kHtmlBasePath), picture->name);
      picture = picture->next;
    } else {
      Html_WriteZone(state, *zone, record);
      zone = zone->next;
    }
  }
  CloseElements(state);
}

void WriteZoneWithMembers(HtmlState& state, DocZone& zone, HtmlPageRecord* record) {
  Html_WriteZone(state, zone, record);
  if (!zone.flags.Has(ZoneLayoutFlag::kContinued)) return;
  // Searches the whole rest of the list, as zones of other groups may stand between the members.
  for (DocZone* member = zone.next; member; member = member->next) {
    if (member->groupId == zone.number) Html_WriteZone(state, *member, record);
  }
}

}  // namespace

HtmlDocumentState& Html_Document() { return document; }

int Html_UnwrappedRight(int left, int right) { return Unwrapped(left, right, document.wrapsAcross); }
int Html_UnwrappedBottom(int top, int bottom) { return Unwrapped(top, bottom, document.wrapsDown); }

void Html_ForgetDocument() { document = {}; }

std::string_view Html_Parameter(EngineParam id) {
  const char* text = Prop_GetEngineParamPtr(id);
  // The view copies nothing, so a name that a later page needs has to be kept with CopyParameter.
  return text ? text : "";
}

void Html_WritePage(PageDoc& page) {
  Out_SetCharSink(Eng_OutPutByte);
  Eng_Tick();
  // A stopped output leaves the page count and the previous names as they were.
  if (Eng_IsOutputStopped()) return;

  HtmlState state = {.mode = Eng_CurrentOutputFormat(), .yOffset = kContentTop};
  document.mode = state.mode;
  NotePageSize(page);
  document.codePage = CodePageOf(page);
  // A positioned page is the twin of the flowing one before it.
  if (!state.IsPositioned()) ++document.pageCount;
  WriteHead();
  HtmlPageRecord* record = state.IsPositioned() ? nullptr : AddPageRecord();
  if (!record && !state.IsPositioned()) return;

  WriteNavigationBar(state, page, kBarMargin);
  state.IsPositioned() ? WritePositionedContent(state, page) : Html_WriteZonesInOrder(state, page, record);
  // The offset of the content counts here too: a page that ends at 800 points has its lower bar at
  // 28 + 800 + 3 = 831. A flowing page ignores the position.
  WriteNavigationBar(state, page, kContentTop + Html_ToPoints(Out_PageEdges(page).bottom) + kBarMargin);
  // The positioned twin still has to link to the page before the pair, so a flowing page leaves
  // the names alone and the twin stores both.
  if (state.mode != OutputFormat::kHtmlFlowing) {
    CopyParameter(document.previousFlowingName, kHtmlFlowingName);
    CopyParameter(document.previousPositionedName, kHtmlPositionedName);
  }
  Html_PutString("</BODY>\n</HTML>\n");
  Eng_Tick();
}

// Writes neither head nor bars and takes the mode of the last page written. An id that the page
// does not hold is skipped.
void Html_WriteSelected(PageDoc& page, ZoneSelection items, HtmlPageRecord* record) {
  HtmlState state = {.mode = document.mode, .yOffset = kContentTop};
  NotePageSize(page);
  for (const SelectedItem& item : items) {
    const int id = static_cast<int>(item.id);
    if (item.kind == SelectionKind::kZone) {
      if (DocZone* zone = Zat_FindZoneInPage(&page, id)) WriteZoneWithMembers(state, *zone, record);
    } else if (item.kind == SelectionKind::kPicture) {
      const DocPicture* picture = Out_FindPageItemById(page, id);
      if (picture) Html_InlineImage(Html_Parameter(kHtmlBasePath), picture->name);
    }
  }
  CloseElements(state);
}

}  // namespace lumorix
