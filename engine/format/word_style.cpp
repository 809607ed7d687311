#include "engine/format/word_style.h"

#include <algorithm>

#include "engine/chars/chunk.h"
#include "engine/chars/cut_graph.h"
#include "engine/chars/text_line.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/region.h"
#include "engine/format/font_matching.h"
#include "engine/format/style_votes.h"
#include "engine/words/charset.h"

namespace lumorix {
namespace {

// A large initial is measured however poorly it was read, and has nothing to do with the fonts around it.
bool IsRelaxed(const WordChunk& word) { return word.flags.Has(WordFlag::kDropCap); }

bool IsTrusted(const Chunk& chunk, bool relaxed) { return chunk.guesses && (relaxed || Font_IsReadWell(chunk)); }

int HeightOf(const Chunk& chunk) { return chunk.box.bottom - chunk.box.top + 1; }

// Measuring

// Whether a text reaches the ascender line, or the descender line.
enum class Reach { kNo, kPerhaps, kYes };

Reach ReachOf(std::string_view text, PositionFlags mask, PositionFlag line) {
  Reach reach = Reach::kNo;
  for (const char code : text) {
    const PositionFlags position = Cset_GetPositionFlags(code, mask);
    if (position == line) return Reach::kYes;
    if (position.Has(line)) reach = Reach::kPerhaps;
  }
  return reach;
}

// With `loosely`, a character whose height is ambiguous counts as a tall one.
void Font_AddHeightSample(const Chunk& chunk, FontStatRecord& measures, bool loosely) {
  const int height = HeightOf(chunk);
  const Reach descends = ReachOf(chunk.guesses->Text(), PositionFlag::kFullBottom, PositionFlag::kDescends);
  const Reach ascends = ReachOf(chunk.guesses->Text(), PositionFlag::kTopMask, PositionFlag::kTopTall);
  if (descends == Reach::kYes && !chunk.flags.Has(ChunkFlag::kStacked)) {
    measures.middleMeasure.Add(ascends == Reach::kNo ? height : height - height / 4);
  } else if (descends == Reach::kNo && ascends == Reach::kNo) {
    measures.smallHeight.Add(height);
  } else if (loosely || (descends == Reach::kNo && ascends == Reach::kYes)) {
    measures.tallHeight.Add(height);
  }
}

// A line that is not plainly proportional also lets the line next to it vote.
VoteTriple PitchVotesOf(const TextLine* line) {
  VoteTriple votes;
  const auto letVote = [&](const TextLine& voter) {
    if (voter.gaps.pitchClass == PitchClass::kFixed) votes.Add({1, 0, 1});
    if (voter.gaps.pitchClass == PitchClass::kProportional) votes.Add({0, 1, 1});
  };
  const auto canVote = [](const TextLine* voter) { return voter && voter->gaps.pitchClass != PitchClass::kUndecided; };
  if (!line) return votes;
  letVote(*line);
  const TextLine* neighbour = canVote(line->prev) ? line->prev : line->next;
  if (line->gaps.pitchClass != PitchClass::kProportional && neighbour) letVote(*neighbour);
  return votes;
}

void Font_AddWidthSample(const Chunk& chunk, const TextLine* line, FontStatRecord& measures) {
  const int width = chunk.box.right - chunk.box.left + 1;
  const ShapeFlags shape = Cset_GetShapeFlags(chunk.guesses->Code());
  if (shape.Has(ShapeFlag::kNarrow)) {
    measures.narrowWidth.Add(width);
  } else if (shape.Has(ShapeFlag::kMedium)) {
    measures.mediumWidth.Add(width);
  } else if (shape.Has(ShapeFlag::kWide)) {
    measures.wideWidth.Add(width);
  }
  measures.fixedPitchVotes.Add(PitchVotesOf(line));
}

bool HasHeight(const FontStatRecord& measures) {
  return measures.tallHeight.count + measures.middleMeasure.count + measures.smallHeight.count > 0;
}

bool IsPlainLetterOrDigit(const Chunk& chunk) { return Font_IsLetterOrDigit(chunk) && Font_IsOnTheLine(chunk); }

template <typename Filter>
void MeasureChunks(const WordChunk& word, FontStatRecord& measures, bool loosely, Filter isWanted) {
  for (const Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    if (!chunk->guesses || !isWanted(*chunk)) continue;
    Font_AddHeightSample(*chunk, measures, loosely);
    Font_AddWidthSample(*chunk, word.line, measures);
  }
}

void Font_MeasureWordFallback(const WordChunk& word, FontStatRecord& measures) {
  MeasureChunks(word, measures, true, IsPlainLetterOrDigit);
  if (!HasHeight(measures)) MeasureChunks(word, measures, true, [](const Chunk&) { return true; });
}

// Assigning

int CountAccepted(const WordChunk& word, bool relaxed) {
  int accepted = 0;
  for (const Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    accepted += IsTrusted(*chunk, relaxed) && Font_IsOnTheLine(*chunk);
  }
  return accepted == 0 && !relaxed ? CountAccepted(word, true) : accepted;
}

int GreatestHeight(const WordChunk& word) {
  int greatest = 0;
  for (const Chunk* chunk = word.chunks; chunk; chunk = chunk->next) greatest = std::max(greatest, HeightOf(*chunk));
  return greatest;
}

FontHints HintsFor(const WordChunk& word) {
  const int neighbour = Font_NeighbourWordFont(word);
  if (neighbour == kReservedFontIndex) return {};
  if (neighbour != 0) return {neighbour, neighbour};
  const int above = Font_PreviousLineFont(word);
  return {0, above < Font_FirstMeasuredIndex() ? 0 : above};
}

int MeasureIntoFont(WordChunk& word, int acceptedChunks, FontHints hints) {
  FontStatRecord measures;
  Font_MeasureWord(word, measures, true);
  Font_MeasureWordStrokes(word, measures, acceptedChunks, GreatestHeight(word));
  const int index = Font_MatchWordFont(word, measures, hints);
  Font_MergeWordRecord(word, index, measures);
  return index;
}

// The first font among the words of `line` from `word` on, in that direction.
int FirstFontFrom(const WordChunk* word, WordChunk* WordChunk::*step, const TextLine* line) {
  for (; word && word->line == line; word = word->*step) {
    if (word->styleId != 0) return static_cast<int>(word->styleId);
  }
  return 0;
}

// Applying

// Yes or no only with half as many votes again as the other side has.
StyleVote EstablishedStyle(const VoteTriple& votes) {
  const auto leadsClearly = [](int64_t own, int64_t other) { return own > other + other / 2 + 1; };
  if (leadsClearly(votes.votesFor, votes.votesAgainst)) return StyleVote::kYes;
  return leadsClearly(votes.votesAgainst, votes.votesFor) ? StyleVote::kNo : StyleVote::kUnknown;
}

void Overlay(GlyphStyle& style, GlyphStyle established) {
  if (established.serif != StyleVote::kUnknown) style.serif = established.serif;
  if (established.italic != StyleVote::kUnknown) style.italic = established.italic;
}

// In an upright font, what looks like an italic l or 1 is a slash.
void PreferSlashToItalicBar(Chunk& chunk) {
  const Guess& best = *chunk.guesses;
  if (best.style.italic != StyleVote::kYes || !Cut_IsClass512Char(best)) return;
  Guess* slash = Guess_FindText(chunk, "/");
  if (!slash) return;
  Guess_SetConfidence(*slash, std::min(best.confidence + 2, kMaxConfidence), GuessFlag::kRaisedByStyle);
  Chunk_UnlinkGuess(chunk, *slash);
  slash->next = chunk.guesses;
  Chunk_SetGuesses(chunk, slash);
}

// The class of a text within `mask`: `weakest` gives way to any other, `ordinary` to any but that, and `strongest`
// settles the matter.
PositionFlags CommonClass(std::string_view text, PositionFlags mask, PositionFlags weakest, PositionFlags ordinary,
                          PositionFlags strongest) {
  PositionFlags common = weakest;
  for (const char code : text) {
    const PositionFlags position = Cset_GetPositionFlags(code, mask);
    if (position == common) continue;
    if (common == weakest || (common == ordinary && position != weakest)) {
      common = position;
    } else if (position == strongest) {
      return strongest;
    }
  }
  return common;
}

}  // namespace

void Font_CollectWordStyle(WordChunk& word) {
  if (Font_WordNeedsFont(word)) Font_AssignWordFont(word);
}

bool Font_WordNeedsFont(WordChunk& word) {
  const FontStatRecord* font = Font_Record(static_cast<int>(word.styleId));
  if (!font) return true;
  FontStatRecord measures;
  Font_MeasureWord(word, measures, true);
  return Font_SizeAgreement(measures, *font, SizeTolerance::kForStaying) < 1;
}

void Font_AssignWordFont(WordChunk& word) {
  const FontHints hints = HintsFor(word);
  const int accepted = CountAccepted(word, IsRelaxed(word));
  word.flags.Set(WordFlag::kStyleCollected);
  if (hints.candidate != 0 && (accepted == 0 || word.marks.Has(WordMark::kLeader))) {
    return Font_SetWordFont(word, hints.candidate);
  }
  const int index = accepted > 0 ? MeasureIntoFont(word, accepted, hints) : Font_FirstMeasuredIndex();
  Font_OpenRecord(index);
  Font_SetWordFont(word, index);
  Font_ApplyWordStyle(word, index);
}

void Font_VoteWordStyle(WordChunk*& cursor, int /*mode*/) {
  if (cursor) Font_AssignWordFont(*cursor);
}

void Font_SetWordFont(WordChunk& word, int index) { word.styleId = static_cast<uint32_t>(index); }

void Font_MeasureWord(const WordChunk& word, FontStatRecord& measures, bool withFallback) {
  const bool relaxed = IsRelaxed(word);
  MeasureChunks(word, measures, relaxed,
                [&](const Chunk& chunk) { return IsTrusted(chunk, relaxed) && IsPlainLetterOrDigit(chunk); });
  if (withFallback && !HasHeight(measures)) Font_MeasureWordFallback(word, measures);
}

int Font_NeighbourWordFont(const WordChunk& word) {
  if (IsRelaxed(word)) return 0;
  const auto onLine = [&](const WordChunk* other) { return other && other->line == word.line; };
  const int before = onLine(word.prev) ? static_cast<int>(word.prev->styleId) : 0;
  const int after = onLine(word.next) ? static_cast<int>(word.next->styleId) : 0;
  if (before == 0 && after != 0) return after;
  if (before != 0 && (after == 0 || after == before)) return before;
  const int further = onLine(word.next) ? FirstFontFrom(word.next->next, &WordChunk::next, word.line) : 0;
  return further != 0 ? further : FirstFontFrom(word.prev, &WordChunk::prev, word.line);
}

int Font_PreviousLineFont(const WordChunk& word) {
  if (IsRelaxed(word) || !word.line || !word.line->prev) return 0;
  return FirstFontFrom(word.line->prev->firstWord, &WordChunk::next, word.line->prev);
}

void Font_ApplyWordStyle(WordChunk& word, int index) {
  const FontStatRecord* font = Font_Record(index);
  if (!font) return;
  const GlyphStyle established{EstablishedStyle(font->serifVotes), EstablishedStyle(font->italicVotes)};
  for (Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    if (!chunk->guesses) continue;
    if (established.italic == StyleVote::kNo) PreferSlashToItalicBar(*chunk);
    Overlay(chunk->guesses->style, established);
  }
  Overlay(word.style, established);
}

PositionFlags Font_TextExtentClass(std::string_view text) {
  using enum PositionFlag;
  return CommonClass(text, kBottomMask, kAboveBaseline, kOnBaseline, kDescends);
}

PositionFlags Font_TextPlacementClass(std::string_view text) {
  using enum PositionFlag;
  return CommonClass(text, kTopMask, kTopLow, kTopXHeight, kTopTall);
}

void Font_SetStyleBit(uint32_t& bits, int position, bool on) {
  bits = (bits & ~(1U << position)) | (uint32_t{on} << position);
}

int Font_PackStyleBits(uint32_t& bits, std::initializer_list<bool> flags) {
  bits = 0;
  int count = 0;
  for (const bool on : flags) Font_SetStyleBit(bits, count++, on);
  return count;
}

int Font_StyleBitsFromChunk(uint32_t& bits, const Chunk& chunk) {
  using enum ChunkFlag;
  const auto has = [&](ChunkFlags flags) { return Chunk_TestFlags(chunk, flags); };
  return Font_PackStyleBits(bits, {has(kClassifiedFirst), has(kClassifiedRetry), has(kClassifiedLast),
                                   has(kCarvedInRetry), has(kCarvedInLast), has(kCutThroughInk), has(kJoinRequests),
                                   has(kUnsure), has(kStacked), chunk.fragmentCount > 1});
}

int Font_StyleBitsFromWord(uint32_t& bits, const WordChunk& word) {
  using enum WordFlag;
  const auto has = [&](WordFlag flag) { return word.flags.Has(flag); };
  return Font_PackStyleBits(bits, {has(kCutInRetry), has(kConfirmed), has(kNumeric), has(kSegmentedDirectly),
                                   has(kFinal), Rgn_TestFlags(word.region, RegionFlag::kRoughText)});
}

int Font_StyleBitsFromGuess(uint32_t& bits, const Guess& guess) {
  using enum GuessMark;
  const auto has = [&](GuessMarks marks) { return guess.marks.HasAny(marks); };
  return Font_PackStyleBits(
      bits, {has(kSearchCandidate), has(kMisplacedMarks), has(kLearnt), has(kPenalised), has(kShapeRuledOut),
             has(kToBeRemoved), Cset_HasClass(guess.Code(), CharClass::kPunctuation),
             Cset_TestShapeFlags(guess.Code(), ShapeFlag::kUprightBar)});
}

void Font_ExpandStyleBits(uint32_t bits, std::span<int16_t> inputs) {
  constexpr int16_t kSet = 460;
  constexpr int16_t kClear = 51;
  for (int16_t& input : inputs) {
    input = (bits & 1) != 0 ? kSet : kClear;
    bits >>= 1;
  }
}

}  // namespace lumorix
