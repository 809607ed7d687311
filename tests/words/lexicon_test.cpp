/*
 * Checks lexicons from the opening of an image up to the suggestions drawn from them. Many tests
 * open a generated image under id 5 and compare lookups with a plain map that is kept in step with
 * the lexicon. Others cover whole language files, exception words, the choice of lexicons for a
 * zone, and confusion pairs, first through suggestions and then on the word graph and its search.
 * The random data comes from a generator with a fixed seed, so a failure repeats in the next run.
 */
#include <gmock/gmock.h>

#include <random>

#include "engine/core/error_codes.h"
#include "engine/words/confusion_pairs.h"
#include "engine/words/lexicon_automaton.h"
#include "engine/words/lexicon_registry.h"
#include "engine/words/word_hypotheses.h"
#include "tests/words/word_fixture.h"

namespace lumorix::test {
namespace {

class LexiconTest : public LanguageTest {
 protected:
  // Few letters, so that words share long prefixes.
  std::string RandomWord(int maxLength) {
    std::string word(1 + random_() % maxLength, ' ');
    // Nine letters for the first four places, then only 'a' and 'b'. 'x', 'y' and 'z' are among
    // the nine so that fillers occur too.
    for (size_t i = 0; i < word.size(); ++i) word[i] = "abxecdyzw"[random_() % (i < 4 ? 9 : 2)];
    return word;
  }
  // One or two category bits from 0 to 30. A word therefore never has the value 0, which means
  // unknown, and never bit 31, which would make the answer negative like that of an added word.
  WordMap RandomWords(size_t count) {
    WordMap words;
    while (words.size() < count) words[RandomWord(14)] = 1u << random_() % 31 | 1u << random_() % 31;
    return words;
  }
  LexiconHandle& Open(const std::string& image) {
    // EXPECT and not ASSERT, because the ASSERT macros only compile in functions that return void.
    EXPECT_EQ(Lex_OpenLexicon(MemoryStream(image), 5), kOk);
    return *Lex_GetLexicon(5);
  }

  // Also asks for a prefix and a near miss of every word.
  static void ExpectAnswers(const LexiconHandle& lexicon, const WordMap& answers) {
    for (const auto& [word, unused] : answers) {
      for (const std::string& text : {word, word.substr(0, word.size() - 1), word + "a", "q" + word}) {
        // The altered texts may happen to be words themselves, so the expected value is looked up
        // for each of them.
        const uint32_t expected = answers.contains(text) ? answers.at(text) : 0;
        ASSERT_EQ(Lex_LookupWord(text, lexicon.root), static_cast<int32_t>(expected)) << text;
      }
    }
  }

  std::mt19937 random_{7};
};

TEST_F(LexiconTest, AnswersLikeAMapThroughAdditionsRemovalsAndADiscard) {
  for (bool jumpsCarryValues : {false, true}) {
    const WordMap loaded = RandomWords(jumpsCarryValues ? 1000 : 7000);
    LexiconHandle& lexicon = Open(LexiconImage(loaded, jumpsCarryValues));
    // Past 65536 the addresses no longer fit in two bytes, so jumps to a second page occur as
    // well.
    ASSERT_TRUE(jumpsCarryValues || lexicon.file->store.size() > 65536);
    ExpectAnswers(lexicon, loaded);

    WordMap answers = loaded;
    for (int i = 0; i < 2000; ++i) {
      const std::string word = RandomWord(18);
      // Every fourth round passes no categories, which removes the word: its answer becomes 0.
      // Otherwise an added word answers with its categories negated, also where it replaces a
      // loaded one.
      const uint32_t categories = i % 4 == 3 ? 0 : 1 + random_() % 0xFFFF;
      ASSERT_EQ(Lex_AddWord(lexicon, word, WordCategories::FromBits(categories)), kOk);
      answers[word] = 0 - categories;
    }
    ExpectAnswers(lexicon, answers);

    EXPECT_EQ(Lex_DiscardAddedWords(lexicon), kOk);
    // Words that were only added stay in the map with the value 0, so the next call checks that
    // they are gone.
    for (auto& [word, answer] : answers) answer = loaded.contains(word) ? loaded.at(word) : 0;
    ExpectAnswers(lexicon, answers);
  }
}

TEST_F(LexiconTest, ARefusedAdditionChangesNothing) {
  WordMap comb;
  for (int length = 1; length < 90; ++length) comb[std::string(length, 'a') + "b"] = 1;
  LexiconHandle& lexicon = Open(LexiconImage(comb));
  // The 85 letters are a path that the loaded words already run through, '?' is not in the
  // character map, and the last word is 159 letters long. Entering them with 0 makes the final
  // check ask for them too.
  for (const std::string& word : {std::string(85, 'a'), std::string("a?"), std::string(159, 'c')}) {
    EXPECT_EQ(Lex_AddWord(lexicon, word, WordCategory::kWord), kErrOutOfMemory);
    comb[word] = 0;
  }
  ExpectAnswers(lexicon, comb);
}

TEST_F(LexiconTest, UserWordsGoToTheShapeFilesLexiconAndMakeLexiconsUsable) {
  EXPECT_FALSE(LexiconsUsable());
  EXPECT_EQ(D_AddUserWord("lumen", 5), kOk);
  EXPECT_TRUE(LexiconsUsable());
  // Both cases share a letter, so the capital does not matter, and the minus sign shows that the
  // word was added and not loaded.
  EXPECT_EQ(Lex_LookupAnyLexicon("Lumen"), -5);
  Lex_UnloadAll();
  EXPECT_EQ(D_AddUserWord("lumen", 5), kErrNoLexicon);
  EXPECT_FALSE(LexiconsUsable());
}

TEST_F(LexiconTest, ADamagedImageIsRefusedOrWalkedSafely) {
  const WordMap words = RandomWords(40);
  const std::string sound = LexiconImage(words);
  // Odd rounds hit only the first 150 bytes, which are the header, the records and the start of
  // the character map; even rounds hit any place. The lookups at the end have no expected answer:
  // they only have to return.
  for (int round = 0; round < 1500; ++round) {
    std::string image = sound;
    for (int hit = 0; hit < 4; ++hit)
      image[random_() % (round % 2 ? 150 : image.size())] = static_cast<char>(random_());
    if (Lex_OpenLexicon(MemoryStream(image), 5) != kOk) continue;
    EXPECT_THAT(Lex_AddWord(*Lex_GetLexicon(5), RandomWord(14), WordCategory::kWord),
                testing::AnyOf(kOk, kErrOutOfMemory));
    for (const auto& [word, unused] : words) Lex_LookupAnyLexicon(word);
  }
}

TEST(LexiconFileTest, DecodesACharacterMapRecordWithItsCarriedValues) {
  // Fourteen different bytes, so a field read from the wrong place gives a wrong value. Pairs are
  // high byte first: 01 2C is 300.
  const std::vector<uint8_t> record = {14, 0x7A, 9, 2, 8, 0x61, 0x00, 0x1A, 0x01, 0x2C, 0xAB, 0xCD, 7, 0x55};
  const std::optional<LexiconCharMapRecord> decoded = Lex_DecodeCharMapRecord(record);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->size, 14);
  EXPECT_EQ(decoded->last, 0x7A);
  EXPECT_EQ(decoded->slot, 2);
  EXPECT_EQ(decoded->first, 0x61);
  EXPECT_EQ(decoded->count, 26);
  EXPECT_EQ(decoded->dataOffset, 300);
  EXPECT_EQ(decoded->carried, 0xABCD);
  EXPECT_EQ(decoded->carriedByte, 0x55);
  // One byte less than the size that the record itself states.
  EXPECT_FALSE(Lex_DecodeCharMapRecord(std::span(record).first(13)).has_value());
}

TEST_F(LexiconTest, EveryTruncationOfALanguageFileIsRefused) {
  const auto word = [](uint32_t value) { return BigEndian(value, 4); };
  const std::string file = word(0) + word(125) + word('S') + word(0) + word(1252) + word(kEnglish) + word('s') +
                           CharsetSection() + word('q') + SearchParameters({46, 44}) + word('f') + "\3eta" + word('m') +
                           LexiconSection(kEnglish, {{"word", 1}}, "McCoy\niPod\n");
  // The longer prefixes contain complete sections, yet they must fail as well and leave no usable
  // lexicon behind.
  for (size_t length = 0; length < file.size(); ++length) {
    ASSERT_EQ(D_LoadLanguage(MemoryStream(file.substr(0, length))), kErrBadDataFile) << length;
  }
  EXPECT_FALSE(LexiconsUsable());
  EXPECT_EQ(Lex_SearchParameters().closingDoubleQuote, '"');

  // The character set is known by now, and its section must be skipped.
  EXPECT_EQ(D_LoadLanguage(MemoryStream(file)), static_cast<int>(kEnglish));
  EXPECT_EQ(Lex_LookupAnyLexicon("word"), 1);
  EXPECT_EQ(Lex_SearchParameters().decimalSeparator, ',');
}

TEST_F(LexiconTest, FindsTheExceptionWordsOfEveryFile) {
  LoadEnglish({}, "zZ\nMcCoy\n");
  ASSERT_EQ(Lex_ReadLexiconSection(false, MemoryStream(LexiconSection(2, {}, "AbC\n"))), kOk);
  for (const char* word : {"zZ", "McCoy", "AbC"}) EXPECT_TRUE(Lex_FindExceptionWord(word)) << word;
  EXPECT_FALSE(Lex_FindExceptionWord("Mccoy"));
  // The header promises 3 characters in 2 lines, but the text has only one line end.
  EXPECT_EQ(Lex_ReadExceptionWords(MemoryStream("        3        2ab\n")), kErrBadDataFile);
}

TEST_F(LexiconTest, AZoneGetsTheLexiconsOfItsPresentFilter) {
  LoadEnglish({});
  for (int id : {32, 47}) ASSERT_EQ(Lex_OpenLexicon(MemoryStream(LexiconImage({})), id), kOk);
  EXPECT_EQ(Lex_CurrentSet(), nullptr);
  const auto selected = [] {
    return std::vector(Lex_CurrentSet()->lexicons.begin(), Lex_CurrentSet()->lexicons.end());
  };
  Select({84, kEnglish, 3});
  // ElementsAre compares the order too, which here is not the order of the ids.
  EXPECT_THAT(selected(),
              testing::ElementsAre(Lex_GetLexicon(32), Lex_GetLexicon(1), Lex_GetLexicon(48), Lex_GetLexicon(47)));
  Select({}, "0123");
  EXPECT_THAT(selected(), testing::ElementsAre(Lex_GetLexicon(48)));
}

TEST_F(LexiconTest, SuggestsLexiconWordsCheapestFirst) {
  LoadEnglish({{"modem", 1}, {"modern", 1}, {"madern", 1}, {"modemd", 0x100}});
  const auto pair = [](std::string source, std::string replacement, int count) {
    return static_cast<char>(source.size()) + source + static_cast<char>(replacement.size()) + replacement +
           BigEndian(count, 2);
  };
  // Each pair is a length byte and the source, a length byte and the replacement, then a two-byte
  // count. The numbers in front are the 5 pairs and a total of 10, which is not the sum of the
  // counts.
  const std::string section = BigEndian(0, 4) + BigEndian(5, 4) + BigEndian(10, 2) + pair("rn", "m", 3) +
                              pair("cl", "d", 1) + pair("", "m", 1) + pair("n", "md", 1) + pair("d", "D", 0);
  const auto suggest = [](std::string_view word, LanguageId language = kEnglish) {
    MemoryStream output("");
    const int status = Lex_SuggestForText(word, language, output);
    return status == kOk ? output.Unread() : std::to_string(status);
  };
  EXPECT_EQ(Lex_LoadConfusionPairs(MemoryStream(section.substr(0, section.size() - 1))), kErrShortData);
  EXPECT_EQ(suggest("rnoclern"), "");
  ASSERT_EQ(Lex_LoadConfusionPairs(MemoryStream(section)), kOk);
  // "modern" needs two pairs, "rn" to 'm' and "cl" to 'd'. "modem" needs "rn" to 'm' once more at
  // the end and so comes second.
  EXPECT_EQ(suggest("rnoclern"), "modern\nmodem\n");
  EXPECT_EQ(suggest("modem"), "modem\n");
  EXPECT_EQ(suggest("modem", 9), std::to_string(kErrNoLexicon));

  // Pairs of a section without a total cost nothing; pairs of several sections add up.
  const auto oneSection = [&](int total, const std::string& pairs) {
    // The stream holds a pointer into its own string. Returned like this, the object is built
    // directly in the caller's argument and never moved, so the pointer stays valid.
    return MemoryStream(BigEndian(0, 4) + BigEndian(1, 4) + BigEndian(total, 2) + pairs);
  };
  ASSERT_EQ(Lex_ClearConfusionPairs(), kOk);
  ASSERT_EQ(Lex_LoadConfusionPairs(oneSection(10, pair("o", "a", 5))), kOk);
  ASSERT_EQ(Lex_LoadConfusionPairs(oneSection(0, pair("rn", "m", 3))), kOk);
  // "rn" to 'm' comes from the section without a total, so "modem" costs as little as the word
  // itself; only 'o' to 'a' has a price.
  EXPECT_EQ(suggest("modern"), "modern\nmodem\nmadern\n");

  const WordCategories brand{WordCategory::kNeedsCapital, WordCategory::kExactSpelling};
  EXPECT_TRUE(Lex_IsPlausibleCase("WordPerfect", brand));
  // An inner capital again, and the same categories, but the opposite answer: the categories alone
  // do not decide.
  EXPECT_FALSE(Lex_IsPlausibleCase("McDonald", brand));
  EXPECT_FALSE(Lex_IsPlausibleCase("WordPerfect", WordCategory::kWord));
}

TEST(WordGraphTest, APairAddsAPathWhereverItsSourceIsReadButNeverOverAnotherPair) {
  const auto pair = [](std::string_view source, std::string replacement) {
    ConfusionPair made{.source = {}, .replacement = {{PoolString(replacement), 1}}};
    for (char character : source) made.source.push_back({PoolString(1, character), 0});
    return made;
  };
  const ConfusionPair pairs[] = {pair("rn", "m"), pair("m", "w"), pair("", "x")};
  // Each "rn" is read as it stands or as 'm', which gives 2 * 2. If the new 'm' could turn into
  // 'w' as well, there would be 3 * 3 = 9. The pair with the empty source adds nothing.
  EXPECT_EQ(Hyp_CountReadings(Hyp_BuildWordGraph(pairs, "rnarn"), 0), 4u);
  EXPECT_EQ(Hyp_CountReadings(Hyp_BuildWordGraph(pairs, "mam"), 0), 4u);
  EXPECT_EQ(Hyp_CountReadings(Hyp_BuildWordGraph(pairs, "rnarn"), 3), 3u);
}

TEST_F(LexiconTest, KeepsTheCheapestHypothesesAndPrunesByTheWorstKept) {
  LoadEnglish({{"cab", 1}, {"dab", 1}, {"eab", 1}, {"fab", 1}});
  const auto pair = [](std::string source, std::string replacement, float cost) {
    return ConfusionPair{.source = {{PoolString(source), 0}}, .replacement = {{PoolString(replacement), cost}}};
  };
  const ConfusionPair pairs[] = {pair("c", "e", 2), pair("c", "d", 1), pair("c", "f", 1), pair("c", "g", 0)};
  const auto texts = [](const HypothesisSearch& search) {
    std::vector<std::string> found;
    for (const Hypothesis& hypothesis : search.hypotheses) found.emplace_back(hypothesis.text);
    return found;
  };

  HypothesisSearch search{.root = Lex_GetLexicon(kEnglish)->root, .limit = 16, .stepLimit = 1000};
  Hyp_Search(Hyp_BuildWordGraph(pairs, "cab"), search);
  EXPECT_THAT(texts(search), testing::ElementsAre("cab", "dab", "fab", "eab"));
  EXPECT_EQ(search.costBudget, 4.5f);

  search.limit = 2;
  // The search object is used again, so each search must begin with an empty result. "fab" costs 1
  // like "dab" but does not displace it, and the budget falls to the cost of the worst text kept.
  Hyp_Search(Hyp_BuildWordGraph(pairs, "cab"), search);
  EXPECT_THAT(texts(search), testing::ElementsAre("cab", "dab"));
  EXPECT_EQ(search.costBudget, 1);

  // Every edge tried is a step, also one that the lexicon refuses: c, a, b, g, d and a take six.
  search.limit = 16;
  for (const auto& [steps, found] : {std::pair{6, 1u}, std::pair{7, 2u}}) {
    // The seventh step is the 'b' that completes "dab"; with six, only "cab" has been found.
    search.stepLimit = steps;
    Hyp_Search(Hyp_BuildWordGraph(pairs, "cab"), search);
    EXPECT_EQ(search.hypotheses.size(), found) << steps;
  }
}

}  // namespace
}  // namespace lumorix::test
