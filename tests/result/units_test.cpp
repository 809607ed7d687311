/*
 * Checks the small helpers beneath the markup writer one by one, with tables of inputs and
 * results: conversion between lengths and character widths, scoring, sorting, code pages and tag
 * arguments. Apart from the font table, which one test borrows and restores, the tests share no
 * state.
 */
#include "engine/result/units.h"

#include <gmock/gmock.h>

#include "engine/core/error_codes.h"
#include "engine/result/accessors.h"
#include "engine/result/code_pages.h"
#include "engine/result/trov_tags.h"

namespace lumorix::test {
namespace {

TEST(UnitsTest, AFontWithoutAWidthCountsTenCharactersToTheInch) {
  for (const int width : {kDefaultCharWidth, kFreeFontWidth, 0}) {
    DocFont font;
    font.averageWidth = width;
    // 254 tenths of a millimetre are one inch, so ten characters, which are 20 halves or 40
    // quarters.
    EXPECT_EQ(Out_ToHalfCharWidths(254, font), 20);
    EXPECT_EQ(Out_ToQuarterCharWidths(254, font), 40);
    EXPECT_EQ(font.IsFree(), width == kFreeFontWidth);
  }
}

TEST(UnitsTest, QuarterWidthsGoBackToTenthsInTheFontsOwnWidth) {
  // This entry belongs to the engine's font table, so it is saved and put back for the tests that
  // follow.
  DocFont& font = Doc_Font(7);
  const DocFont saved = font;
  // {width, quarters, tenths}: ((q * w + 50) / 100) / 4, and 2540 for a free entry.
  const int cases[][3] = {{1270, 4, 12}, {kFreeFontWidth, 4, 25}, {kFreeFontWidth, 3, 19}, {0, 4, 0}};
  for (const auto& [width, quarters, tenths] : cases) {
    font.averageWidth = width;
    EXPECT_EQ(Out_QuarterCharWidthsToTenthMm(quarters, 7), tenths) << width;
  }
  font = saved;
  // Numbers outside the table, above or below, count as a width of 2540: 10210 / 100 = 102, and
  // 102 / 4 = 25.
  EXPECT_EQ(Out_QuarterCharWidthsToTenthMm(4, kDocFontCount), 25);
  EXPECT_EQ(Out_QuarterCharWidthsToTenthMm(4, -2), 25);
}

TEST(UnitsTest, RampRunsInEitherDirectionAndMayBeAStep) {
  // Each row is value, zeroAt, maxAt and score. Values beyond either end are held at 0 or 100.
  // With equal ends, the value on the step scores 0 and the next one 100.
  const int cases[][4] = {{3, 0, 10, 30}, {3, 10, 0, 70}, {12, 0, 10, 100},
                          {12, 10, 0, 0}, {4, 4, 4, 0},   {5, 4, 4, 100}};
  for (const auto& [value, zeroAt, maxAt, score] : cases) EXPECT_EQ(Res_LinearRamp(value, zeroAt, maxAt, 100), score);
}

TEST(UnitsTest, SortsRecordsByTheirLeadingKey) {
  // The second number must travel with its key, so a sort that moved keys alone would fail.
  std::array<int16_t, 2> records[] = {{3, 30}, {-1, 10}, {7, 70}, {2, 20}, {0, 0}};
  Res_ShellSort(records, 5, sizeof records[0], Res_CompareI16);
  using Record = std::array<int16_t, 2>;
  EXPECT_THAT(records,
              ::testing::ElementsAre(Record{-1, 10}, Record{0, 0}, Record{2, 20}, Record{3, 30}, Record{7, 70}));
}

TEST(CodePagesTest, MapsLettersOfEachScriptAndTheEnginesOwnSigns) {
  const struct {
    int codePage;
    uint8_t code;
    char16_t unit;
  } cases[] = {{1250, 0xF8, u'ř'}, {1251, 0x80, u'Ђ'},   {1251, 0xFF, u'я'}, {1253, 0xF9, u'ω'}, {1254, 0xF0, u'ğ'},
               {1257, 0xE0, u'ą'}, {0, 0x9C, u'œ'},      {1252, 17, u'≤'},   {1252, 128, u'€'},  {1251, 0x88, u'€'},
               {1252, 0x9E, u'ž'}, {1252, 0x81, 0xFFFD}, {1250, 172, 0xFFFD}};
  // Codes without a sign in the engine's tables give U+FFFD, and page 0 reads 0x9C as Western
  // text.
  for (const auto& [codePage, code, unit] : cases) EXPECT_EQ(Txt_CodePageToUnicode(codePage, code), unit) << codePage;
}

TEST(TrovTagsTest, LatePositionsAreIntegersAndUnknownLettersAreReported) {
  TrovArgType type{};
  EXPECT_EQ(Trov_GetArgType('t', 15, type), kOk);
  EXPECT_EQ(type, TrovArgType::kInteger);
  // "U" is a tag that takes no arguments, and it is reported like numbers that are no letter.
  for (const int letter : {int{'U'}, 200, -1}) EXPECT_EQ(Trov_GetArgType(letter, 0, type), kErrUnknownMarkupTag);
}

}  // namespace
}  // namespace lumorix::test
