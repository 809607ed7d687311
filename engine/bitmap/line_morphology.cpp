// Morphology by lines. A horizontal line is never applied as one element: each pass with a pair of cells doubles the
// length covered, so that 62 pixels cost six passes.
#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "engine/bitmap/bitmap_internal.h"
#include "engine/bitmap/morphology.h"
#include "engine/bitmap/morphology_internal.h"
#include "engine/core/error_codes.h"
#include "engine/core/image_library.h"

namespace lumorix {
namespace {

constexpr int kLongestHLine = 2 * kSelHPairCount;
constexpr int kLongestFixedHLine = 3;

using StepChain = int (*)(Bitmap& a, Bitmap& b, int n, int counter);

// A line operation's single pass, and the chain that goes on from it, on the library's path and on the engine's.
struct LineOperation {
  bool dilates;
  MorphPass passByLibrary;
  MorphPass passBySlot;
  StepChain stepsByLibrary;
  StepChain stepsBySlot;
};

constexpr LineOperation kErosion = {false, Bmp_ErodeLib, Bmp_ErodeBySlot, Bmp_ErodeHLineStepsLib, Bmp_ErodeHLineSteps};
constexpr LineOperation kDilation = {true, Bmp_DilateLib, Bmp_DilateBySlot, Bmp_DilateHLineStepsLib,
                                     Bmp_DilateHLineSteps};

// The element of a line's first pass. A line of more than three pixels goes on as the line of n - n/2 pixels that its
// pair leaves, anchored on the right. All elements reach to the left of their origin, except the first of a centred
// line, which covers its right half.
StructuringElement& FirstElement(int n, bool anchorRight) {
  if (n == 2) return Sel_Get(FixedSel::kHLine2R);
  if (n <= kLongestFixedHLine) return Sel_Get(anchorRight ? FixedSel::kHLine3R : FixedSel::kHLine3C);
  // Past the widest pair (62 pixels) the chain goes on with that pair, which only costs passes.
  const int pair = std::min(n / 2 - 1, kSelHPairCount - 1);
  return anchorRight ? SelHPairRight(pair) : SelHPairLeft(pair);
}

int PassCount(int size) {
  int passes = 1;
  for (; size > kLongestFixedHLine; size -= size / 2) ++passes;
  return passes;
}

int RunSteps(MorphPass pass, Bitmap& a, Bitmap& b, int n, int counter) {
  if (n < 2) return counter;
  Bitmap* from = &a;
  Bitmap* to = &b;
  for (;; ++counter, n -= n / 2) {
    pass(*from, *to, FirstElement(n, counter != 0));
    if (n <= kLongestFixedHLine) return counter;
    std::swap(from, to);
  }
}

// The passes of one or more line operations, gathered for one call of the image library, which makes them band by
// band and stores only the last result.
class LibraryChain {
 public:
  void AddPass(bool dilates, StructuringElement& element) {
    if (dilates) {
      Sel_EnsureDilationCode(element);
    } else {
      Sel_EnsureErosionCode(element);
    }
    elements_[count_] = ToLibraryElement(element);
    dilates_[count_] = dilates;
    ++count_;
  }

  // The passes of RunSteps; answers what it answers.
  int AddSteps(bool dilates, int n, int counter) {
    if (n < 2) return counter;
    for (;; ++counter, n -= n / 2) {
      AddPass(dilates, FirstElement(n, counter != 0));
      if (n <= kLongestFixedHLine) return counter;
    }
  }

  size_t size() const { return count_; }

  // Both in library order with standard margins and the same size; `target` may be `source`. The target ends up as a
  // pass of its own leaves it, cleared outside the image. Without the library's working memory the target is white.
  [[nodiscard]] int Apply(const Bitmap& source, Bitmap& target) const {
    // The library keeps the pixels right of the image in a row's last word; a target that is not the source may hold
    // anything there, which is cleared first, so that no undefined bit meets the ones that it writes.
    if (&target != &source && target.width % kWordBits != 0) {
      for (int y = 0; y < target.height; ++y) target.ImageWords(y)[target.width / kWordBits] = 0;
    }
    std::array<IpRowPass, kMostPasses> passes;
    for (size_t pass = 0; pass < count_; ++pass) passes[pass] = {&elements_[pass], dilates_[pass]};
    const IpStatus status =
        i_ApplyRowPasses(Eng_IpContext(), target.MarginCorner(), source.MarginCorner(), source.width + kIpFrame,
                         source.height + kIpFrame, source.stride, target.stride, std::span(passes.data(), count_));
    if (status == kIpOk) {
      FillMarginsInOrder(target, false, ByteOrder::kLibrary);
      return kOk;
    }
    Bmp_Clear(target);
    return status == kIpOutOfMemory ? kInnerOutOfMemory : kInnerImageLibraryFailure;
  }

 private:
  static constexpr size_t kMostPasses = 16;  // Two lines of 62 pixels take six each.
  std::array<IpElement, kMostPasses> elements_;
  std::array<bool, kMostPasses> dilates_ = {};
  size_t count_ = 0;
};

bool AreAlike(const Bitmap& a, const Bitmap& b) {
  return a.width == b.width && a.height == b.height && a.stride == b.stride && a.frame == b.frame;
}

// The library's steps write only where the last pass would, `b` after an odd number of passes and `a` after an even
// one; the other bitmap is left as it was.
int RunStepsByLibrary(bool dilates, Bitmap& a, Bitmap& b, int n, int counter) {
  if (n < 2) return counter;
  if (!AreAlike(a, b)) return RunSteps(dilates ? Bmp_DilateLib : Bmp_ErodeLib, a, b, n, counter);
  LibraryChain chain;
  counter = chain.AddSteps(dilates, n, counter);
  // A chain of steps answers its count of passes alone, as a chain of single passes does whatever they answer.
  static_cast<void>(chain.Apply(a, chain.size() % 2 == 1 ? b : a));
  return counter;
}

// The first pass reads `start`, which stays as it was, and writes `first`; the chain goes on back and forth between
// `first` and `second`, so that it ends in `first` when the line takes an odd number of passes.
void ApplyLine(const LineOperation& operation, bool byLibrary, const Bitmap& start, Bitmap& first, Bitmap& second,
               int n, bool anchorRight) {
  (byLibrary ? operation.passByLibrary : operation.passBySlot)(start, first, FirstElement(n, anchorRight));
  if (n > kLongestFixedHLine) {
    (byLibrary ? operation.stepsByLibrary : operation.stepsBySlot)(first, second, n - n / 2, 1);
  }
}

// The temporary of a line operation, made before the source is converted, so that without it nothing changes. The
// library's passes write all of it before they read it.
BitmapPtr MakeScratchInLibraryOrder(const Bitmap& src, bool byLibrary) {
  BitmapPtr scratch = MakeScratch(src, byLibrary);
  if (scratch) scratch->byteOrder = ByteOrder::kLibrary;
  return scratch;
}

int ErodeOrDilate(const LineOperation& operation, const Bitmap& src, Bitmap& dst, int size, bool anchorRight) {
  const int n = std::min(size, kLongestHLine);
  if (n <= 1) {
    CopyUnlessSame(src, dst);
    return kOk;
  }
  const bool byLibrary = FitLibrary(src, dst);
  if (byLibrary && AreAlike(src, dst)) {
    LibraryChain chain;
    chain.AddPass(operation.dilates, FirstElement(n, anchorRight));
    if (n > kLongestFixedHLine) chain.AddSteps(operation.dilates, n - n / 2, 1);
    const ByteOrderScope srcOrder(src, ByteOrder::kLibrary);
    const auto dstOrder = ByteOrderScope::ForOutput(dst, ByteOrder::kLibrary);
    return chain.Apply(src, dst);
  }
  const bool needsScratch = n > kLongestFixedHLine || &src == &dst;
  const BitmapPtr scratch = needsScratch ? MakeScratchInLibraryOrder(src, byLibrary) : nullptr;
  if (needsScratch && !scratch) return kInnerOutOfMemory;
  const ByteOrderScope srcOrder(src, ByteOrder::kLibrary);
  const auto dstOrder = ByteOrderScope::ForOutput(dst, ByteOrder::kLibrary);

  // The last pass must write the destination, and the source is read by the first pass only.
  if (PassCount(n) % 2 == 0) {
    ApplyLine(operation, byLibrary, src, *scratch, dst, n, anchorRight);
  } else if (&src != &dst) {
    ApplyLine(operation, byLibrary, src, dst, scratch ? *scratch : dst, n, anchorRight);
  } else {
    CopyUnlessSame(src, *scratch);
    ApplyLine(operation, byLibrary, *scratch, dst, *scratch, n, anchorRight);
  }
  if (!byLibrary) Bmp_FillMargins(dst, false);
  return kOk;
}

// One chain after the other on a copy of the source in dst, with a temporary for the passes between.
int ApplyTwoLines(const LineOperation& firstOperation, const LineOperation& secondOperation, const Bitmap& src,
                  Bitmap& dst, int n) {
  const bool byLibrary = FitLibrary(src, dst);
  if (byLibrary && AreAlike(src, dst)) {
    LibraryChain chain;
    chain.AddSteps(firstOperation.dilates, n, 0);
    chain.AddSteps(secondOperation.dilates, n, 0);
    const ByteOrderScope srcOrder(src, ByteOrder::kLibrary);
    const auto dstOrder = ByteOrderScope::ForOutput(dst, ByteOrder::kLibrary);
    return chain.Apply(src, dst);
  }
  const BitmapPtr scratch = MakeScratchInLibraryOrder(src, byLibrary);
  if (!scratch) return kInnerOutOfMemory;
  const ByteOrderScope srcOrder(src, ByteOrder::kLibrary);
  const auto dstOrder = ByteOrderScope::ForOutput(dst, ByteOrder::kLibrary);
  CopyUnlessSame(src, dst);
  const StepChain firstSteps = byLibrary ? firstOperation.stepsByLibrary : firstOperation.stepsBySlot;
  const StepChain secondSteps = byLibrary ? secondOperation.stepsByLibrary : secondOperation.stepsBySlot;
  // An odd counter means an even number of passes, which end where they began. Both chains take the same number.
  const bool firstEndsInDst = firstSteps(dst, *scratch, n, 0) % 2 == 1;
  secondSteps(firstEndsInDst ? dst : *scratch, firstEndsInDst ? *scratch : dst, n, 0);
  if (!byLibrary) Bmp_FillMargins(dst, false);
  return kOk;
}

StructuringElement& VLineUpTo(int height) {
  height = std::clamp(height, 1, kSelMaxVLineHeight);
  while (height > 1 && SelVLine(height) == nullptr) --height;
  return *SelVLine(height);
}

}  // namespace

int Bmp_ErodeHLineSteps(Bitmap& a, Bitmap& b, int n, int counter) {
  return RunSteps(Bmp_ErodeBySlot, a, b, n, counter);
}

int Bmp_ErodeHLineStepsLib(Bitmap& a, Bitmap& b, int n, int counter) {
  return RunStepsByLibrary(false, a, b, n, counter);
}

int Bmp_DilateHLineSteps(Bitmap& a, Bitmap& b, int n, int counter) {
  return RunSteps(Bmp_DilateBySlot, a, b, n, counter);
}

int Bmp_DilateHLineStepsLib(Bitmap& a, Bitmap& b, int n, int counter) {
  return RunStepsByLibrary(true, a, b, n, counter);
}

int Bmp_ErodeHLine(const Bitmap& src, Bitmap& dst, int size) { return ErodeOrDilate(kErosion, src, dst, size, false); }

int Bmp_DilateHLine(const Bitmap& src, Bitmap& dst, int size, bool anchorRight) {
  return ErodeOrDilate(kDilation, src, dst, size, anchorRight);
}

int Bmp_OpenHLine(const Bitmap& src, Bitmap& dst, int size) {
  const int n = std::min(size, kLongestHLine);
  if (n <= 1) {
    CopyUnlessSame(src, dst);
    return kOk;
  }
  return ApplyTwoLines(kErosion, kDilation, src, dst, n);
}

int Bmp_CloseHLine(const Bitmap& src, Bitmap& dst, int size) {
  const int n = std::min(size, kLongestHLine);
  if (n <= 1) {
    CopyUnlessSame(src, dst);
    return kOk;
  }
  if (!FitLibrary(src, dst)) return ApplyTwoLines(kDilation, kErosion, src, dst, n);
  // The chains go on in the first temporary itself.
  const PaddedPair padded(src, /*yTiles=*/0, /*withSecond=*/false);
  if (!padded.ok()) return kInnerOutOfMemory;
  LibraryChain chain;
  chain.AddSteps(true, n, 0);
  chain.AddSteps(false, n, 0);
  const int status = chain.Apply(*padded.first, *padded.first);
  padded.CopyFirstInto(dst);
  return status;
}

void Bmp_ErodeVLine(const Bitmap& src, Bitmap& dst, int height) { Bmp_Erode(src, dst, VLineUpTo(height)); }

void Bmp_DilateVLine(const Bitmap& src, Bitmap& dst, int height) { Bmp_Dilate(src, dst, VLineUpTo(height)); }

void Bmp_OpenVLine(const Bitmap& src, Bitmap& dst, int height) { Bmp_Open(src, dst, VLineUpTo(height)); }

void Bmp_CloseVLine(const Bitmap& src, Bitmap& dst, int height) { Bmp_Close(src, dst, VLineUpTo(height)); }

}  // namespace lumorix
