// The two files that go with the HTML pages of a document: the style sheet and the index.
#include "engine/words/charset.h"
#include "engine/writers/html_internal.h"

namespace lumorix {
namespace {

template <typename... Pieces>
void PutLine(CIoCallbacks& stream, const Pieces&... pieces) {
  const std::string line = Concat(pieces..., "\n");
  stream.Write(line.data(), 1, static_cast<int>(line.size()));
}

const char* FamilyOf(const DocFont& font) {
  if (font.fontClass == DocFontClass::kSansSerif) {
    return R"("Arial Narrow","Helvetica Narrow","Arial","Helvetica",sans-serif)";
  }
  return font.charsPerInch >= 0 ? R"("Courier New",monospace,serif)"
                                : R"("Times New Roman","Times Roman","Times",serif)";
}

// Smaller type keeps the lines of a positioned page from running into their neighbours.
int ReducedSize(int points) {
  const int reduced = points - points * (points <= 25 ? 10 : 20) / 100;
  // A size that comes out negative is no size to shrink: the font keeps its own.
  return reduced < 0 ? points : reduced;
}

void Html_StyleClass(int index, const DocFont& font, CIoCallbacks& stream, bool reduce) {
  PutLine(stream, ".f", index);
  PutLine(stream, "{");
  PutLine(stream, "    font-family: ", FamilyOf(font), ";");
  PutLine(stream, "    font-size: ", reduce ? ReducedSize(font.pointSize) : font.pointSize, "pt;");
  if (font.IsItalic()) PutLine(stream, "    font-style: italic;");
  PutLine(stream, "    font-weight: ", font.IsBold() ? "bold" : "normal", ";");
  PutLine(stream, "}");
}

void PutIndexRow(CIoCallbacks& stream, const HtmlPageRecord& page, std::string_view path) {
  std::string title;
  for (const char byte : std::string_view(page.title)) {
    title += Html_Character(static_cast<uint8_t>(byte), Html_Document().codePage);
  }
  PutLine(stream, "<tr>");
  PutLine(stream, "<td><a href=\"", Html_Link(path, page.fileName), "\"><b>", page.pageNumber, "</b></a></td>");
  PutLine(stream, "<td>", title, "...</td>");
  PutLine(stream, "</tr>");
}

// Font 0, the default, and every font that the document defines.
void Html_WriteStyleClasses(CIoCallbacks& stream) {
  const OutputFormat mode = Html_Document().mode;
  const bool reduce = mode == OutputFormat::kHtmlFlowing || mode == OutputFormat::kHtmlPositioned;
  for (int index = 0; index < kDocFontCount; ++index) {
    const DocFont& font = Doc_Font(index);
    if (index == 0 || font.flags.Has(DocFontFlag::kDefined)) Html_StyleClass(index, font, stream, reduce);
  }
}

// One row for each page written.
void Html_WriteIndexPage(CIoCallbacks& stream, int codePage) {
  PutLine(stream, "<html>");
  PutLine(stream, "<head>");
  PutLine(stream, Html_ContentTypeLine(codePage != 0 ? codePage : kCodePageLatin1), "</head>");
  PutLine(stream, "<body bgcolor=\"#FFFFFF\">");
  PutLine(stream, "<table border=\"0\">");
  const DocList<HtmlPageRecord>& pages = Doc_Document().htmlPages;
  for (const HtmlPageRecord& page : pages) {
    const bool isFirst = &page == pages.first;
    PutIndexRow(stream, page, Html_Parameter(isFirst ? EngineParam::kHtmlFirstPagePath : EngineParam::kHtmlBasePath));
  }
  for (const char* line : {"</table>", "</body>", "</html>"}) PutLine(stream, line);
}

}  // namespace

int Html_WriteStyleSheet(CIoCallbacks& stream) {
  Html_WriteStyleClasses(stream);
  return kOk;
}

int Html_WriteIndex(CIoCallbacks& stream) {
  Html_WriteIndexPage(stream, Html_Document().codePage);
  return kOk;
}

}  // namespace lumorix
