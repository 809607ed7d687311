/*
 * Checks how the engine's cache of glyph entries and its font records are packed into one blob of
 * bytes and restored from it. The first tests pin the encoding, which works in big-endian units of
 * four bytes. The fixture then saves a small cache, and later tests feed that blob back intact,
 * altered or in other piece sizes, while hand-made blobs bring orders of records that the fixture
 * does not produce. The cache belongs to the engine, not to a test object, so loads are judged by
 * the entry count they leave, and StartOver separates loads that may have filled it.
 */
#include <gmock/gmock.h>

#include <cstring>
#include <functional>
#include <string>

#include "engine/core/adaptive_records.h"
#include "engine/core/resolution.h"
#include "tests/support/engine_fixture.h"

namespace lumorix::test {
namespace {

using ::testing::ElementsAre;

TEST(Xdr, WritesBigEndianUnitsAndPaddedText) {
  // The number and the negative take 4 bytes each, the text 4 for its length, 3 for its letters
  // and 1 of padding: 16 in all.
  uint8_t block[19] = {};
  XdrStream stream;
  Xdr_Create(stream, block, sizeof(block), XdrOperation::kEncode);
  uint16_t number = 0xABCD;
  int8_t negative = -2;
  char letters[] = "abc";
  char* text = letters;
  ASSERT_TRUE(Xdr_UShort(stream, number) && Xdr_Char(stream, negative) && Xdr_String(stream, text));
  // Three bytes are left, too few for another unit. The refused write must leave the position at
  // 16, which the next check relies on.
  EXPECT_FALSE(Xdr_UShort(stream, number));
  EXPECT_THAT(std::span(block, Xdr_GetPos(stream)),
              ElementsAre(0, 0, 0xAB, 0xCD, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 3, 'a', 'b', 'c', 0));

  Xdr_Create(stream, block, sizeof(block), XdrOperation::kDecode);
  int16_t signedNumber = 0;
  // A null pointer makes the decoder allocate the text, so the same call has to run once more
  // under kFree to release it.
  text = nullptr;
  ASSERT_TRUE(Xdr_Short(stream, signedNumber) && Xdr_Char(stream, negative) && Xdr_String(stream, text));
  // 0xABCD is 43981, which as a signed 16-bit number is 43981 - 65536.
  EXPECT_EQ(signedNumber, -21'555);
  EXPECT_STREQ(text, "abc");
  stream.operation = XdrOperation::kFree;
  EXPECT_TRUE(Xdr_String(stream, text));
}

TEST(Xdr, StoresTheBlobsSignedFieldsExtendedBySign) {
  uint8_t block[24] = {};
  XdrStream stream;
  Xdr_Create(stream, block, sizeof(block), XdrOperation::kEncode);
  // The last three values have their top bit of 16 set, so the upper half of their units is filled
  // with ones: 0x8000 goes out as FF FF 80 00, not 00 00 80 00.
  MpdEntry entry{.stamp = 1, .height = 2, .width = 3, .loopSum = 0xFFFE, .fragmentCount = 0x8000, .useCount = 0xFFFF};
  ASSERT_TRUE(Ad_EntryRecord(stream, entry));
  EXPECT_THAT(std::span(block, Xdr_GetPos(stream)), ElementsAre(0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0xFF, 0xFF, 0xFF,
                                                                0xFE, 0xFF, 0xFF, 0x80, 0, 0, 0, 0xFF, 0xFF));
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
    // The grids take 4 + 1 + 1 + 1 = 7 cells out of one run, in order: ABCD, E, F and G. So the
    // third grid must begin with F after a restore.
    entry->shape->grids = {{{2, 2}, {1, 1}, {1, 1}, {1, 1}}};
    std::memcpy(entry->shape->Cells(), "ABCDEFG", 7);
    Mpd_Cache().current->buckets[5] = entry;
    // The entry was linked into its bucket by hand, so the slot's count has to be set by hand as
    // well.
    Mpd_Cache().current->labelCount = 1;

    // Saving returns the total length, and the pieces read afterwards have to add up to it.
    const int length = D_SaveAdaptiveData();
    CIoBufferObj stream;
    stream.Attach(nullptr, 0, 0, 64);
    while (D_ReadAdaptiveData(50, stream.callbacks()) > 0) continue;
    blob.assign(stream.Unread().begin(), stream.Unread().end());
    EXPECT_EQ(std::ssize(blob), length);
    StartOver();
  }

  static void StartOver() {
    // Ending the session empties the cache, and the page reset then opens the way for the next
    // load. The code page outlives both, since blobs for 1252 are still accepted afterwards.
    EXPECT_EQ(D_EndSession(), kOk);
    EXPECT_EQ(D_ResetPage(), kOk);
  }

  static int Load(std::string bytes, int pieceSize = 33) {
    CIoBufferObj stream;
    stream.Attach(bytes.data(), static_cast<int>(bytes.size()), static_cast<int>(bytes.size()), 0);
    // Starting at 1 lets the first piece through. A positive result asks for another piece, and
    // the check for the end of the stream stops the loop when a blob breaks off early.
    int result = 1;
    while (result > 0 && !stream.Eof()) result = D_LoadAdaptiveData(pieceSize, stream.callbacks());
    return result;
  }

  std::string blob;
};

TEST_F(AdaptiveDataTest, RestoresWhatWasSaved) {
  // The prefix is the blob's whole length, these eight bytes included, right-aligned in seven
  // characters and closed by a zero byte. Four blanks leave room for three digits.
  EXPECT_EQ(blob.substr(0, 8), "    " + std::to_string(blob.size()) + '\0');
  ASSERT_EQ(Load(blob), kOk);
  EXPECT_EQ(Mpd_Cache().entryCount, 1U);
  EXPECT_EQ(Font_Record(Font_FirstMeasuredIndex())->size, 14);
  // The entry came back in a slot for 300 by 300, so that resolution must be set up before
  // `current` leads to it.
  ASSERT_EQ(Eng_SetupResolution(300, 300), kOk);
  const MpdEntry* entry = Mpd_Cache().current->buckets[5];
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->labels->text, "fghij");
  EXPECT_EQ(entry->shape->grids[2].cells[0], 'F');
}

TEST_F(AdaptiveDataTest, RefusesABlobThatDoesNotFitTheEngine) {
  // A first piece of 8 bytes holds the length prefix and nothing of the header behind it. A stated
  // total of 8, as in the next blob, leaves no room for records either.
  EXPECT_EQ(Load(blob, 8), kErrMalformedData);
  EXPECT_EQ(Load(std::string("      8\0padding", 15)), kErrMalformedData);
  std::string longLabel = blob;
  // The byte before the text is the low byte of its length, so the label now claims 6 letters
  // instead of 5. Both lengths are padded to 8 bytes, so the records behind it stay in place and
  // the length alone is wrong.
  longLabel[blob.find("fghij") - 1] = 6;
  EXPECT_EQ(Load(longLabel), kErrMalformedData);

  // A slot with labels counts as taken, so this leaves no place for the blob. The slots stay
  // marked for the last load, whose result shows that the code page is compared before a slot is
  // sought.
  for (MpdSlot& slot : Mpd_Cache().slots) slot.labelCount = 1;
  EXPECT_EQ(Load(blob), kErrNoResolutionSlot);
  Prop_SetStatus(StatusField::kCodePage, 1250);
  EXPECT_EQ(Load(blob), kErrCodePageMismatch);
}

TEST_F(AdaptiveDataTest, ADamagedBlobIsRestoredWholeOrNotAtAll) {
  for (size_t i = 0; i < blob.size(); ++i) {
    std::string damaged = blob;
    // The pattern changes whatever byte it meets: a blank, 0x20, becomes 0x75. Some changes may
    // still give a valid blob, so the test does not demand a refusal, just that a refused blob
    // leaves no entry.
    damaged[i] ^= 0x55;
    const bool restored = Load(damaged) == kOk;
    EXPECT_EQ(Mpd_Cache().entryCount, restored ? 1U : 0U) << i;
    StartOver();
  }
}

// A blob of the given records after a header that fits the engine, as a caller might have kept it.
std::string HandMadeBlob(const std::function<bool(XdrStream&)>& records) {
  std::string blob(512, '\0');
  XdrStream stream;
  // The first 8 bytes stay free for the length, which is not known until the records have been
  // encoded.
  Xdr_Create(stream, reinterpret_cast<uint8_t*>(blob.data()) + 8, blob.size() - 8, XdrOperation::kEncode);
  AdaptiveHeader header{.entryCount = 1, .codePage = 1252};
  MpdSlot slot{.labelCount = 1, .xResolution = 300, .yResolution = 300};
  EXPECT_TRUE(Ad_Header(stream, header) && Ad_SlotHeader(stream, slot) && records(stream));
  blob.resize(8 + Xdr_GetPos(stream));
  const std::string length = std::to_string(blob.size());
  // A length of 212 becomes four blanks, the three digits and a zero byte.
  blob.replace(0, 8, std::string(7 - length.size(), ' ') + length + '\0');
  return blob;
}

bool Tag(XdrStream& stream, AdaptiveTag tag) { return Xdr_Enum(stream, tag); }

bool Entry(XdrStream& stream, uint16_t width) {
  MpdEntry entry{.height = 20, .width = width};
  return Tag(stream, AdaptiveTag::kEntry) && Ad_EntryRecord(stream, entry);
}

bool Label(XdrStream& stream) {
  MpdAlter label;
  label.spread = 750;
  label.text[0] = 'a';
  return Tag(stream, AdaptiveTag::kLabel) && Ad_AlterRecord(stream, label);
}

// The four grids of 1 by 2 need 8 cells. The count is written separately, so a caller can make the
// two disagree, but it must not exceed the 16 cells held here.
bool Template(XdrStream& stream, uint32_t cellCount) {
  MpdTemplate shape{.grids = {{{1, 2}, {1, 2}, {1, 2}, {1, 2}}}};
  uint8_t cells[16] = {};
  return Tag(stream, AdaptiveTag::kTemplate) && Xdr_UInt(stream, cellCount) && Ad_TemplateHeader(stream, shape) &&
         Xdr_Opaque(stream, {cells, cellCount});
}

TEST_F(AdaptiveDataTest, RefusesRecordsThatNoSavedCacheHolds) {
  const auto end = [](XdrStream& stream) { return Tag(stream, AdaptiveTag::kEnd); };
  const struct {
    const char* name;
    std::function<bool(XdrStream&)> records;
    int result;
  } cases[] = {
      {"a whole entry", [&](auto& s) { return Entry(s, 21) && Label(s) && Template(s, 8) && end(s); }, kOk},
      {"an entry without template", [&](auto& s) { return Entry(s, 21) && Label(s) && end(s); }, kErrMalformedData},
      {"a label before any entry", [&](auto& s) { return Label(s) && Entry(s, 21) && Template(s, 8) && end(s); },
       kErrMalformedData},
      {"an entry 400 wide", [&](auto& s) { return Entry(s, 400) && Label(s) && Template(s, 8) && end(s); },
       kErrMalformedData},
      {"cells that the grids do not hold",
       [&](auto& s) { return Entry(s, 21) && Label(s) && Template(s, 12) && end(s); }, kErrMalformedData},
      {"no end", [&](auto& s) { return Entry(s, 21) && Label(s) && Template(s, 8); }, kErrMalformedData},
  };
  for (const auto& [name, records, result] : cases) {
    EXPECT_EQ(Load(HandMadeBlob(records)), result) << name;
    // A fault may show up after the entry itself has been decoded, as when the end tag is absent,
    // and even then nothing may remain in the cache.
    EXPECT_EQ(Mpd_Cache().entryCount, result == kOk ? 1U : 0U) << name;
    StartOver();
  }
}

}  // namespace
}  // namespace lumorix::test
