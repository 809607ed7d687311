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
  for (const int value : values) bytes += {'\0', '\0', static_cast<char>(value >> 8), static_cast<char>(value)};
  return bytes;
}

const std::string kPreamble = "kind=S\nentries=\n\"";

TEST_F(DataFilesTest, ReadsTheNamedCharacterSets) {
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
  EXPECT_EQ(letters[0], 0);

  NamedCharset entry;
  Eng_ResetCharsetEnum();
  EXPECT_EQ(Eng_NextCharsetEntry(entry), 2);
  EXPECT_EQ(Eng_NextCharsetEntry(entry), 7);
  EXPECT_STREQ(entry.name.data(), "German");
  EXPECT_EQ(entry.value, 49);
  EXPECT_EQ(Eng_NextCharsetEntry(entry), kErrNoOutput);
}

TEST_F(DataFilesTest, RefusesAMalformedCharacterSetTable) {
  std::string longList;
  for (int i = 0; i < 256; ++i) longList += "41,\n";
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
