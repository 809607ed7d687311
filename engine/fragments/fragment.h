// A fragment is one connected component of the page, or a piece cut from one, as zoning, line finding and layout
// analysis see it. Many containers share a fragment at once, so it is reference-counted and held through
// SmartFragmentPointer. Its runs are built only when somebody needs them (see also fragment_runs.h).
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "engine/bitmap/box.h"

namespace lumorix {

struct Histogram;
struct RunList;
struct RunSource;

// A box is empty when its bottom lies above its top; its rows and sizes then read as 0.
constexpr Box kEmptyFragmentBox{.top = 1, .bottom = -1};
constexpr bool Frag_IsBoxEmpty(const Box& box) { return box.bottom < box.top; }
constexpr void Frag_SetBoxEmpty(Box& box) { box = kEmptyFragmentBox; }
constexpr int Frag_BoxTop(const Box& box) { return Frag_IsBoxEmpty(box) ? 0 : box.top; }
constexpr int Frag_BoxBottom(const Box& box) { return Frag_IsBoxEmpty(box) ? 0 : box.bottom; }
constexpr int Frag_BoxHeight(const Box& box) { return Frag_IsBoxEmpty(box) ? 0 : box.Height(); }
constexpr int Frag_BoxWidth(const Box& box) { return Frag_IsBoxEmpty(box) ? 0 : box.Width(); }

// What line finding took a fragment for.
enum class FragmentClass : uint8_t {
  kNone = 0,
  kSmall = 6,
  kTallNarrow = 7,
  kUpright = 8,  // Taller than wide.
  kWide = 9,
  kBeforeLine = 10,  // Spans several lines, left of their start: a drop capital.
  kAfterLine = 11,
  kVerticalBar = 12,
  kSplitCharacter = 14,  // Cut loose from an underline or rule.
};

// A fragment's place in its line.
enum class FragmentMark : uint8_t {
  kNone = 0,
  kSmallInWord = 1,
  kInLine = 2,
  kWordStart = 3,
  kPhraseStart = 4,
  kGrouped = 5,  // Goes with the character before it or, when small, with a dense row of specks.
};

enum class FragmentKind : uint8_t {
  kPiece = 0,     // Cut from another fragment: its run data is its only description.
  kLabelled = 2,  // Its run data can be rebuilt from its source's image.
  kStored = 3,    // Its run data is copied with it.
};

// A component as the labelling reports it.
struct ComponentInfo {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int pixelCount = 0;
  int runCount = 0;
  int seedX = 0;
  int seedY = 0;
};

namespace OCR {

struct Fragment {
  static constexpr uint8_t kHolesUnknown = 15;

  Box box = kEmptyFragmentBox;
  // Added to its rows so that the lines of a skewed zone lie level.
  int rowShift = 0;
  int groupRight = 0;  // Right edge of the fragments that overlap it, once its line has word marks.
  int pixelCount = 0;
  int runCount = 0;
  uint16_t seedX = 0;  // One of its black pixels.
  uint16_t seedY = 0;
  FragmentClass fragmentClass = FragmentClass::kNone;
  FragmentMark mark = FragmentMark::kNone;
  bool oddColumn = false;  // Separator parity: flips at every vertical separator along the line.
  FragmentKind kind = FragmentKind::kPiece;
  uint8_t holeCount = kHolesUnknown;
  bool heapOwned = false;     // The last release frees it.
  bool runsInRecord = false;  // The run data lies in the record's own block, and goes with it.
  bool carved = false;        // The record lies in a block shared with other fragments: see FragmentCarver.
  uint16_t referenceCount = 0;
  const RunSource* source = nullptr;  // Needed to rebuild the run data, to count holes and to cut the fragment.
  RunList* runData = nullptr;         // Owned; read it through Frag_GetRunData.

  int Top() const { return Frag_BoxTop(box); }
  int Bottom() const { return Frag_BoxBottom(box); }
  int Left() const { return box.left; }
  int Right() const { return box.right; }
  int Height() const { return Frag_BoxHeight(box); }
  int Width() const { return Frag_BoxWidth(box); }
  int CentreColumn() const { return (Left() + Right()) / 2; }
  int CentreRow() const { return (Top() + Bottom()) / 2; }
  int ShiftedTop() const { return Top() + rowShift; }
  int ShiftedBottom() const { return Bottom() + rowShift; }
  int ShiftedCentreRow() const { return CentreRow() + rowShift; }
  int MeanRunLength() const { return runCount > 0 ? pixelCount / runCount : 0; }
};

}  // namespace OCR

// Frees the run data and empties the box, but not the record.
void Frag_Destroy(OCR::Fragment& fragment);
void Frag_FreeFragmentMemory(OCR::Fragment* fragment);

inline void Frag_Release(OCR::Fragment& fragment) {
  if (fragment.referenceCount == 0 || --fragment.referenceCount > 0 || !fragment.heapOwned) return;
  Frag_Destroy(fragment);
  Frag_FreeFragmentMemory(&fragment);
}

namespace OCR {

class FragmentList;

class SmartFragmentPointer {
 public:
  SmartFragmentPointer() = default;
  explicit SmartFragmentPointer(Fragment* fragment) : fragment_(fragment) {
    if (fragment_) ++fragment_->referenceCount;
  }
  SmartFragmentPointer(const SmartFragmentPointer& other) : SmartFragmentPointer(other.fragment_) {}
  SmartFragmentPointer(SmartFragmentPointer&& other) noexcept : fragment_(other.Detach()) {}
  SmartFragmentPointer& operator=(SmartFragmentPointer other) noexcept {
    std::swap(fragment_, other.fragment_);
    return *this;
  }
  ~SmartFragmentPointer();

  Fragment* get() const { return fragment_; }
  Fragment& operator*() const { return *fragment_; }
  Fragment* operator->() const { return fragment_; }
  explicit operator bool() const { return fragment_ != nullptr; }
  friend bool operator==(const SmartFragmentPointer&, const SmartFragmentPointer&) = default;

  // Lets go of the fragment without releasing it.
  Fragment* Detach() noexcept { return std::exchange(fragment_, nullptr); }

 private:
  friend class FragmentList;  // Which reorders its handles' fragments in place, counting nothing.

  Fragment* fragment_ = nullptr;
};

}  // namespace OCR

// What a handle does when it goes: releases the fragment that it holds.
inline void Frag_ReleaseSmartPointer(OCR::SmartFragmentPointer& handle) {
  if (handle) Frag_Release(*handle);
}
inline OCR::SmartFragmentPointer::~SmartFragmentPointer() { Frag_ReleaseSmartPointer(*this); }

// A fragment from the general pools; null when memory is out.
OCR::SmartFragmentPointer Frag_New(const RunSource* source, const ComponentInfo& component, FragmentKind kind);

// Construct a record in place: for `owner` to hold and finally free, or to be destroyed by its maker.
void Frag_InitOwned(OCR::Fragment& record, OCR::SmartFragmentPointer& owner, const RunSource* source,
                    const ComponentInfo& component, FragmentKind kind);
void Frag_InitUnowned(OCR::Fragment& record, const RunSource* source, const ComponentInfo& component,
                      FragmentKind kind);
// A record of a component, held by nobody and without run data.
OCR::Fragment Frag_Describe(const RunSource* source, const ComponentInfo& component, FragmentKind kind);
// Describes a record without run data anew; who holds it stays as it is.
void Frag_SetFields(OCR::Fragment& record, const RunSource* source, const ComponentInfo& component, FragmentKind kind);

// Copy all but the row shift and the ownership. Run data is copied unless it can be rebuilt.
void Frag_AssignFragment(OCR::Fragment& destination, const OCR::Fragment& source);
void Frag_CopyFragment(OCR::Fragment& fresh, const OCR::Fragment& source);

// Returns the end of the destination.
OCR::SmartFragmentPointer* Frag_CopyPointerRange(std::span<const OCR::SmartFragmentPointer> handles,
                                                 OCR::SmartFragmentPointer* destination);
void Frag_ReleasePointerRange(std::span<OCR::SmartFragmentPointer> handles);

// The runs in page coordinates, built on first use from the source's image; null when there are none.
const RunList* Frag_GetRunData(OCR::Fragment& fragment);
void Frag_DropRunData(OCR::Fragment& fragment);

// Enclosed white areas at least 1/100 inch high. The first is cached and counts up to 14.
int Frag_HoleCount(OCR::Fragment& fragment);
int Frag_CountHoles(OCR::Fragment& fragment, bool eightConnected);

struct BoxDistances {
  int nearX = 0;  // The point of the box nearest to the given one.
  int nearY = 0;
  int farX = 0;  // The corner farthest from it.
  int farY = 0;
  int64_t nearSquared = 0;
  int64_t farSquared = 0;
};
BoxDistances Frag_BoxNearestPoint(const Box& box, int x, int y);

// Squared distance from a point to the nearest black pixel. Only a bound when that exceeds `limit`, or when the whole
// box is within `goodEnough` (both squared).
int64_t Frag_DistanceSquared(OCR::Fragment& fragment, int x, int y, int64_t goodEnough, int64_t limit);

// Add the fragment's black pixels per row or column to a histogram. Without `accumulate` it is first reset to
// `binCount` bins (0: the fragment's size) and counts from the fragment's edge. With it, bins count from the edge of
// `window` and end with it, or else from 0 and end before `binCount` (0: no limit).
void Frag_AddRowProfile(OCR::Fragment& fragment, Histogram& histogram, int binCount, bool accumulate,
                        const Box* window);
void Frag_AddColumnProfile(OCR::Fragment& fragment, Histogram& histogram, int binCount, bool accumulate,
                           const Box* window);

}  // namespace lumorix
