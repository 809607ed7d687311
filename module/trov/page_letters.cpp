#include "module/trov/page_letters.h"

#include <span>
#include <string>

#include "engine/core/scope_guard.h"
#include "module/log.h"
#include "module/trov/page_walk.h"

namespace lumorix {
namespace {

using host::LETTER;

bool IsSpace(const LETTER& letter) { return letter.character == u' '; }

// The container takes spaces and line ends as calls of their own. The letters come in runs, so what a letter's
// handling needs of the one before it is kept here.
class HandOver {
 public:
  explicit HandOver(host::CLetterCont& container) : container_(container) {}

  void operator()(std::span<LETTER> letters, const LETTER* next) {
    if (!next && !letters.empty()) letters.back().flags |= LETTER::kLastOfPage;
    for (size_t i = 0; i < letters.size(); ++i) {
      LETTER& letter = letters[i];
      const LETTER* following = i + 1 < letters.size() ? &letters[i + 1] : next;
      const bool isSpace = IsSpace(letter);
      Place(letter, following);
      previousIsSpace_ = isSpace;
    }
  }

 private:
  void Place(LETTER& letter, const LETTER* following) {
    const bool endsLine = letter.Has(LETTER::kLineEnd);
    if (endsLine && letter.character == u'-') {
      // After a word it is a hyphen, and the word goes on in the next line; on its own it is a dash.
      const bool standsAlone = afterBreak_ || previousIsSpace_;
      const bool spaceFollows = following && IsSpace(*following);
      container_.AddLetter(letter);
      if (standsAlone && !spaceFollows) container_.AddLineEnd();
    } else if (endsLine) {
      letter.flags = (letter.flags & ~LETTER::kLineEnd) | LETTER::kWordEnd;
      if (!IsSpace(letter)) container_.AddLetter(letter);
      container_.AddLineEnd();
    } else if (!IsSpace(letter)) {
      container_.AddLetter(letter);
    } else if (afterBreak_) {
      return;
    } else {
      container_.AddSpace(letter.RightEdge(), letter.spaceCount, /*isTab=*/false);
    }
    afterBreak_ = endsLine;
  }

  host::CLetterCont& container_;
  bool afterBreak_ = true;
  bool previousIsSpace_ = false;
};

void MakeLetters(std::string_view text, host::CPage& page, const host::CImage& image, host::CLetterCont& container,
                 const std::function<void()>& textRead) {
  // Noted here and handed to the host's report once the warnings have closed their file.
  std::string unwrittenDebugLog;
  const ScopeGuard report([&] { page.report.SetUnwrittenDebugLog(unwrittenDebugLog); });
  const ParserWarnings warnings(unwrittenDebugLog);
  TrovPage model;
  ParseTROV2Obj(text, model, warnings);
  if (textRead) textRead();
  image.Acquire(0);
  const ScopeGuard release([&] { image.Release(); });
  WalkPage(model, image, page.zones, container, warnings, HandOver(container));
}

}  // namespace

bool ParseTROV(std::string_view text, host::PageHandle page, host::CLetterCont& container,
               const std::function<void()>& textRead) {
  constexpr char kName[] = "ParseTROV";
  Log_Entry({kName, kParserSource}, "TROVBuff=%p BuffSize=%d hPage=%p lpLC=%p", text.data(),
            static_cast<int>(text.size()), page, &container);
  host::CPage* hostPage = host::CPage::CheckHandle(page);
  if (!hostPage) {
    Log_Error({kName, kParserSource}, "Invalid page!");
    Log_ReturnError({kName, kParserSource}, 0);
    return false;
  }
  const host::CImage* image = nullptr;
  if (const host::HostResult result = host::ImgGetImg(page, host::kOcrImageIndex, image); result != host::kSuccess) {
    Log_Error({kName, kParserSource}, "ImgGetImg(II_OCR) failed!");
    Log_ReturnError({kName, kParserSource}, result);
    return false;
  }

  MakeLetters(text, *hostPage, *image, container, textRead);
  Log_Return({kName, kParserSource}, host::kSuccess);
  return true;
}

}  // namespace lumorix
