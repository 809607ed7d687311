// The text of a zone in a PDF content stream. Every run is placed on its own and stretched to its measured width.
#include <algorithm>
#include <utility>

#include "engine/result/accessors.h"
#include "engine/writers/pdf_internal.h"
#include "engine/writers/run_writer.h"
#include "engine/writers/standard_widths.h"

namespace lumorix {
namespace {

constexpr int kUnscaled = 1000;     // Tenths of a percent.
constexpr int kUnderlineDrop = 20;  // Tenths of a point, as are all places of the text.
constexpr int kBaselineShift = 5;   // Points.
constexpr uint8_t kRejectMark = '~';

constexpr int64_t CeilingOf(int64_t numerator, int64_t denominator) {
  return numerator / denominator + (numerator % denominator > 0 ? 1 : 0);
}

// In tenths of a percent, the scale that brings the cells to `width` tenths of a point: in proportion when narrowing,
// and linearly up to twice as wide when widening, which never overruns the box. The cells' width is taken exactly
// and the scale cut toward the box: whole points and percents let a word run a point or more into the gap after it.
int Pdf_HorizontalScale(int width, const DocFont& font, std::span<const DocCell> cells) {
  int64_t thousandths = 0;
  // A cell that could not be read is shown as the reject mark, and takes its room.
  for (const DocCell& cell : cells) {
    thousandths += Pdf_StandardWidth(font, cell.code == kUnrecognisedCell ? kRejectMark : cell.code);
  }
  const int64_t natural = thousandths * font.pointSize;  // Both in thousandths of a point.
  const int64_t box = int64_t{width} * 100;
  if (natural < box) return static_cast<int>(2 * kUnscaled - CeilingOf(natural * kUnscaled, box));
  if (natural > box && natural > 0) return static_cast<int>(box * kUnscaled / natural);
  return kUnscaled;
}

// The string primitives of the content stream.

void Pdf_SetTextMatrix(PagePoint origin) { Pdf_Put("1 0 0 1 ", Tenths{origin.x}, " ", Tenths{origin.y}, " Tm\n"); }
void Pdf_OpenString() { Pdf_Put("("); }
void Pdf_CloseString() { Pdf_Put(") Tj\n"); }
void Pdf_SetHorizontalScale(int tenthsOfPercent) { Pdf_Put(Tenths{tenthsOfPercent}, " Tz\n"); }
void Pdf_ResetHorizontalScale() { Pdf_SetHorizontalScale(kUnscaled); }
void Pdf_PutRejectMark() { Pdf_Put(static_cast<char>(kRejectMark)); }

// Of the page being written.
PdfFontRecords fontRecords;

void Pdf_SelectFont(int fontIndex, const PdfFontRecords& records) {
  const PdfFontRecord& font = records[fontIndex];
  int resource = 1;
  if (font.name == "C") resource = 1 + font.styleIndex;
  if (font.IsHelvetica()) resource = 5 + font.styleIndex;
  if (font.IsTimes()) resource = 9 + font.styleIndex;
  Pdf_Put("/F", resource, " ", font.pointSize, " Tf\n");
}

class PdfZoneWriter final : RunWriter {
 public:
  explicit PdfZoneWriter(DocZone& zone) : RunWriter(zone, Pdf_TextGrid(), Pdf_State().linesAreRelative) {}

  void Write() {
    DocLine* line = Res_FirstLine(&zone_);
    if (line) minimumX_ = line->left;
    for (; line; line = Res_NextLine(line)) {
      Pdf_WriteLine(*line);
      CloseString();
    }
  }

 private:
  void Pdf_WriteLine(DocLine& line) {
    const PagePoint start = StartLine(line);
    runX_ = start.x;
    underlineY_ = start.y - kUnderlineDrop;
    afterPicture_ = false;
    SelectPendingFont(line);
    Pdf_WriteLineSegments(line);

    const bool underlined = ApplyLineEndChanges(line);
    if (underlined == underlined_) return;
    underlined_ = underlined;
    if (onLeader_) return;
    // The underline ends or passes at the line end; it goes on when the next line toggles it at once.
    Pdf_DrawUnderline(line.right);
    underlineCarried_ = Pdf_TakeNextLineUnderline(line);
    if (underlineCarried_) underlined_ = !underlined;
  }

  void Pdf_WriteLineSegments(DocLine& line) { WalkLineSegments(line); }
  bool Pdf_TakeNextLineUnderline(const DocLine& line) { return TakeNextLineUnderline(line); }

  void MoveTo(PagePoint point) override { Pdf_SetTextMatrix(point); }

  void SelectFont(int fontIndex) override { Pdf_SelectFont(fontIndex, fontRecords); }

  void EnterGap(const TextRun& run) override { Pdf_EnterGap(run); }

  // An underline leaves out the gaps, unless they are filled with underscores.
  void Pdf_EnterGap(const TextRun& run) {
    const WhiteMarkup& gap = *run.gapBefore;
    runX_ = PointsX(gap.gapEnd);
    if (!underlined_ || onLeader_ || gap.leader[0] == '_') return;
    Pdf_DrawUnderline(std::max<int>(gap.gapStart, minimumX_));
    pieceStart_ = runX_;
  }

  void PrepareRun(TextRun& run) override {
    if (underlined_ && std::exchange(underlineCarried_, false)) pieceStart_ = PointsX(run.line->left);
  }

  void WriteWord(const TextRun& run) override {
    afterPicture_ = false;
    const bool asPicture = Pdf_IsPictureWord(run.Word());
    if (asPicture) Pdf_Put("3 Tr\n");
    Pdf_WriteRun(run);
    if (!asPicture) return;
    Pdf_Put("0 Tr\n");
    const bool relative = Pdf_State().linesAreRelative;
    Pdf_PaintPictureWord(run.Word(), run.Left() + (relative ? zone_.extents.left : 0),
                         run.line->baseline + (relative ? zone_.extents.top : 0));
    afterPicture_ = true;
  }

  void Pdf_WriteRun(const TextRun& run) {
    Pdf_SetTextMatrix({runX_, baseline_});
    WriteCells(run, /*punctuationLeads=*/true);
    CloseString();
    if (EndUnderlineAfter(run) && !onLeader_) Pdf_DrawUnderline(run.Right());
  }

  void WriteCharacter(const TextRun& run, uint8_t code) override {
    // A run that starts with a reject mark is fitted as well: at its natural width it may reach into the next word.
    if (!stringOpen_) Pdf_OpenFittedString(run);
    code == kUnrecognisedCell ? Pdf_PutRejectMark() : Pdf_PutTextChar(code);
  }

  void Pdf_OpenFittedString(const TextRun& run) {
    const int scale =
        Pdf_HorizontalScale(PointsX(run.Right()) - PointsX(run.Left()), Doc_Font(Doc_Document().format.currentFont),
                            Res_Cells(zone_, run.firstCell, run.lastCell));
    scaled_ = scale != kUnscaled;
    if (scaled_) Pdf_SetHorizontalScale(scale > 0 ? scale : kUnscaled);
    OpenString();
  }

  void Pdf_PutTextChar(uint8_t code) { PutTextChar(code); }

  void WriteChange(const DocLine& line, ChangeTag tag) override {
    if (tag == ChangeTag::kSoftHyphen) afterPicture_ ? WriteHiddenHyphen(line) : Pdf_PutTextChar('-');
    if (tag == ChangeTag::kToggleLowered) Pdf_SetRise(Pdf_State().lowered, -kBaselineShift);
    if (tag == ChangeTag::kToggleRaised) Pdf_SetRise(Pdf_State().raised, kBaselineShift);
  }

  // A picture word shows its own hyphen, and has made the text position start afresh.
  void WriteHiddenHyphen(const DocLine& line) {
    Pdf_Put("3 Tr\n");
    Pdf_SetTextMatrix({PointsX(line.right), baseline_});
    Pdf_Put("(-) Tj\n0 Tr\n");
  }

  // Each toggle shifts the baseline by `shift` points and then puts it back; an open string is cut around it.
  void Pdf_SetRise(bool& shifted, int shift) const {
    shifted = !shifted;
    if (stringOpen_) Pdf_CloseString();
    Pdf_Put(shifted ? shift : 0, " Ts\n");
    if (!stringOpen_) return;
    Pdf_Put("\n");
    Pdf_OpenString();
  }

  void BeginString() override { Pdf_OpenString(); }

  void EndString() override {
    Pdf_CloseString();
    if (std::exchange(scaled_, false)) Pdf_ResetHorizontalScale();
  }

  void StartUnderlinePiece() override { pieceStart_ = runX_; }

  void Pdf_DrawUnderline(int endX) {
    if (!Pdf_State().drawsUnderlines) return;
    CloseString();
    const Tenths y{underlineY_};
    Pdf_Put("ET\n1 w\n", Tenths{pieceStart_}, " ", y, " m\n", Tenths{PointsX(endX)}, " ", y, " l\nS\nBT\n");
  }

  int minimumX_ = 0;
  int runX_ = 0;  // These three in tenths of a point.
  int pieceStart_ = 0;
  int underlineY_ = 0;
  bool underlineCarried_ = false;  // From the line before.
  bool scaled_ = false;
  bool afterPicture_ = false;
};

}  // namespace

void Pdf_PrepareFontRecords() { Out_PrepareFontRecords(fontRecords); }

void Pdf_WriteZoneText(DocZone& zone) { PdfZoneWriter(zone).Write(); }

}  // namespace lumorix
