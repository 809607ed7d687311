/*
 * Turns the rows of the font table (use, style, weight, then file names) into one entry per file
 * for the use asked for.
 */
#include "tools/shapes/font_list.h"

#include "tools/common/table.h"
#include "tools/common/text.h"
#include "tools/drawing/face.h"

namespace lumorix::tools {

std::vector<FontEntry> ReadFontList(const std::filesystem::path& dataFolder, FontUse use) {
  std::vector<FontEntry> fonts;
  for (const TableRow& row : ReadTable(dataFolder / "fonts.txt")) {
    // Checked before the filter, so a misspelt row fails whichever use is wanted.
    if (row.Text(0) != "train" && row.Text(0) != "held-out") row.Fail("unknown use");
    if (row.Text(1) != "upright" && row.Text(1) != "italic") row.Fail("unknown style");
    if ((row.Text(0) == "train") != (use == FontUse::kTraining)) continue;
    for (size_t field = 3; field < row.fields.size(); ++field) {
      fonts.push_back({row.Text(field), row.Text(1) == "italic", row.Number(2)});
      try {
        // Opened only to prove that the font is there.
        Face::Open(row.Text(field));
      } catch (const BuildError& error) {
        row.Fail(error.what());
      }
    }
  }
  return fonts;
}

}  // namespace lumorix::tools
