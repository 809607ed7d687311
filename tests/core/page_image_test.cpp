// From the description of an image to the prepared page.
#include <functional>
#include <stdexcept>

#include "engine/chars/template_cache.h"
#include "engine/core/lifecycle_internal.h"
#include "engine/core/page_processing.h"
#include "engine/core/pool_internal.h"
#include "engine/core/resolution.h"
#include "engine/core/scope_guard.h"
#include "tests/support/engine_fixture.h"

namespace lumorix::test {
namespace {

using PageImageTest = SessionTest;

// A width of 101 gives a stride of (101 + 7) / 8 = 13 bytes, the least that holds a row. The band
// is as high as the image, so one band completes it.
ImageDescription Describe(int width, int height) {
  return {.xDpi = 300, .yDpi = 300, .height = height, .width = width, .stride = (width + 7) / 8, .bandRows = height};
}

Picture StoredImage() {
  ImageInfo info;
  EXPECT_EQ(D_GetImageInfo(info), kOk);
  Picture picture(info.width, info.height);
  for (int y = 0; y < info.height; ++y) {
    // The shift binds tighter than the mask: for x = 10, byte 1 moves left by 2, which brings its
    // bit 0x20 to 0x80. The leftmost pixel of a byte is its high bit.
    for (int x = 0; x < info.width; ++x) picture.Set(x, y, info.data[y * info.bytesPerRow + x / 8] << x % 8 & 0x80);
  }
  return picture;
}

// Feeds `bytes` until the engine says that the image has ended; returns the number of bands, or the failure.
int Feed(std::vector<uint8_t> bytes) {
  CIoBufferObj stream;
  stream.Attach(bytes.data(), static_cast<int>(bytes.size()), static_cast<int>(bytes.size()), 0);
  int bands = 0;
  // Fresh flags lack kEnded, so the engine is called at least once even without bytes; that is how
  // Feed({}) brings back an error code. The count runs after each call and before the next test of
  // kEnded, so the call that ends the image still adds its band.
  for (ImageDataFlags flags; !flags.Has(ImageDataFlag::kEnded); bands += flags.Has(ImageDataFlag::kBandComplete)) {
    if (const int result = D_PutImageData(stream.callbacks(), flags); result < 0) return result;
  }
  return bands;
}

Picture PageOfStrokes() {
  Picture page(640, 480);
  for (int y = 60; y < 400; y += 50) {
    for (int x = 50; x < 560; x += 14) page.Fill(x, y, 5, 24);
  }
  return page;
}

TEST_F(PageImageTest, RefusesAnImpossibleDescription) {
  // Each fault spoils one field of a valid 1001 x 50 description, some by the least possible step:
  // 1001 pixels need 126 bytes, so a stride of 125 is one short.
  const std::function<void(ImageDescription&)> faults[] = {
      [](auto& d) { d.stride = 125; },      [](auto& d) { d.yDpi = 0; },
      [](auto& d) { d.height = 32768; },    [](auto& d) { d.left = d.width + 1; },
      [](auto& d) { d.depth = 8; },         [](auto& d) { d.bandRows = d.height + 1; },
      [](auto& d) { d.valueRangeLow = 1; }, [](auto& d) { d.compression = static_cast<Compression>(14); },
  };
  for (const auto& fault : faults) {
    ImageDescription description = Describe(1001, 50);
    fault(description);
    // The message gives the index of the fault; the pointer difference works because the loop
    // variable is a reference into the array.
    EXPECT_EQ(D_SetImage(description), kErrBadArgument) << &fault - faults;
  }
  ImageDescription otherKind = Describe(1001, 50);
  otherKind.kind = 0;
  EXPECT_EQ(D_SetImage(otherKind), kErrBadImageKind);
  // A refused description must not open an image, so data offered now still meets the wrong state.
  EXPECT_EQ(Feed({}), kErrWrongState);
}

TEST_F(PageImageTest, RowsArriveInBandsAtAnyStride) {
  const Picture picture = Picture::Random(101, 50, 40, 1);
  // 50 rows in bands of 16 make 16 + 16 + 16 + 2, so the short last band counts as the fourth. A
  // stride of 40 leaves 27 surplus bytes in each row, and 0 band rows means one band for the whole
  // image.
  for (const auto& [stride, bandRows, bands] : {std::array{13, 50, 1}, {13, 16, 4}, {40, 0, 1}}) {
    ImageDescription description = Describe(101, 50);
    description.stride = stride;
    description.bandRows = bandRows;
    ASSERT_EQ(D_SetImage(description), kOk);
    EXPECT_EQ(Feed(picture.Packed(stride)), bands);
    EXPECT_EQ(StoredImage(), picture);
    EXPECT_EQ(Feed({}), kErrImageAlreadyComplete);
  }
}

TEST_F(PageImageTest, AStreamThatEndsEarlyGivesTheWholeRowsThatCame) {
  const Picture top = Picture::Random(64, 20, 40, 2);
  std::vector<uint8_t> bytes = top.Packed(8);
  // Three of the eight bytes of a 21st row: the broken row must neither count in the height nor
  // leave its black pixels behind.
  bytes.insert(bytes.end(), 3, 0xFF);
  ASSERT_EQ(D_SetImage(Describe(64, 40)), kOk);
  ASSERT_GE(Feed(bytes), 0);
  EXPECT_EQ(StoredImage(), top);
  EXPECT_EQ(*Img_State().page.write, 0);

  // Without a single whole row the image fails. No mode can then be set, but the session must
  // still end normally.
  ASSERT_EQ(D_SetImage(Describe(64, 40)), kOk);
  EXPECT_EQ(Feed({}), kErrNoImageRows);
  EXPECT_EQ(D_SetMode(ModeBit::kInvert), kErrWrongState);
  EXPECT_EQ(D_EndSession(), kOk);
}

// Here the last bytes of each row are surplus: the call that takes them finishes a band and stores nothing.
TEST_F(PageImageTest, TakesEveryByteOfRowsLongerThanTheImageWhenTheyComeOneByOne) {
  const Picture picture = Picture::Random(32, 3, 40, 3);
  // 32 pixels fill 4 bytes, so the last 2 of every 6 are surplus; the three rows make 18 calls of
  // one byte each.
  std::vector<uint8_t> bytes = picture.Packed(6);
  ImageDescription description = Describe(32, 3);
  description.stride = 6;
  description.bandRows = 1;
  ASSERT_EQ(D_SetImage(description), kOk);
  ImageDataFlags flags;
  int bands = 0;
  for (size_t taken = 0; taken < bytes.size() && !flags.Has(ImageDataFlag::kEnded); ++taken) {
    // Denies the end of the data although the one-byte buffer is spent; otherwise the engine could
    // take the end of a buffer for the end of the image.
    struct MoreToComeStream : CIoBufferObj {
      int Eof() override { return 0; }
    } stream;
    stream.Attach(&bytes[taken], 1, 1, 0);
    ASSERT_GE(D_PutImageData(stream.callbacks(), flags), 0);
    // A byte left behind would be lost, since the next round attaches a new stream at the
    // following byte.
    ASSERT_EQ(stream.BytesLeft(), 0) << "byte " << taken;
    bands += flags.Has(ImageDataFlag::kBandComplete);
  }
  EXPECT_TRUE(flags.Has(ImageDataFlag::kEnded));
  EXPECT_EQ(bands, 3);
  EXPECT_EQ(StoredImage(), picture);
}

// Once the end-of-block code has come, the engine takes no more bytes: an image that waited for them would never end.
TEST_F(PageImageTest, AGroup4EndOfBlockEndsTheImageWhateverFollows) {
  // Two white rows (V0, V0), the end-of-block code and its padding.
  std::vector<uint8_t> bytes = {0xC0, 0x04, 0x00, 0x40};
  bytes.insert(bytes.end(), 40, 0xFF);
  ImageDescription description = Describe(8, 4);
  description.compression = Compression::kT6;
  ASSERT_EQ(D_SetImage(description), kOk);
  CIoBufferObj stream;
  stream.Attach(bytes.data(), static_cast<int>(bytes.size()), static_cast<int>(bytes.size()), 0);
  ImageDataFlags flags;
  // A single direct call must end the image. Feed would loop until kEnded, so with an image that
  // never ended the test would hang instead of failing.
  EXPECT_GE(D_PutImageData(stream.callbacks(), flags), 0);
  EXPECT_TRUE(flags.Has(ImageDataFlag::kEnded));
  EXPECT_EQ(StoredImage(), Picture(8, 2));
}

TEST_F(PageImageTest, TheFilledBlockIsCountedUntilTheRecognitionMergesIt) {
  // Asks anew at each call; the one record carries the question in and the answer out.
  const auto filledBlocks = [] {
    PropRecord record = PropRecord::Query(ImageValue::kFilledBlocks);
    EXPECT_EQ(D_GetImageValues({&record, 1}), kOk);
    return record.value;
  };
  ASSERT_EQ(D_SetImage(Describe(64, 40)), kOk);
  EXPECT_EQ(filledBlocks(), 0);
  ASSERT_GE(Feed(std::vector<uint8_t>(8 * 40)), 0);
  EXPECT_EQ(filledBlocks(), 1);
  Img_MergeBlocks();
  EXPECT_EQ(filledBlocks(), 0);
}

TEST_F(PageImageTest, RawItemsStopAtTheEndOfTheBlock) {
  ImageDescription description = Describe(64, 4);
  description.depth = 0;
  ASSERT_EQ(D_SetImage(description), kOk);
  // Four rows of 8 bytes are described and 100,000 bytes offered; the image must still end, after
  // one band.
  EXPECT_EQ(Feed(std::vector<uint8_t>(100'000, 0xFF)), 1);
}

TEST_F(PageImageTest, SquaringDoublesTheCoarserAxis) {
  Eng_EnableSquareResolution();
  const Picture picture = Picture::FromRows({"#.", ".#"});
  ASSERT_EQ(LoadImage(picture, 200, 100), kOk);
  // At 200 x 100 dpi the rows are doubled, at 100 x 200 the columns. The diagonal pattern would
  // show a doubling along the wrong axis.
  EXPECT_EQ(StoredImage(), Picture::FromRows({"#.", "#.", ".#", ".#"}));
  ASSERT_EQ(LoadImage(picture, 100, 200), kOk);
  EXPECT_EQ(StoredImage(), Picture::FromRows({"##..", "..##"}));
  EXPECT_EQ(Img_State().xDpi, 200);
}

TEST_F(PageImageTest, ClassesTheResolution) {
  // The shift depends on the pair and not on one axis alone: 200 dpi is shifted by 1 beside 100,
  // but by 2 beside 400. The last row must fail, so its shifts and class are never compared.
  const struct {
    int x, y, status, xShift, yShift, xClass;
  } cases[] = {{300, 300, kOk, 2, 2, 300}, {200, 100, kOk, 1, 0, 200}, {200, 400, kOk, 2, 2, 200},
               {260, 240, kOk, 1, 1, 200}, {475, 600, kOk, 3, 3, 600}, {300, 150, kInnerFailure, 3, 3, 300}};
  for (const auto& c : cases) {
    Img_State().xDpi = c.x;
    Img_State().yDpi = c.y;
    ASSERT_EQ(Eng_SetResolutionClasses(), c.status) << c.x;
    if (c.status != kOk) continue;
    const auto& [x, y] = Eng_ResolutionClasses();
    // The working resolution is the real one shifted down: 300 >> 2 = 75, 240 >> 1 = 120.
    EXPECT_EQ(std::tuple(x.shift, y.shift, x.dpiClass, y.workingDpi),
              std::tuple(c.xShift, c.yShift, c.xClass, c.y >> c.yShift));
  }
}

// At 100 dpi the analysis works on images of the page's own size, several at once: a page that twice its buffer would
// fit takes nine times that. It is refused before its rows arrive, where it once went on far past the budget; the
// coarser classes still take it, and so does the next page.
TEST_F(PageImageTest, TakesAPageOnlyWhereItsAnalysisAtItsResolutionFits) {
  constexpr int kSide = 2000;  // 500,000 bytes of rows.
  // Runs even when an ASSERT leaves the test early, so the small budget does not outlive it.
  const ScopeGuard restoreLimits([] { EXPECT_EQ(Pool_SetLimits(kDefaultLimit, kDefaultLimit), kOk); });
  // Leaves room for six times the rows' 500,000 bytes: enough at 200 dpi and above, too little
  // once either axis is at 100.
  ASSERT_EQ(Pool_SetLimits(static_cast<int>(Pool_GetMemoryStats().usedBytes + 3'000'000), kDefaultLimit), kOk);
  const struct {
    int xDpi, yDpi, status;
  } cases[] = {
      {300, 300, kOk}, {200, 200, kOk}, {100, 200, kErrOutOfMemory}, {100, 100, kErrOutOfMemory}, {600, 600, kOk}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.xDpi << " x " << c.yDpi << " dpi");
    ImageDescription description = Describe(kSide, kSide);
    description.xDpi = c.xDpi;
    description.yDpi = c.yDpi;
    EXPECT_EQ(D_SetImage(description), c.status);
    EXPECT_EQ(D_EndPage(), kOk);
  }
}

TEST_F(PageImageTest, ResolutionSlotsRunOutOnlyWithinASession) {
  for (int session = 0; session < 2; ++session) {
    for (int dpi = 300; dpi < 304; ++dpi) {
      // The second session asks for 310 to 313 dpi across, which the first never used, so slots
      // still held from the first would make it run out early.
      ASSERT_EQ(Eng_SetupResolution(dpi + 10 * session, dpi), kOk);
      // Puts a label into each slot, so that none of the four is empty when a fifth resolution
      // asks for one.
      Mpd_Cache().current->labelCount = 1;
    }
    EXPECT_EQ(Eng_SetupResolution(400, 400), kErrNoResolutionSlot);
    ASSERT_EQ(D_EndSession(), kOk);
    ASSERT_EQ(D_ResetPage(), kOk);
  }
}

TEST_F(PageImageTest, ALowResolutionPageDoesNotColourTheNext) {
  ASSERT_EQ(LoadImage(PageOfStrokes(), 200, 200), kOk);
  ASSERT_EQ(D_Prepare(kPrepareByResolution), kOk);
  EXPECT_TRUE(Eng_IsLowResolutionMode());
  EXPECT_EQ(D_Recognize(), kErrShapesNotLoaded);
  ASSERT_EQ(D_EndSession(), kOk);
  ASSERT_EQ(D_ResetPage(), kOk);
  ASSERT_EQ(LoadImage(PageOfStrokes()), kOk);
  // Nothing has been prepared since the reset, so loading alone must have brought back the normal
  // profile.
  EXPECT_EQ(Mpd_Cache().current->profile, kNormalResolutionMode);
}

TEST_F(PageImageTest, ResolutionsTooFarApartFailThePreparation) {
  ASSERT_EQ(LoadImage(PageOfStrokes(), 300, 150), kOk);
  // The same pair makes Eng_SetResolutionClasses return kInnerFailure; through D_Prepare the
  // caller sees an analysis failure.
  EXPECT_EQ(D_Prepare(kPrepareByResolution), kErrAnalysisFailed);
  EXPECT_EQ(D_EndPage(), kOk);
}

TEST_F(PageImageTest, ModesTurnAndInvertThePage) {
  const Picture page = Picture::Random(96, 64, 70, 3);
  Picture expected(64, 96);
  for (int y = 0; y < 64; ++y) {
    // A clockwise turn sends (x, y) to (63 - y, x), so the top left pixel lands at the top right.
    // The negation is there because kInvertIfBlack is expected to find this page black.
    for (int x = 0; x < 96; ++x) expected.Set(63 - y, x, !page.At(x, y));
  }
  ASSERT_EQ(LoadImage(page, 300, 280), kOk);
  ASSERT_EQ(D_SetMode({ModeBit::kInvertIfBlack, ModeBit::kTurnClockwise}), kOk);
  EXPECT_EQ(StoredImage(), expected);
  // The resolutions change places with the axes: 280 was the vertical one.
  EXPECT_EQ(Img_State().xDpi, 280);
  EXPECT_LT(D_SetMode(kQuarterTurnBits), 0);
}

TEST_F(PageImageTest, OnlyAModeThatSmoothsMarksSmoothingRequested) {
  EXPECT_EQ(D_SetMode(ModeBit::kSmooth), kErrWrongState);
  ASSERT_EQ(LoadImage(PageOfStrokes()), kOk);
  ASSERT_EQ(D_SetMode(ModeBit::kInvert), kOk);
  EXPECT_FALSE(Eng_IsSmoothingRequested());
  EXPECT_FALSE(Eng_IsLowResolutionMode());
  ASSERT_EQ(D_SetMode(ModeBit::kSmooth), kOk);
  EXPECT_TRUE(Eng_IsSmoothingRequested());
  // Smoothing alone switches this mode on: at the same resolution it was still off after kInvert.
  EXPECT_TRUE(Eng_IsLowResolutionMode());
}

TEST_F(PageImageTest, AnAbortOrAnExceptionAtAnyTickLeavesThePageUsable) {
  // Static, because lambdas that convert to plain function pointers cannot capture a local
  // variable.
  static int ticksLeft;
  void (*const interruptions[])(InteractCode, void*) = {
      [](InteractCode, void*) { --ticksLeft == 0 ? Eng_RequestAbort() : void(); },
      [](InteractCode, void*) { --ticksLeft == 0 ? throw std::runtime_error("hook") : void(); },
  };
  const PoolId pool = Pool_GetCurrent();
  for (const auto interrupt : interruptions) {
    Eng_SetInteractHook({interrupt});
    int interrupted = 0;
    // Each round interrupts one tick later. With three ticks, rounds 1 to 3 are struck; round 4
    // ends with one tick left over, which stops the loop.
    for (ticksLeft = 0; ticksLeft <= 0;) {
      ASSERT_EQ(LoadImage(PageOfStrokes()), kOk);
      // Set only after loading: until then the counter is 0 or less, so any tick of LoadImage
      // counts further down and never strikes.
      ticksLeft = ++interrupted;
      try {
        const int status = D_SetMode({ModeBit::kAutoZone, ModeBit::kSkipLayout});
        // A cancelled run must leave no regions; a run may also succeed, as the last one does.
        ASSERT_TRUE(status == kOk || (status == kErrCancelled && Rgn_CountInList(kAllRegions) == 0)) << status;
      } catch (const std::runtime_error&) {
      }
      ASSERT_FALSE(Eng_HasStatus(StatusFlag::kProcessingPage));
      ASSERT_EQ(Pool_GetCurrent(), pool);
      ASSERT_EQ(Rgn_Find(kDefaultRegion)->shapeType, ShapeType::kRectangleList);
    }
    // More than one round proves that a tick was really struck, and the zones come from the last,
    // undisturbed run.
    EXPECT_GT(interrupted, 1);
    EXPECT_GT(Rgn_CountInList(kTextZones), 0);
  }
}

}  // namespace
}  // namespace lumorix::test
