// The letters table as other programs read it: Python's csv module and pandas.
#include <gmock/gmock.h>

#include "tests/cli/image_files.h"
#include "tests/support/drawn_page.h"
#include "tests/support/scratch_folder.h"

namespace lumorix::test {
namespace {

// Reads the table both ways, checks that each reads the same rows, and prints each page's text as the letters and
// their space and line columns give it, with a form feed between pages, as the text of --zones page has it.
constexpr char kReader[] = R"(
import csv, sys
import pandas

with open("letters.tsv", newline="", encoding="utf-8") as table:
    rows = list(csv.DictReader(table, delimiter="\t"))
frame = pandas.read_csv("letters.tsv", sep="\t", dtype=str, keep_default_na=False, na_filter=False)
assert len(frame) == len(rows), (len(frame), len(rows))
assert list(frame["character"]) == [row["character"] for row in rows]
assert all(len(row) == len(frame.columns) and None not in row for row in rows)
assert all(row["file"] == "three.tif" for row in rows)

pages = []
for row in rows:
    number = int(row["page"])
    if len(pages) < number:
        pages.append("")
    pages[number - 1] += " " * int(row["spaces"]) + row["character"] + ("\n" if row["line_end"] == "1" else "")
sys.stdout.write("\f".join(pages))
)";

TEST(LetterTable, IsReadByCsvAndPandasAndGivesThePagesText) {
  const ScratchFolder folder;
  std::vector<Picture> pages;
  for (const char* text : {"The \"quoted\" words and the tab\tstay in their own fields, row by row.",
                           "A second page, with a comma, a semicolon; and an apostrophe's mark.",
                           "The third page ends the table; its header stands only once, at the top."}) {
    tools::Sheet sheet(1600, 400);
    sheet.Paragraph(text, {.points = 12}, 100, 150, 1400);
    sheet.Paragraph("Another line follows it here.", {.points = 12}, 100, 300, 1400);
    pages.push_back(Scanned(sheet));
  }
  WriteTiff(folder.Path("three.tif"), pages);
  folder.Write("reader.py", kReader);
  const std::string command =
      "cd " + folder.Path() + " && " LUMORIX_COMMAND " --format letters -o letters.tsv three.tif && " +
      LUMORIX_COMMAND " --zones page -o text.txt three.tif && " LUMORIX_PYTHON " reader.py >rebuilt.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);

  const std::string table = folder.Read("letters.tsv");
  EXPECT_EQ(table.find('\f'), std::string::npos);
  EXPECT_THAT(table, testing::StartsWith("file\tpage\tcharacter\tspaces\tword_end\tline_end\t"));
  EXPECT_EQ(table.find("file\tpage", 1), std::string::npos);
  EXPECT_THAT(table, testing::HasSubstr("\t\"\"\"\"\t"));  // A double quote as a letter.
  EXPECT_EQ(folder.Read("rebuilt.txt"), folder.Read("text.txt"));
}

}  // namespace
}  // namespace lumorix::test
