/*
 * Tests the character set tables, the filters laid over them, and the big-endian and code list
 * helpers beside them. The fixture provides a base table and a zone; the tests read further
 * language sections from memory, select languages and a filter for the zone, and then query
 * whichever table is active. That table is shared state, so the order of reading, selecting and
 * freeing is part of what is tested.
 */
#include <gmock/gmock.h>

#include "engine/core/char_filter.h"
#include "engine/core/charset_table.h"
#include "engine/core/error_codes.h"
#include "engine/core/parameters.h"
#include "engine/words/big_endian.h"
#include "engine/words/charset_internal.h"
#include "engine/words/charset_selection.h"
#include "engine/words/code_list.h"
#include "tests/words/word_fixture.h"

namespace lumorix::test {
namespace {

using CharsetTest = LanguageTest;
using testing::Each;
using testing::ElementsAre;

// Joins the expansions of one kind in the order in which they come, without a separator. The
// iterator starts at 0 and is handed back on each call until the function reports that there are
// no more.
std::string ExpansionsOf(int code, AliasFlag kind) {
  std::string texts;
  Expansion expansion;
  for (int iterator = 0; Cset_NextExpansion(code, kind, expansion, iterator);) texts += expansion.text;
  return texts;
}

TEST_F(CharsetTest, AnswersFromTheRecordsOfTheFile) {
  EXPECT_TRUE(Cset_HasClass('\xE9', CharClass::kLower));
  EXPECT_FALSE(Cset_HasClass(400, CharClass::kAny));
  EXPECT_EQ(Cset_GetCasePartner('q'), 'Q');
  EXPECT_EQ(Cset_GetBaseForm(kEAcute), 'e');
  EXPECT_EQ(Cset_GetVariantIndex(kEAcute), 2);
  EXPECT_TRUE(Cset_IsVariantPositionUsed(2) && Cset_HasNativeAccentVariants());
  EXPECT_EQ(ExpansionsOf('m', AliasFlag::kAllBars), "1Iil");
  ASSERT_EQ(Cset_Digraphs().size(), 1u);
  // The letters r and n side by side can stand for m.
  EXPECT_THAT(Cset_Digraphs()[0], testing::FieldsAre('r', 'n', 'm'));
}

TEST_F(CharsetTest, AFailedSectionLeavesNoTable) {
  std::string section = CharsetSection("q");
  // Spoils the first byte of a section that is otherwise well formed.
  section[0] = 1;
  EXPECT_EQ(Cset_ReadSection(2, kCodePageLatin1, MemoryStream(section)), kErrBadDataFile);
  EXPECT_FALSE(Cset_ActivateLanguage(2));
  // The failure must not disturb the table that was active before: language 2 cannot be activated,
  // and q is still answered.
  EXPECT_TRUE(Cset_IsValid('q'));

  Cset_FreeAll();
  EXPECT_FALSE(Cset_IsValid('q'));
  // This section is sound; it is refused because no tables are left after Cset_FreeAll.
  EXPECT_EQ(Cset_ReadSection(2, kCodePageLatin1, MemoryStream(CharsetSection())), kErrBadDataFile);
}

TEST_F(CharsetTest, ADigitsZoneLeavesNothingBehind) {
  // The second is a language without a table.
  for (uint32_t language : {0, 60}) {
    Select({}, "0123");
    EXPECT_STREQ(Cset_ListCharacters(zone_), "0123");
    // Letters have to disappear from the queries altogether, not merely from the list, while the
    // digits stay valid.
    EXPECT_FALSE(Cset_HasClass('a', CharClass::kLetter) || Cset_IsValid('a') || Cset_HasAccentVariants());
    EXPECT_TRUE(Cset_IsValid('3'));
    EXPECT_EQ(Cset_GetMatchKey('a'), 0);
    Select({language});
    // Selecting without a filter must bring back match keys, expansions and classes, also when the
    // language has no table of its own.
    EXPECT_NE(Cset_GetMatchKey('a'), 0);
    EXPECT_EQ(ExpansionsOf(kFiLigature, AliasFlag::kAfterClassifier), "fi");
    EXPECT_TRUE(Cset_HasClass('a', CharClass::kLetter) && Cset_IsValid('a') && Cset_HasAccentVariants());
  }
}

TEST_F(CharsetTest, SubstitutionsCloseAFilterOverExpansions) {
  Eng_SetSubstitutions(true);
  Select({}, "nf");
  // The filter names two letters and ends with five: i comes with the fi ligature, while r and m
  // belong with n through the digraph rn for m. The ligature is enabled without appearing in the
  // list.
  EXPECT_STREQ(Cset_ListCharacters(zone_), "fimnr");
  EXPECT_TRUE(Cset_IsEnabled(kFiLigature));
}

TEST_F(CharsetTest, ALanguageSetHasTheLettersOfAllItsLanguages) {
  ASSERT_EQ(Cset_ReadSection(2, kCodePageLatin1, MemoryStream(CharsetSection("fq", true))), kOk);
  // Reading a section makes its table the active one, so this already asks language 2. It lacks f
  // and q, and without f the ligature has nothing to expand to.
  EXPECT_EQ(ExpansionsOf(kFiLigature, AliasFlag::kAfterClassifier), "");
  EXPECT_TRUE(Cset_IsForeignLetter(kEAcute));
  ASSERT_EQ(Cset_ReadSection(3, kCodePageLatin1, MemoryStream(CharsetSection("qw"))), kOk);

  Select({2, 3});
  // The second section lacks q and w. Together the two have f from language 3 and w from language
  // 2, while q is missing from both and stays invalid. The accented e is foreign to language 2
  // alone, so the union takes it as native.
  EXPECT_TRUE(Cset_IsValid('f') && Cset_IsValid('w'));
  EXPECT_FALSE(Cset_IsValid('q') || Cset_IsForeignLetter(kEAcute));
  EXPECT_EQ(ExpansionsOf(kFiLigature, AliasFlag::kAfterClassifier), "fi");
}

TEST_F(CharsetTest, ALanguageWithoutAFileIsBuiltFromItsLetterLists) {
  // In hexadecimal 61 and 62 are a and b, and E9 stands in a list of its own.
  ASSERT_EQ(Eng_LoadCharsetFile(MemoryStream("=S= \"small\" 0,40,0,\n61,\n62,\n\"\"\nE9,\n\"")), kOk);
  Select({}, "0123");
  Select({40}, "abc7\xE9");
  // The filter asks for c as well, which the language does not have, so it drops out; the digit 7
  // stays although no list names it.
  EXPECT_STREQ(Cset_ListCharacters(zone_), "7ab\xE9");
  EXPECT_TRUE(Cset_IsForeignLetter(kEAcute));
}

// The queries read a view of the active table that is kept in step with it; here every answer is taken from the
// table's own records instead, through each change that the view must follow.
std::string QueriesThatDisagreeWithTheTable(std::string_view situation) {
  const CharsetTable* table = Cset_State().active;
  std::string disagreements;  // The codes whose answers differ.
  // Runs four codes past the end of the table, where the queries must answer as for an unknown
  // code instead of reading beyond it.
  for (int code = 0; code < kCharCodeCount + 4; ++code) {
    const bool known = table != nullptr && code < kCharCodeCount;
    const bool valid = known && table->Valid()[code];
    const bool enabled = known && table->enabled[code];
    // The default record gives the expected answers for codes that are unknown, not valid or not
    // enabled.
    const CharInfo none;
    // Two records, because the queries differ in their condition: class, alias flags and case
    // partner need an enabled code, the others a valid one.
    const CharInfo& validRecord = valid ? table->records[code] : none;
    const CharInfo& enabledRecord = enabled ? table->records[code] : none;
    const bool agrees =
        Cset_IsValid(code) == valid && Cset_IsEnabled(code) == enabled &&
        Cset_GetClass(code) == enabledRecord.classFlags &&
        Cset_TestAliasFlags(code, AliasFlag::kDigraph) == enabledRecord.aliasFlags.Has(AliasFlag::kDigraph) &&
        Cset_GetCasePartner(code) == enabledRecord.casePartner && Cset_GetShapeFlags(code) == validRecord.shapeFlags &&
        Cset_GetPositionFlags(code) == (validRecord.positionClass & PositionFlag::kAny) &&
        Cset_GetBaseLetter(code) == validRecord.baseLetter && Cset_GetVariantIndex(code) == validRecord.variantIndex &&
        Cset_GetMatchKey(code) == validRecord.matchKey && Cset_GetCellCount(code) == validRecord.cellCount;
    if (!agrees) disagreements += " " + std::to_string(code);
  }
  // Empty on success, so a failed comparison with "" prints the situation and the codes concerned.
  return disagreements.empty() ? "" : std::string(situation) + ":" + disagreements;
}

TEST_F(CharsetTest, QueriesFollowEveryChangeOfTheActiveTable) {
  ASSERT_EQ(Cset_ReadSection(2, kCodePageLatin1, MemoryStream(CharsetSection("fq", true))), kOk);
  EXPECT_EQ(QueriesThatDisagreeWithTheTable("a language just read"), "");
  Select({}, "0123");
  EXPECT_EQ(QueriesThatDisagreeWithTheTable("a digits filter"), "");
  Eng_SetSubstitutions(true);
  Select({}, "nf");
  EXPECT_EQ(QueriesThatDisagreeWithTheTable("a filter closed over expansions"), "");
  // Changes the table and drops the filter in one step; a view that followed just one of the two
  // would show here.
  Select({2});
  EXPECT_EQ(QueriesThatDisagreeWithTheTable("the filter removed, another table"), "");
  Select({2}, "q\xE9");
  EXPECT_EQ(QueriesThatDisagreeWithTheTable("a filter on a language's table"), "");
  Select({}, "0123");
  // Called for its effect on the base table's filter; the list itself is not needed.
  Cset_ListBaseCharacters();
  EXPECT_EQ(QueriesThatDisagreeWithTheTable("the base table's filter removed"), "");
  // Language 2 was last selected with a filter of q and the accented e, which its table still
  // carries when it is activated again.
  ASSERT_TRUE(Cset_ActivateLanguage(2));
  EXPECT_EQ(QueriesThatDisagreeWithTheTable("a table that kept its filter"), "");
  Cset_FreeAll();
  // With no active table the expected answers are the defaults for every code.
  EXPECT_EQ(QueriesThatDisagreeWithTheTable("no table"), "");
}

TEST(BigEndianTest, AShortReadKeepsTheNumbersBeforeIt) {
  MemoryStream stream("");
  ASSERT_TRUE(Lang_WriteU32ArrayBE(std::vector<uint32_t>{0x01020304}, stream));
  EXPECT_EQ(stream.Unread(), "\1\2\3\4");
  std::vector<uint16_t> numbers(3);
  EXPECT_FALSE(Lang_ReadU16ArrayBE(numbers, stream));
  // The four bytes make 0x0102 = 258 and 0x0304 = 772. Nothing is left for the third number, which
  // keeps its 0, and the read returns false.
  EXPECT_THAT(numbers, ElementsAre(258, 772, 0));
}

using CodeListTest = EngineTest;

TEST_F(CodeListTest, ZeroedArenaMemoryIsRefusedForANegativeSize) {
  const auto* block = static_cast<const uint8_t*>(Lang_AllocZeroed(3, 4));
  ASSERT_NE(block, nullptr);
  // Three items of four bytes make the twelve that are checked.
  EXPECT_THAT(std::vector(block, block + 12), Each(0));
  EXPECT_EQ(Lang_AllocZeroed(-1, 4), nullptr);
  EXPECT_EQ(Lang_AllocZeroed(4, -1), nullptr);
}

TEST_F(CodeListTest, GrowsMergesAndTakesPairsApart) {
  EXPECT_EQ(Code_ListNew(0), nullptr);
  CodePairList* pairs = Code_PairListNew(1);
  // A 0 marks the side of a pair that has no code: 5 has no partner, and 7 has no first.
  for (CodePair pair : {CodePair{5}, CodePair{0, 7}, CodePair{6, 8}}) ASSERT_EQ(Code_PairListAppend(*pairs, pair), kOk);
  // Three appends have taken the capacity from 1 to 4.
  EXPECT_EQ(pairs->capacity, 4);
  EXPECT_EQ(Code_PairListFind(pairs, 6)->partner, 8);

  CodeList* firsts = Code_PairListFirsts(pairs);
  CodeList* partners = Code_PairListPartners(pairs);
  // The firsts are 5 and 6 and the partners 7 and 8, as zeros are left out. Merging puts the
  // smaller codes in front, so the result is in ascending order.
  ASSERT_EQ(Code_ListMerge(partners, *firsts), kOk);
  // Copies four codes into a list that held two.
  ASSERT_EQ(Code_ListCopy(firsts, *partners), kOk);
  EXPECT_THAT(std::vector(partners->codes, partners->codes + partners->count), ElementsAre(5, 6, 7, 8));
  Code_ListFree(firsts);
  Code_ListFree(partners);
  Code_PairListFree(pairs);

  CodePairList* unlabelled = Code_PairListNew(2);
  ASSERT_EQ(Code_PairListAppend(*unlabelled, {0, 3}), kOk);
  // When no pair has a first code the result is null, not an empty list, so a caller has to check
  // before using it.
  EXPECT_EQ(Code_PairListFirsts(unlabelled), nullptr);
  Code_PairListFree(unlabelled);
}

}  // namespace
}  // namespace lumorix::test
