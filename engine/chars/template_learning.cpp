// Teaches the template cache a glyph: a known shape is reinforced, a contradicted one penalised, a new one stored.
#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "engine/chars/byte_bitmap.h"
#include "engine/chars/chunk.h"
#include "engine/chars/glyph_template.h"
#include "engine/chars/template_cache_internal.h"
#include "engine/fragments/span.h"
#include "engine/words/band_filter.h"
#include "engine/words/charset.h"

namespace lumorix {
namespace {

// Brings the current slot of the template cache into line with a chunk and its guess.
// Mpd_LearnChunk packs guess, mode and source into a Lesson for Learn, which tries the entry the
// guess is linked to, then the nearest entries of a search, and at last stores a new entry.
// Mpd_LearnChunkRun first merges chunks that were cut apart and teaches them as one glyph.
// Reinforcing or storing an entry links the guess to it, and a later lesson tries that link first.
// Each label's counters feed a reliability, from which the matching derives its confidence.
constexpr uint32_t kManySources = 0xFFFFFFFF;
constexpr uint32_t kFreshSpread = 750;
constexpr int kLeastSpread = 100;
constexpr int kSameShapeDistance = 20;
constexpr size_t kMaxRunLength = 2;  // Characters in a run of chunks that is learnt as one glyph.

// What is being taught, and on whose word.
struct Lesson {
  Guess& guess;
  LearnMode mode;
  uint32_t source;
};

// Without a verified confirmation a label stays below kTrustedReliability however often it is
// confirmed; with one it never drops below, whatever its penalties. Two confirmations, no bonus
// and one penalty give a balance of 3; with three strong confirmations the result is
// kTrustedReliability + 8 + 3, at most 100.
void UpdateReliability(MpdAlter& label) {
  const int64_t balance = 2 * int64_t{label.confirmations} + label.bonus - label.penalties;
  const int64_t strong = label.strongConfirmations;
  const int64_t reliability =
      strong == 0 ? std::clamp<int64_t>(kFreshReliability + balance, 0, kTrustedReliability - 1)
                  : std::clamp<int64_t>(kTrustedReliability + 4 * (strong - 1) + balance, kTrustedReliability, 100);
  label.reliability = static_cast<uint16_t>(reliability);
}

void Mpd_ReinforceAlter(MpdAlter& label, const Lesson& lesson) {
  label.confidence = std::max(label.confidence, lesson.guess.confidence);
  // A tentative lesson may raise the confidence but confirms nothing, so counters, source and
  // reliability stay as they are.
  if (lesson.mode == LearnMode::kTentative) return;
  if (lesson.mode == LearnMode::kVerified) {
    ++label.strongConfirmations;
    label.source = kManySources;
  } else {
    ++label.confirmations;
    // Source 0 means none. The first real source is noted, and a different one later turns the
    // field into kManySources.
    if (label.source == 0) label.source = lesson.source;
    if (lesson.source != 0 && lesson.source != label.source) label.source = kManySources;
  }
  UpdateReliability(label);
}

bool Mpd_AddAlter(MpdEntry& entry, const Lesson& lesson) {
  MpdAlter* label = Mpd_NewAlter(MpdLifetime::kPage);
  if (!label) return false;
  label->style = lesson.guess.style;
  lesson.guess.Text().copy(label->text, kMaxGuessLength);
  label->spread = kFreshSpread;
  // Needed although the next call updates too: that one returns early for a tentative lesson and
  // would leave the reliability uncomputed.
  UpdateReliability(*label);
  Mpd_ReinforceAlter(*label, lesson);

  MpdAlter** end = &entry.labels;
  while (*end) end = &(*end)->next;
  *end = label;
  MpdSlot& slot = *Mpd_Cache().current;
  ++slot.labelsCreated;
  ++slot.labelCount;
  return true;
}

void LinkGuess(Guess& guess, MpdEntry& entry, int distance) {
  guess.flags.Set(GuessFlag::kFromCache);
  guess.mpd = &entry;
  guess.distance = static_cast<uint16_t>(distance);
}

// Without a `label`, the lesson becomes a further one.
void Reinforce(const MpdMatch& match, MpdAlter* label, const Lesson& lesson) {
  MpdEntry& entry = *match.entry;
  ++entry.useCount;
  entry.stamp = Mpd_LearnStamp();
  if (label) {
    Mpd_ReinforceAlter(*label, lesson);
  } else {
    Mpd_AddAlter(entry, lesson);
  }
  LinkGuess(lesson.guess, entry, match.distance);
}

// The entry's matches are also made to fade before they reach the glyph that contradicted it.
void Mpd_PenaliseEntry(MpdEntry& entry, LearnMode mode, int distance) {
  for (MpdAlter* label = entry.labels; label; label = label->next) {
    label->penalties += mode == LearnMode::kConfirmed ? 2 : 1;
    // A spread of 750 contradicted at distance 140 becomes 139; at distance 60 it stops at
    // kLeastSpread. The arithmetic is signed because distance - 1 is negative at distance 0.
    label->spread =
        static_cast<uint32_t>(std::max<int64_t>(std::min<int64_t>(label->spread, distance - 1), kLeastSpread));
    UpdateReliability(*label);
  }
  // At 0 the entry counts as unused and loses the advantage that the search gives used entries
  // over rivals with the same labels.
  if (entry.useCount > 0) --entry.useCount;
}

MpdAlter* Mpd_FindAlter(const MpdMatch& match, const Guess& guess) {
  const int limit = guess.Text().size() > 2 ? kMpdCloseDistance : kMpdMatchLimit;
  return match.distance <= limit ? Mpd_FindLabel(match.entry, guess) : nullptr;
}

uint16_t CountLoops(const Chunk& chunk) {
  uint16_t loops = 0;
  for (const Comb* comb = chunk.combs; comb; comb = comb->next) loops += comb->fragment->loops;
  return loops;
}

bool Mpd_SameFragmentShape(const Chunk& chunk, const MpdEntry& entry) {
  return chunk.fragmentCount == entry.fragmentCount && (!chunk.combs || CountLoops(chunk) == entry.loopSum);
}

void AddToSlot(MpdSlot& slot, MpdEntry& entry) {
  // IsLearnable has kept the width within the last bucket. The entry must go to the end: the
  // height index resumes after the last entry it saw and would miss one inserted earlier.
  MpdEntry** end = &slot.buckets[entry.width / kMpdBucketWidth];
  while (*end) end = &(*end)->next;
  *end = &entry;
  slot.leastWidth = std::min(slot.leastWidth, entry.width);
  slot.greatestWidth = std::max(slot.greatestWidth, entry.width);
  slot.leastHeight = std::min(slot.leastHeight, entry.height);
  slot.greatestHeight = std::max(slot.greatestHeight, entry.height);
}

void Mpd_NewEntryFromChunk(Chunk& chunk, const Lesson& lesson) {
  MpdEntry* entry = Mpd_NewEntry(MpdLifetime::kPage);
  if (!entry) return;
  // A template left by the look-up changes owner, and the chunk's pointer is cleared so that only
  // the entry holds it. One is built here if the look-up gave up before that, as it does for a
  // chunk too large for the slot.
  entry->shape = chunk.cacheTemplate ? std::exchange(chunk.cacheTemplate, nullptr)
                                     : Mpd_BuildTemplate(chunk, Mpd_QuadrantBoxes(chunk));
  // The shape is tested first, so that a failed template creates no label. The entry is still
  // outside the buckets, as Mpd_FreeEntry demands.
  if (!entry->shape || !Mpd_AddAlter(*entry, lesson)) {
    Mpd_FreeEntry(entry);
    return;
  }
  entry->shape->strokeWidth = chunk.strokeWidth;
  entry->stamp = Mpd_LearnStamp();
  entry->height = static_cast<uint16_t>(chunk.box.Height());
  entry->width = static_cast<uint16_t>(chunk.box.Width());
  entry->fragmentCount = static_cast<uint16_t>(chunk.fragmentCount);
  entry->loopSum = CountLoops(chunk);
  AddToSlot(*Mpd_Cache().current, *entry);
  LinkGuess(lesson.guess, *entry, 0);
}

// Only the nearest match that has the label counts, and not when a shape with another label is clearly nearer.
bool ReinforceLabelledMatch(std::span<const MpdMatch> matches, const Lesson& lesson) {
  // A sure lesson tolerates a smaller gap. With a 'c' at distance 20 and the taught 'e' at 65, the
  // gap of 45 lets other lessons reinforce the 'e', while a sure one fails here, and Learn then
  // penalises the 'c' and stores a new entry.
  const bool isSure = lesson.mode == LearnMode::kConfirmed && lesson.guess.confidence > 400;
  for (const MpdMatch& match : matches) {
    MpdAlter* label = Mpd_FindAlter(match, lesson.guess);
    if (!label) continue;
    if (match.distance - matches.front().distance > (isSure ? 30 : kMpdCloseDistance)) return false;
    Reinforce(match, label, lesson);
    return true;
  }
  return false;
}

void Learn(Chunk& chunk, const Lesson& lesson) {
  const Guess& guess = lesson.guess;
  const MpdMatch own = {guess.mpd, guess.distance};
  // The link may be null; no label is found then and the search goes ahead. A hit saves the
  // search.
  if (own.distance <= kMpdCloseDistance && ReinforceLabelledMatch({&own, 1}, lesson)) return;

  std::array<MpdMatch, kMpdMatchCount> room;
  const std::span matches = Mpd_FindNearestEntries(chunk, kMpdMatchLimit, Mpd_Sizes().scale, room);
  if (ReinforceLabelledMatch(matches, lesson)) return;

  const MpdMatch& nearest = matches.empty() ? own : matches.front();
  if (nearest.entry) {
    const MpdAlter* firstLabel = nearest.entry->labels;
    // Only the first character of the first label decides. If it differs, the entry is penalised
    // and the lesson still gets an entry of its own. If it agrees but, say, the style is new, a
    // nearly equal shape gains a further label instead.
    if (firstLabel && firstLabel->text[0] != guess.text[0]) {
      Mpd_PenaliseEntry(*nearest.entry, lesson.mode, nearest.distance);
    } else if (nearest.distance <= kSameShapeDistance && Mpd_SameFragmentShape(chunk, *nearest.entry)) {
      Reinforce(nearest, nullptr, lesson);
      return;
    }
  }
  Mpd_NewEntryFromChunk(chunk, lesson);
}

bool IsLearnable(const Chunk& chunk) {
  const int widthLimit = std::min(Mpd_Sizes().x.learnLimit, kMpdBucketCount * kMpdBucketWidth - 1);
  return (chunk.combs || chunk.glyph) && chunk.box.Width() <= widthLimit &&
         chunk.box.bottom - chunk.box.top <= Mpd_Sizes().y.learnLimit;
}

int CountChunksOfRun(const Chunk& first) {
  int count = 0;
  size_t length = 0;
  // An 'r' cut on its right and an uncut 'n' after it count as 2. An "rn" followed by an 'i' would
  // make 3 characters, so only the first chunk counts and the caller learns nothing.
  for (const Chunk* chunk = &first; chunk && chunk->glyph && chunk->guesses; chunk = chunk->next) {
    length += chunk->guesses->Text().size();
    if (length > kMaxRunLength) break;
    ++count;
    if (!chunk->flags.Has(ChunkFlag::kCutOnRight)) break;
  }
  return count;
}

// The chunk points to the guess and the glyph beside it, so a filled object must not be copied or
// moved.
struct MergedRun {
  Chunk chunk;
  Guess guess;
  ScratchGlyph glyph;
};

void Mpd_MergeChunkRun(const Chunk& first, int count, MergedRun& merged) {
  Box box = kUnionStartBox;
  // CountChunksOfRun counts no more chunks than fit.
  std::array<char, kMaxRunLength> text;
  size_t length = 0;
  const Chunk* end = &first;
  for (; count > 0; --count, end = end->next) {
    Word_UnionBox(box, end->box);
    length += end->guesses->Text().copy(text.data() + length, text.size() - length);
    const GlyphStyle style = end->guesses->style;
    const bool isComplete = style.serif != StyleVote::kUnknown && style.italic != StyleVote::kUnknown;
    if (isComplete && merged.guess.style == GlyphStyle{}) merged.guess.style = style;
  }
  Guess_SetText(merged.guess, {text.data(), length});
  merged.glyph.Reset(box.Width(), box.Height());
  // A second pass, because the offsets need the finished union box: a member that begins 12
  // columns right of its left edge is pasted at column 12.
  for (const Chunk* chunk = &first; chunk != end; chunk = chunk->next) {
    Cls_PasteByteBitmap(*chunk->glyph, merged.glyph, chunk->box.left - box.left, chunk->box.top - box.top);
  }
  // The members' fragment numbers mean nothing in the merged glyph.
  std::replace_if(
      merged.glyph.pixels, merged.glyph.pixels + merged.glyph.Area(), [](uint8_t ink) { return ink != 0; }, uint8_t{1});
  merged.chunk.box = box;
  merged.chunk.glyph = &merged.glyph;
  merged.chunk.guesses = &merged.guess;
}

}  // namespace

void Mpd_LearnChunk(Chunk& chunk, Guess& guess, LearnMode mode, uint32_t source) {
  if (!Mpd_Cache().current || !IsLearnable(chunk)) return;
  const char initial = guess.text[0];
  // Comes before the class test, which thus sees the plain hyphen. The initial is put back at the
  // end, so nothing may return in between.
  if (guess.Code() == kCharSoftHyphen) guess.text[0] = '-';
  const bool isPartOfWord =
      Cset_HasClass(guess.Code(), {CharClass::kLetter, CharClass::kHyphen, CharClass::kInsideWord});
  ++Mpd_Cache().learnStamp;
  Learn(chunk, {guess, mode, isPartOfWord ? source : 0});
  guess.text[0] = initial;
}

void Mpd_LearnChunkRun(Chunk& first, LearnMode mode, uint32_t source) {
  const int count = CountChunksOfRun(first);
  if (count < 2) return;
  MergedRun merged;
  Mpd_MergeChunkRun(first, count, merged);
  Mpd_LearnChunk(merged.chunk, merged.guess, mode, source);
  // If a new entry took the template, the pointer is null by now; otherwise this local chunk still
  // owns the one that the look-up built.
  Chunk_FreeTemplate(merged.chunk);
}

}  // namespace lumorix
