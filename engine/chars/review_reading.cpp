/*
 * Lists the characters of a word's chunks for editing, and later deals an edited list back out to
 * the chunks. Each character can carry the number of its chunk; a tied fit goes by these numbers,
 * while a free fit ignores them and compares the text with the chunks' own guesses. Fitting fills
 * a table of costs from the end of the word, then walks it from the front, merging chunks and
 * rewriting guesses. The word is touched only once the table has shown that the whole text fits.
 */
#include "engine/chars/review_reading.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "engine/chars/byte_bitmap.h"
#include "engine/chars/chunk.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/pool_containers.h"
#include "engine/core/status.h"
#include "engine/words/band_filter.h"

namespace lumorix {
namespace {

constexpr size_t kMaxReviewedChunks = 100;
constexpr int kMaxFreeTextMerge = 3;
constexpr int kReadableConfidence = 51;
constexpr int kUnknownTextCost = 4;
constexpr int kUnreachable = std::numeric_limits<int>::max();
constexpr char kRejectText[] = {kRejectCode, '\0'};
constexpr char kUnreadText[] = {kUnreadCode, '\0'};

void AppendChunk(ReviewReading& reading, const Chunk& chunk, int number) {
  const Guess* guess = chunk.guesses;
  // Taken from the first guess, before the next line can move on: a second guess shown in place of
  // a reject still counts as unsure.
  const bool isUnread = !guess || guess->Code() == 0 || guess->Is(kRejectCode);
  if (guess && guess->Is(kRejectCode) && guess->next && guess->next->confidence >= 330) guess = guess->next;
  for (const char code : guess && guess->Code() != 0 ? guess->Text() : kUnreadText) {
    reading.push_back({.code = static_cast<uint8_t>(code),
                       .chunkNumber = number,
                       .isUnsure = isUnread || chunk.flags.Has(ChunkFlag::kUnsure),
                       .percent = static_cast<uint8_t>(guess ? guess->confidence / 10 : 0)});
  }
}

// A space that opens a chunk's text passes its number to the next character and joins the chunk
// before, because a tied step must start on a numbered character and Review_SetChunkText looks for
// a space just at the end. With a in chunk 1 and a space and b in chunk 2, the numbers 1, 2, 2
// become 1, 0, 2.
void AttachSpacesToTheLeft(ReviewReading& reading) {
  int current = 0;
  for (size_t i = 0; i + 1 < reading.size(); ++i) {
    int& number = reading[i].chunkNumber;
    if (number == 0 || number == current) continue;
    if (reading[i].code == ' ') {
      reading[i + 1].chunkNumber = std::exchange(number, 0);
    } else {
      current = number;
    }
  }
}

// How far the chunk lies from the nearest other one, in its own heights and widths.
int IsolationOf(const Chunk& chunk, std::span<Chunk* const> chunks) {
  const Box& box = chunk.box;
  int64_t nearest = std::numeric_limits<int64_t>::max();
  int isolation = 0;
  for (const Chunk* other : chunks) {
    const int across = std::max({0, other->box.left - box.right, box.left - other->box.right});
    const int down = std::max({0, other->box.top - box.bottom, box.top - other->box.bottom});
    const int64_t squared = int64_t{across} * across + int64_t{down} * down;
    if (other == &chunk || squared >= nearest) continue;
    nearest = squared;
    // Counts whole multiples: a gap of 25 beside a chunk 10 wide gives 2, a gap of 9 gives 0. A
    // lone chunk keeps 0.
    isolation = down / std::max(box.Height(), 1) + across / std::max(box.Width(), 1);
  }
  return isolation;
}

// Costs 0 to 3 when a guess has the text, 4 when the confidence is too low to tell, and 5 or more
// when the chunk reads as something else. At confidence 500 a match costs 3 - 2 = 1 and a mismatch
// 2 + 5 = 7.
int MatchCost(const Chunk& chunk, std::string_view text) {
  const Guess* match = Guess_FindText(chunk, text);
  const int confidence = match ? match->confidence : Chunk_BestConfidence(&chunk);
  if (confidence < kReadableConfidence) return kUnknownTextCost;
  return match ? std::max(3 - confidence / 250, 0) : confidence / 250 + 5;
}

// Some chunks and the characters that they become.
struct AlignmentStep {
  int chunks = 0;
  int characters = 0;
};

// The cheapest way to deal out the characters to the chunks, found backwards from the end of the word.
class Alignment {
 public:
  Alignment(std::span<Chunk* const> chunks, const ReviewReading& reading, bool isFreeText)
      : chunks_(chunks),
        reading_(reading),
        isFreeText_(isFreeText),
        cells_((chunks.size() + 1) * (reading.size() + 1)) {
    for (const ReviewCharacter& character : reading) text_ += static_cast<char>(character.code);
    for (const Chunk* chunk : chunks) isolation_.push_back(IsolationOf(*chunk, chunks));
    // Just the corner where chunks and characters both run out starts as reachable, so a fit must
    // use up the whole text.
    cells_.back().cost = 0;
    // Each step takes at least one chunk, so a cell depends only on rows further on, which are
    // solved by then.
    for (int chunk = static_cast<int>(chunks.size()) - 1; chunk >= 0; --chunk) {
      for (int character = 0; character <= std::ssize(text_); ++character) Solve(chunk, character);
    }
  }

  int TotalCost() const { return cells_.front().cost; }
  AlignmentStep StepAt(int chunk, int character) const { return cells_[Index(chunk, character)].step; }
  std::string_view Text(int first, int count) const { return std::string_view(text_).substr(first, count); }

 private:
  struct Cell {
    int cost = kUnreachable;  // From here to the end.
    AlignmentStep step;
  };

  size_t Index(int chunk, int character) const { return chunk * (text_.size() + 1) + character; }

  void Solve(int chunk, int character) {
    const int chunksLeft = static_cast<int>(chunks_.size()) - chunk;
    const int mostChunks = isFreeText_ ? std::min(chunksLeft, kMaxFreeTextMerge) : chunksLeft;
    const int mostCharacters = std::min(static_cast<int>(text_.size()) - character, kMaxGuessLength);
    Cell& cell = cells_[Index(chunk, character)];
    for (int merged = 1; merged <= mostChunks; ++merged) {
      // Only a single chunk of a free fit may end up without text; a merged group has to yield a
      // character.
      for (int length = isFreeText_ && merged == 1 ? 0 : 1; length <= mostCharacters; ++length) {
        const int rest = cells_[Index(chunk + merged, character + length)].cost;
        // Adding a cost to kUnreachable would overflow.
        if (rest == kUnreachable) continue;
        const std::optional<int> cost =
            isFreeText_ ? FreeTextCost(chunk, merged, Text(character, length)) : TiedCost(chunk, character, length);
        // On equal costs the first one tried stays: fewer chunks, then fewer characters.
        if (cost && *cost + rest < cell.cost) cell = {*cost + rest, {merged, length}};
      }
    }
  }

  // The number of merged chunks is settled by the cells further on: with the numbers 1, 2, 4 over
  // four chunks, the second step must take chunks 2 and 3, since no character could start chunk 3.
  // A fit costs 0, so what counts is whether the end can be reached.
  std::optional<int> TiedCost(int chunk, int character, int length) const {
    const auto belongs = [&](const ReviewCharacter& each) {
      return each.chunkNumber == 0 || each.chunkNumber == chunk + 1;
    };
    const std::span characters = std::span(reading_).subspan(character, length);
    if (characters.front().chunkNumber == 0 || !std::ranges::all_of(characters, belongs)) return std::nullopt;
    return 0;
  }

  std::optional<int> FreeTextCost(int chunk, int merged, std::string_view text) const {
    // One space at the end is the word break and not part of the match; a space anywhere else, or
    // alone, rules the step out.
    if (text.size() >= 2 && text.back() == ' ') text.remove_suffix(1);
    if (text.find(' ') != std::string_view::npos) return std::nullopt;
    if (merged == 1) {
      // A stray mark is the cheaper to delete the further off it lies.
      const bool isDeletion = text.empty() || text == kRejectText;
      // Where MatchCost gives 4, deletion costs 4 + 2 = 6 for a chunk that touches another, and 4
      // + 2 - 5 = 1 for one that lies five widths away.
      return std::max(0, MatchCost(*chunks_[chunk], text) + (isDeletion ? 2 - isolation_[chunk] : 0));
    }
    int cost = 0;
    for (int i = chunk; i < chunk + merged; ++i) {
      // The text plays no part in a merge, but chunks that read well by themselves make it dearer:
      // an unread one adds 4, one at confidence 750 adds 4 + 3 + 1 = 8, each plus its isolation.
      const int confidence = Chunk_BestCode(chunks_[i]) > kRejectCode ? Chunk_BestConfidence(chunks_[i]) : 0;
      cost += isolation_[i] + kUnknownTextCost + (confidence < kReadableConfidence ? 0 : confidence / 250 + 1);
    }
    return cost;
  }

  std::span<Chunk* const> chunks_;
  const ReviewReading& reading_;
  bool isFreeText_;
  PoolString text_;
  PoolVector<int> isolation_;
  PoolVector<Cell> cells_;
};

// Into the first, which is left with a glyph in place of its fragments.
void Review_MergeChunks(std::span<Chunk* const> chunks) {
  Box box = kUnionStartBox;
  for (const Chunk* chunk : chunks) Word_UnionBox(box, chunk->box);
  ByteBitmap* glyph = nullptr;
  if (Cls_NewByteBitmap(glyph, box.Width(), box.Height())) {
    ScratchGlyph scratch;
    for (Chunk* chunk : chunks) {
      Cls_PasteByteBitmap(Cls_ViewChunkGlyph(*chunk, scratch), *glyph, chunk->box.left - box.left,
                          chunk->box.top - box.top);
    }
  }
  Chunk& merged = *chunks.front();
  // Only now, because the chunk's own glyph was among the sources pasted above.
  Chunk_FreeGlyph(merged);
  Chunk_FreeCombs(merged);
  Chunk_FreeTemplate(merged);
  merged.glyph = glyph;
  merged.box = box;
  // Read before the loop below frees the chunk that holds it.
  merged.next = chunks.back()->next;
  for (Chunk* chunk : chunks.subspan(1)) Chunk_Free(chunk);
}

void Review_SetChunkText(Chunk& chunk, std::string_view text) {
  const bool endsWord = text.ends_with(' ');
  if (endsWord) text.remove_suffix(1);
  if (text.empty()) text = kRejectText;
  const GlyphStyle style = chunk.guesses ? chunk.guesses->style : GlyphStyle{};
  for (Guess* guess = nullptr; Chunk_NextGuess(chunk, guess);) {
    if (guess->Text() != text) Chunk_DeleteGuessAt(chunk, guess);
  }
  // The placeholder is no text: a chunk that the verifier could not read either stays unread.
  if (text == kUnreadText) return;
  if (!chunk.guesses) {
    chunk.guesses = Guess_Alloc();
    if (!chunk.guesses) return;
    chunk.guesses->style = style;
    Guess_SetText(*chunk.guesses, text);
  }
  Guess& guess = *chunk.guesses;
  Guess_SetConfidence(guess, kMaxConfidence, GuessFlag::kReviewed);
  if (endsWord) guess.marks.Set(GuessMark::kWordBreak);
  guess.marks.Clear(GuessMark::kLearnt);
  chunk.flags.Clear(ChunkFlag::kUnsure);
}

}  // namespace

PoolVector<Chunk*> Review_ListChunks(const WordChunk& word) {
  PoolVector<Chunk*> chunks;
  for (Chunk* chunk = word.chunks; chunk; chunk = chunk->next) chunks.push_back(chunk);
  return chunks;
}

ReviewReading Review_BuildReading(const WordChunk& word) {
  const PoolVector<Chunk*> chunks = Review_ListChunks(word);
  if (chunks.size() > kMaxReviewedChunks) return {};
  ReviewReading reading;
  int number = 0;
  for (const Chunk* chunk : chunks) AppendChunk(reading, *chunk, ++number);
  return reading;
}

void Review_ReplaceFocus(ReviewReading& reading, ReviewFocus focus, std::string_view text) {
  const auto begin = std::ranges::find(reading, focus.first, &ReviewCharacter::chunkNumber);
  if (begin == reading.end()) Util_Abort(FatalCode::kInconsistentWord);
  // Characters numbered 0 do not end the range, so those that go with the last chunk of the focus
  // are replaced too.
  const auto end =
      std::find_if(begin, reading.end(), [&](const ReviewCharacter& each) { return each.chunkNumber > focus.last; });
  ReviewReading replacement;
  for (const char code : text) replacement.push_back({.code = static_cast<uint8_t>(code)});
  if (text.empty()) {
    for (const ReviewCharacter& old : std::span(begin, end))
      replacement.push_back({.code = old.code, .percent = old.percent});
  }
  // The other characters keep number 0 and so go with this one, which makes a tied fit merge the
  // whole focus.
  replacement.front().chunkNumber = focus.first;
  reading.insert(reading.erase(begin, end), replacement.begin(), replacement.end());
}

bool Review_ApplyToWord(WordChunk& word, ReviewReading reading, ReviewOutcome outcome) {
  const PoolVector<Chunk*> chunks = Review_ListChunks(word);
  if (reading.empty() || chunks.empty()) return false;
  AttachSpacesToTheLeft(reading);
  const Alignment alignment(chunks, reading, outcome.isFreeText);
  if (alignment.TotalCost() == kUnreachable) return false;

  // Without its fragments a chunk teaches the template cache nothing.
  const int count = static_cast<int>(chunks.size());
  // An average cost above 4 per chunk, in tenths: over 3 chunks a total of 12 gives 40 and still
  // fits, 13 gives 43 and does not.
  const bool fitsBadly = outcome.isFreeText && count > 1 && int64_t{alignment.TotalCost()} * 10 / count > 40;
  for (int chunk = 0, character = 0; chunk < count;) {
    const AlignmentStep step = alignment.StepAt(chunk, character);
    if (step.chunks > 1) Review_MergeChunks(std::span(chunks).subspan(chunk, step.chunks));
    Review_SetChunkText(*chunks[chunk], alignment.Text(character, step.characters));
    if (outcome.wasCancelled || fitsBadly) Chunk_FreeCombs(*chunks[chunk]);
    // Steps over the merged chunks too, whose pointers in the list are no longer valid.
    chunk += step.chunks;
    character += step.characters;
  }
  word.flags.Set(WordFlag::kConfirmed);
  return true;
}

}  // namespace lumorix
