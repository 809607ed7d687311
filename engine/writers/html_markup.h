// The elements of the HTML pages, written through the character sink, and the escaping of what goes into them.
// Lengths are points.
#pragma once

#include <optional>
#include <span>

#include "engine/writers/output_text.h"

namespace lumorix {

inline int Html_ToPoints(int tenthsOfMm) { return TruncatedPoints(tenthsOfMm); }

// Every element is written through these, into the character sink. Nothing for null.
void Html_PutString(const char* text);
void Html_PutString(std::string_view text);

// For text and for attribute values in double quotes.
std::string Html_Escaped(std::string_view text);
// A character of the page in `codePage`, where codes 16 to 18 stand for two. A code that the code page leaves unused
// is the replacement character, as in the text output.
std::string Html_Character(uint8_t code, int codePage);
void Html_PutChar(uint8_t code, int codePage);
// The value of a HREF or SRC attribute. Without a base path the link is relative.
std::string Html_Link(std::string_view basePath, std::string_view name);
std::string Html_ContentTypeLine(int codePage);

// From the top-left corner of the page.
struct HtmlPosition {
  int left = 0;
  int top = 0;
};

// Head and scripts

void Html_WriteHeadMeta(int codePage, std::string_view basePath, std::string_view styleSheet);
void Html_RedirectToPositioned(std::string_view basePath, std::string_view pageName, std::string_view anchor);
void Html_RedirectToFlowing(std::string_view basePath, std::string_view pageName);

// Around a script, or around style classes that stand inside a page.
void Html_OpenScript();
void Html_CloseScript();
void Html_OpenStyle();
void Html_CloseStyle();

// Text

struct HtmlDiv {
  int font = 0;
  bool inGrid = false;  // The font is set smaller so that the text fits its cell.
  std::optional<int> leftMargin = {};
  std::optional<HtmlPosition> position = {};
};
void Html_OpenDiv(const HtmlDiv& div);
void Html_OpenFont(int font, bool inGrid);

// Tables

struct HtmlTable {
  bool border = false;
  int cellSpacing = 0;
  std::optional<HtmlPosition> position = {};
  std::optional<int> width = {};
};
void Html_OpenTable(const HtmlTable& table);
void Html_ColGroup(std::span<const int> widths);
void Html_OpenRow(std::optional<int> height = {});

// The values are those of a zone's cell alignments.
enum class HtmlAlign { kLeft = 0, kCentre = 2, kRight = 3 };
enum class HtmlVerticalAlign { kTop = 0, kBottom = 1, kMiddle = 2 };

struct HtmlCell {
  int columnSpan = 1;
  int rowSpan = 1;
  HtmlAlign align = HtmlAlign::kLeft;
  HtmlVerticalAlign verticalAlign = HtmlVerticalAlign::kMiddle;
  int width = 0;  // Below 1: none.
};
void Html_OpenCell(const HtmlCell& cell);
void Html_OpenPlainCell(int width);

// One cell that holds a positioned page.
void Html_OpenLayoutTable(int width);
// Ends a cell, its row and its table.
void Html_CloseLayoutTable();

// Navigation and pictures

struct HtmlNavigation {
  int pageNumber = 0;
  std::string_view basePath;
  std::string_view previousPath;
  std::string_view previous;  // The bar is left out when there is neither a previous nor a next page.
  std::string_view next;
  std::string_view index;
  std::optional<HtmlPosition> position;
};
void Html_NavigationBar(const HtmlNavigation& bar);

// `name` may be null.
void Html_InlineImage(std::string_view basePath, const char* name);
void Html_PositionedImage(HtmlPosition position, int width, int height, std::string_view basePath, const char* name);

}  // namespace lumorix
