/*
 * Moves captions into the body text by rewriting the engine's zones. The plain text zones are
 * copied into a list, the box round the body zones serves as the column, and each caption that
 * passes the tests is merged into a body zone and deleted from the engine. The list keeps its
 * length throughout, so pointers into it stay valid, and a merged caption still counts when later
 * ones are tested.
 */
#include "cli/routes/captions.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "engine/core/engine.h"

namespace lumorix::cli {
namespace {

struct Zone {
  int id = 0;
  RegionKind kind = RegionKind::kOrdinary;
  Rect box;

  bool IsBody() const { return kind == RegionKind::kOrdinary || kind == RegionKind::kPictureText; }
  bool IsCaption() const { return kind == RegionKind::kLooseCaptionText || kind == RegionKind::kLinkedCaptionText; }
};

// Of black text on white, in reading order. Inverse text cannot share a zone with it.
std::vector<Zone> PlainTextZones() {
  std::vector<Zone> zones;
  D_ResetRegionCursor(kReadingOrder);
  for (;;) {
    PropRecord attributes[] = {PropRecord::Query(RegionAttr::kKind), PropRecord::Query(RegionAttr::kContentMask)};
    Polygon shape;
    const int id = D_GetRegion(kReadingOrder, attributes, &shape);
    if (id <= 0) return zones;
    if (static_cast<ContentMask>(attributes[1].value) != ContentMask::kNone) continue;
    zones.push_back({id, static_cast<RegionKind>(attributes[0].value), shape.box});
  }
}

// Two for each rectangle of the zone.
std::vector<Vertex> Corners(int zone) {
  // A count that fills the buffer may have been cut short, so the buffer doubles until at least
  // one place stays free.
  for (std::vector<Vertex> corners(64);; corners.resize(2 * corners.size())) {
    Polygon shape = {static_cast<int>(corners.size()), {}, corners.data()};
    if (D_GetRegion(zone, {}, &shape) < 0) return {};
    if (shape.vertexCount < std::ssize(corners)) return {corners.begin(), corners.begin() + shape.vertexCount};
  }
}

int Join(const Zone& caption, Zone& body) {
  std::vector<Vertex> corners = Corners(body.id);
  for (const Vertex corner : Corners(caption.id)) corners.push_back(corner);
  // The grown box is kept in the list too, since BodyAround compares later captions with it.
  body.box = Rect_Union(body.box, caption.box);
  const Polygon shape = {static_cast<int>(corners.size()), body.box, corners.data()};
  // The body takes the caption's area before the caption goes, so a refusal here leaves both zones
  // in place.
  const int status = D_DefineRegion(body.id, {}, &shape);
  return status < 0 ? status : D_DeleteRegion(caption.id);
}

Rect BoxOfBody(const std::vector<Zone>& zones) {
  std::optional<Rect> box;
  for (const Zone& zone : zones) {
    // The first body zone is united with itself, which keeps an empty Rect out of the union.
    if (zone.IsBody()) box = Rect_Union(box.value_or(zone.box), zone.box);
  }
  return box.value_or(Rect{});
}

// A caption to one side has text beside it, with whose lines its own would be mixed.
bool FillsItsRows(const Zone& caption, const std::vector<Zone>& zones, const Rect& column) {
  Rect row = caption.box;
  for (const Zone& other : zones) {
    const bool sharesRows = other.box.top <= caption.box.bottom && other.box.bottom >= caption.box.top;
    if (other.IsCaption() && sharesRows) row = Rect_Union(row, other.box);
  }
  // Captions side by side are judged as one row. In a column from 100 to 1700, a caption from 200
  // to 900 lies 350 off centre and fails; with a neighbour from 1000 to 1600 the row is centred
  // and passes.
  const int offCentre = std::abs((row.left + row.right) - (column.left + column.right)) / 2;
  return 8 * offCentre <= column.Width();
}

// The last body zone that starts above the caption, or else the first; null unless it has the width of the column.
Zone* BodyAround(const Zone& caption, std::vector<Zone>& zones, const Rect& column) {
  Zone* around = nullptr;
  for (Zone& zone : zones) {
    const bool isColumn = zone.IsBody() && 4 * zone.box.Width() >= 3 * column.Width();
    if (isColumn && (around == nullptr || zone.box.top <= caption.box.top)) around = &zone;
  }
  return around;
}

bool HasOneColumn(const std::vector<Zone>& zones, const Rect& column) {
  int64_t inNarrowZones = 0;
  for (const Zone& zone : zones) {
    if (zone.IsBody() && 4 * zone.box.Width() < 3 * column.Width()) inNarrowZones += zone.box.Area();
  }
  // Two columns of 480 x 2000 in a box of 1000 x 2000 fill far more than a quarter of it, so such
  // a page is left alone.
  return 4 * inNarrowZones < column.Area();
}

}  // namespace

int JoinCaptionsToSingleColumn() {
  std::vector<Zone> zones = PlainTextZones();
  const Rect column = BoxOfBody(zones);
  if (!HasOneColumn(zones, column)) return kOk;
  for (const Zone& caption : zones) {
    // A caption below all body text interrupts nothing.
    if (!caption.IsCaption() || caption.box.top > column.bottom || !FillsItsRows(caption, zones, column)) continue;
    Zone* const body = BodyAround(caption, zones, column);
    if (const int status = body != nullptr ? Join(caption, *body) : kOk; status < 0) return status;
  }
  return kOk;
}

}  // namespace lumorix::cli
