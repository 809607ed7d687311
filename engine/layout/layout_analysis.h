// The entries of layout analysis, which types, merges and orders the zones of a page before it is read. Every run
// reads and changes the zones through a zone access table; nothing else of it survives the run.
#pragma once

namespace lumorix {

struct DocZone;
struct LAOptions;
struct ZoneAccessTable;

// Drops the text zones that are too small, or too near the page's edge, to hold anything readable.
void LA_RunOnZones();
// Merges all text zones of a simple page into connected groups, or asks the next run to do so by setting the
// merge-all parameter, which the caller restores after that run.
void LA_RunZoneJoinPass();
// Takes the settings from the engine parameters and runs the whole analysis.
void LA_ConfigureAndRun();
// The whole analysis over the zones of any table: classification, structure and, if the columns come out unsound,
// column assignment. The engine parameters for a plain run and for merging all zones apply.
void LA_RunLayout(const ZoneAccessTable& table, const LAOptions& options);

// Whether the zone's default font is one of the reserved ones below the measured fonts. False for null.
bool LA_IsZoneFontReserved(const DocZone* zone);

}  // namespace lumorix
