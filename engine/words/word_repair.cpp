/*
 * Tries small edits on a word's guess lists and asks the lexicons whether the result is a real
 * word. Word_RepairWord runs the edits in a fixed order and stops at the first that succeeds; if
 * none does, the case and digit rules take over. The edits share the chunks' sorted guess lists,
 * whose head is the reading in force, so a new reading ranks below the one it came from, or a
 * changed letter is put back when refused. The digit look-alikes and the Greek accents are
 * separate entries that Word_RepairWord does not call.
 */
#include "engine/words/word_repair.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/chars/rescoring.h"
#include "engine/core/parameters.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/pool_containers.h"
#include "engine/words/band_filter.h"
#include "engine/words/lexicon_registry.h"
#include "engine/words/lexicon_search.h"
#include "engine/words/word_text.h"

namespace lumorix {
namespace {

// The score that GlyphResembles asks of the rescored glyph: 160 passes, 159 does not.
constexpr int kMinTrialConfidence = 160;
constexpr int kTrialCandidates = 4;

// Checks the word for good if a lexicon has a real word for it.
bool KeepIfLexiconAccepts(WordChunk& word) {
  // The probe comes first so that a refused word is not put through the in-place check. A match in
  // a category of merely plausible letters counts as a refusal, since almost any edit could reach
  // one.
  const LexProbe probe = Lex_ProbeWord(word, WordMode::kLast);
  if (!probe.IsAccepted() || Lex_LoadedCategories(probe.category).Has(WordCategory::kPlausibleLetters)) return false;
  Lex_CheckWordInPlace(word, WordMode::kLast);
  return true;
}

// One less ranks a derived guess behind its origin, 300 giving 299; a confidence of 0 stays 0.
int JustBelow(const Guess& guess) { return std::max(0, guess.confidence - 1); }

// A guess to add once the lists are no longer being walked.
struct PendingGuess {
  Chunk* chunk;
  // Owned, not a view, because a joined text exists only while ProposeDigraph runs.
  std::string text;
  GlyphStyle style;
  int confidence;
  GuessFlags flags;
};

// Replaces the last character of `first` and the first of `second` by the one digraph character, X
// below. "ab" and "cd" become "a" and "Xd"; "b" and "cd" become "X" and "d". With "b" and "c"
// nothing is left for the right chunk, so X goes to the left one with the flag that it covers
// both. Neither text may be empty, which the caller's match of both characters ensures.
void ProposeDigraph(Chunk& left, const Guess& first, const Guess& second, char digraph,
                    PoolVector<PendingGuess>& proposals) {
  const auto propose = [&](Chunk* chunk, std::string_view text, const Guess& origin, GuessFlags flags = {}) {
    proposals.push_back({chunk, std::string(text), origin.style, JustBelow(origin), flags});
  };
  const std::string_view head = first.Text().substr(0, first.Text().size() - 1);
  const std::string_view tail = second.Text().substr(1);
  const std::string joined(1, digraph);
  if (!head.empty()) {
    propose(&left, head, first);
    propose(left.next, joined + std::string(tail), second);
  } else if (tail.empty()) {
    propose(&left, joined, first, GuessFlag::kCoversNextChunk);
  } else {
    propose(&left, joined, first);
    propose(left.next, tail, second);
  }
}

// A shifted digraph that no lexicon took stays an alternative. Two proposals of one digraph, from the pair's
// single-letter and its longer readings, merge as if they were independent evidence and could otherwise overtake the
// letter that the glyph was read as; a leading "h" for "ll" would then stand for the next chunk too, which still
// gives its own letters.
void KeepInFront(Chunk& chunk, Guess& leader) {
  // Guesses are compared by address, so `leader` must still be in this chunk's list.
  if (chunk.guesses == &leader) return;
  // Takes out the guesses in front of the leader. `reached` turns true on the leader itself, so it
  // and those behind it stay.
  Guess* overtaking = TakeGuesses(chunk, [&, reached = false](const Guess& guess) mutable {
    reached |= &guess == &leader;
    return !reached;
  });
  // With a leader at 300, an overtaking guess of 340 goes back in at 299.
  for (Guess& guess : ListFrom(overtaking))
    Guess_SetConfidence(guess, std::min<int>(guess.confidence, JustBelow(leader)));
  Guess_InsertSorted(chunk, overtaking);
}

// Pairs each guess of `left` with each of the next chunk, which must exist. The proposals are only
// collected here, because adding them would change the lists that the two loops walk.
PoolVector<PendingGuess> ProposeDigraphsAfter(Chunk& left) {
  PoolVector<PendingGuess> proposals;
  // Before a "g", an "i" and "n" are left alone, so the ending "ing" is not shifted.
  const bool beforeG = Chunk_BestCode(left.next->next) == 'g';
  for (const Guess& first : GuessesOf(left)) {
    for (const Guess& second : GuessesOf(*left.next)) {
      const uint8_t end = Word_LastTextChar(first);
      const uint8_t start = second.Code();
      if (end == 0 || start == 0 || (end == 'i' && start == 'n' && beforeG)) continue;
      for (const Digraph& digraph : Cset_Digraphs()) {
        if (digraph.first != end || digraph.second != start) continue;
        ProposeDigraph(left, first, second, static_cast<char>(digraph.code), proposals);
      }
    }
  }
  return proposals;
}

// The first letter of the character's first expansion of that kind; 0 for none.
char FirstExpansionLetter(char character, AliasFlag kind) {
  Expansion expansion;
  int iterator = 0;
  return Cset_NextExpansion(character, kind, expansion, iterator) ? expansion.text[0] : '\0';
}

// A character that can already be part of a number is left out, so that a digit is not replaced by
// another digit.
bool HasDigitLookAlike(char character) {
  return !Cset_HasClass(character, CharClass::kNumberPart) &&
         Cset_TestAliasFlags(character, AliasFlag::kDigitLookAlike);
}

// The best readings joined into one text, with a reject code at index `gap` for the chunk that has
// none. "wo", an unread chunk and "d" give four characters and a gap of 2.
struct WordWithGap {
  PoolString text;
  size_t gap = 0;
  Chunk* unread = nullptr;

  // An index past the end gives false, so the caller may ask for the letter after a gap that ends
  // the word.
  bool IsUpper(size_t index) const { return index < text.size() && Cset_HasClass(text[index], CharClass::kUpper); }
};

// Nothing unless exactly one chunk is unread.
std::optional<WordWithGap> JoinAroundGap(const WordChunk& word) {
  WordWithGap joined;
  for (Chunk& chunk : ChunksOf(word)) {
    if (chunk.guesses != nullptr) {
      joined.text += chunk.guesses->Text();
      continue;
    }
    // One trial letter cannot fill two gaps, so a second unread chunk ends the attempt.
    if (joined.unread != nullptr) return std::nullopt;
    joined.unread = &chunk;
    joined.gap = joined.text.size();
    joined.text += char{kRejectCode};
  }
  return joined.unread != nullptr ? std::optional(joined) : std::nullopt;
}

// Rescores the glyph with `letter` as the wanted code. After a failure the guesses added on
// request are removed, so that they do not pile up from one trial letter to the next.
bool GlyphResembles(Chunk& chunk, const WordChunk& word, uint8_t letter) {
  const std::array<uint16_t, 1> wanted = {letter};
  if (Cls_RescoreChunk(chunk, word, kTrialCandidates, wanted) >= kMinTrialConfidence) return true;
  Guess_RemoveFlagged(chunk, GuessMark::kAddedOnRequest);
  return false;
}

bool ReadsAsTonos(const Chunk* chunk) {
  const LexSearchParams& language = Lex_SearchParameters();
  return BestIs(chunk, '\'') || BestIs(chunk, language.openingSingleQuote) ||
         BestIs(chunk, language.closingSingleQuote);
}

// 0 when the chunk reads no letter that has such a form.
uint8_t WithTonos(const Chunk* chunk) {
  if (!BestHasClass(chunk, CharClass::kTakesTonos)) return 0;
  const VariantGroup* group = Cset_FindVariantGroup(Chunk_BestCode(chunk));
  return group != nullptr ? group->codes[VariantGroup::kTonos] : 0;
}

}  // namespace

void Word_RepairWord(WordChunk& word) {
  if (!Prop_IsOn(EngineParam::kThoroughRecognition)) return;
  // The order matters, since || stops at the first edit that succeeds. The case and digit rules
  // therefore do not touch a word that an edit has just settled, but do run when the lexicons
  // cannot be used.
  if (LexiconsUsable() &&
      (Word_TryDigraphShift(word) || Word_TryVToY(word) || Word_TryBaseLetters(word) || Word_TryTrialLetters(word))) {
    return;
  }
  Word_FixCaseAndDigits(word);
}

bool Word_TryDigraphShift(WordChunk& word) {
  const int chunks = Chunk_CountChunks(word);
  // A shift needs two neighbouring letters; a single chunk, or one chunk and a closing mark, has
  // no such pair.
  if (chunks < 2 || (chunks == 2 && Cset_HasClass(BestLastCode(word.chunks->next), CharClass::kClosesWord)))
    return false;
  // Noted before anything is added, because a new guess may become the head of its list.
  PoolVector<std::pair<Chunk*, Guess*>> leaders;
  for (Chunk& chunk : ChunksOf(word)) leaders.emplace_back(&chunk, chunk.guesses);
  bool added = false;
  for (Chunk* left = word.chunks; left->next != nullptr; left = left->next) {
    // The proposals for one pair are added before the next pair is examined, so a shift can build
    // on the one before it. The lexicons are asked once, after the last pair.
    for (const PendingGuess& guess : ProposeDigraphsAfter(*left)) {
      added |= Guess_Add(*guess.chunk, guess.text, guess.style, guess.confidence, guess.flags) != nullptr;
    }
  }
  if (added && KeepIfLexiconAccepts(word)) return true;
  for (const auto& [chunk, leader] : leaders) {
    if (leader != nullptr) KeepInFront(*chunk, *leader);
  }
  return false;
}

bool Word_TryVToY(WordChunk& word) {
  bool accepted = false;
  for (Chunk& chunk : ChunksOf(word)) {
    const Guess* v = Guess_FindChar(chunk, 'v');
    if (v == nullptr || Guess_FindChar(chunk, 'y') != nullptr) continue;
    // The "y" takes over the style and flags of the "v" at nine tenths of its confidence, 300
    // giving 270, and stays in the list even if no lexicon accepts the word.
    Guess_AddChar(chunk, 'y', v->style, v->confidence * 9 / 10, v->flags);
    accepted |= KeepIfLexiconAccepts(word);
  }
  return accepted;
}

bool Word_TryBaseLetters(WordChunk& word) {
  bool accepted = false;
  for (Chunk& chunk : ChunksOf(word)) {
    if (chunk.guesses == nullptr) continue;
    // Edits the best guess in place, one character for one, so its length holds. Each foreign
    // letter is tried alone and put back when the word is refused.
    for (char& character : std::span(chunk.guesses->text, chunk.guesses->Text().size())) {
      const char foreign = character;
      const char plain = Cset_IsForeignLetter(foreign) ? FirstExpansionLetter(foreign, AliasFlag::kAfterClassifier) : 0;
      if (plain == 0) continue;
      character = plain;
      accepted = KeepIfLexiconAccepts(word);
      if (!accepted) character = foreign;
    }
  }
  return accepted;
}

bool Word_TryTrialLetters(WordChunk& word) {
  std::optional<WordWithGap> joined = word.flags.Has(WordFlag::kConfirmed) ? std::nullopt : JoinAroundGap(word);
  // The length includes the gap, so at least three characters must be known; fewer would let too
  // many words fit.
  if (!joined || joined->text.size() < 4 || joined->text.size() > 64) return false;
  // A capital after the gap, or two at the start, makes the trial letter a capital: "W?RD" and
  // "WOR?" get one, "Wor?" does not.
  const bool inCapitals = joined->IsUpper(joined->gap + 1) || (joined->IsUpper(0) && joined->IsUpper(1));
  for (uint8_t letter : Cset_TrialLetters()) {
    if (inCapitals) letter = Cset_GetCasePartner(letter);
    joined->text[joined->gap] = static_cast<char>(letter);
    // The text lookup comes before the glyph test, so only letters that make a word are rescored.
    // A letter of 0 has no case partner and is skipped; the next round overwrites the character
    // tried here.
    if (letter == 0 || Lex_LookupAnyLexicon(joined->text) == 0 || !GlyphResembles(*joined->unread, word, letter))
      continue;
    Guess_AddChar(*joined->unread, letter, {}, 0, GuessFlag::kAddedByRule);
    return true;
  }
  return false;
}

bool Guess_HasExpansionFlag64(const Guess& guess) { return std::ranges::any_of(guess.Text(), HasDigitLookAlike); }

void Chunk_AddExpandedText(Chunk& chunk, const Guess& guess) {
  std::string text(guess.Text());
  for (char& character : text) {
    const char digit = HasDigitLookAlike(character) ? FirstExpansionLetter(character, AliasFlag::kDigitLookAlike) : 0;
    if (digit != 0) character = digit;
  }
  // The new guess goes below the last one in the list: behind guesses of 400 and 250 it gets 249.
  const Guess* last = GuessesOf(chunk).Find([](const Guess& other) { return other.next == nullptr; });
  Guess_Add(chunk, text, guess.style, JustBelow(last != nullptr ? *last : guess), GuessFlag::kAddedByRule);
}

bool Word_TryExpansions(WordChunk& word) {
  for (Chunk& chunk : ChunksOf(word)) {
    // Only the first guess with a look-alike is expanded in each chunk, and the lexicons are asked
    // once, when all chunks have their digits.
    if (const Guess* guess = GuessesOf(chunk).Find(Guess_HasExpansionFlag64)) Chunk_AddExpandedText(chunk, *guess);
  }
  Lex_CheckWordInPlace(word, WordMode::kLast);
  return word.flags.Has(WordFlag::kConfirmed);
}

TonosMerge Word_MergeTonos(WordChunk& word) {
  if (!ReadsAsTonos(word.chunks)) return TonosMerge::kNone;
  // Of several quotes, the one beside the letter is its tonos; the others stay in front.
  Chunk** link = &word.chunks;
  while (ReadsAsTonos((*link)->next)) link = &(*link)->next;
  Chunk& tonos = **link;

  // When the quotes make up the whole word, the accent may belong to the first letter of the next
  // word.
  Chunk* letter = tonos.next != nullptr ? tonos.next : Chunk_WordFirstChunk(word.next);
  const uint8_t accented = WithTonos(letter);
  if (accented == 0) return TonosMerge::kNone;
  if (tonos.next == nullptr) {
    // The letter keeps its own chunk in the next word and only the quote goes, which leaves this
    // word without chunks if that was its only one.
    Guess_SetChar(*letter->guesses, accented);
    DeleteChunkAt(*link);
    return TonosMerge::kIntoNextWord;
  }
  // Here the quote's chunk survives and takes over the letter's code and confidence, and the
  // letter's own chunk is deleted.
  Guess_SetChar(*tonos.guesses, accented);
  Guess_SetConfidence(*tonos.guesses, letter->guesses->confidence);
  // The chunk now stands for the whole accented letter, so its box takes the letter's in.
  Word_UnionBox(tonos.box, letter->box);
  DeleteChunkAt(tonos.next);
  return TonosMerge::kInsideWord;
}

bool Word_StripUpperAccents(WordChunk& word) {
  if (word.chunks == nullptr) return false;
  bool changed = false;
  // Starts at the second chunk, so the first letter keeps its accent. Lower-case letters and
  // capitals that are their own base letter are passed over.
  for (Chunk& chunk : ListFrom(word.chunks->next)) {
    const uint8_t code = Chunk_BestCode(&chunk);
    const uint8_t plain = Cset_HasClass(code, CharClass::kUpper) ? Cset_GetBaseLetter(code) : 0;
    if (plain == 0 || plain == code) continue;
    chunk.guesses->text[0] = static_cast<char>(plain);
    changed = true;
  }
  return changed;
}

}  // namespace lumorix
