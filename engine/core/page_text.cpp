/*
 * Delivers the current page as text in the format asked for. D_FinishPageText runs the format
 * analysis and marks the text finalised; D_GetPageText then checks state and format, has the
 * matching writer produce the page and drains the output queue into the caller's stream. Most
 * formats need the finalised text, but kPdf may be had earlier and kTrovUnfinished only earlier.
 * D_StopOutput discards the page at once, or leaves a request flag when text is just being
 * finished or written.
 */
#include "engine/core/page_text.h"

#include <algorithm>

#include "engine/core/error_codes.h"
#include "engine/core/output_queue.h"
#include "engine/core/page_image.h"
#include "engine/core/parameters.h"
#include "engine/core/region.h"
#include "engine/core/status.h"
#include "engine/format/format_analysis.h"
#include "engine/result/document.h"
#include "engine/result/output_loop.h"
#include "engine/result/text_writer.h"
#include "engine/result/trov_writer.h"
#include "engine/result/zone_selection.h"
#include "engine/words/charset.h"
#include "engine/writers/html_writer.h"
#include "engine/writers/page_description.h"
#include "engine/writers/pdf_writer.h"
#include "engine/writers/postscript_writer.h"

namespace lumorix {
namespace {

using PageWriter = void (*)(PageDoc& page, ZoneSelection selection);

// Fits a writer that knows only whole pages to the PageWriter signature. The selection is dropped,
// so PostScript, PDF and HTML cover the page whatever zones were chosen.
template <void (*kWrite)(PageDoc&)>
void WriteWholePage(PageDoc& page, ZoneSelection) {
  kWrite(page);
}

// Null for a code that names no format.
PageWriter WriterOf(OutputFormat format) {
  switch (format) {
    case OutputFormat::kWideText:
    case OutputFormat::kWideTextWithMark:
    case OutputFormat::kLatin1Text:
    case OutputFormat::kStoredBytesText: return Txt_WritePage;
    case OutputFormat::kTrov:
    case OutputFormat::kTrovPositioned: return Trov_WritePage;
    case OutputFormat::kTrovUnfinished: return Trov_WritePageV3;
    case OutputFormat::kPostScript: return WriteWholePage<Ps_WritePage>;
    case OutputFormat::kPdf: return WriteWholePage<Pdf_WritePage>;
    case OutputFormat::kHtmlFlowing:
    case OutputFormat::kHtmlPositioned:
    case OutputFormat::kHtmlColumns:
    case OutputFormat::kHtmlPlain: return WriteWholePage<Html_WritePage>;
  }
  return nullptr;
}

// During recognition there is text to ask for only when one region is read on its own, and a container only once all
// its lines are in.
int CheckTextIsAvailable() {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kPageText)) return refusal;
  if (!Eng_HasStatus(StatusFlag::kRecognizing)) return kOk;
  // Regions count from 1, so a smaller value means that no region is being read on its own and the
  // call is refused.
  const int region = Prop_GetStatus(StatusField::kSingleRegion);
  const bool complete =
      region >= 1 && (!Rgn_IsContainerKind(region) || Rgn_TestFlags(region, RegionFlag::kLinesTakenUp));
  return complete ? kOk : kErrWrongState;
}

int CheckFormatSuitsPage(OutputFormat format) {
  const DocZone* firstZone = Doc_CurrentPage().zones.first;
  // Only the first zone's code page is compared, and a page without zones passes.
  if (format == OutputFormat::kLatin1Text && firstZone && firstZone->codePage != kCodePageLatin1) {
    return kErrCodePageMismatch;
  }
  const bool hasLatin1Fonts = format == OutputFormat::kPdf || format == OutputFormat::kPostScript;
  // Comes before the state check, so a page with other characters gets kErrCodePageMismatch even
  // when its text is not finalised.
  if (hasLatin1Fonts && !Out_IsLatin1Page(Doc_CurrentPage())) return kErrCodePageMismatch;
  const bool finalised = Eng_HasStatus(StatusFlag::kTextFinalised);
  if (format == OutputFormat::kTrovUnfinished) return finalised ? kErrBadArgument : kOk;
  return finalised || format == OutputFormat::kPdf ? kOk : kErrWrongState;
}

void AnalyzePage(bool quick) {
  // Eng_StopOutput looks at this flag to tell that the page is in use.
  const StatusFlagScope busy(StatusFlag::kFinalisingText);
  Trov_EndOutput();
  FA_AnalyzePage(Doc_CurrentPage(), true, quick);
}

void Eng_QuickAnalyzePage() { AnalyzePage(true); }

int Eng_SelectOutputFormat(OutputFormat format) {
  // Refusing unknown formats here is what lets Eng_WritePageText call the result of WriterOf
  // without a null test.
  if (!WriterOf(format)) return kErrBadArgument;
  Doc_Document().outputFormat = static_cast<int>(format);
  return kOk;
}

void Eng_WritePageText(ZoneSelection selection) {
  PageDoc& page = Doc_CurrentPage();
  if (!Out_IsWholePage(selection)) {
    // Tables are moved to the front only for a whole page, so a partial selection switches this
    // off both in the parameter and on the page. This function does not switch it back on.
    Prop_SetEngineParam(EngineParam::kTablesFirst, 0);
    page.flags.Clear(PageDocFlag::kTablesFirst);
  }
  WriterOf(Eng_CurrentOutputFormat())(page, selection);
}

void DiscardOutput() {
  Doc_DiscardPage();
  Eng_OutDestroyQueue();
  Eng_ClearStatusFlags(StatusFlag::kStopOutputRequested);
}

int Eng_OutputPageText(CIoCallbacks& stream, ZoneSelection selection) {
  // Takes up a stop requested while the text was being finished, before anything is written.
  if (Eng_IsOutputStopped()) {
    DiscardOutput();
    return kErrNoOutput;
  }
  const StatusFlagScope busy(StatusFlag::kWritingText);
  Eng_WritePageText(selection);
  return Eng_OutDrain(stream);
}

}  // namespace

OutputFormat Eng_CurrentOutputFormat() { return static_cast<OutputFormat>(Doc_Document().outputFormat); }

void Eng_OutRelease() {
  Eng_OutDestroyQueue();
  Doc_Document().outputFormat = Prop_GetEngineParam(EngineParam::kDefaultOutputFormat);
}

void Eng_StopOutput() {
  if (Eng_StatusFlags().HasAny({StatusFlag::kWritingText, StatusFlag::kFinalisingText})) {
    // The running analysis or writer still uses the page, so only the queue goes now; the page
    // itself is discarded when Eng_OutputPageText finds the request.
    Eng_SetStatusFlags(StatusFlag::kStopOutputRequested);
    Eng_OutDestroyQueue();
    return;
  }
  Trov_EndOutput();
  DiscardOutput();
}

int D_FinishPageText() {
  if (const int refusal = CheckTextIsAvailable()) return refusal;
  AnalyzePage(false);
  Img_PutBackErasedGraphics();
  // Set last, so that the text counts as final only after the analysis has run through.
  Eng_SetStatusFlags(StatusFlag::kTextFinalised);
  return kOk;
}

int D_GetPageText(CIoCallbacks& stream, OutputFormat format, int pageNumber, ZoneSelection selection) {
  if (const int refusal = CheckTextIsAvailable()) return refusal;
  if (const int refusal = CheckFormatSuitsPage(format)) return refusal;
  // CheckFormatSuitsPage has let this format through only for text not yet finalised, so a quick
  // analysis stands in for the full one.
  if (format == OutputFormat::kTrovUnfinished) Eng_QuickAnalyzePage();
  if (const int refusal = Eng_SelectOutputFormat(format)) return refusal;

  // Negative numbers are raised to 0 before the narrowing to 16 bits, which would otherwise make
  // 65533 of -3. The status field below takes the number as given.
  Doc_CurrentPage().pageNumber = static_cast<uint16_t>(std::max(pageNumber, 0));
  Prop_SetStatus(StatusField::kPageNumber, pageNumber);
  return Eng_OutputPageText(stream, selection);
}

int D_StopOutput() {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kStopOutput)) return refusal;
  Eng_StopOutput();
  return kOk;
}

}  // namespace lumorix
