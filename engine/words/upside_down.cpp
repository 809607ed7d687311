#include "engine/words/upside_down.h"

#include <algorithm>
#include <utility>

#include "engine/chars/chunk_recognition.h"
#include "engine/core/page_image.h"
#include "engine/fragments/span.h"
#include "engine/words/word_text.h"
#include "engine/zones/text_measures.h"

namespace lumorix {
namespace {

constexpr int kMinVotingConfidence = 351;
constexpr int kClearlyUpright = 25;  // A vote that makes reading the line turned needless.
constexpr int kDecisiveLead = 5;

struct OrientationVote {
  int vote = 0;  // For upright.
  int measuredLines = -1;
  // On a page with enough lines, those in the top and bottom margins, such as a fax header, do not vote.
  int bandTop = 0;
  int bandBottom = 0;
} state;

bool IsAnalysingPage() { return Eng_HasStatus(StatusFlag::kProcessingPage); }

void Decide(bool upright) { Prop_SetStatus(StatusField::kPageOrientation, upright ? kPageUpright : kPageUpsideDown); }

bool LiesInMargin(const WordChunk& word) {
  return !IsAnalysingPage() && state.measuredLines >= 4 &&
         (word.box.bottom < state.bandTop || word.box.top > state.bandBottom);
}

Box Turned(const Box& box, int width, int height) {
  return Box::FromEdges(height - box.bottom, height - box.top, width - box.right, width - box.left);
}

void TurnFragment(SpanFragment& fragment, int width, int height) {
  fragment.box = Turned(fragment.box, width, height);
  for (Span& span : fragment.Spans()) {
    const Box turned = Turned({span.row, span.row, span.first, span.last}, width, height);
    span.row = turned.top;
    span.first = turned.left;
    span.last = turned.right;
  }
  std::swap(fragment.firstSpan, fragment.lastSpan);
}

// Reads the word upside down and puts it back as it was. Not for the last attempt, which may free a word.
int ScoreTurned(WordChunk& word, WordMode mode) {
  const WordChunk upright = word;
  const int width = upright.box.right + 1;
  const int height = upright.box.bottom + 1;
  word.chunks = nullptr;
  word.flags.Clear(WordFlag::kConfirmed);
  Word_Rotate180(word, width, height);
  WordChunk* cursor = &word;
  Chunk_SegmentWord(cursor, mode);
  const int score = Word_UprightScore(word);

  Chunk_FreeChain(std::exchange(word.chunks, upright.chunks));
  // Turned back about the same corner, and with the flags and marks it had, so that the test leaves no trace.
  Word_Rotate180(word, width, height);
  word.box = upright.box;
  word.flags = upright.flags;
  word.marks = upright.marks;
  return score;
}

}  // namespace

void Word_ResetUpsideDownTest() {
  state = {};
  if (IsAnalysingPage()) return;
  const PageImageState& page = Img_State();
  const int margin = page.height > 2 * page.yDpi ? page.yDpi / 2 : 0;
  state = {.measuredLines = Zone_GetMeasuredCountTotal(), .bandTop = margin, .bandBottom = page.height - margin};
}

int Word_UprightScore(const WordChunk& word) {
  int unread = 0;
  int telling = 0;
  for (const Chunk& chunk : ChunksOf(word)) {
    if (chunk.guesses == nullptr) ++unread;
    if (Chunk_BestConfidence(&chunk) < kMinVotingConfidence) continue;
    for (char character : chunk.guesses->Text()) {
      if (character != '_' && !Cset_TestShapeFlags(character, ShapeFlag::kReadsUpsideDown)) ++telling;
    }
  }
  return std::max(0, telling - unread / 2) * (word.flags.Has(WordFlag::kConfirmed) ? 2 : 1);
}

void Line_TestUpsideDown(WordChunk*& word, WordMode mode) {
  word->flags.Set(WordFlag::kUpsideDownTested);
  if (word->marks.Has(WordMark::kOutsideBand)) return;
  if (!IsAnalysingPage() && mode == WordMode::kLast) Decide(state.vote >= 0);
  TextLine* line = word->line;
  if (Prop_GetStatus(StatusField::kPageOrientation) != 0 || line == nullptr ||
      line->flags.Has(LineFlag::kUpsideDownTested)) {
    return;
  }
  line->flags.Set(LineFlag::kUpsideDownTested);
  if (LiesInMargin(*word)) return;

  for (const WordChunk& other : WordsOf(*line)) state.vote += Word_UprightScore(other);
  if (state.vote >= kClearlyUpright) return Decide(true);
  const WordMode easierMode = mode == WordMode::kLast ? WordMode::kRetry : WordMode::kFirst;
  for (WordChunk& other : WordsOf(*line)) {
    // A word whose fragments are already freed has nothing left to read turned.
    if (other.fragments != nullptr) state.vote -= ScoreTurned(other, easierMode);
  }
  if (state.vote >= kDecisiveLead || state.vote <= -kDecisiveLead) Decide(state.vote > 0);
}

void Word_Rotate180(WordChunk& word, int width, int height) {
  word.box = Turned(word.box, width, height);
  SpanFragment* reversed = nullptr;
  while (SpanFragment* fragment = word.fragments) {
    word.fragments = std::exchange(fragment->next, reversed);
    reversed = fragment;
    TurnFragment(*fragment, width, height);
  }
  word.fragments = reversed;
}

}  // namespace lumorix
