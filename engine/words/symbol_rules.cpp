#include "engine/words/symbol_rules.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "engine/chars/chunk_recognition.h"
#include "engine/core/parameters.h"
#include "engine/words/band_filter.h"
#include "engine/words/lexicon_registry.h"
#include "engine/words/underlines.h"
#include "engine/words/word_bands.h"
#include "engine/words/word_text.h"

namespace lumorix {
namespace {

constexpr int kPercentConfidence = 500;

bool IsOneOf(int code, std::initializer_list<int> codes) { return std::ranges::find(codes, code) != codes.end(); }

// Gives `chunk` the box and the fragments of the next one, which is freed.
void AbsorbNextChunk(Chunk& chunk) {
  Chunk& next = *chunk.next;
  Word_UnionBox(chunk.box, next.box);
  chunk.fragmentCount = static_cast<int16_t>(chunk.fragmentCount + next.fragmentCount);
  chunk.inkCount += next.inkCount;
  Comb** end = &chunk.combs;
  while (*end != nullptr) end = &(*end)->next;
  *end = std::exchange(next.combs, nullptr);
  DeleteChunkAt(chunk.next);
}

// --- Per cent signs ---

bool IsPercentLayout(const Box& upper, const Box& slash, const Box& lower, int lineHeight) {
  const auto isRingBesideSlash = [&](const Box& ring) {
    return RowSpan(ring) < lineHeight / 4 + lineHeight / 2 &&
           // "Overlaps the slash" is read as sharing more than one column with it.
           std::min(ring.right, slash.right) - std::max(ring.left, slash.left) > 1;
  };
  return isRingBesideSlash(upper) && isRingBesideSlash(lower) && upper.top < lower.top && upper.bottom < lower.bottom &&
         slash.top - upper.top < 3 && lower.bottom - slash.bottom < 3;
}

bool ReadAsRings(const Chunk& upper, const Chunk& lower) {
  if (BestIs(&upper, kCharDegree)) return true;
  if (Chunk_IsRoundGlyph(upper)) return Chunk_IsRoundGlyph(lower) || Chunk_IsRejectOnly(lower);
  return Chunk_IsRoundGlyph(lower) && Chunk_IsRejectOnly(upper);
}

// The first of the three chunks, or null.
Chunk* Word_FindPercentTriple(const WordChunk& word, const TextLine& line) {
  const int lineHeight = line.stats.valid ? line.stats.bottom - line.stats.top + 1 : line.box.Height();
  return ChunksOf(word).Find([&](const Chunk& upper) {
    const Chunk* slash = upper.next;
    return BestIs(slash, '/') && slash->next != nullptr &&
           IsPercentLayout(upper.box, slash->box, slash->next->box, lineHeight) && ReadAsRings(upper, *slash->next);
  });
}

// Makes one unread chunk of `count`.
void Word_MergeChunkRange(Chunk& first, int count) {
  while (--count > 0) AbsorbNextChunk(first);
  Chunk_FreeGuesses(first);
  Chunk_FreeGlyph(first);
  Chunk_FreeTemplate(first);
  first.flags = {};
}

// --- Quotes ---

// One character of a word's best reading.
struct TextPosition {
  Chunk* chunk = nullptr;
  size_t index = 0;

  char* Text() const { return chunk->guesses->text + index; }
  uint8_t Code() const { return chunk != nullptr ? static_cast<uint8_t>(*Text()) : 0; }
  void Set(int code) const { *Text() = static_cast<char>(code); }
};

// Puts one character in the place of two that follow each other. False when they are too far apart, or when there is
// no earlier character to merge with.
bool Word_MergeQuoteChunks(TextPosition earlier, TextPosition later, int maxGap, int code) {
  if (earlier.chunk == nullptr) return false;
  const bool sameChunk = earlier.chunk == later.chunk;
  if (!sameChunk && GapBetween(earlier.chunk->box, later.chunk->box) >= maxGap) return false;
  earlier.Set(code);
  if (!sameChunk && BestIsSingleChar(later.chunk)) {
    AbsorbNextChunk(*earlier.chunk);
  } else {
    std::memmove(later.Text(), later.Text() + 1, std::strlen(later.Text()));
  }
  return true;
}

uint8_t QuoteFrom(EngineParam setting, uint8_t ofLanguage) {
  const char* text = Prop_GetEngineParamPtr(setting);
  return text != nullptr && text[0] != '\0' ? static_cast<uint8_t>(text[0]) : ofLanguage;
}

// Walks the characters of one word; a quote opens until the first letter or digit, and closes from then on.
class QuoteNormalizer {
 public:
  QuoteNormalizer(WordChunk& word, int maxGap) : word_(word), maxGap_(maxGap) {}

  void Run() {
    for (Chunk* chunk = word_.chunks; chunk != nullptr; chunk = chunk->next) {
      if (BestText(chunk).empty()) previous_ = {};
      for (size_t index = 0; index < BestText(chunk).size(); index = previous_.index + 1) {
        previous_ = Treat({chunk, index});
        chunk = previous_.chunk;
      }
    }
  }

 private:
  // Returns where the character has ended up.
  TextPosition Treat(TextPosition here) {
    // Within a word a low single quote is a comma; that is settled before the language's quotes apply.
    if (here.Code() == kCharLowSingleQuote && !IsOneOf(previous_.Code(), {0, ',', kCharLowSingleQuote})) here.Set(',');
    if (!textSeen_) MatchOpeningQuotesTo(here);
    if (IsSingleQuote(here.Code())) {
      SetQuote(here, SingleQuote());
    } else if (IsDoubleQuote(here.Code())) {
      SetQuote(here, DoubleQuote());
    }
    const int merged = MergedCode(previous_.Code(), here.Code());
    if (Cset_IsValid(merged) && Word_MergeQuoteChunks(previous_, here, maxGap_, merged)) here = previous_;
    if (here.Code() == openingDouble_ || here.Code() == closingDouble_) LowerToGuillemet(here);
    textSeen_ |= Cset_HasClass(here.Code(), CharClass::kLetterOrDigit);
    return here;
  }

  // Where the language names no such quote, the one that was read stays.
  static void SetQuote(TextPosition here, uint8_t quote) {
    if (quote != 0) here.Set(quote);
  }

  uint8_t SingleQuote() const { return textSeen_ ? closingSingle_ : openingSingle_; }
  uint8_t DoubleQuote() const { return textSeen_ ? closingDouble_ : openingDouble_; }

  bool IsSingleQuote(int code) const {
    return IsOneOf(code, {openingSingle_, closingSingle_, kCharLeftSingleQuote, kCharRightSingleQuote, '\''}) ||
           (code == ',' && !textSeen_ && openingDouble_ == kCharLowDoubleQuote);
  }
  bool IsDoubleQuote(int code) const {
    return IsOneOf(code, {openingDouble_, closingDouble_, kCharLeftDoubleQuote, kCharRightDoubleQuote, '"'});
  }

  // Print does not always follow its language in whether opening quotes stand high or low.
  void MatchOpeningQuotesTo(TextPosition quote) {
    const int code = quote.Code();
    const bool isQuote =
        IsSingleQuote(code) || IsDoubleQuote(code) || IsOneOf(code, {kCharLowSingleQuote, kCharLowDoubleQuote});
    if (word_.baselineRow == 0 || !isQuote) return;
    const auto switchTo = [&](uint8_t singleQuote, uint8_t doubleQuote) {
      if (Cset_IsValid(singleQuote)) openingSingle_ = singleQuote;
      if (Cset_IsValid(doubleQuote)) openingDouble_ = doubleQuote;
    };
    const int bottom = quote.chunk->box.bottom;
    if (openingSingle_ == kCharLowSingleQuote && bottom < word_.baselineRow) {
      switchTo(kCharLeftSingleQuote, kCharLeftDoubleQuote);
    } else if (openingSingle_ == kCharLeftSingleQuote && bottom > word_.baselineRow) {
      switchTo(kCharLowSingleQuote, kCharLowDoubleQuote);
    }
  }

  // The one character that two pieces stand for; 0 for none.
  int MergedCode(int first, int second) const {
    constexpr int kCapitalSoftSign = 220, kCapitalYeru = 219, kSoftSign = 252, kYeru = 251;
    if (first == second) {
      if (first == SingleQuote()) return DoubleQuote();
      if (first == '>') return kCharRightGuillemet;
      if (first == '<') return kCharLeftGuillemet;
      if (first == kCharLowSingleQuote) return kCharLowDoubleQuote;
    } else if ((second == 'I' || second == 'i') && IsCodePage(kCodePageCyrillic)) {
      if (first == kCapitalSoftSign) return kCapitalYeru;
      if (first == kSoftSign) return kYeru;
    }
    return 0;
  }

  // A double quote that starts below the x line is a guillemet.
  void LowerToGuillemet(TextPosition quote) const {
    if (!IsOneOf(quote.Code(), {kCharLeftDoubleQuote, kCharRightDoubleQuote}) || !Cset_IsValid(kCharLeftGuillemet))
      return;
    WordBands bands;
    Word_EstimateLineBands(word_, bands);
    if (bands.xLine.IsKnown() && quote.chunk->box.top > bands.xLine.max) {
      quote.Set(quote.Code() == kCharLeftDoubleQuote ? kCharLeftGuillemet : kCharRightGuillemet);
    }
  }

  WordChunk& word_;
  const int maxGap_;
  uint8_t openingSingle_ = QuoteFrom(EngineParam::kOpeningSingleQuote, Lex_SearchParameters().openingSingleQuote);
  uint8_t closingSingle_ = QuoteFrom(EngineParam::kClosingSingleQuote, Lex_SearchParameters().closingSingleQuote);
  uint8_t openingDouble_ = QuoteFrom(EngineParam::kOpeningDoubleQuote, Lex_SearchParameters().openingDoubleQuote);
  uint8_t closingDouble_ = QuoteFrom(EngineParam::kClosingDoubleQuote, Lex_SearchParameters().closingDoubleQuote);
  TextPosition previous_;
  bool textSeen_ = false;
};

}  // namespace

void Word_ApplySymbolRules(TextLine& line) {
  const int typicalWidth = line.gaps.typicalWidth;
  for (WordChunk& word : WordsOf(line)) {
    Word_ApplyPercentRule(word, line);
    Word_NormalizeQuotes(word, typicalWidth / 4 + typicalWidth / 2);
    Word_MarkEmDashes(word, typicalWidth);
    Word_FindUnderline(word);
  }
  Line_MarkSoftHyphen(line);
  Line_AssociateUnderlines(line);
  Line_ClearSymbolOnlyRun(line);
}

bool Chunk_IsRoundGlyph(const Chunk& chunk) {
  if (!BestIsSingleChar(&chunk)) return false;
  const int code = Chunk_BestCode(&chunk);
  // The numbers are the Cyrillic o, and the Greek omicron and sigma.
  return IsOneOf(code, {'0', 'o', 'O', kCharDegree, 'a'}) ||
         (IsCodePage(kCodePageCyrillic) && IsOneOf(code, {206, 238})) ||
         (IsCodePage(kCodePageGreek) && IsOneOf(code, {207, 239, 243}));
}

bool Chunk_IsRejectOnly(const Chunk& chunk) { return chunk.guesses == nullptr || chunk.guesses->Code() == kRejectCode; }

void Word_ApplyPercentRule(WordChunk& word, const TextLine& line) {
  // Nothing is merged into a sign that the zone cannot read.
  if (!Cset_IsEnabled('%')) return;
  while (Chunk* sign = Word_FindPercentTriple(word, line)) {
    Word_MergeChunkRange(*sign, 3);
    Guess_AddChar(*sign, '%', {}, kPercentConfidence);
    // A word that is placed on its line has no ink left to look at.
    if (sign->combs != nullptr) Chunk_Recognize(word, *sign, WordMode::kFirst, true);
  }
}

void Word_NormalizeQuotes(WordChunk& word, int maxGap) { QuoteNormalizer(word, maxGap).Run(); }

void Word_MarkEmDashes(WordChunk& word, int width) {
  Chunk* firstHyphen = nullptr;
  for (Chunk** link = &word.chunks; *link != nullptr;) {
    Chunk& chunk = **link;
    const bool hyphen = BestIs(&chunk, '-');
    if (hyphen && firstHyphen != nullptr && GapBetween(firstHyphen->box, chunk.box) <= 1) {
      Guess_SetChar(*firstHyphen->guesses, kCharEmDash);
      firstHyphen->box.right = std::max(firstHyphen->box.right, chunk.box.right);
      DeleteChunkAt(*link);
      continue;
    }
    if (Chunk_BestCode(&chunk) == '-') firstHyphen = hyphen && firstHyphen == nullptr ? &chunk : nullptr;
    if (BestText(&chunk) == "--" || (hyphen && width > 0 && chunk.box.Width() >= width)) {
      Guess_SetChar(*chunk.guesses, kCharEmDash);
    }
    link = &chunk.next;
  }
}

void Line_MarkSoftHyphen(TextLine& line) {
  const WordChunk* word = line.lastWord;
  Chunk* last = word != nullptr ? Chunk_WordLastChunk(*word) : nullptr;
  if (BestLastCode(last) != '-' || AnyBestCharHasClass(*word, CharClass::kDigit) ||
      !AnyBestCharHasClass(*word, CharClass::kLetter)) {
    return;
  }
  // Between two words that stand by themselves, the hyphen is a real one.
  const WordChunk* continuation = line.next != nullptr ? line.next->firstWord : nullptr;
  if (word->flags.Has(WordFlag::kConfirmed) &&
      (continuation == nullptr || continuation->flags.Has(WordFlag::kConfirmed))) {
    return;
  }
  last->guesses->text[last->guesses->Text().size() - 1] = static_cast<char>(kCharSoftHyphen);
}

void Line_ClearSymbolOnlyRun(TextLine& line) {
  const auto isDropCap = [](const WordChunk& word) { return word.flags.Has(WordFlag::kDropCap); };
  WordChunk* first = WordsOf(line).Find(isDropCap);
  WordChunk* end = first;
  for (; end != nullptr && isDropCap(*end); end = end->next) {
    if (AnyBestCharHasClass(*end, CharClass::kLetterOrDigit)) return;
  }
  for (WordChunk* word = first; word != end; word = word->next) {
    word->flags.Clear(WordFlag::kDropCap);
    word->styleId = end != nullptr ? end->styleId : 0;
  }
}

}  // namespace lumorix
