#include "engine/writers/html_markup.h"

#include "engine/result/document.h"

namespace lumorix {
namespace {

constexpr char kBrowserTest[] = R"(var isIE4 = (navigator.appName == "Microsoft Internet Explorer" &&
      parseInt(navigator.appVersion) >= 4)
var isNS5 = (navigator.appName == "Netscape" &&
      parseInt(navigator.appVersion) >= 5)
var output = ""
)";

constexpr char kNavigationCell[] = "<TD WIDTH=\"25%\" ALIGN=\"CENTER\">";

std::string Joined(std::string_view basePath, std::string_view name) {
  return Concat(basePath, basePath.empty() ? "" : "/", name);
}

// Every byte but letters, digits and those of `kept` becomes the prefix and two hexadecimal digits.
std::string HexEscaped(std::string_view text, std::string_view prefix, std::string_view kept) {
  std::string escaped;
  for (const char c : text) {
    const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool plain = alphanumeric || kept.find(c) != std::string_view::npos;
    escaped += plain ? Concat(c) : Concat(prefix, HexDigits(static_cast<uint8_t>(c)));
  }
  return escaped;
}

// Bytes beyond ASCII stay, to be read in the page's code page like those of a link.
std::string ScriptEscaped(std::string_view text) {
  std::string escaped;
  for (const char c : text)
    escaped += static_cast<uint8_t>(c) < 0x80 ? HexEscaped({&c, 1}, "\\x", "-._~/:") : Concat(c);
  return escaped;
}

std::string PictureLink(std::string_view basePath, std::string_view name) {
  return Html_Link(basePath, HexEscaped(name, "%", "-._~") + ".jpg");
}

std::string FontAttributes(int font, bool inGrid) {
  constexpr int kSmallestReducedSize = 9;
  const int size = Doc_Font(font).pointSize;
  if (!inGrid || size < kSmallestReducedSize) return Concat("CLASS=f", font);
  return Concat("CLASS=f", font, " style=\"font-size: ", size - size * 20 / 100, "pt\"");
}

std::string WidthAttribute(int width) { return width < 1 ? "" : Concat(" style=\"width:", width, "pt\""); }

void PutButton(const HtmlNavigation& bar, const std::string& link, std::string_view image) {
  Emit(kNavigationCell, "<A HREF=\"", link, "\"><IMG SRC=\"", Html_Link(bar.basePath, image),
       "\" border=0></A></TD>\n");
}

void PutPageButton(const HtmlNavigation& bar, std::string_view path, std::string_view page, std::string_view image) {
  if (!page.empty()) return PutButton(bar, Html_Link(path, page), image);
  Emit(kNavigationCell, "<IMG SRC=\"", Html_Link(bar.basePath, "but-blank.gif"), "\"></TD>\n");
}

}  // namespace

std::string Html_Escaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : c == '"' ? "&quot;" : Concat(c);
  }
  return escaped;
}

std::string Html_Character(uint8_t code) {
  constexpr uint8_t kNotEqual = 16;
  constexpr uint8_t kLessOrEqual = 17;
  constexpr uint8_t kGreaterOrEqual = 18;
  const char c = static_cast<char>(code);
  switch (code) {
    case kNotEqual: return "!=";
    case kLessOrEqual: return "\xAB=";
    case kGreaterOrEqual: return "\xBB=";
    case '"': return {c};
    default: return Html_Escaped({&c, 1});
  }
}

std::string Html_Link(std::string_view basePath, std::string_view name) { return Html_Escaped(Joined(basePath, name)); }

std::string Html_ContentTypeLine(int codePage) {
  return Concat("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-", codePage, "\">\n");
}

void Html_WriteHeadMeta(int codePage, std::string_view basePath, std::string_view styleSheet) {
  Emit(Html_ContentTypeLine(codePage), "<META name=\"GENERATOR\" content=\"Velmarch Pagewright (TM) \">\n");
  Emit("<LINK REL=STYLESHEET TYPE=\"text/css\" HREF=\"", Html_Link(basePath, styleSheet), "\">\n");
}

void Html_OpenScript() { Emit("<SCRIPT type=\"text/JavaScript\">\n<!-- detect if HTML 4.0 browser \n\n"); }
void Html_CloseScript() { Emit("//-->\n</SCRIPT>\n"); }
void Html_OpenStyle() { Emit("<STYLE TYPE=\"text/css\">\n<!--\n"); }
void Html_CloseStyle() { Emit("-->\n</STYLE>\n"); }

void Html_RedirectToPositioned(std::string_view basePath, std::string_view pageName, std::string_view anchor) {
  Emit("<A name=\"", anchor, "\" HREF=\"", Html_Link(basePath, pageName), "\" ></A>\n");
  Html_OpenScript();
  Emit(kBrowserTest, "if(isIE4 || isNS5)\nwindow.location=", anchor, ".href\n");
  Html_CloseScript();
}

void Html_RedirectToFlowing(std::string_view basePath, std::string_view pageName) {
  Html_OpenScript();
  Emit(kBrowserTest, "if(!isIE4 && !isNS5)\nwindow.location=\"", ScriptEscaped(Joined(basePath, pageName)), "\"\n");
  Html_CloseScript();
}

void Html_OpenDiv(const HtmlDiv& div) {
  Emit("<DIV ", FontAttributes(div.font, div.inGrid));
  if (!div.inGrid && div.leftMargin) {
    Emit(" STYLE=\"margin-left: ", *div.leftMargin, "pt\"");
  } else if (!div.inGrid && div.position) {
    Emit(" STYLE=\"position:absolute; top: ", div.position->top, "pt; left: ", div.position->left, "pt\"");
  }
  Emit(">\n");
}

void Html_OpenFont(int font, bool inGrid) { Emit("<FONT ", FontAttributes(font, inGrid), ">\n"); }

void Html_OpenTable(const HtmlTable& table) {
  Emit("<TABLE border=\"", table.border ? 1 : 0, "\" frame=\"border\" rules=\"all\" cellpadding=\"1\" cellspacing=\"",
       table.cellSpacing, "\"");
  std::string style;
  if (table.position) {
    style = Concat("position:absolute; left: ", table.position->left, "pt; top: ", table.position->top, "pt");
  }
  if (table.width) style += Concat(style.empty() ? "" : "; ", "width:", *table.width, "pt");
  if (!style.empty()) Emit(" style=\"", style, "\"");
  Emit(">\n");
}

void Html_ColGroup(std::span<const int> widths) {
  Emit("<COLGROUP>\n");
  if (widths.size() < 2) {
    Emit("<COL>\n");
  } else {
    for (const int width : widths) Emit("<COL style=\"width: ", width, "pt\">\n");
  }
  Emit("</COLGROUP>\n");
}

void Html_OpenRow(std::optional<int> height) {
  Emit("<TR", height ? Concat(" style=\"height: ", *height, "pt\"") : "", ">\n");
}

void Html_OpenCell(const HtmlCell& cell) {
  const char* align = cell.align == HtmlAlign::kCentre ? "center" : cell.align == HtmlAlign::kRight ? "right" : "left";
  const char* verticalAlign = cell.verticalAlign == HtmlVerticalAlign::kBottom   ? "bottom"
                              : cell.verticalAlign == HtmlVerticalAlign::kMiddle ? "middle"
                                                                                 : "top";
  Emit("\n<TD COLSPAN=", cell.columnSpan, " ROWSPAN=", cell.rowSpan, " align=\"", align, "\" valign=\"", verticalAlign,
       "\"", WidthAttribute(cell.width), ">\n");
}

void Html_OpenPlainCell(int width) { Emit("\n<TD align=\"left\" valign=\"top\"", WidthAttribute(width), ">\n"); }

void Html_OpenLayoutTable(int width) {
  Emit("<TABLE style=\"width:", width, "pt\" border=\"0\" cellspacing=\"0\">\n<TR>\n");
  Emit("<TD style=\"width:", width, "pt\" align=\"left\" valign=\"top\">\n");
}

void Html_CloseLayoutTable() { Emit("</TD>\n</TR>\n</TABLE>\n"); }

void Html_NavigationBar(const HtmlNavigation& bar) {
  if (bar.previous.empty() && bar.next.empty()) return;
  Emit("<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0 WIDTH=100");
  if (bar.position)
    Emit(" style=\"position:absolute; left:", bar.position->left, "pt; top:", bar.position->top, "pt\"");
  Emit(">\n<TR>");
  PutButton(bar, Html_Link(bar.basePath, bar.index), "index.gif");
  PutPageButton(bar, bar.previousPath, bar.previous, "but-prev.gif");
  Emit(kNavigationCell, "\n<FONT SIZE=2><P ALIGN=\"CENTER\"><b>", bar.pageNumber, "</b></FONT></TD>\n");
  PutPageButton(bar, bar.basePath, bar.next, "but-next.gif");
  Emit("</TR>\n</TABLE>\n");
}

void Html_InlineImage(std::string_view basePath, const char* name) {
  Emit("\n<IMG SRC=\"", PictureLink(basePath, name ? name : ""), "\">\n");
}

void Html_PositionedImage(HtmlPosition position, int width, int height, std::string_view basePath, const char* name) {
  Emit("<IMG STYLE=\"position:absolute; top:", position.top, "pt; left:", position.left, "pt; width:", width,
       "pt; height:", height, "pt\" SRC=\"", PictureLink(basePath, name ? name : "unknown"), "\">\n");
}

}  // namespace lumorix
