/*
 * Checks the built data files against the tables and the engine, and the builder's messages
 * against faulty tables. The lexicon and shape tests load files from the data folder through the
 * engine's own loaders and then question the engine. The table tests write a small folder with one
 * fault in it and expect a BuildError that names the file and, where it is known beforehand, the
 * line. The last test needs no file, as it looks at weights that are compiled in.
 */
#include "tools/language/data_files.h"

#include <gmock/gmock.h>

#include "engine/chars/cyrillic_check.h"
#include "engine/chars/network.h"
#include "engine/words/charset.h"
#include "engine/words/lexicon_registry.h"
#include "tests/support/engine_fixture.h"
#include "tools/shapes/font_list.h"

namespace lumorix::tools {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

const std::filesystem::path kTables = LUMORIX_TABLES_DIR;

// Returns the loader's own result, whose meaning differs: a status for the character sets, a code
// page for shapes, an id for a lexicon. A file that does not open is reported by name, and the
// loader still runs.
int Load(int (*load)(CIoCallbacks&), const std::string& name) {
  CIoFileObj file;
  EXPECT_EQ(file.Open((LUMORIX_DATA_DIR "/" + name).c_str(), FileMode::kRead), 0) << name;
  return load(file.callbacks());
}

// One lexicon with the id that its loading must return, the shape file that supplies its code
// page, a word that it holds and a misreading of that word that it must refuse.
struct LexiconCase {
  const char* file;
  int id;
  const char* shapes;
  std::u32string_view word;
  std::u32string_view nearMiss;
};

// WithParamInterface brings the parameter without a second testing::Test base, which EngineTest
// already has.
class LexiconFileTest : public test::EngineTest, public ::testing::WithParamInterface<LexiconCase> {};

TEST_P(LexiconFileTest, AcceptsItsWordsWithPunctuationAndNumbersButNoNearMiss) {
  const auto& [file, id, shapes, word, nearMiss] = GetParam();
  ASSERT_EQ(Load(Eng_LoadCharsetFile, "charsettable.chr"), kOk);
  // The shapes decide the code page, and the words below are encoded in it before the lookup, so a
  // letter outside that page could not be tested.
  const int codePage = Load(D_LoadShapes, shapes + std::string(".shp"));
  ASSERT_GT(codePage, 0);
  ASSERT_EQ(Load(D_LoadLanguage, file), id);

  const CharacterSet set(kTables, codePage);
  // Looks a text up as the engine would, in its code page, and keeps the categories of the loaded
  // lexicons.
  const auto categories = [&](std::u32string_view text) {
    return Lex_LoadedCategories(Lex_LookupAnyLexicon(set.codePage().Encode(text)));
  };
  const std::u32string plain(word);
  std::u32string capitals = plain;
  for (char32_t& letter : capitals) letter = set.Upper(letter);
  // For "which" these are: which, (Which, with its comma, WHICH. and "which-which!" in quotes.
  for (const std::u32string& text : {plain, U"(" + capitals.substr(0, 1) + plain.substr(1) + U",", capitals + U".",
                                     U"\"" + plain + U"-" + plain + U"!\""}) {
    EXPECT_EQ(categories(text), WordCategory::kWord) << ToUtf8(text);
  }
  EXPECT_EQ(categories(U"$1,234.50"), WordCategory::kNumber);
  // Punctuation must not excuse everything: two words joined by a comma without a blank and a
  // number with a doubled comma get no category at all.
  for (const std::u32string& text : {std::u32string(nearMiss), plain + U"," + plain, std::u32string(U"1,,2")}) {
    EXPECT_TRUE(categories(text).IsEmpty()) << ToUtf8(text);
  }
}

// The near misses are what a reader of shapes could mistake: rn for m, c for e, or a letter with
// the wrong accent.
const LexiconCase kLexiconCases[] = {
    {"english.lng", 1, "latin1", U"mother's", U"rnother"},  {"asciieng.lng", 47, "baltic", U"which", U"wbich"},
    {"german.lng", 2, "latin1", U"schön", U"schõn"},        {"french.lng", 3, "latin1", U"l'été", U"l'étc"},
    {"spanish.lng", 4, "latin1", U"naciones", U"nacioncs"}, {"italian.lng", 5, "latin1", U"perché", U"pcrché"},
    {"dutch.lng", 6, "latin1", U"vrijheid", U"vrljheid"},   {"swedish.lng", 7, "latin1", U"också", U"ocksä"},
    {"norsk.lng", 8, "latin1", U"være", U"værc"},           {"finnish.lng", 9, "latin1", U"päivä", U"päivå"},
    {"danish.lng", 10, "latin1", U"første", U"førstc"},     {"port.lng", 11, "latin1", U"coração", U"coraçâo"},
    {"polish.lng", 32, "latin2", U"książka", U"ksiąźka"},   {"czech.lng", 33, "latin2", U"člověk", U"človék"},
    {"hungar.lng", 34, "latin2", U"erdőben", U"erdöben"},   {"turkish.lng", 35, "turkish", U"ışıklı", U"işıklı"},
    {"greek.lng", 36, "greek", U"κόσμος", U"κόομος"},       {"russian.lng", 13, "cyrillic", U"книгами", U"кннгами"},
};
// The test takes its name from the file without its extension, such as english, so two cases must
// not share a file.
INSTANTIATE_TEST_SUITE_P(Data, LexiconFileTest, ::testing::ValuesIn(kLexiconCases),
                         [](const auto& info) { return std::filesystem::path(info.param.file).stem().string(); });

TEST(DataTables, AFaultyRowStopsTheBuilderAndIsNamed) {
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "lumorix-tables";
  // The other two tables are sound copies, which leaves the lexicon table as the source of the
  // error.
  for (const char* name : {"characters.txt", "languages.txt"}) WriteFile(folder / name, ReadFile(kTables / name));
  const std::pair<const char*, const char*> cases[] = {
      {"lexicon a.lng 1\nlist missing.txt UTF-8\n", "lexicons.txt:2: cannot read"},
      {"lexicon a.lng one\n", "lexicons.txt:1: \"one\" is not a number"},
      {"lexicon a.lng 1\n\nquotes '\n", "lexicons.txt:3: malformed row"},
  };
  for (const auto& [table, message] : cases) {
    WriteFile(folder / "lexicons.txt", table);
    EXPECT_THAT([&] { BuildLexiconFile(folder, "a.lng"); }, ThrowsMessage<BuildError>(HasSubstr(message)));
  }
  std::filesystem::remove_all(folder);
}

TEST(DataTables, AMissingFaceOrAFaultyCharacterRowIsNamedWithItsLine) {
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "lumorix-faces";
  WriteFile(folder / "fonts.txt",
            "# faces\ntrain upright 1 LiberationSerif-Regular.ttf\ntrain upright 1 NoSuchFace.ttf\n");
  EXPECT_THAT([&] { ReadFontList(folder, FontUse::kTraining); },
              ThrowsMessage<BuildError>(HasSubstr("fonts.txt:3: the font NoSuchFace.ttf is not installed")));
  WriteFile(folder / "languages.txt", ReadFile(kTables / "languages.txt"));
  WriteFile(folder / "characters.txt", ReadFile(kTables / "characters.txt") + "share many  abc\n");
  // The faulty row follows the whole real table, so its line depends on the length of that table
  // and is left out of the expected text.
  EXPECT_THAT([&] { CharacterSet(folder, 1252); }, ThrowsMessage<BuildError>(HasSubstr("characters.txt:")));
  std::filesystem::remove_all(folder);
}

// The least data that reads has one-layer context networks that only pass the classifier's confidence on, and a
// Cyrillic check without weights; trained files must have replaced them all.
class TrainedFileTest : public test::EngineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TrainedFileTest, HoldsTrainedNetworksOnly) {
  ASSERT_GT(Load(D_LoadShapes, GetParam() + std::string(".shp")), 0);
  for (const bool coarsePrint : {false, true}) {
    const MlpNetwork* const context = Cls_ContextNetwork(coarsePrint);
    ASSERT_NE(context, nullptr);
    // A one-layer network here would be the placeholder, so the layer count tells the two apart,
    // for fine and coarse print alike.
    EXPECT_EQ(context->layerCount, 2) << coarsePrint;
  }
  EXPECT_NE(Cls_AccentNetwork(), nullptr);
  EXPECT_NE(Cls_DigitNetwork(), nullptr);
  int groupCode = 0;
  EXPECT_NE(Cls_NetworkForCode('e', false, groupCode), nullptr);
  EXPECT_NE(Cls_NetworkForCode('.', true, groupCode), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Data, TrainedFileTest,
                         ::testing::Values("latin1", "latin2", "turkish", "baltic", "greek", "cyrillic"));

TEST(TrainedCyrillicCheck, HasLearntWeights) {
  // Both layers are checked, since one without weights would make the other useless. A single
  // weight other than zero is enough in each.
  EXPECT_TRUE(std::ranges::any_of(kCyrillicWeights.hiddenWeights, [](int8_t weight) { return weight != 0; }));
  EXPECT_TRUE(std::ranges::any_of(kCyrillicWeights.outputWeights, [](int8_t weight) { return weight != 0; }));
}

}  // namespace
}  // namespace lumorix::tools
