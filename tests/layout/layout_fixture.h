// A layout page over stand-in zones: add zones, import them, and run single passes.
#pragma once

#include <gmock/gmock.h>

#include "engine/layout/layout_passes.h"
#include "engine/layout/zone_exchange.h"
#include "tests/layout/fake_zones.h"

namespace lumorix::test {

struct LayoutScene {
  // Text with a line pitch of 4 mm.
  int AddBlock(int top, int left, int lines, int width) {
    return zones.AddText({top, left, top + 40 * lines - 1, left + width - 1}, lines);
  }
  void Prepare() {
    ImportZones(page, zones.table, LAImportTypes::kAll);
    LA_PreparePage(page);
  }
  // Returns the reading order.
  std::vector<int> Analyze(const LAOptions& options = {.mergeFlows = false}) {
    Prepare();
    LA_ClassifyAndAnalyze(page, options, LAMergeAll::kNever);
    std::vector<int> order;
    for (const LATextRgn* text : page.InOrder()) order.push_back(text->id);
    return order;
  }
  LATextRgn& Text(int id) { return *page.regions.FindText(id); }
  LANonBodyKind NonBodyKind(int id) { return Text(id).typeInfo.value_or(LATypeInfo{}).subType; }

  FakeZones zones;
  LAPage page{2100, 2970, &zones.table};
};

}  // namespace lumorix::test
