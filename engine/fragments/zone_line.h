// The text lines that line finding makes of a zone's fragments. A zone's set lives with its region until the zone's
// fragment data is cleared; recognition takes the lines from there and layout analysis reads their words.
#pragma once

#include <cstddef>
#include <list>
#include <new>

#include "engine/fragments/fragment_container.h"
#include "engine/fragments/line_stats.h"

namespace lumorix {

// Where words or phrases begin in a line's main list; each ends where the next begins, the last with the list.
using LineMarks = OCR::PoolVector<OCR::FragmentList::Position>;

// Rows are shifted rows (see skew_shear.h), except in `box` and `stats`.
struct ZoneLine {
  ZoneLine() = default;
  ZoneLine(const ZoneLine&) = delete;
  ZoneLine& operator=(const ZoneLine&) = delete;
  ~ZoneLine() { Line_FreeStatsHistograms(stats); }

  Box box = kEmptyFragmentBox;  // Of the main fragments.
  LineStats stats;

  // Each is sorted by left edge. Only the main list reaches recognition.
  OCR::FragmentList main;
  OCR::FragmentList small;     // Too low to be characters, and specks.
  OCR::FragmentList attached;  // Small fragments close to a character.
  OCR::FragmentList pieces;    // Underlines and other strokes cut from wide fragments.

  LineMarks wordStarts;
  LineMarks phraseStarts;

  int zoneId = 0;
  int bandTop = 0;  // The rows from which the line takes fragments.
  int bandBottom = 0;
  int coreStart = 0;  // The rows between the two valleys of the profile.
  int coreEnd = 0;
  int leftX = 0;
  int rightX = 0;
  bool smallAtEdges = false;  // Many small fragments crowd both the top and the bottom of the band.
  bool regular = false;       // The body rows below were found.
  int extentTop = 0;          // The rows that the main fragments cover.
  int extentBottom = 0;
  int baselineRow = 0;
  int topLineRow = 0;  // Top of the lower-case letters.
  int bodyHeight = 0;
  int stroke = 0;  // Mean length of the characters' black runs, and of the gaps between them.
  int gap = 0;
};

struct ResolutionPair {
  int x = 300;
  int y = 300;
};

// The memory of a set's lines, which are the nodes of its list, from the general pools.
void* Line_AllocZoneLineMemory(size_t bytes);
void Line_FreeZoneLineMemory(void* line);

template <typename Element>
struct ZoneLineAllocator {
  using value_type = Element;

  ZoneLineAllocator() = default;
  template <typename Other>
  ZoneLineAllocator(const ZoneLineAllocator<Other>&) {}

  Element* allocate(size_t count) {
    void* block = Line_AllocZoneLineMemory(count * sizeof(Element));
    if (!block) throw std::bad_alloc();
    return static_cast<Element*>(block);
  }
  void deallocate(Element* block, size_t) { Line_FreeZoneLineMemory(block); }

  friend bool operator==(const ZoneLineAllocator&, const ZoneLineAllocator&) { return true; }
};

struct ZoneLineSet {
  using Lines = std::list<ZoneLine, ZoneLineAllocator<ZoneLine>>;
  using Position = Lines::iterator;

  Lines lines;                // Ordered by core start.
  ResolutionPair resolution;  // What the statistics assume, whatever the page's resolution is.
};

// A new empty set from the general pools; null when memory is out.
ZoneLineSet* Line_AllocZoneLineSetMemory();
// Destroys the set with its lines and gives its memory back. Null is ignored.
void Line_FreeZoneLineSetMemory(ZoneLineSet* set);

// Adds a line at the end, or else before the first line whose core starts at or below its own.
ZoneLine& Line_NewZoneLine(ZoneLineSet& set, bool append, int coreStart, int coreEnd);
// Removes the line and releases its fragments; returns the position of the next line.
ZoneLineSet::Position Line_DestroyZoneLine(ZoneLineSet& set, ZoneLineSet::Position line);
ResolutionPair& Line_SetResolutionPair(ResolutionPair& pair, int x, int y);
inline void Line_AssignResolutionPair(ResolutionPair& pair, int x, int y) { pair = {x, y}; }

// Fills the line's box and statistics from its main list.
void Line_ComputeStats(ZoneLine& line, const ZoneLineSet& set, float skew);

// Keeps the word and phrase starts valid; returns the next position of the main list.
OCR::FragmentList::Position Line_MoveToSmallList(ZoneLine& line, OCR::FragmentList::Position position);

enum class SmallFragmentLists { kBoth, kAttached, kSmall };

// The line's small fragments that reach into the columns after `left` up to `right`, in the order of their list; taken
// from both lists, sorted by left edge.
OCR::FragmentList Line_CollectSmallFragmentsInRange(const ZoneLine& line, int left, int right,
                                                    SmallFragmentLists lists);

void Frag_FreePreWordMemory(void* word);

// The fragments of one word, as layout analysis sees it before recognition. Made on the stack, or else from the
// general pools.
struct PreWord : OCR::FragmentVector {
  static void* operator new(size_t size);
  static void operator delete(void* word) { Frag_FreePreWordMemory(word); }

  Box box = kEmptyFragmentBox;
};

// `wordIndex` counts the line's word starts.
void Frag_FillPreWord(const ZoneLine& line, size_t wordIndex, PreWord& word);

}  // namespace lumorix
