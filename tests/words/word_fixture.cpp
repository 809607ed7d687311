/*
 * Sets up an engine with a blank page, one zone and small made-up language data, then builds lines
 * of words as if recognition had already read them. The constructor comes first, since loading
 * English ends by selecting a filter on the zone it defines. After that a test starts lines and
 * appends words, and each word is placed from the current line, its last word and the current
 * baseline. Glyph boxes are computed from character positions, so the rules meet plausible
 * geometry without any pixels.
 */
#include "tests/words/word_fixture.h"

#include <utility>

#include "engine/chars/line_estimate.h"
#include "engine/chars/word_driver.h"
#include "engine/core/char_filter.h"
#include "engine/core/region.h"
#include "engine/words/band_filter.h"
#include "engine/words/charset_selection.h"
#include "engine/words/lexicon_registry.h"
#include "engine/words/lexicon_search.h"

namespace lumorix::test {
namespace {

constexpr int kGlyphWidth = 18;
constexpr int kLetterGap = 3;

// Edges go in as top, bottom, left, right, and a negative descent lifts the bottom above the
// baseline. A character with only kTopXHeight gets 20 rows and the full 18 columns; a dash spans
// 11 to 8 rows above the baseline, and as 11 - 8 = 3 is below 15 it is 6 columns wide.
Box GlyphBox(uint8_t code, int left, int baseline) {
  using enum PositionFlag;
  const PositionFlags position = PositionOfCharacter(code);
  const bool dash = position == kSmallMark;
  const int ascent = dash ? 11 : position.Has(kTopTall) ? 30 : position.Has(kTopXHeight) ? 20 : 4;
  const int descent = dash ? -8 : position.Has(kAboveBaseline) ? -20 : position.Has(kDescends) ? 8 : 0;
  const int width = ascent + descent < 15 ? 6 : kGlyphWidth;
  return Box::FromEdges(baseline - ascent, baseline + descent, left, left + width - 1);
}

}  // namespace

LanguageTest::LanguageTest() {
  // EXPECT is used throughout because the ASSERT macros return from the function, which a
  // constructor does not allow.
  EXPECT_EQ(Cset_ReadSection(kBaseCharsetId, kCodePageLatin1, MemoryStream(CharsetSection())), 0);
  EXPECT_EQ(Lex_ReadLexiconSection(true, MemoryStream(BigEndian(kUserLexiconId, 4) + LexiconImage({{"000", 2}}))), 0);
  EXPECT_EQ(LoadImage(Picture(1200, 900)), 0);
  zone_ = DefineZone({{0, 0, 1199, 899}});
  Lex_CreateWorkRecords();
}

LanguageTest::~LanguageTest() { Lex_FreeWorkRecords(); }

void LanguageTest::LoadEnglish(const WordMap& words, std::string_view exceptionLines) {
  EXPECT_EQ(Cset_ReadSection(kEnglish, kCodePageLatin1, MemoryStream(CharsetSection("", true))), 0);
  EXPECT_EQ(Lang_ReadTrialLetters(kEnglish, MemoryStream("\3eta")), 0);
  EXPECT_EQ(Lex_ReadLexiconSection(false, MemoryStream(LexiconSection(kEnglish, words, exceptionLines))), 0);
  Select({kEnglish});
}

void LanguageTest::Select(std::vector<uint32_t> languages, std::string_view characters) {
  std::vector<FilterEntry> entries = {{FilterKind::kLanguageSet, static_cast<uint32_t>(LangSet_Create(languages))}};
  if (!characters.empty())
    entries.push_back({FilterKind::kCharacterSet, static_cast<uint32_t>(Cset_AddCodes(characters))});
  // The zone must carry the new filter before the two calls below, which select by zone and not by
  // filter.
  Rgn_SetAttr(zone_, RegionAttr::kFilter, Flt_Create(entries));
  Cset_SelectForRegion(zone_);
  Lex_SelectForRegion(zone_);
}

TextLine& LanguageTest::NewLine() {
  TextLine* line = Line_New();
  // A neutral start for the union that AddWord extends with each word.
  line->box = kUnionStartBox;
  line->estimate = Est_New();
  line->gaps = {.letterGap = kLetterGap,
                .wordThreshold = 10,
                .highWordThreshold = 11,
                .lowWordThreshold = 8,
                .typicalWidth = kGlyphWidth,
                .typicalHeight = 20};
  line->prev = std::exchange(line_, line);
  if (line->prev != nullptr) line->prev->next = line;
  // Moves down 160 rows a time and wraps: 100, 260, 420, 580, 140. Baselines stay between 100 and
  // 699, so the glyphs fit the 900 rows of the page however many lines a test starts.
  baseline_ = 100 + (baseline_ + 60) % 600;
  return *line;
}

WordChunk& LanguageTest::AddWord(std::string_view guesses, std::string_view printed, int gap) {
  if (line_ == nullptr) NewLine();
  WordChunk& word = *Chunk_NewWordChunk();
  // The gap is added to the last occupied column, so a gap of 20 leaves 19 empty columns. The same
  // holds for the letter gap.
  int left = line_->lastWord != nullptr ? line_->lastWord->box.right + gap : 50;
  Chunk** link = &word.chunks;
  for (size_t index = 0; !guesses.empty(); guesses.remove_prefix(1)) {
    if (guesses[0] == ' ') {
      left += 10;
      continue;
    }
    const bool several = guesses[0] == '<';
    const std::string_view codes = several ? guesses.substr(1, guesses.find('>') - 1) : guesses.substr(0, 1);
    // For "<bh>" this drops "<bh", and the loop's own step then drops the ">".
    if (several) guesses.remove_prefix(codes.size() + 1);
    Chunk* chunk = *link = Chunk_Alloc();
    link = &chunk->next;
    // The index moves on with each chunk but not with a blank, so `printed` needs one character
    // per chunk and no blanks.
    chunk->box = GlyphBox(printed.empty() ? codes[0] : printed[index++], left, baseline_);
    left = chunk->box.right + kLetterGap;
    int confidence = 850;
    for (uint8_t code : codes) Guess_AddChar(*chunk, code, {}, confidence -= 50);
  }
  Chunk_WordBoxFromChunks(word);
  word.region = static_cast<int16_t>(zone_);
  word.flags = WordFlag::kSegmented;
  word.marks = WordMark::kLarge;
  // Links the word to its predecessor; the statement below completes the chain from the other
  // side, through the predecessor or, for a first word, through the line.
  Line_SetWordLinks(line_, word, line_->lastWord, nullptr);
  (word.prev != nullptr ? word.prev->next : line_->firstWord) = line_->lastWord = &word;
  Word_UnionBox(line_->box, word.box);
  Chunk_QueueWordChunk(nullptr, word);
  return word;
}

std::string LanguageTest::TextOf(const TextLine& line) {
  std::string text;
  for (const WordChunk& word : WordsOf(line)) text += (word.prev != nullptr ? " " : "") + Word_CollectBestText(word);
  return text;
}

}  // namespace lumorix::test
