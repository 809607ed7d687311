/*
 * Makes the built-in structuring elements, keeps them in one static state and has the image
 * library generate code for them. Sel_BuildAll frees what was there, draws the pairs, lines, fixed
 * and small shapes and enters them in a registry of plain pointers. Sel_CompileAll then walks the
 * registry and requests code for the operations that each slot asks for. The getters read the same
 * tables, so they need a finished build. Freeing elements and clearing the registry belong
 * together, because slots do not notice that their element is gone.
 */
#include "engine/bitmap/structuring_element.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/bitmap/morphology_internal.h"
#include "engine/core/error_codes.h"
#include "engine/core/image_library.h"
#include "engine/core/pool.h"
#include "engine/core/pool_allocator.h"
#include "ipshared/src/code_store.h"

namespace lumorix {
namespace {

constexpr int kRegistrySlots = 200;
// Sel_GetFixed answers only for numbers below this; the later fixed shapes are reached by name.
constexpr int kIndexedFixedCount = 17;
constexpr int kFixedCount = 25;
constexpr int kSmallCount = 48;
constexpr int kLastConsecutiveVLine = 21;  // Above it only every third height exists.

// For which of an element's two operations generated code is worth asking.
enum CodeRequest : uint8_t { kNoCode = 0, kDilationCode = 1, kErosionCode = 2, kBothCodes = 3 };

// Rows are separated by '/'; '#' must be black, 'o' must be white and '.' does not matter.
struct Drawing {
  // The rows must all have the same length, since FromDrawing cuts the string at a fixed step.
  std::string_view rows;
  int originX = 0;
  int originY = 0;
  int rowPitch = 1;  // Above 1, rows that do not matter lie between the drawn ones.
};

struct FixedShape {
  FixedSel name;
  Drawing drawing;
  CodeRequest request;
  bool separable = false;
};

constexpr bool kSeparable = true;

// In the order in which they are built.
constexpr std::array<FixedShape, kFixedCount> kFixedShapes = {{
    {FixedSel::kPoint, {"#", 0, 0}, kNoCode, kSeparable},
    {FixedSel::kBox2x2, {"##/##", 0, 0}, kBothCodes, kSeparable},
    {FixedSel::kBox3x3, {"###/###/###", 1, 1}, kBothCodes, kSeparable},
    {FixedSel::kBox4x4, {"####/####/####/####", 1, 1}, kBothCodes, kSeparable},
    {FixedSel::kBox5x5, {"#####/#####/#####/#####/#####", 2, 2}, kBothCodes, kSeparable},
    {FixedSel::kBox6x6, {"######/######/######/######/######/######", 2, 2}, kBothCodes, kSeparable},
    {FixedSel::kHLine2L, {"##", 0, 0}, kNoCode},
    {FixedSel::kHLine2R, {"##", 1, 0}, kBothCodes},
    {FixedSel::kVLine2B, {"#/#", 0, 1}, kNoCode},
    {FixedSel::kHLine3C, {"###", 1, 0}, kDilationCode},
    {FixedSel::kHLine3L, {"###", 0, 0}, kNoCode},
    {FixedSel::kHLine3R, {"###", 2, 0}, kBothCodes},
    {FixedSel::kBox3x2, {"###/###", 1, 0}, kNoCode, kSeparable},
    {FixedSel::kBox2x3, {"##/##/##", 0, 1}, kNoCode, kSeparable},
    {FixedSel::kBox4x2, {"####/####", 1, 0}, kNoCode, kSeparable},
    {FixedSel::kBox2x4, {"##/##/##/##", 0, 1}, kNoCode, kSeparable},
    {FixedSel::kBox5x3, {"#####/#####/#####", 2, 1}, kNoCode, kSeparable},
    {FixedSel::kBox3x5, {"###/###/###/###/###", 1, 2}, kNoCode, kSeparable},
    {FixedSel::kCross3x3, {".#./###/.#.", 1, 1}, kDilationCode},
    {FixedSel::kRound4x4, {".##./####/####/.##.", 1, 1}, kNoCode},
    {FixedSel::kRound6x6, {"..##../.####./######/######/.####./..##..", 2, 2}, kNoCode},
    {FixedSel::kRound4x3, {".##./####/.##.", 1, 1}, kNoCode},
    {FixedSel::kRound3x4, {".#./###/###/.#.", 1, 1}, kNoCode},
    {FixedSel::kDiagRising, {".#/#.", 0, 0}, kNoCode},
    {FixedSel::kDiagFalling, {"#./.#", 0, 0}, kNoCode},
}};

struct SmallShape {
  SmallSel name;
  Drawing drawing;
};

// Looked up by name, so the order here is free.
constexpr SmallShape kSmallShapes[] = {
    {SmallSel::kAboveRight, {".##/o../.o.", 1, 1}},
    {SmallSel::kAboveLeft, {"##./..o/.o.", 1, 1}},
    {SmallSel::kAbove, {"###/.../.o.", 1, 1}},
    {SmallSel::kTopLeftCorner, {"##./#.o/.o.", 1, 1}},
    {SmallSel::kRightUpper, {"..#/o.#/.o.", 1, 1}},
    {SmallSel::kRightLower, {".o./o.#/..#", 1, 1}},
    {SmallSel::kRight, {"..#/o.#/..#", 1, 1}},
    {SmallSel::kTopRightCorner, {".##/o.#/.o.", 1, 1}},
    {SmallSel::kLeftUpper, {"#../#.o/.o.", 1, 1}},
    {SmallSel::kLeftLower, {".o./#.o/#..", 1, 1}},
    {SmallSel::kLeft, {"#../#.o/#..", 1, 1}},
    {SmallSel::kBottomLeftCorner, {".o./#.o/##.", 1, 1}},
    {SmallSel::kBelowRight, {".o./o../.##", 1, 1}},
    {SmallSel::kBelowLeft, {".o./..o/##.", 1, 1}},
    {SmallSel::kBelow, {".o./.../###", 1, 1}},
    {SmallSel::kBottomRightCorner, {".o./o.#/.##", 1, 1}},
    {SmallSel::kStrokeEnd, {"o#./oo./..o", 0, 0}},
    {SmallSel::kSlantedEdge13Centred, {"...o.#/..o.#./.o.#../o.#...", 3, 6, 4}},
    {SmallSel::kUprightEdge13Centred, {"o.#/o.#/o.#/o.#", 1, 6, 4}},
    {SmallSel::kSlantedEdge13, {"...o.#/..o.#./.o.#../o.#...", 0, 0, 4}},
    {SmallSel::kUprightEdge13, {"o.#/o.#/o.#/o.#", 0, 0, 4}},
    {SmallSel::kSlantedEdge9, {"..o.#/.o.#./o.#..", 0, 0, 4}},
    {SmallSel::kUprightEdge9, {"o.#/o.#/o.#", 0, 0, 4}},
    {SmallSel::kSlantedEdge5, {"..o.#/.o.#./o.#..", 0, 0, 2}},
    {SmallSel::kUprightEdge5, {"o.#/o.#/o.#", 0, 0, 2}},
};

// The numbers of the small family that have no name hold this, so that each keeps its registry slot: an empty slot
// is one that Sel_RegisterUnique hands out again.
constexpr Drawing kUnusedShape = {"."};

// CodeRequest values by number.
using PairRequests = std::array<uint8_t, kSelHPairCount>;
// Entry i is for the pair i + 1 columns apart: entry 10 is 2, so the cells 11 columns apart get
// erosion code only.
constexpr PairRequests kLeftPairRequests = {0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 3, 3, 0, 3, 0,
                                            0, 3, 3, 3, 0, 1, 0, 0, 3, 0, 0, 0, 0, 3, 0};
constexpr PairRequests kRightPairRequests = {3, 3, 3, 3, 3, 3, 3, 0, 3, 3, 0, 3, 0, 0, 3, 0,
                                             0, 0, 0, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Indexed by SmallSel number. Only 0 and 2 occur, so a small shape asks for erosion code or for
// none.
constexpr std::array<uint8_t, kSmallCount> kSmallRequests = {2, 2, 0, 2, 2, 2, 0, 0, 2, 2, 2, 0, 0, 2, 2, 2,
                                                             0, 0, 2, 2, 2, 0, 2, 2, 0, 0, 0, 2, 0, 0, 0, 0,
                                                             0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2};

// The small family is registered in these ranges of numbers.
constexpr std::pair<int, int> kSmallRegistrationOrder[] = {{0, 1}, {7, 21}, {2, 6}, {22, 47}};

using PairTable = std::array<StructuringElement*, kSelHPairCount>;

struct BuiltInElements {
  PairTable leftPairs{};
  PairTable rightPairs{};
  // Indexed by height; slot 0 and the heights that are not built stay null.
  std::array<StructuringElement*, kSelMaxVLineHeight + 1> verticalLines{};
  std::array<StructuringElement*, kFixedCount> fixed{};
  std::array<StructuringElement*, kSmallCount> small{};
};

// Points at an element without owning it: clearing the registry frees nothing, and freeing an
// element does not empty its slot.
struct RegistrySlot {
  StructuringElement* element = nullptr;
  bool wantDilation = false;
  bool wantErosion = false;
};

struct SelRegistry {
  std::array<RegistrySlot, kRegistrySlots> slots{};
  // The next slot for Sel_Register, which appends; Sel_RegisterUnique looks for an empty slot
  // instead.
  int count = 0;
};

struct SelState {
  BuiltInElements builtIn;
  SelRegistry registry;
};

SelState state;

// Forget the elements without freeing them.
void Sel_ResetLinePointers() {
  state.builtIn.leftPairs = {};
  state.builtIn.rightPairs = {};
  state.builtIn.verticalLines = {};
  state.builtIn.fixed = {};
}

void Sel_ResetSmallPointers() { state.builtIn.small = {}; }

// Arena blocks, zero-filled.
void* Sel_AllocZeroed(PoolSize count, PoolSize size) {
  void* block = Pool_AllocArena(count * size);
  if (block != nullptr) std::memset(block, 0, static_cast<size_t>(count * size));
  return block;
}

// An element's cells, row by row, all of them not mattering.
SelCell* Sel_NewCells(int width, int height) {
  const PoolSize cellCount = PoolSize{width} * height;
  return Pool_Construct<SelCell>(Sel_AllocZeroed(cellCount, sizeof(SelCell)), cellCount);
}

bool WantsDilation(int request) { return (request & kDilationCode) != 0; }
bool WantsErosion(int request) { return (request & kErosionCode) != 0; }

void Register(StructuringElement* element, int request) {
  Sel_Register(element, WantsDilation(request), WantsErosion(request));
}

StructuringElement* FromDrawing(const Drawing& drawing) {
  const auto width = static_cast<int>(std::min(drawing.rows.find('/'), drawing.rows.size()));
  // Each row but the last is followed by a slash, hence the + 1 on both sides: ###/###/### has 11
  // characters and width 3, so 12 / 4 = 3 rows.
  const auto drawnRows = static_cast<int>(drawing.rows.size() + 1) / (width + 1);
  // Four drawn rows at pitch 4 make an element (4 - 1) * 4 + 1 = 13 rows high.
  StructuringElement* element =
      Sel_New(width, (drawnRows - 1) * drawing.rowPitch + 1, drawing.originX, drawing.originY);
  if (element == nullptr) return nullptr;
  for (int row = 0; row < drawnRows; ++row) {
    // Rows between the drawn ones keep the cells that Sel_New gave them. At pitch 4 and width 6,
    // drawn row 1 starts at cell 24.
    std::ranges::transform(drawing.rows.substr(row * (width + 1), width),
                           element->cells + row * drawing.rowPitch * width, [](char cell) {
                             return cell == '#' ? SelCell::kBlack : cell == 'o' ? SelCell::kWhite : SelCell::kAny;
                           });
  }
  return element;
}

// Which black cell of a pair is its origin.
enum class PairOrigin { kLeftCell = 1, kRightCell = 2 };

// Slot `index` of one of the pair tables: two black cells index + 1 columns apart. Null without memory.
StructuringElement* Sel_BuildHPair(int index, PairOrigin kind, bool wantDilation, bool wantErosion) {
  // Index 4 gives an element 6 cells wide with black cells at columns 0 and 5 and its origin at
  // one of them. The table slot is assigned before the null check, so a failed build leaves it
  // null.
  const int distance = index + 1;
  const bool onLeft = kind == PairOrigin::kLeftCell;
  PairTable& pairs = onLeft ? state.builtIn.leftPairs : state.builtIn.rightPairs;
  StructuringElement* pair = pairs[index] = Sel_New(distance + 1, 1, onLeft ? 0 : distance, 0);
  if (pair == nullptr) return nullptr;
  // The registry keeps only the pointer, so the cells may be drawn afterwards.
  Sel_Register(pair, wantDilation, wantErosion);
  pair->cells[0] = pair->cells[distance] = SelCell::kBlack;
  return pair;
}

// Slot h of the vertical lines. Null without memory.
StructuringElement* Sel_BuildVLine(int height, bool wantDilation, bool wantErosion) {
  // For an even height the origin is the lower of the two middle rows: heights 4 and 5 both put it
  // at row 2.
  StructuringElement* line = state.builtIn.verticalLines[height] = Sel_New(1, height, 0, height / 2);
  if (line == nullptr) return nullptr;
  std::fill_n(line->cells, height, SelCell::kBlack);
  Sel_Register(line, wantDilation, wantErosion);
  return line;
}

// Registers the pairs and the lines as they are made; the fixed elements wait for Sel_RegisterFixed. What was built
// before a failure stays for the next Sel_FreeAll or Sel_BuildAll to free.
int Sel_BuildLineTables() {
  // The slots are emptied without freeing, so the elements must have been freed before, as
  // Sel_BuildAll does.
  Sel_ResetLinePointers();
  for (int index = 0; index < kSelHPairCount; ++index) {
    const int request = kLeftPairRequests[index];
    if (!Sel_BuildHPair(index, PairOrigin::kLeftCell, WantsDilation(request), WantsErosion(request))) {
      return kInnerOutOfMemory;
    }
  }
  for (int index = 0; index < kSelHPairCount; ++index) {
    const int request = kRightPairRequests[index];
    if (!Sel_BuildHPair(index, PairOrigin::kRightCell, WantsDilation(request), WantsErosion(request))) {
      return kInnerOutOfMemory;
    }
  }
  // The heights run from 1 to 21 without a gap, then go on in threes with 24 and 27 up to the
  // maximum.
  for (int height = 1; height <= kSelMaxVLineHeight; height += height < kLastConsecutiveVLine ? 1 : 3) {
    if (!Sel_BuildVLine(height, true, true)) return kInnerOutOfMemory;
  }
  for (const FixedShape& shape : kFixedShapes) {
    // Stored by the number of the name, not by the position in kFixedShapes, so the getters do not
    // depend on the building order.
    StructuringElement* element = state.builtIn.fixed[static_cast<int>(shape.name)] = FromDrawing(shape.drawing);
    if (element == nullptr) return kInnerOutOfMemory;
    element->separable = shape.separable;
  }
  return kOk;
}

// Also after a failure to build them all: a slot without an element is skipped wherever the registry is walked.
// The order is that of building, but for the right-anchored three-pixel line, which goes before the left-anchored one.
void Sel_RegisterFixed() {
  for (const FixedShape& built : kFixedShapes) {
    // Only the two names trade places; each element keeps its own request, because the shape is
    // looked up again by the new name.
    const FixedSel name = built.name == FixedSel::kHLine3L   ? FixedSel::kHLine3R
                          : built.name == FixedSel::kHLine3R ? FixedSel::kHLine3L
                                                             : built.name;
    const FixedShape& shape = *std::ranges::find(kFixedShapes, name, &FixedShape::name);
    Register(state.builtIn.fixed[static_cast<int>(name)], shape.request);
  }
}

int Sel_BuildSmallTables() {
  for (int number = 0; number < kSmallCount; ++number) {
    // A number without a shape finds the end of the table and gets a single cell that does not
    // matter.
    const auto* shape = std::ranges::find(kSmallShapes, static_cast<SmallSel>(number), &SmallShape::name);
    StructuringElement* element = state.builtIn.small[number] =
        FromDrawing(shape == std::end(kSmallShapes) ? kUnusedShape : shape->drawing);
    if (element == nullptr) return kInnerOutOfMemory;
  }
  return kOk;
}

void Sel_RegisterSmall() {
  // The ranges cover 0 to 47 once, 2 + 15 + 5 + 26 = 48 elements, and their order decides the slot
  // numbers.
  for (const auto& [first, last] : kSmallRegistrationOrder) {
    for (int number = first; number <= last; ++number) Register(state.builtIn.small[number], kSmallRequests[number]);
  }
}

void Sel_FreeLineTables() {
  // Sel_Free takes each slot by reference and nulls it, so empty slots are passed over and a
  // second call finds nothing to free.
  std::ranges::for_each(state.builtIn.leftPairs, Sel_Free);
  std::ranges::for_each(state.builtIn.rightPairs, Sel_Free);
  std::ranges::for_each(state.builtIn.verticalLines, Sel_Free);
  std::ranges::for_each(state.builtIn.fixed, Sel_Free);
}

void Sel_FreeSmallTables() { std::ranges::for_each(state.builtIn.small, Sel_Free); }

// Leaves `compilable` alone, so an element for which generation has failed is not offered again
// after its code is freed.
void FreeCode(StructuringElement& element) {
  for (SelCode* code : {&element.dilationCode, &element.erosionCode}) {
    if (code->entry != nullptr) Pool_FreeStrelCode(code->entry);
    *code = {};
  }
}

// Returns the number of bytes, or 0 with code.entry left null. An entry that `code` held is
// forgotten, not freed, so it must have been released before.
int GenerateCode(StructuringElement& element, SelCode& code) {
  code = {};
  element.codeWord2 = 0;
  const IpElement cells = ToLibraryElement(element);
  int bytes = 0;
  if (miGetSeCodeSize(Eng_IpContext(), cells, bytes) != kIpOk || bytes <= 0) return 0;
  // The code is generated into a scratch buffer first, so a refusal by the library leaves no code
  // block to give back.
  PoolVector<uint8_t> buffer(bytes);
  void* generated = buffer.data();
  if (miGenerateSeCode(Eng_IpContext(), cells, element.codeWord, generated, bytes) != kIpOk) return 0;
  code.entry = Pool_AllocStrelCode(bytes);
  if (code.entry == nullptr) return 0;
  std::memcpy(code.entry, generated, bytes);
  return bytes;
}

// `generate` fills `code`, one of the element's two forms.
void EnsureCode(StructuringElement& element, const SelCode& code, int (*generate)(StructuringElement&)) {
  // One flag serves both operations: a failure for either stops later requests for the other,
  // while code that is already there stays.
  if (!element.compilable || code.entry != nullptr) return;
  generate(element);
  // The returned byte count is not used; a null entry is what marks the failure.
  element.compilable = code.entry != nullptr;
}

}  // namespace

// Dereferences the slot without a check, so the elements must have been built. The same goes for
// the other getters that return a reference.
StructuringElement& Sel_Get(FixedSel name) { return *state.builtIn.fixed[static_cast<int>(name)]; }

StructuringElement& Sel_Get(SmallSel name) { return *state.builtIn.small[static_cast<int>(name)]; }

StructuringElement* Sel_GetFixed(int index) {
  return index >= 0 && index < kIndexedFixedCount ? state.builtIn.fixed[index] : nullptr;
}

StructuringElement& SelHPairLeft(int index) { return *state.builtIn.leftPairs[index]; }

StructuringElement& SelHPairRight(int index) { return *state.builtIn.rightPairs[index]; }

// Null also for heights that the build skips, such as 22, so callers have to check the result.
StructuringElement* SelVLine(int height) {
  return height >= 0 && height <= kSelMaxVLineHeight ? state.builtIn.verticalLines[height] : nullptr;
}

// The registry goes too: its slots would point at the forgotten elements.
void Sel_ResetPointers() {
  Sel_ResetLinePointers();
  Sel_ResetSmallPointers();
  state.registry = {};
}

void Bmp_InitHook() {}

int Sel_BuildAll() {
  Sel_FreeLineTables();
  Sel_FreeSmallTables();
  // The slots still point at the elements just freed, so they must be emptied before anything
  // walks them; the new elements then fill them from 0.
  Sel_ClearRegistry();
  const int linesStatus = Sel_BuildLineTables();
  // Comes before the status check so that the fixed shapes take their slots even when building
  // stopped early; those not made are entered as null.
  Sel_RegisterFixed();
  if (linesStatus != kOk) return linesStatus;
  const int smallStatus = Sel_BuildSmallTables();
  // Runs after a failure too, with null for the shapes that were not made.
  Sel_RegisterSmall();
  return smallStatus;
}

void Sel_FreeAll() {
  Sel_FreeLineTables();
  Sel_FreeSmallTables();
  Sel_ClearRegistry();
}

// Sizes and origin are narrowed to 16 bits, so they must fit. The cells start out as not
// mattering, and the element may be offered for code generation.
StructuringElement* Sel_New(int width, int height, int originX, int originY) {
  auto* element = Pool_Construct<StructuringElement>(Sel_AllocZeroed(1, sizeof(StructuringElement)));
  if (element == nullptr) return nullptr;
  element->width = static_cast<int16_t>(width);
  element->height = static_cast<int16_t>(height);
  element->originX = static_cast<int16_t>(originX);
  element->originY = static_cast<int16_t>(originY);
  element->compilable = true;
  element->cells = Sel_NewCells(width, height);
  // Sel_Free nulls `element` through its reference, so the caller gets null and not a half-made
  // element.
  if (element->cells == nullptr) Sel_Free(element);
  return element;
}

// Code and cells go before the record, which holds the only pointers used to free them. The
// registry is not told, so a registered element's slot must be cleared before the registry is
// walked again.
void Sel_Free(StructuringElement*& element) {
  if (element == nullptr) return;
  FreeCode(*element);
  Pool_Free(element->cells);
  Pool_Free(element);
  element = nullptr;
}

// Appends without looking for duplicates and returns the slot number. Null is accepted and takes a
// slot as well.
int Sel_Register(StructuringElement* element, bool wantDilation, bool wantErosion) {
  SelRegistry& registry = state.registry;
  if (registry.count >= kRegistrySlots) return kSelRegistryFull;
  registry.slots[registry.count] = {element, wantDilation, wantErosion};
  return registry.count++;
}

int Sel_RegisterEx(int /*ignored*/, StructuringElement* element, bool wantDilation, bool wantErosion) {
  return Sel_Register(element, wantDilation, wantErosion);
}

int Sel_RegisterUnique(StructuringElement* element, bool wantDilation, bool wantErosion) {
  SelRegistry& registry = state.registry;
  // The search ends at the first empty slot or at the element itself. It covers slots 0 to 198, so
  // only Sel_Register fills the last one.
  for (int slot = 0; slot < kRegistrySlots - 1; ++slot) {
    if (registry.slots[slot].element == nullptr) {
      registry.slots[slot] = {element, wantDilation, wantErosion};
      ++registry.count;
      return slot;
    }
    if (registry.slots[slot].element == element) return kSelAlreadyRegistered;
  }
  return kSelRegistryFull;
}

void Sel_ClearRegistry() { state.registry = {}; }

// An element that wants neither code is never offered to the generator, so it stays marked compilable.
void Sel_CompileAll() {
  // Earlier code has to go first; otherwise EnsureCode would find the entries set and keep them.
  Sel_FreeCompiledAll();
  for (const RegistrySlot& slot : state.registry.slots) {
    if (slot.element == nullptr) continue;
    // An element registered twice still gets its code once, because the second request finds the
    // entry set.
    if (slot.wantDilation) Sel_EnsureDilationCode(*slot.element);
    if (slot.wantErosion) Sel_EnsureErosionCode(*slot.element);
  }
}

void Sel_FreeCompiledAll() {
  // Reaches registered elements only; the others give up their code in Sel_Free.
  for (const RegistrySlot& slot : state.registry.slots) {
    if (slot.element != nullptr) FreeCode(*slot.element);
  }
}

// Stores its result as the erosion code; Sel_GenerateCodeB does the same for dilation.
int Sel_GenerateCodeA(StructuringElement& element) { return GenerateCode(element, element.erosionCode); }

int Sel_GenerateCodeB(StructuringElement& element) { return GenerateCode(element, element.dilationCode); }

// Does nothing when the code exists already or an earlier attempt has marked the element as not
// compilable.
void Sel_EnsureErosionCode(StructuringElement& element) { EnsureCode(element, element.erosionCode, Sel_GenerateCodeA); }

void Sel_EnsureDilationCode(StructuringElement& element) {
  EnsureCode(element, element.dilationCode, Sel_GenerateCodeB);
}

}  // namespace lumorix
