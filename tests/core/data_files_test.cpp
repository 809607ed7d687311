/*
 * Feeds small files built in memory to the loaders of the character set table, the shapes and the
 * language data. The character set tests write a text table and read its codes back by set number
 * or by enumeration, while the last test builds binary files out of Words. A successful load
 * changes the state of the engine, so malformed files can follow one another within a test just
 * because each of them is refused.
 */
#include "engine/core/data_files.h"

#include <string>

#include "tests/support/engine_fixture.h"

namespace lumorix::test {
namespace {

using DataFilesTest = EngineTest;

int Load(int (*load)(CIoCallbacks&), std::string bytes) {
  CIoBufferObj stream;
  stream.Attach(bytes.data(), static_cast<int>(bytes.size()), static_cast<int>(bytes.size()), 0);
  return load(stream.callbacks());
}

std::string Words(std::initializer_list<int> values) {
  std::string bytes;
  // Writes four bytes per value, high byte first, with the upper two fixed at zero: 1252 is 0x04E4
  // and becomes 00 00 04 E4. Values outside 0 to 65535 would lose their upper bits.
  for (const int value : values) bytes += {'\0', '\0', static_cast<char>(value >> 8), static_cast<char>(value)};
  return bytes;
}

// Ends with the quote that opens the first set's name, so a test continues with the name itself.
const std::string kPreamble = "kind=S\nentries=\n\"";

TEST_F(DataFilesTest, ReadsTheNamedCharacterSets) {
  // A code counts when a comma follows it, and the rest of its line is ignored, quotes included.
  // So 41 and C4 are taken, while 42, which runs into the closing quote, is not.
  const std::string file = kPreamble +
                           "German\" 0, 7, 49,\n41, A, \"first\"\nC4,\t umlaut\n42\" \"E9,\n\""
                           "Digits\" 1, 2, -1,\n30,\n\" \"\"\n";
  ASSERT_EQ(Load(Eng_LoadCharsetFile, file), kOk);
  EXPECT_EQ(Load(Eng_LoadCharsetFile, file), kErrCharsetTableAlreadyLoaded);

  CharsetCodes letters;
  CharsetCodes foreign;
  Eng_GetCharsetStrings(7, letters, foreign);
  EXPECT_STREQ(reinterpret_cast<char*>(letters.data()), "A\xC4");
  EXPECT_STREQ(reinterpret_cast<char*>(foreign.data()), "\xE9");
  Eng_GetCharsetStrings(2, letters, foreign);
  // The buffer still held the codes of set 7, so a zero here shows that the call overwrites what
  // an earlier one left.
  EXPECT_EQ(letters[0], 0);

  NamedCharset entry;
  Eng_ResetCharsetEnum();
  // The file lists set 7 first, yet the enumeration begins with set 2.
  EXPECT_EQ(Eng_NextCharsetEntry(entry), 2);
  EXPECT_EQ(Eng_NextCharsetEntry(entry), 7);
  EXPECT_STREQ(entry.name.data(), "German");
  EXPECT_EQ(entry.value, 49);
  EXPECT_EQ(Eng_NextCharsetEntry(entry), kErrNoOutput);
}

// Codes are read as strtoll reads a hex number, kept within an int, and cut to their low byte.
TEST_F(DataFilesTest, ReadsEachCodeAsTheLibraryReadsAHexNumber) {
  // ABCDEF45 exceeds an int and is held at 7FFFFFFF, whose low byte is FF, while -FFFFFFFFF is
  // held at the lowest int, 80000000, and gives 00. 10000044 fits, so it is merely cut to 44, and
  // 43zz stops at the first z.
  const struct {
    const char* token;
    uint8_t code;
  } cases[] = {{"41", 0x41},       {"c4", 0xC4},          {"0x4A", 0x4A},      {"+42", 0x42},
               {"-1", 0xFF},       {"1E9", 0xE9},         {"43zz", 0x43},      {"10000044", 0x44},
               {"ABCDEF45", 0xFF}, {"FFFFFFFFFFF", 0xFF}, {"-FFFFFFFFF", 0x00}};
  std::string list;
  std::string expected;
  for (const auto& [token, code] : cases) {
    list += std::string(token) + ",\n";
    // The result is compared as a C string, which a zero code cannot be part of. The case that
    // gives zero therefore stands last.
    if (code != 0) expected += static_cast<char>(code);
  }
  ASSERT_EQ(Load(Eng_LoadCharsetFile, kPreamble + "Codes\" 0, 3, 0,\n" + list + "\" \"\"\n"), kOk);
  CharsetCodes letters;
  CharsetCodes foreign;
  Eng_GetCharsetStrings(3, letters, foreign);
  EXPECT_EQ(reinterpret_cast<char*>(letters.data()), expected);
}

TEST_F(DataFilesTest, RefusesAMalformedCharacterSetTable) {
  std::string longList;
  for (int i = 0; i < 256; ++i) longList += "41,\n";
  // In turn: a wrong kind, an empty file, set numbers 90 and -1, a list without its closing quote,
  // a name of 32 letters and a list of 256 codes.
  for (const std::string& file :
       {std::string("kind=T"), std::string(), kPreamble + "a\" 0, 90, 0,\"\"\"", kPreamble + "a\" 0, -1, 0,\"\"\"",
        kPreamble + "a\" 0, 1, 0,\n41,\n", kPreamble + std::string(32, 'n') + "\" 0, 1, 0,\"\"\"",
        kPreamble + "a\" 0, 1, 0,\n" + longList + "\"\"\""}) {
    EXPECT_EQ(Load(Eng_LoadCharsetFile, file), kErrNotCharsetTable) << file;
    EXPECT_FALSE(Eng_HasStatus(StatusFlag::kCharsetTableLoaded));
  }
}

TEST_F(DataFilesTest, ABrokenFileIsReportedAndNeverCountsAsLoaded) {
  const std::string shapes = Words({0, kShapeFileVersion, kShapeFileSignature, 0, 1252});
  const std::string language = Words({0, kLanguageFileVersion, kLanguageFileSignature, 0, 1252, 1});
  // A header alone is not enough, whether it belongs to the other kind of file or to the right
  // one. Nor is a record tag that is unknown or has nothing behind it.
  for (const std::string& file : {std::string(), language, shapes, shapes + Words({'x'}), shapes + Words({'s'})}) {
    EXPECT_EQ(Load(D_LoadShapes, file), kErrBadDataFile);
    EXPECT_FALSE(Eng_HasStatus(StatusFlag::kShapesLoaded));
  }
  for (const std::string& file : {shapes, language, language + Words({'t'}), language + Words({'s'})}) {
    EXPECT_EQ(Load(D_LoadLanguage, file), kErrBadDataFile);
  }
}

}  // namespace
}  // namespace lumorix::test
