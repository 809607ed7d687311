// The structuring elements that drive morphology, and the built-in ones, which live in the arena from start-up to
// shut-down. A registry lists the elements for which the image library is asked to generate code; it declines them
// all today, and they are applied cell by cell.
#pragma once

#include <cstdint>

namespace lumorix {

enum class SelCell : uint8_t { kAny = 0, kBlack = 1, kWhite = 2 };

// Generated code for one of the two operations, in the library's code store, with the value that goes to the library
// beside it. Both are cleared together, and only a code generator would set the value.
struct SelCode {
  void* entry = nullptr;
  uint64_t argument = 0;
};

struct StructuringElement {
  int16_t width = 0;
  int16_t height = 0;
  int16_t originX = 0;
  int16_t originY = 0;
  SelCell* cells = nullptr;  // Row by row.
  bool separable = false;    // A solid box: its origin row and then its origin column give the same result.
  bool compilable = false;   // Cleared once the code generator has declined.
  SelCode erosionCode;
  SelCode dilationCode;
  uint32_t codeWord = 0;  // The generator's notes for its code.
  uint32_t codeWord2 = 0;

  SelCell At(int x, int y) const { return cells[y * width + x]; }
};

// Sizes are width x height. A line's last letter is where its origin lies: left, right, centre or bottom.
// The numbers are the indices of Sel_GetFixed. Each SelName of the built-in elements is FixedSel::kName:
// SelBox2x2 SelBox3x3 SelBox4x4 SelBox5x5 SelBox6x6 SelBox3x2 SelBox2x3 SelBox4x2 SelBox2x4 SelBox5x3 SelBox3x5
// SelHLine2L SelHLine2R SelVLine2B SelHLine3C SelHLine3L SelHLine3R SelPoint SelCross3x3 SelRound4x4 SelRound6x6
// SelRound4x3 SelRound3x4 SelDiagRising SelDiagFalling. SelSmall is the hit-or-miss set below, SmallSel; the
// elements' erosionCodeArg and dilationCodeArg are erosionCode.argument and dilationCode.argument.
enum class FixedSel {
  kBox2x2 = 0,
  kBox3x3 = 1,
  kBox4x4 = 2,
  kBox5x5 = 3,
  kBox6x6 = 4,
  kHLine2L = 5,
  kHLine2R = 6,
  kVLine2B = 7,
  kHLine3C = 8,
  kHLine3L = 9,
  kHLine3R = 10,
  kBox3x2 = 11,
  kBox2x3 = 12,
  kBox4x2 = 13,
  kBox2x4 = 14,
  kBox5x3 = 15,
  kBox3x5 = 16,
  kPoint,
  kCross3x3,
  kRound4x4,  // The discs.
  kRound6x6,
  kRound4x3,
  kRound3x4,
  kDiagRising,
  kDiagFalling,
};

// Hit-or-miss patterns. The 3 x 3 ones of the pattern fill are named for the side of the centre that must be black.
enum class SmallSel {
  kAboveRight = 3,
  kAboveLeft = 4,
  kAbove = 5,
  kTopLeftCorner = 6,
  kRightUpper = 8,
  kRightLower = 9,
  kRight = 10,
  kTopRightCorner = 11,
  kLeftUpper = 13,
  kLeftLower = 14,
  kLeft = 15,
  kBottomLeftCorner = 16,
  kBelowRight = 18,
  kBelowLeft = 19,
  kBelow = 20,
  kBottomRightCorner = 21,
  kStrokeEnd = 39,
  // The left edge of a stroke over 13, 9 or 5 rows: for fine pages, coarse pages and pixels twice as high as wide.
  kSlantedEdge13Centred = 40,
  kUprightEdge13Centred = 41,
  kSlantedEdge13 = 42,
  kUprightEdge13 = 43,
  kSlantedEdge9 = 44,
  kUprightEdge9 = 45,
  kSlantedEdge5 = 46,
  kUprightEdge5 = 47,
};

constexpr int kSelHPairCount = 31;
constexpr int kSelMaxVLineHeight = 39;

// The built-in elements, between Sel_BuildAll and Sel_FreeAll.
StructuringElement& Sel_Get(FixedSel name);
StructuringElement& Sel_Get(SmallSel name);
// For elements that are chosen by number: null outside 0 .. 16.
StructuringElement* Sel_GetFixed(int index);
// Two black cells index + 1 columns apart, with the origin on the left or the right one.
StructuringElement& SelHPairLeft(int index);
StructuringElement& SelHPairRight(int index);
// A vertical line with its origin in row height / 2. Heights 1 to 21 and every third one up to 39 exist; else null.
StructuringElement* SelVLine(int height);

// Engine start: forgets the elements of an earlier run without freeing them.
void Sel_ResetPointers();
// The bitmap module's own start-up hook, which has nothing to set up.
void Bmp_InitHook();
// 0 or kInnerOutOfMemory.
[[nodiscard]] int Sel_BuildAll();
void Sel_FreeAll();

// An element of cells that do not matter, or null.
StructuringElement* Sel_New(int width, int height, int originX, int originY);
// Nulls the pointer; null is ignored.
void Sel_Free(StructuringElement*& element);

constexpr int kSelRegistryFull = -1;
constexpr int kSelAlreadyRegistered = -2;

// Return the element's slot.
int Sel_Register(StructuringElement* element, bool wantDilation, bool wantErosion);
// The same; the first argument is not used.
int Sel_RegisterEx(int ignored, StructuringElement* element, bool wantDilation, bool wantErosion);
int Sel_RegisterUnique(StructuringElement* element, bool wantDilation, bool wantErosion);
void Sel_ClearRegistry();

// Ask for the code that was wanted for each registered element, and give it back.
void Sel_CompileAll();
void Sel_FreeCompiledAll();
// Ask for one element's erosion (A) or dilation (B) code; return its size, 0 when none was made.
int Sel_GenerateCodeA(StructuringElement& element);
int Sel_GenerateCodeB(StructuringElement& element);
// The same on first use, unless the generator has declined the element before.
void Sel_EnsureErosionCode(StructuringElement& element);
void Sel_EnsureDilationCode(StructuringElement& element);

}  // namespace lumorix
