// The text of a zone in a PDF content stream. Every run is placed on its own and stretched to its measured width.
#include <algorithm>
#include <utility>

#include "engine/result/accessors.h"
#include "engine/writers/pdf_internal.h"
#include "engine/writers/run_writer.h"
#include "engine/writers/standard_widths.h"

namespace lumorix {
namespace {

constexpr int kUnscaled = 100;
constexpr int kUnderlineDrop = 2;  // These two in points.
constexpr int kBaselineShift = 5;

// The percentage that brings the cells to `width` points: in proportion when narrowing, and at most twice as wide.
int Pdf_HorizontalScale(int width, const DocFont& font, std::span<const DocCell> cells) {
  int64_t thousandths = 0;
  for (const DocCell& cell : cells) thousandths += Pdf_StandardWidth(font, cell.code);
  const auto natural = static_cast<int64_t>(static_cast<float>(thousandths) * font.pointSize / 1000);
  if (natural < width) return static_cast<int>(200 - (width / 2 + natural * 100) / width);
  if (natural > width && natural > 0) return static_cast<int>((natural / 2 + width * 100) / natural);
  return kUnscaled;
}

class PdfZoneWriter final : RunWriter {
 public:
  explicit PdfZoneWriter(DocZone& zone) : RunWriter(zone, Pdf_Grid(), Pdf_State().linesAreRelative) {}

  void Write() {
    DocLine* line = Res_FirstLine(&zone_);
    if (line) minimumX_ = line->left;
    for (; line; line = Res_NextLine(line)) WriteLine(*line);
  }

 private:
  void BeginLine(const DocLine&, PagePoint start) override {
    runX_ = start.x;
    underlineY_ = start.y - kUnderlineDrop;
    afterPicture_ = false;
  }

  void MoveTo(PagePoint point) override { Emit("1 0 0 1 ", point, " Tm\n"); }

  void SelectFont(const PdfFontRecord& font) override {
    int resource = 1;
    if (font.name == "C") resource = 1 + font.styleIndex;
    if (font.IsHelvetica()) resource = 5 + font.styleIndex;
    if (font.IsTimes()) resource = 9 + font.styleIndex;
    Emit("/F", resource, " ", font.pointSize, " Tf\n");
  }

  // An underline leaves out the gaps, unless they are filled with underscores.
  void EnterGap(const TextRun& run) override {
    const WhiteMarkup& gap = *run.gapBefore;
    runX_ = PointsX(gap.gapEnd);
    if (!underlined_ || onLeader_ || gap.leader[0] == '_') return;
    DrawUnderline(std::max<int>(gap.gapStart, minimumX_));
    pieceStart_ = runX_;
  }

  void PrepareRun(TextRun& run) override {
    if (underlined_ && std::exchange(underlineCarried_, false)) pieceStart_ = PointsX(run.line->left);
  }

  void WriteWord(const TextRun& run) override {
    afterPicture_ = false;
    const bool asPicture = Pdf_IsPictureWord(run.Word());
    if (asPicture) Emit("3 Tr\n");
    WriteRun(run);
    if (!asPicture) return;
    Emit("0 Tr\n");
    const bool relative = Pdf_State().linesAreRelative;
    Pdf_PaintPictureWord(run.Word(), run.Left() + (relative ? zone_.extents.left : 0),
                         run.line->baseline + (relative ? zone_.extents.top : 0));
    afterPicture_ = true;
  }

  void WriteRun(const TextRun& run) {
    MoveTo({runX_, baseline_});
    WriteCells(run, /*punctuationLeads=*/true);
    CloseString();
    if (EndUnderlineAfter(run) && !onLeader_) DrawUnderline(run.Right());
  }

  void WriteCharacter(const TextRun& run, uint8_t code) override {
    if (!stringOpen_) {
      const int scale =
          Pdf_HorizontalScale(Pdf_ToPoints(run.Right() - run.Left()), Doc_Font(Doc_Document().format.currentFont),
                              Res_Cells(zone_, run.firstCell, run.lastCell));
      scaled_ = scale != kUnscaled;
      if (scaled_) Emit(scale > 0 ? scale : kUnscaled, " Tz\n");
      OpenString();
    }
    PutTextChar(code);
  }

  void WriteChange(const DocLine& line, ChangeTag tag) override {
    if (tag == ChangeTag::kSoftHyphen) afterPicture_ ? WriteHiddenHyphen(line) : PutTextChar('-');
    if (tag == ChangeTag::kToggleLowered) ToggleRise(Pdf_State().lowered, -kBaselineShift);
    if (tag == ChangeTag::kToggleRaised) ToggleRise(Pdf_State().raised, kBaselineShift);
  }

  // A picture word shows its own hyphen, and has made the text position start afresh.
  void WriteHiddenHyphen(const DocLine& line) {
    Emit("3 Tr\n");
    MoveTo({PointsX(line.right), baseline_});
    Emit("(-) Tj\n0 Tr\n");
  }

  void ToggleRise(bool& shifted, int shift) const {
    shifted = !shifted;
    Emit(stringOpen_ ? ") Tj\n" : "", shifted ? shift : 0, " Ts\n", stringOpen_ ? "\n(" : "");
  }

  void EndString() override {
    Emit(") Tj\n");
    if (std::exchange(scaled_, false)) Emit(kUnscaled, " Tz\n");
  }

  void StartUnderlinePiece() override { pieceStart_ = runX_; }

  void EndUnderlineAtLineEnd(const DocLine& line, bool continues) override {
    DrawUnderline(line.right);
    underlineCarried_ = continues;
  }

  void DrawUnderline(int endX) {
    if (!Pdf_State().drawsUnderlines) return;
    CloseString();
    Emit("ET\n1 w\n", pieceStart_, " ", underlineY_, " m\n", PointsX(endX), " ", underlineY_, " l\nS\nBT\n");
  }

  int minimumX_ = 0;
  int runX_ = 0;  // These three in points.
  int pieceStart_ = 0;
  int underlineY_ = 0;
  bool underlineCarried_ = false;  // From the line before.
  bool scaled_ = false;
  bool afterPicture_ = false;
};

}  // namespace

void Pdf_WriteZoneText(DocZone& zone) { PdfZoneWriter(zone).Write(); }

}  // namespace lumorix
