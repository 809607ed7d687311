// The masks of the texture filter when the image library's working memory runs out after the masks themselves were
// had: a mask is given up, as when its own bitmap cannot be had, and no fragment is lost.
#include <vector>

#include "engine/bitmap/bitmap.h"
#include "engine/core/image_library.h"
#include "engine/fragments/texture_filter_internal.h"
#include "ipshared/src/i_utils.h"
#include "tests/fragments/fixture.h"

namespace lumorix::test {
namespace {

// Until the end of the scope the image library is given `allowed` working buffers and refused any more, while the
// engine's own pools still give.
class LibraryMemoryLimit {
 public:
  explicit LibraryMemoryLimit(int allowed) {
    left = allowed;
    IpAllocator& memory = Eng_IpContext()->workMemory;
    saved = memory;
    memory.alloc = [](size_t bytes, int flags, void* user) {
      return Granted() ? saved.alloc(bytes, flags, user) : nullptr;
    };
    memory.calloc = [](size_t count, size_t size, int flags, void* user) {
      return Granted() ? saved.calloc(count, size, flags, user) : nullptr;
    };
  }
  LibraryMemoryLimit(const LibraryMemoryLimit&) = delete;
  LibraryMemoryLimit& operator=(const LibraryMemoryLimit&) = delete;
  ~LibraryMemoryLimit() { Eng_IpContext()->workMemory = saved; }

 private:
  static bool Granted() { return left-- > 0; }

  static inline int left = 0;
  static inline IpAllocator saved = {};
};

// A field of 2 x 2 specks, 4 pixels apart: the kind of cluster that the masks keep.
Picture SpeckField(int width, int height) {
  Picture page(width, height);
  for (int y = 20; y < height - 20; y += 4) {
    for (int x = 20; x < width - 20; x += 4) page.Fill(x, y, 2, 2);
  }
  return page;
}

class TextureMasksTest : public SessionTest {
 protected:
  int Load(const Picture& page) {
    EXPECT_EQ(LoadImage(page), 0);
    const int zone = DefineZone({Rect::FromEdges(0, 0, page.width - 1, page.height - 1)});
    EXPECT_EQ(D_Prepare(kPrepareByResolution), kOk);
    return zone;
  }
};

TEST_F(TextureMasksTest, AZoneMaskWithoutTheMemoryForItsClustersIsGivenUp) {
  const Picture page = SpeckField(400, 300);
  const int zone = Load(page);
  const LabellingSource source(page);
  const OCR::FragmentVector specks = source.Label();

  const ZoneMask whole = Frag_BuildZoneMask(specks, zone, 300, 300);
  ASSERT_NE(whole.bitmap, nullptr);
  EXPECT_GT(Bmp_CountBlack(*whole.bitmap), 0);
  for (const int allowed : {0, 1, 2}) {
    SCOPED_TRACE(allowed);
    const LibraryMemoryLimit limit(allowed);
    EXPECT_EQ(Frag_BuildZoneMask(specks, zone, 300, 300).bitmap, nullptr);
  }
}

TEST_F(TextureMasksTest, RoughMasksWithoutTheMemoryForTheirMorphologyAreGivenUp) {
  const Picture page = SpeckField(300, 200);
  const LabellingSource source(page);
  const OCR::FragmentVector specks = source.Label();
  // Every fragment among the roughest, so that seeds are found everywhere.
  const std::vector<FragmentFeatures> features(specks.Count(), {.roughness = 40, .pixelCount = 4});
  const auto suspectEverywhere = [] {
    ZoneMask mask{{.xShift = 1, .yShift = 1}, BitmapPtr(Bmp_Create(150, 100))};
    Bmp_SetAll(*mask.bitmap);
    Bmp_FillMargins(*mask.bitmap, /*black=*/false);
    return mask;
  };

  ZoneMask whole = suspectEverywhere();
  Frag_BuildRoughMasks(specks, features, whole);
  ASSERT_NE(whole.bitmap, nullptr);
  EXPECT_GT(Bmp_CountBlack(*whole.bitmap), 0);
  for (const int allowed : {0, 1, 3, 6}) {
    SCOPED_TRACE(allowed);
    ZoneMask mask = suspectEverywhere();
    const LibraryMemoryLimit limit(allowed);
    EXPECT_EQ(Frag_BuildRoughMasks(specks, features, mask), 0);
    EXPECT_EQ(mask.bitmap, nullptr);
  }
}

TEST_F(TextureMasksTest, LettersThatCannotBeOpenedStayAsTheyWere) {
  Picture letters(300, 100);
  DrawLetters(letters, 40, 30, 6);
  Picture hatched = letters;
  for (int y = 36; y < 50; y += 6) hatched.Fill(20, y, 200, 2);
  const LabellingSource page(hatched);
  for (const int allowed : {0, 1, 2, 3}) {
    SCOPED_TRACE(allowed);
    OCR::FragmentVector fragments = page.Label();
    OCR::FragmentVector freed;
    {
      const LibraryMemoryLimit limit(allowed);
      Frag_RemoveThinStrokes(page.source, fragments, freed, 2, 300, 300, nullptr);
    }
    // Either opened, or passed on whole: the ink of the letters is never lost.
    const Picture after = Repaint(freed, hatched);
    EXPECT_TRUE(after == letters || after == hatched);
  }
}

}  // namespace
}  // namespace lumorix::test
