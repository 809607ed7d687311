#include <gmock/gmock.h>

#include <cstring>
#include <string>

#include "engine/core/adaptive_records.h"
#include "engine/core/resolution.h"
#include "tests/support/engine_fixture.h"

namespace lumorix::test {
namespace {

using ::testing::ElementsAre;

TEST(Xdr, WritesBigEndianUnitsAndPaddedText) {
  uint8_t block[19] = {};
  XdrStream stream;
  Xdr_Create(stream, block, sizeof(block), XdrOperation::kEncode);
  uint16_t number = 0xABCD;
  int8_t negative = -2;
  char letters[] = "abc";
  char* text = letters;
  ASSERT_TRUE(Xdr_UShort(stream, number) && Xdr_Char(stream, negative) && Xdr_String(stream, text));
  EXPECT_FALSE(Xdr_UShort(stream, number));
  EXPECT_THAT(std::span(block, Xdr_GetPos(stream)),
              ElementsAre(0, 0, 0xAB, 0xCD, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 3, 'a', 'b', 'c', 0));

  Xdr_Create(stream, block, sizeof(block), XdrOperation::kDecode);
  int16_t signedNumber = 0;
  text = nullptr;
  ASSERT_TRUE(Xdr_Short(stream, signedNumber) && Xdr_Char(stream, negative) && Xdr_String(stream, text));
  EXPECT_EQ(signedNumber, -21'555);
  EXPECT_STREQ(text, "abc");
  stream.operation = XdrOperation::kFree;
  EXPECT_TRUE(Xdr_String(stream, text));
}

class AdaptiveDataTest : public SessionTest {
 protected:
  // A blob of one font and one glyph, after which the engine has forgotten both.
  AdaptiveDataTest() {
    Prop_SetStatus(StatusField::kCodePage, 1252);
    EXPECT_EQ(Eng_SetupResolution(300, 300), kOk);
    Font_InitRecord(Font_FirstMeasuredIndex())->size = 14;
    MpdEntry* entry = Mpd_NewEntry(MpdLifetime::kPage);
    entry->width = 21;
    entry->labels = Mpd_NewAlter(MpdLifetime::kPage);
    entry->labels->spread = 750;
    std::strcpy(entry->labels->text, "fghij");
    entry->shape = Mpd_NewTemplate(MpdLifetime::kPage, 7);
    entry->shape->grids = {{{2, 2}, {1, 1}, {1, 1}, {1, 1}}};
    std::memcpy(entry->shape->Cells(), "ABCDEFG", 7);
    Mpd_Cache().current->buckets[5] = entry;
    Mpd_Cache().current->labelCount = 1;

    const int length = D_SaveAdaptiveData();
    CIoBufferObj stream;
    stream.Attach(nullptr, 0, 0, 64);
    while (D_ReadAdaptiveData(50, stream.callbacks()) > 0) continue;
    blob.assign(stream.Unread().begin(), stream.Unread().end());
    EXPECT_EQ(std::ssize(blob), length);
    StartOver();
  }

  static void StartOver() {
    EXPECT_EQ(D_EndSession(), kOk);
    EXPECT_EQ(D_ResetPage(), kOk);
  }

  static int Load(std::string bytes, int pieceSize = 33) {
    CIoBufferObj stream;
    stream.Attach(bytes.data(), static_cast<int>(bytes.size()), static_cast<int>(bytes.size()), 0);
    int result = 1;
    while (result > 0 && !stream.Eof()) result = D_LoadAdaptiveData(pieceSize, stream.callbacks());
    return result;
  }

  std::string blob;
};

TEST_F(AdaptiveDataTest, RestoresWhatWasSaved) {
  EXPECT_EQ(blob.substr(0, 8), "    " + std::to_string(blob.size()) + '\0');
  ASSERT_EQ(Load(blob), kOk);
  EXPECT_EQ(Mpd_Cache().entryCount, 1U);
  EXPECT_EQ(Font_Record(Font_FirstMeasuredIndex())->size, 14);
  ASSERT_EQ(Eng_SetupResolution(300, 300), kOk);
  const MpdEntry* entry = Mpd_Cache().current->buckets[5];
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->labels->text, "fghij");
  EXPECT_EQ(entry->shape->grids[2].cells[0], 'F');
}

TEST_F(AdaptiveDataTest, RefusesABlobThatDoesNotFitTheEngine) {
  EXPECT_EQ(Load(blob, 8), kErrMalformedData);
  EXPECT_EQ(Load(std::string("      8\0padding", 15)), kErrMalformedData);
  std::string longLabel = blob;
  longLabel[blob.find("fghij") - 1] = 6;
  EXPECT_EQ(Load(longLabel), kErrMalformedData);

  for (MpdSlot& slot : Mpd_Cache().slots) slot.labelCount = 1;
  EXPECT_EQ(Load(blob), kErrNoResolutionSlot);
  Prop_SetStatus(StatusField::kCodePage, 1250);
  EXPECT_EQ(Load(blob), kErrCodePageMismatch);
}

TEST_F(AdaptiveDataTest, ADamagedBlobIsRestoredWholeOrNotAtAll) {
  for (size_t i = 0; i < blob.size(); ++i) {
    std::string damaged = blob;
    damaged[i] ^= 0x55;
    const bool restored = Load(damaged) == kOk;
    EXPECT_EQ(Mpd_Cache().entryCount, restored ? 1U : 0U) << i;
    StartOver();
  }
}

}  // namespace
}  // namespace lumorix::test
