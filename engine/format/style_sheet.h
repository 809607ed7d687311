// The style sheet that opens the format-analysis text: the number separators, a paper size with margins that holds the
// document's pages, and one entry for each font, table style and paragraph style. All goes through the character sink.
#pragma once

#include "engine/format/descriptors.h"

namespace lumorix {

// The version and separators, then the four that follow.
void FA_PutStyleHeader();
void FA_PutPpdCounts();
void FA_PutFontCounts();
void FA_PutPageSetup();
void FA_PutFontStyles();

// The columns of every permanent relation, each followed by the entries of its table styles.
void FA_PutRelationStyles();
void FA_PutTpdStyle(const Tpd& tpd, bool withAlias);

// A paragraph style is written only once, until the marks are cleared.
void FA_PutPpdStyle(Ppd& ppd, bool withAlias);
void FA_PutPpdStyles(bool withAliases);
void FA_ClearWrittenMarks();
// The entry of the committed descriptor with this id, after the header if that is asked for.
void FA_PutStyleById(int id, bool headerPending);

// A distance as two numbers: in half lines or half characters of the font, and in tenths of a millimetre.
void FA_PutMeasure(int value, const DocFont& font, bool vertical);
void FA_PutFzMeasure(const FzRecord& record);

// In use, and marked by a writer or by the model dump.
bool FA_IsFontInOutput(int index);
// The point size of the nearest font in the table that has one, looking below first; 0 for none.
int FA_NearestFontSize(int index);

}  // namespace lumorix
