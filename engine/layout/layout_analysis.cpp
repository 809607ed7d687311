/*
 * Runs layout analysis over a zone table in up to three rounds, each on a fresh LAPage that is
 * filled from the table and exported back to it. The table is thus the only link between rounds:
 * classification exports the types, and the structure runs import them again. Unless all zones are
 * to be merged or the run is plain, a trial without flow merging comes before the final structure
 * run.
 */
#include "engine/layout/layout_analysis.h"

#include "engine/core/parameters.h"
#include "engine/core/status.h"
#include "engine/layout/column_assignment.h"
#include "engine/layout/column_consistency.h"
#include "engine/layout/layout_page.h"
#include "engine/layout/layout_passes.h"
#include "engine/layout/zone_exchange.h"

namespace lumorix {
namespace {

ZoneAccessTable RegionTableAccess() {
  ZoneAccessTable table;
  Zat_FillTable(table, ZoneAccessMode::kRegionTable);
  return table;
}

// The rectangle includes its last row and column, so 0 to 99 gives 100; an empty one still gives
// 1. The page keeps the table's address, so the table must outlive it.
LAPage EmptyPage(const ZoneAccessTable& table) {
  ZoneRect rect;
  table.GetPageRect(rect);
  return LAPage(std::max(rect.right - rect.left + 1, 1), std::max(rect.bottom - rect.top + 1, 1), &table);
}

bool IsPlainRun() { return Prop_GetEngineParam(EngineParam::kPlainLayoutRun) == 1; }

LAOptions OptionsFromParameters() {
  const bool merges = !IsPlainRun();
  // Dropping replaces merging by position: the texts are chained first and then turned into body
  // text. A plain run never drops, whatever the parameter says.
  const bool drops = merges && Prop_GetEngineParam(EngineParam::kDropHeadersFooters) == 1;
  return {.mergeFlows = merges,
          .groupCaptions = merges,
          .mergeFrameText = merges,
          .separateHeadlines = merges && Prop_IsOn(EngineParam::kKeepSpecialZonesApart),
          .mergeHeadersFooters = !drops,
          .chainHeadersFooters = drops,
          .dropHeadersFooters = drops,
          .mergeAcrossPictures = false};
}

LAMergeAll MergeAllFromParameters() {
  // Tested first, so it also overrides a plain run.
  if (Prop_GetEngineParam(EngineParam::kMergeAllZones) > 0) return LAMergeAll::kAlways;
  return IsPlainRun() ? LAMergeAll::kNever : LAMergeAll::kIfFlowing;
}

void RunClassification(const ZoneAccessTable& table, const LAOptions& options) {
  LAPage page = EmptyPage(table);
  ImportZones(page, table, LAImportTypes::kHeadlinesToo);
  LA_ClassifyWithOptions(page, options);
  ExportResults(page, table, LAExport::kTypesOnly);
}

void RunStructure(LAPage& page, const LAOptions& options, LAMergeAll mergeAll) {
  ImportZones(page, *page.zoneTable, LAImportTypes::kAll);
  LA_AnalyzeLayout(page, options, mergeAll);
  ExportResults(page, *page.zoneTable, LAExport::kEverything);
}

// Merging flows cannot be undone, so the columns are first found without it, and laid out anew if they are unsound.
// Returns whether they were.
bool RunTrialAndRepairColumns(const ZoneAccessTable& table, const LAOptions& options) {
  LAOptions trialOptions = options;
  trialOptions.mergeFlows = false;
  LAPage page = EmptyPage(table);
  page.findNonBodyText = false;
  // Exports as well, so the trial's result is already in the table when the columns are judged.
  RunStructure(page, trialOptions, LAMergeAll::kIfFlowing);
  if (LA_ColumnConsistency(page) < 1) return false;

  LA_AssignColumnsAndClassify(page, options);
  ExportResults(page, table, LAExport::kEverything);
  return true;
}

}  // namespace

void LA_RunLayout(const ZoneAccessTable& table, const LAOptions& options) {
  RunClassification(table, options);

  const LAMergeAll mergeAll = MergeAllFromParameters();
  const bool withTrial = mergeAll == LAMergeAll::kIfFlowing;
  if (withTrial) {
    const bool repaired = RunTrialAndRepairColumns(table, options);
    // Without flow merging the trial already ran with the final settings, and its export stands.
    if (!repaired && !options.mergeFlows) return;
  }
  LAPage page = EmptyPage(table);
  page.findNonBodyText = !withTrial;
  RunStructure(page, options, mergeAll);
}

void LA_ConfigureAndRun() {
  LA_RunLayout(RegionTableAccess(), OptionsFromParameters());
  Eng_SetStatusFlags(StatusFlag::kLayoutAnalysed);
}

void LA_RunOnZones() {
  const ZoneAccessTable table = RegionTableAccess();
  LAPage page = EmptyPage(table);
  ImportTextZonesSimply(page, table);
  // The page is unprepared, so this call computes the statistics itself.
  LA_DropSmallTextRegions(page);
}

}  // namespace lumorix
