/*
 * Carries a page from prepared lines to analysed zones: the zones are measured, then the page, and
 * the paragraph, table and relation passes run over each zone in list order. The zone finished
 * last is kept in a file-wide variable, through which the passes can look back from the next one.
 * A stopped output ends the work between passes and leaves the later zones unanalysed. The other
 * functions clear away empty zones or the whole model.
 */
#include "engine/format/format_analysis.h"

#include <algorithm>
#include <utility>

#include "engine/core/interaction.h"
#include "engine/core/parameters.h"
#include "engine/format/format_internal.h"
#include "engine/format/line_preparation.h"
#include "engine/format/page_extents.h"
#include "engine/format/page_shear.h"
#include "engine/format/paragraphs.h"
#include "engine/format/relation.h"
#include "engine/format/tab_block.h"
#include "engine/result/units.h"

namespace lumorix {
namespace {

const DocZone* previousZone = nullptr;

void ForgetSignificantGaps(PageDoc& page) {
  for (DocZone& zone : page.zones) {
    for (DocLine& line : zone.lines) {
      // Each gap's own link is cleared as the head moves on, so that no stale link is left when
      // the list is built again. The gaps are not freed.
      while (WhiteMarkup* gap = line.significantGaps)
        line.significantGaps = std::exchange(gap->nextSignificant, nullptr);
    }
  }
}

void PrepareLines(PageDoc& page, bool tidyOption) {
  if (page.recognised) FA_FixBulletFonts(page);
  for (DocZone& zone : page.zones) FA_SummarizeLineFonts(zone);
  // This can leave the page without zones, which is why FA_AnalyzePage checks for that a second
  // time.
  if (!page.recognised) FA_DropEmptyZones(page);
  ForgetSignificantGaps(page);
  if (page.recognised) FA_TidyLines(page, tidyOption);
}

// False when the output was stopped meanwhile.
bool AnalyzeZone(DocZone& zone) {
  for (auto pass : {FA_AnalyzeZoneParagraphs, FA_FindTablesInZone, FA_CommitZoneRelations}) {
    pass(zone);
    if (Eng_IsOutputStopped()) return false;
  }
  zone.state.Set(DocZoneState::kAnalysed);
  previousZone = &zone;
  for (const ParaNode* node = zone.paragraphs; node; node = node->next) {
    if (node->candidates) node->candidates->lastLine->flags.Set(DocLineFlag::kEndsParagraph);
  }
  return true;
}

ParaCandidate* LastParagraph(const DocZone& zone) {
  const ParaNode* node = zone.paragraphs;
  while (node && node->next) node = node->next;
  return node ? node->candidates : nullptr;
}

const TabBlock* LastTabBlock(const DocZone& zone) {
  return zone.tabBlocks && zone.tabBlocks->count > 0 ? zone.tabBlocks->blocks[zone.tabBlocks->count - 1] : nullptr;
}

// A paragraph that ends well above the foot of the page does not go on on the next one.
bool IsClosedBySpaceBelow(const PageDoc& page, const ParaCandidate& paragraph) {
  constexpr int kTwoInches = 508;
  constexpr int kThreeInches = 762;
  // Document values run 254 to the inch. With 600 left below, the paragraph is closed unless its
  // verdict is kDefiniteBreak; with 800 it is closed whatever the verdict.
  const int space = ToDocValue(page.extents.zones.bottom - page.extents.text.bottom);
  return space > kThreeInches || (FA_ContinuationVerdict(paragraph) != kDefiniteBreak && space > kTwoInches);
}

void NoteHowPageEnds(PageDoc& page) {
  // Closed is the default: only a normal paragraph at the very end, with too little space below
  // it, leaves the page open. The page must have a zone, as the last one is read unchecked.
  page.paragraphClosed = true;
  ParaCandidate* paragraph = LastParagraph(*page.zones.last);
  if (!paragraph) return;
  const TabBlock* block = LastTabBlock(*page.zones.last);
  const bool endsInTable = block && block->lastLine->number > paragraph->lastLine->number;
  Doc_Document().format.primaryFont = (endsInTable ? block->lastLine : paragraph->lastLine)->font;
  if (endsInTable || !paragraph->ppd || paragraph->ppd->type != ParagraphType::kNormal) return;
  page.paragraphClosed = IsClosedBySpaceBelow(page, *paragraph);
  if (page.paragraphClosed) paragraph->openEnd = false;
}

bool CloseIfEmpty(PageDoc& page) {
  if (page.zones.IsEmpty()) page.paragraphClosed = true;
  return page.zones.IsEmpty();
}

}  // namespace

void FA_AnalyzePage(PageDoc& page, bool tidyOption, bool quick) {
  Eng_Tick();
  if (Eng_IsOutputStopped() || page.orientation == PageOrientation::kNoPage) return;
  // Measuring lines that are already relative would move every zone to the page's corner.
  if (page.relativeDone || CloseIfEmpty(page)) return;
  if (Prop_GetEngineParam(EngineParam::kTablesFirst) == 1) page.flags.Set(PageDocFlag::kTablesFirst);
  // Set before the work, so that it also stands after a quick run or a stopped one.
  page.flags.Set(PageDocFlag::kFormatAnalysed);

  if (!quick) FA_ApplyPageShear(page);
  PrepareLines(page, tidyOption);
  if (CloseIfEmpty(page)) return;
  LA_ComputeZoneExtents(page, true);
  if (quick) return;
  LA_ComputePageExtents(page);

  previousZone = nullptr;
  for (DocZone& zone : page.zones) {
    if (!zone.state.Has(DocZoneState::kAnalysed) && !AnalyzeZone(zone)) return;
  }
  Eng_Tick();
  if (!Eng_IsOutputStopped()) NoteHowPageEnds(page);
}

const DocZone* FA_PreviousZone() { return previousZone; }

void FA_DropEmptyZones(PageDoc& page) {
  const bool keepAll = Prop_GetEngineParam(EngineParam::kFieldMarkers) == 1;
  for (DocZone *zone = page.zones.first, *next = nullptr; zone; zone = next) {
    // Read first, since the zone may be freed below.
    next = zone->next;
    if (zone->cells) continue;
    zone->lines.FreeAll(Doc_FreeLine);
    zone->fontChanges.FreeAll(Doc_FreeBlock);
    zone->cellCount = 0;
    if (keepAll || zone->flags.HasAny({ZoneLayoutFlag::kGroupMember, ZoneLayoutFlag::kContinued})) continue;
    page.zones.Unlink(zone);
    Doc_FreeZone(zone);
  }
}

void FA_FreeModel() {
  FA_FreeFzLists();
  FA_FreePpdList();
  FA_FreeTpdList();
  FA_FreeRelations();
  // Comes last, once the committed descriptors are freed: numbering can then start again without
  // two of them sharing an id.
  FA_LimitDescriptorIds();
}

void FA_ClearListHeads() {
  FA_ForgetFzLists();
  FA_ForgetDescriptors();
  FA_ForgetText();
  FA_PermanentRelations() = {};
  previousZone = nullptr;
}

}  // namespace lumorix
