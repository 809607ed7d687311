/*
 * Holds the one document record and the one current page, and resets and frees them. Freeing runs
 * from the top down: a page releases its zones, a zone its lines, and a line its spaces and
 * changes. Doc_ResetForPage takes away only what analysis attached to the zones and leaves their
 * text, while Doc_DiscardPage frees the content itself. Descriptors of format analysis are shared,
 * so a holder frees one only while it is temporary.
 */
#include "engine/result/document.h"

#include <algorithm>
#include <span>

#include "engine/core/pool.h"
#include "engine/core/trov_reader.h"
#include "engine/format/format_analysis.h"
#include "engine/format/format_memory.h"
#include "engine/format/page_extents.h"
#include "engine/format/paragraphs.h"
#include "engine/format/relation.h"
#include "engine/format/tab_block.h"
#include "engine/result/document_internal.h"
#include "engine/writers/html_writer.h"
#include "engine/writers/pdf_writer.h"

namespace lumorix {
namespace {

// Static storage: references from the accessors stay valid through every reset, because the
// records are overwritten in place.
struct {
  DocumentRecord document;
  PageDoc page;
} model;

constexpr DocFont kDefaultFont = {.name = "<DEFAULT>",
                                  .averageWidth = kDefaultCharWidth,
                                  .lineHeight = 41,
                                  .charsPerInch = 10,
                                  .style = DocFontStyle::kRegular,
                                  .flags = {},
                                  .pointSize = 10,
                                  .widthPercent = 100};

bool IsFontIndex(int index) { return index >= 0 && index < kDocFontCount; }

// The measured width of an entry outlives the reset; only the default font has its own.
void ResetFonts(DocumentRecord& record) {
  for (DocFont& font : record.fonts) {
    const int32_t measured = font.widthPercent;
    // An empty DocFont has the averageWidth -3, which marks the entry as free.
    font = {};
    font.widthPercent = measured;
  }
  // Must follow the loop, which blanks entry 0 as well; Doc_Font falls back on this entry for an
  // index such as -2 or 1001.
  record.fonts[0] = kDefaultFont;
  record.maxFontIndex = 0;
  record.fontIndexOffset = 0;
  record.format.currentFont = 0;
}

void FreeChange(DocChange* change) {
  Pool_Free(change->text);
  Pool_Free(change);
}

// The parent is left alone, since it is a group with an owner of its own.
void FreeFlowGroup(FlowGroup* group) {
  Pool_Free(group->columnEdges);
  Pool_Free(group->rowEdges);
  Pool_Free(group);
}

void FreePicture(DocPicture* picture) {
  Pool_Free(picture->name);
  Pool_Free(picture);
}

void FreeTabBlocks(ZoneTabBlocks* tabBlocks) {
  if (!tabBlocks) return;
  for (TabBlock* block : std::span(tabBlocks->blocks, tabBlocks->count)) Doc_FreeTableRef(block);
  while (Relation* relation = tabBlocks->relations) {
    // The head moves on first, because the relation's next pointer may not be readable after its
    // release.
    tabBlocks->relations = relation->next;
    FA_ReleaseRelation(relation);
  }
  Pool_Free(tabBlocks);
}

}  // namespace

DocumentRecord& Doc_Document() { return model.document; }

PageDoc& Doc_CurrentPage() { return model.page; }

DocFont& Doc_Font(int index) { return model.document.fonts[IsFontIndex(index) ? index : 0]; }

bool Doc_IsFontInUse(int index) { return IsFontIndex(index) && !model.document.fonts[index].IsFree(); }

int Doc_Init() {
  FA_CreateMemClasses();
  Doc_ResetDocRecord(model.document);
  // Drops the page's pointers without freeing what they lead to, so this belongs to start-up,
  // before any page has content.
  model.page = {};
  Eng_ResetTrovTokenizer();
  FA_ClearListHeads();
  FA_ResetRecordDefaults();
  Doc_ResetState();
  return 0;
}

void Doc_ResetForPage() {
  // A zone asks its descriptors whether they are temporary when it is freed, so it lets go of them while they exist.
  for (DocZone& zone : model.page.zones) {
    while (zone.paragraphs) zone.paragraphs = Doc_FreeParagraphRefList(zone.paragraphs);
    FreeTabBlocks(zone.tabBlocks);
    // Doc_FreeZone passes this pointer to FreeTabBlocks again later; without the null the blocks
    // would be freed twice.
    zone.tabBlocks = nullptr;
    // The zone does not own these records and never frees them. It only lets go of them before the
    // analysis model is torn down.
    zone.commonIndent = zone.flushEdge = zone.commonSpacing = nullptr;
    // With the tab blocks gone, their lines must count as running text again, or walks over text
    // lines would go on skipping them.
    for (DocLine& line : zone.lines) line.flags.Clear({DocLineFlag::kWritten, DocLineFlag::kInTabBlock});
  }
  FA_FreeModel();
  Doc_ResetDocRecord(model.document);
  Doc_ResetState();
}

void Doc_DiscardPage() {
  Doc_FreePageDoc(&model.page);
  Doc_ResetState();
}

void Doc_ResetFontTable() { ResetFonts(model.document); }

void Doc_ResetDocRecord(DocumentRecord& record) {
  record.name[0] = '\0';
  record.namePending = false;
  record.headerApplied = false;
  record.outputFormat = 0;
  // Assigning an empty list only drops its head. The nodes of the three lists are freed by
  // Doc_FreeWriterLists, which has to run before this if they are still linked.
  record.pdfObjects = {};
  record.htmlPages = {};
  record.pageExtents = {};
  record.format = {};
  // The font table is the document's record's own.
  if (&record == &model.document) {
    Doc_ResetFontTable();
  } else {
    ResetFonts(record);
  }
}

void Doc_FreePageDoc(PageDoc* page) {
  if (!page) return;
  // Comes first, so that no slot still refers to a zone once the zones are freed.
  Doc_ClearZoneSlots();
  // Zones still hold pointers to these groups, so nothing called from here on may follow
  // DocZone::group.
  page->flowGroups.FreeAll(FreeFlowGroup);
  page->zones.FreeAll(Doc_FreeZone);
  page->unendedLines.FreeAll(Doc_FreeLine);
  page->rules.FreeAll(Pool_Free);
  page->pictures.FreeAll(FreePicture);
  page->pageNumber = 0;
  page->orientation = PageOrientation::kNoPage;
  page->slope = 0;
  page->box = {};
  page->extents = {};
  // The flag lives in the document record, so it is cleared whichever page was passed, though not
  // for null.
  model.document.pageOpen = false;
}

void Doc_FreeZone(DocZone* zone) {
  if (!zone) return;
  Doc_ForgetRecord(zone);
  Pool_Free(zone->name);
  Pool_Free(zone->beginFieldText);
  Pool_Free(zone->endFieldText);
  Pool_Free(zone->columnPairs);
  Pool_Free(zone->cells);
  FreeTabBlocks(zone->tabBlocks);
  zone->lines.FreeAll(Doc_FreeLine);
  zone->linkedLines.FreeAll(Doc_FreeLine);
  while (zone->paragraphs) zone->paragraphs = Doc_FreeParagraphRefList(zone->paragraphs);
  // Lines point into this list through firstFontChange and lastFontChange but do not own the
  // nodes, so they are freed here, once.
  zone->fontChanges.FreeAll(Pool_Free);
  zone->zoneSwitches.FreeAll(Pool_Free);
  Pool_Free(zone);
}

void Doc_FreeLine(DocLine* line) {
  if (!line) return;
  Doc_ForgetRecord(line);
  // This also covers significantGaps and hangingIndent, which only point at members of the same
  // list.
  line->spaces.FreeAll(Doc_FreeSpaceRecord);
  line->changes.FreeAll(FreeChange);
  Pool_Free(line->rect);
  Pool_Free(line);
}

// Spaces come from an allocator of their own and go back through its counterpart instead of
// Pool_Free.
void Doc_FreeSpaceRecord(WhiteMarkup* space) {
  if (space) FA_FreeWhiteMarkup(space);
}

void Doc_FreeBlock(void* block) { Pool_Free(block); }

void Doc_FreeParagraphRef(ParaCandidate* candidate) {
  if (!candidate) return;
  if (candidate->ppd && candidate->ppd->IsTemporary()) FA_FreePpd(candidate->ppd);
  Pool_Free(candidate);
}

// Frees one node with its candidates, not the rest of the list. Callers store the result as the
// new head and repeat until it is null.
ParaNode* Doc_FreeParagraphRefList(ParaNode* node) {
  if (!node) return nullptr;
  while (ParaCandidate* candidate = node->candidates) {
    node->candidates = candidate->next;
    Doc_FreeParagraphRef(candidate);
  }
  ParaNode* next = node->next;
  Pool_Free(node);
  return next;
}

void Doc_FreeTableRef(TabBlock* block) {
  if (!block) return;
  if (block->tpd && block->tpd->IsTemporary()) FA_FreeTpd(block->tpd);
  Pool_Free(block);
}

// The change must be non-null and belong to this line. Unlink passes over a stranger, but
// FreeChange would still free it and leave its real list pointing at released memory.
void Doc_RemoveChangeRecord(DocLine& line, DocChange* change) {
  line.changes.Unlink(change);
  FreeChange(change);
}

// FreeAll leaves each list empty, so a second call finds no nodes to free.
void Doc_FreeWriterLists() {
  model.document.pageExtents.FreeAll(Pool_Free);
  model.document.htmlPages.FreeAll(Pool_Free);
  Html_ForgetDocument();
  model.document.pdfObjects.FreeAll(Pool_Free);
}

}  // namespace lumorix
