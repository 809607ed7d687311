// What the sources of the HTML writer share: the elements that are open while a page is written.
#pragma once

#include <vector>

#include "engine/core/pool_allocator.h"
#include "engine/result/document.h"
#include "engine/writers/html_markup.h"
#include "engine/writers/html_writer.h"

namespace lumorix {

// What outlives a page.
struct HtmlDocumentState {
  OutputFormat mode = OutputFormat::kHtmlPlain;  // These two: of the last page written.
  int codePage = 0;
  int pageCount = 0;
  char previousFlowingName[256] = {};
  char previousPositionedName[256] = {};
  // Of the page being written: whether it passes 3.27 m across or down, where positions kept in 16 bits wrap.
  bool wrapsAcross = false;
  bool wrapsDown = false;
};
HtmlDocumentState& Html_Document();

// The far edge of a span across or down the page. On a page that wraps, a far edge that lies before the near one has
// passed a turn of 16 bits and is counted on by one, which holds for every span shorter than 6.55 m.
int Html_UnwrappedRight(int left, int right);
int Html_UnwrappedBottom(int top, int bottom);

// Empty when unset.
std::string_view Html_Parameter(EngineParam id);

// A DIV, and within it a FONT.
struct HtmlTextElements {
  // Each closes the one before.
  void OpenDiv(const HtmlDiv& div);
  void OpenFont(int font, bool inGrid);
  bool HasDiv() const { return divOpen; }

  bool divOpen = false;  // When it is not, the next line needs one.
  bool fontOpen = false;
};

// Each when it is open; a DIV closes its FONT first.
void Html_CloseFont(HtmlTextElements& text);
void Html_CloseDiv(HtmlTextElements& text);

// One table. Whatever opens or closes first closes what is open within it, so the elements always nest.
class HtmlTableElements {
 public:
  explicit HtmlTableElements(HtmlTextElements& text) : text_(text) {}

  // Without widths there is no COLGROUP.
  void Open(const HtmlTable& table, PoolVector<int> columnWidths);
  void OpenRow(std::optional<int> height = {});
  void OpenCell(const HtmlCell& cell);
  void OpenPlainCell(int width);
  void CloseRow();
  void Close();

  bool IsOpen() const { return tableOpen_; }
  bool HasRow() const { return rowOpen_; }
  int RowsOpened() const { return rowsOpened_; }
  // 0 for a column that the table does not have.
  int ColumnWidth(int column) const;

 private:
  void CloseCell();

  HtmlTextElements& text_;
  PoolVector<int> columnWidths_;
  int rowsOpened_ = 0;
  bool tableOpen_ = false;
  bool rowOpen_ = false;
  bool cellOpen_ = false;
};

// Of the page being written.
struct HtmlState {
  OutputFormat mode;
  int yOffset = 0;  // Points from the top of the window to that of the page.
  HtmlTextElements text = {};
  HtmlTableElements columns{text};  // Holds a section's columns side by side.
  HtmlTableElements grid{text};     // A table of the page.
  bool columnCellPending = false;

  bool IsPositioned() const { return mode == OutputFormat::kHtmlPositioned; }
  // Within a grid even a positioned page lets its text flow.
  bool PlacesLines() const { return IsPositioned() && !grid.IsOpen(); }
};

// Tables (html_tables.cpp)

// Open and close the column table and the grid around a zone.
void Html_EnterZoneTables(HtmlState& state, const DocZone& zone);
void Html_LeaveZoneTables(HtmlState& state, const DocZone& zone);

// Sets the lines of a zone's tab blocks, and those with a hanging indent, in rows. Where lines are placed it only keeps
// track of them.
struct HtmlTabRows {
  explicit HtmlTabRows(HtmlState& state) : writesTables(!state.PlacesLines()), table(state.text) {}

  // Whether the word after the space starts another column; if so, that column's cell is opened.
  bool EnterColumnAfter(const WhiteMarkup& space, DocLine& line);
  void EndLine();
  void EndZone() { table.Close(); }
  void OpenCellsUpTo(int column);

  bool InBlock() const { return block != nullptr; }
  bool InRow() const { return block || hangingSpace; }

  const bool writesTables;
  HtmlTableElements table;  // Holds the column widths.
  const TabBlock* block = nullptr;
  const WhiteMarkup* hangingSpace = nullptr;
  int nextColumn = 0;
};

// Starts, continues or ends the table of the line's tab block, or of its hanging indent.
void Html_BeginTabRow(HtmlTabRows& rows, const DocLine& line);
// Opens the line's row, if it has one, and the cell of its first word.
void Html_OpenTabCells(HtmlTabRows& rows, DocLine& line);

// Text (html_zone_text.cpp)

// The first zone that finds the record without a title gives it one. `record` may be null.
void Html_WriteZone(HtmlState& state, DocZone& zone, HtmlPageRecord* record);

}  // namespace lumorix
