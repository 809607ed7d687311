// A stand-in for the engine's zones behind a zone access table, so that layout analysis can be tested on boxes alone.
// Lengths are 0.1 mm. Only one FakeZones may exist at a time.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "engine/layout/layout_page.h"
#include "engine/zones/zone_access.h"

namespace lumorix::test {

struct FakeZone {
  LABox box;
  int lines = 1;
  int textHeight = 30;
  int strokeWidth = 3;
  bool italic = false;
  bool masked = false;
  bool continued = false;
  int group = kNoGroup;
  ZoneRecognitionCounts counts = {.characters = 10, .reliableCharacters = 10};

  // What layout analysis writes.
  ZoneLayoutType type = ZoneLayoutType::kBody;
  FlagSet<ZoneLayoutFlag> flags = {};
  std::map<ZoneLayoutValue, int> values = {};
  int columnCount = 0;
  int columnIndex = 0;
  std::vector<ColumnPair> columns = {};
};

class FakeZones {
 public:
  FakeZones();
  ~FakeZones();

  // Both return the new id; they count from 1, in one sequence.
  int AddText(const LABox& box, int lines = 1);
  int AddPicture(const LABox& box);
  void AddRuling(const LABox& box);  // Horizontal if it is wider than high.

  ZoneAccessTable table;
  int pageWidth = 2100;
  int pageHeight = 2970;
  std::map<int, FakeZone> text;  // A merged or demoted zone leaves it.
  std::map<int, LABox> pictures;
  std::vector<RulingEntry> rulings;
  std::vector<int> order;  // The last reading order.
  std::function<bool(int survivor, int absorbed)> allowMerge = [](int, int) { return true; };

 private:
  int lastId_ = 0;
};

}  // namespace lumorix::test
