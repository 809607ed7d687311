/*
 * Builds the markup of a page piece by piece as strings and passes them through Html_PutString to
 * the character sink. Nothing here remembers what is open, so whoever opens an element has to
 * close it, and in the right order. File names become attribute values through Html_Link, which
 * joins the path and then escapes it, while a path inside a script goes through ScriptEscaped
 * instead.
 */
#include "engine/writers/html_markup.h"

#include "engine/result/code_pages.h"
#include "engine/result/document.h"

namespace lumorix {
namespace {

// Both redirects start with this test and read the two flags it sets. One leaves the page when
// either flag is true, the other when neither is, so no browser is sent back and forth; the two
// conditions must stay exact opposites.
constexpr char kBrowserTest[] = R"(var isIE4 = (navigator.appName == "Microsoft Internet Explorer" &&
      parseInt(navigator.appVersion) >= 4)
var isNS5 = (navigator.appName == "Netscape" &&
      parseInt(navigator.appVersion) >= 5)
var output = ""
)";

constexpr char kNavigationCell[] = "<TD WIDTH=\"25%\" ALIGN=\"CENTER\">";

// Joins without escaping: "pages" and "a.htm" give "pages/a.htm", an empty path gives "a.htm".
std::string Joined(std::string_view basePath, std::string_view name) {
  return Concat(basePath, basePath.empty() ? "" : "/", name);
}

// Every byte but letters, digits and those of `kept` becomes the prefix and two hexadecimal digits.
std::string HexEscaped(std::string_view text, std::string_view prefix, std::string_view kept) {
  std::string escaped;
  for (const char c : text) {
    // The ranges are compared directly because isalnum depends on the locale and is undefined for
    // negative values, which bytes beyond ASCII have where char is signed. With the prefix "%", "a
    // b" becomes "a%20b".
    const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool plain = alphanumeric || kept.find(c) != std::string_view::npos;
    escaped += plain ? Concat(c) : Concat(prefix, HexDigits(static_cast<uint8_t>(c)));
  }
  return escaped;
}

// Bytes beyond ASCII stay, to be read in the page's code page like those of a link.
std::string ScriptEscaped(std::string_view text) {
  std::string escaped;
  // A quote becomes \x22 and so cannot end the string literal, and "<" becomes \x3C and so cannot
  // begin a closing tag. Slash and colon are kept so that the path still reads as one.
  for (const char c : text)
    escaped += static_cast<uint8_t>(c) < 0x80 ? HexEscaped({&c, 1}, "\\x", "-._~/:") : Concat(c);
  return escaped;
}

std::string PictureLink(std::string_view basePath, std::string_view name) {
  // Only the name is percent-encoded, so the slashes of the base path survive while one in the
  // name becomes %2F. The base path "img" and the name "fig 1" give "img/fig%201.jpg".
  return Html_Link(basePath, HexEscaped(name, "%", "-._~") + ".jpg");
}

std::string FontAttributes(int font, bool inGrid) {
  constexpr int kSmallestReducedSize = 9;
  const int size = Doc_Font(font).pointSize;
  // The inline size overrides that of the class. The fifth taken off is rounded down: 12 points
  // become 10 and 9 become 8, while anything below 9 keeps its size.
  if (!inGrid || size < kSmallestReducedSize) return Concat("CLASS=f", font);
  return Concat("CLASS=f", font, " style=\"font-size: ", size - size * 20 / 100, "pt\"");
}

// The leading space lets callers append the result straight after another attribute.
std::string WidthAttribute(int width) { return width < 1 ? "" : Concat(" style=\"width:", width, "pt\""); }

// `link` must already be escaped, whereas `image` is a bare file name that is joined and escaped
// here.
void PutButton(const HtmlNavigation& bar, const std::string& link, std::string_view image) {
  Html_PutString(Concat(kNavigationCell, "<A HREF=\"", link, "\"><IMG SRC=\"", Html_Link(bar.basePath, image),
                        "\" border=0></A></TD>\n"));
}

void PutPageButton(const HtmlNavigation& bar, std::string_view path, std::string_view page, std::string_view image) {
  if (!page.empty()) return PutButton(bar, Html_Link(path, page), image);
  // A missing neighbour still gets its cell, with a blank picture, so the bar keeps four cells of
  // 25% each.
  Html_PutString(Concat(kNavigationCell, "<IMG SRC=\"", Html_Link(bar.basePath, "but-blank.gif"), "\"></TD>\n"));
}

}  // namespace

void Html_PutString(const char* text) { Out_PutText(text); }

void Html_PutString(std::string_view text) { Emit(text); }

std::string Html_Escaped(std::string_view text) {
  std::string escaped;
  // One pass over the bytes, so the "&" of an entity made here is not escaped again. A second call
  // on the result would do that and turn "&lt;" into "&amp;lt;".
  for (const char c : text) {
    escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : c == '"' ? "&quot;" : Concat(c);
  }
  return escaped;
}

std::string Html_Character(uint8_t code, int codePage) {
  constexpr uint8_t kNotEqual = 16;
  constexpr uint8_t kLessOrEqual = 17;
  constexpr uint8_t kGreaterOrEqual = 18;
  constexpr char16_t kReplacement = 0xFFFD;
  const char c = static_cast<char>(code);
  // A code that the text gives as unknown would show, as a raw byte, whatever the browser makes of the code page there.
  if (Txt_CodePageToUnicode(codePage, code) == kReplacement) return "&#xFFFD;";
  switch (code) {
    case kNotEqual: return "!=";
    case kLessOrEqual: return "\xAB=";
    case kGreaterOrEqual: return "\xBB=";
    // Between tags a quote needs no entity, so it is kept. The result is therefore meant for text
    // and not for an attribute value in double quotes.
    case '"': return {c};
    default: return Html_Escaped({&c, 1});
  }
}

void Html_PutChar(uint8_t code, int codePage) { Html_PutString(Html_Character(code, codePage)); }

std::string Html_Link(std::string_view basePath, std::string_view name) { return Html_Escaped(Joined(basePath, name)); }

std::string Html_ContentTypeLine(int codePage) {
  // Code page 1252 gives "windows-1252". Bytes beyond ASCII are written raw, so the browser
  // depends on this line to read them.
  return Concat("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-", codePage, "\">\n");
}

void Html_WriteHeadMeta(int codePage, std::string_view basePath, std::string_view styleSheet) {
  Html_PutString(
      Concat(Html_ContentTypeLine(codePage), "<META name=\"GENERATOR\" content=\"Velmarch Pagewright (TM) \">\n"));
  Html_PutString(Concat("<LINK REL=STYLESHEET TYPE=\"text/css\" HREF=\"", Html_Link(basePath, styleSheet), "\">\n"));
}

// The script stands inside an HTML comment, which hides it from browsers that know no scripts.
// Html_CloseScript ends that comment behind "//", so that the script itself does not read the end
// mark as code.
void Html_OpenScript() { Html_PutString("<SCRIPT type=\"text/JavaScript\">\n<!-- detect if HTML 4.0 browser \n\n"); }
void Html_CloseScript() { Html_PutString("//-->\n</SCRIPT>\n"); }
void Html_OpenStyle() { Html_PutString("<STYLE TYPE=\"text/css\">\n<!--\n"); }
void Html_CloseStyle() { Html_PutString("-->\n</STYLE>\n"); }

void Html_RedirectToPositioned(std::string_view basePath, std::string_view pageName, std::string_view anchor) {
  // The anchor goes unescaped into both the attribute and the script, which reads the address back
  // as its href, so it has to be a valid script name. It is written first because the script runs
  // as soon as it is read.
  Html_PutString(Concat("<A name=\"", anchor, "\" HREF=\"", Html_Link(basePath, pageName), "\" ></A>\n"));
  Html_OpenScript();
  Html_PutString(Concat(kBrowserTest, "if(isIE4 || isNS5)\nwindow.location=", anchor, ".href\n"));
  Html_CloseScript();
}

void Html_RedirectToFlowing(std::string_view basePath, std::string_view pageName) {
  Html_OpenScript();
  // Entities are not decoded inside a script, so the path is escaped for a string literal here and
  // not with Html_Link.
  Html_PutString(Concat(kBrowserTest, "if(!isIE4 && !isNS5)\nwindow.location=\"",
                        ScriptEscaped(Joined(basePath, pageName)), "\"\n"));
  Html_CloseScript();
}

void Html_OpenDiv(const HtmlDiv& div) {
  Html_PutString(Concat("<DIV ", FontAttributes(div.font, div.inGrid)));
  // Within a grid neither style is written, since the cell places the text. Outside one, a left
  // margin takes precedence over a position.
  if (!div.inGrid && div.leftMargin) {
    Html_PutString(Concat(" STYLE=\"margin-left: ", *div.leftMargin, "pt\""));
  } else if (!div.inGrid && div.position) {
    Html_PutString(
        Concat(" STYLE=\"position:absolute; top: ", div.position->top, "pt; left: ", div.position->left, "pt\""));
  }
  Html_PutString(">\n");
}

void Html_OpenFont(int font, bool inGrid) { Html_PutString(Concat("<FONT ", FontAttributes(font, inGrid), ">\n")); }

void Html_OpenTable(const HtmlTable& table) {
  Html_PutString(Concat("<TABLE border=\"", table.border ? 1 : 0,
                        "\" frame=\"border\" rules=\"all\" cellpadding=\"1\" cellspacing=\"", table.cellSpacing, "\""));
  std::string style;
  if (table.position) {
    style = Concat("position:absolute; left: ", table.position->left, "pt; top: ", table.position->top, "pt");
  }
  // The separator is needed only after a position; a table with a width alone starts its style
  // with "width:".
  if (table.width) style += Concat(style.empty() ? "" : "; ", "width:", *table.width, "pt");
  if (!style.empty()) Html_PutString(Concat(" style=\"", style, "\""));
  Html_PutString(">\n");
}

void Html_ColGroup(std::span<const int> widths) {
  Html_PutString("<COLGROUP>\n");
  // A single column gets no width of its own and is left to that of the table or the cell.
  if (widths.size() < 2) {
    Html_PutString("<COL>\n");
  } else {
    for (const int width : widths) Html_PutString(Concat("<COL style=\"width: ", width, "pt\">\n"));
  }
  Html_PutString("</COLGROUP>\n");
}

void Html_OpenRow(std::optional<int> height) {
  Html_PutString(Concat("<TR", height ? Concat(" style=\"height: ", *height, "pt\"") : "", ">\n"));
}

void Html_OpenCell(const HtmlCell& cell) {
  // Callers cast stored numbers to these enums, so a value without a name can arrive; a horizontal
  // 1, for example, is written as left, and an unknown vertical one as top.
  const char* align = cell.align == HtmlAlign::kCentre ? "center" : cell.align == HtmlAlign::kRight ? "right" : "left";
  const char* verticalAlign = cell.verticalAlign == HtmlVerticalAlign::kBottom   ? "bottom"
                              : cell.verticalAlign == HtmlVerticalAlign::kMiddle ? "middle"
                                                                                 : "top";
  Html_PutString(Concat("\n<TD COLSPAN=", cell.columnSpan, " ROWSPAN=", cell.rowSpan, " align=\"", align,
                        "\" valign=\"", verticalAlign, "\"", WidthAttribute(cell.width), ">\n"));
}

void Html_OpenPlainCell(int width) {
  Html_PutString(Concat("\n<TD align=\"left\" valign=\"top\"", WidthAttribute(width), ">\n"));
}

void Html_OpenLayoutTable(int width) {
  // Leaves the table, its row and its cell open; Html_CloseLayoutTable has to follow once the
  // content is written.
  Html_PutString(Concat("<TABLE style=\"width:", width, "pt\" border=\"0\" cellspacing=\"0\">\n<TR>\n"));
  Html_PutString(Concat("<TD style=\"width:", width, "pt\" align=\"left\" valign=\"top\">\n"));
}

void Html_CloseLayoutTable() { Html_PutString("</TD>\n</TR>\n</TABLE>\n"); }

void Html_NavigationBar(const HtmlNavigation& bar) {
  if (bar.previous.empty() && bar.next.empty()) return;
  Html_PutString("<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0 WIDTH=100");
  if (bar.position)
    Html_PutString(
        Concat(" style=\"position:absolute; left:", bar.position->left, "pt; top:", bar.position->top, "pt\""));
  Html_PutString(">\n<TR>");
  PutButton(bar, Html_Link(bar.basePath, bar.index), "index.gif");
  // The previous page has a path of its own because it may lie in another folder than the rest;
  // the next page is looked for under the base path.
  PutPageButton(bar, bar.previousPath, bar.previous, "but-prev.gif");
  Html_PutString(
      Concat(kNavigationCell, "\n<FONT SIZE=2><P ALIGN=\"CENTER\"><b>", bar.pageNumber, "</b></FONT></TD>\n"));
  PutPageButton(bar, bar.basePath, bar.next, "but-next.gif");
  Html_PutString("</TR>\n</TABLE>\n");
}

void Html_InlineImage(std::string_view basePath, const char* name) {
  Html_PutString(Concat("\n<IMG SRC=\"", PictureLink(basePath, name ? name : ""), "\">\n"));
}

void Html_PositionedImage(HtmlPosition position, int width, int height, std::string_view basePath, const char* name) {
  Html_PutString(Concat("<IMG STYLE=\"position:absolute; top:", position.top, "pt; left:", position.left,
                        "pt; width:", width, "pt; height:", height, "pt\" SRC=\"",
                        PictureLink(basePath, name ? name : "unknown"), "\">\n"));
}

}  // namespace lumorix
