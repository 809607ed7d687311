/*
 * Keeps a zone's lines, their fragment lists and their word marks consistent while lines are added
 * and fragments move. The lines are nodes of a list in pool memory, so a reference to one stays
 * valid while others come and go. Word and phrase starts are positions in the main list, which is
 * why Line_MoveToSmallList mends both before it takes a fragment out. Frag_FillPreWord later reads
 * two neighbouring starts as the bounds of one word.
 */
#include "engine/fragments/zone_line.h"

#include <algorithm>
#include <iterator>

namespace lumorix {
namespace {

// A word that began at the leaving fragment now begins at the next one, unless nothing is left of it.
void Line_FixMarksOnRemoval(LineMarks& marks, OCR::FragmentList::Position leaving, OCR::FragmentList::Position end) {
  const auto mark = std::find(marks.begin(), marks.end(), leaving);
  if (mark == marks.end()) return;
  const auto endOfWord = std::next(mark) == marks.end() ? end : *std::next(mark);
  // If the word holds only the leaving fragment, its mark would coincide with the next word's, so
  // it is erased. For a word of two, the mark moves to the second.
  if (std::next(leaving) == endOfWord) {
    marks.erase(mark);
  } else {
    ++*mark;
  }
}

void CollectInRange(const OCR::FragmentList& list, int left, int right, OCR::FragmentList& collected) {
  auto position =
      std::find_if(list.begin(), list.end(), [&](const auto& fragment) { return fragment->Right() > left; });
  // Relies on the list being sorted by left edge: the first fragment that begins after `right`
  // ends the search.
  for (; position != list.end() && (*position)->Left() <= right; ++position) collected.Add(*position);
}

}  // namespace

void* Line_AllocZoneLineMemory(size_t bytes) { return Pool_Alloc(static_cast<PoolSize>(bytes)); }

void Line_FreeZoneLineMemory(void* line) { Pool_Free(line); }

ZoneLineSet* Line_AllocZoneLineSetMemory() { return Pool_New<ZoneLineSet>(); }

void Line_FreeZoneLineSetMemory(ZoneLineSet* set) {
  // The set was built in pool memory, so its destructor is called by hand; it destroys the lines
  // before the block goes back.
  if (set) set->~ZoneLineSet();
  Pool_Free(set);
}

ZoneLine& Line_NewZoneLine(ZoneLineSet& set, bool append, int coreStart, int coreEnd) {
  const auto startsAtOrBelow = [&](const ZoneLine& line) { return line.coreStart >= coreStart; };
  const auto position = append ? set.lines.end() : std::find_if(set.lines.begin(), set.lines.end(), startsAtOrBelow);
  ZoneLine& line = *set.lines.emplace(position);
  line.coreStart = coreStart;
  line.coreEnd = coreEnd;
  return line;
}

ZoneLineSet::Position Line_DestroyZoneLine(ZoneLineSet& set, ZoneLineSet::Position line) {
  return set.lines.erase(line);
}

ResolutionPair& Line_SetResolutionPair(ResolutionPair& pair, int x, int y) { return pair = {x, y}; }

OCR::FragmentList::Position Line_MoveToSmallList(ZoneLine& line, OCR::FragmentList::Position position) {
  // Both marks are mended while the fragment is still in the main list, because the repair steps
  // from it to its successor.
  Line_FixMarksOnRemoval(line.wordStarts, position, line.main.end());
  Line_FixMarksOnRemoval(line.phraseStarts, position, line.main.end());
  return line.small.Take(line.main, position);
}

OCR::FragmentList Line_CollectSmallFragmentsInRange(const ZoneLine& line, int left, int right,
                                                    SmallFragmentLists lists) {
  OCR::FragmentList collected;
  if (lists != SmallFragmentLists::kSmall) CollectInRange(line.attached, left, right, collected);
  if (lists != SmallFragmentLists::kAttached) CollectInRange(line.small, left, right, collected);
  // One list comes in its own order; two are merged by left edge.
  if (lists == SmallFragmentLists::kBoth) collected.SortByLeft();
  return collected;
}

void* PreWord::operator new(size_t size) {
  void* block = Pool_Alloc(static_cast<PoolSize>(size));
  if (!block) throw std::bad_alloc();
  return block;
}

void Frag_FreePreWordMemory(void* word) { Pool_Free(word); }

void Frag_FillPreWord(const ZoneLine& line, size_t wordIndex, PreWord& word) {
  const LineMarks& starts = line.wordStarts;
  const decltype(line.main.end()) first = starts[wordIndex];
  // The last word has no following start and runs to the end of the main list. `wordIndex` is not
  // checked and must be below the number of starts.
  word.items.assign(first, wordIndex + 1 < starts.size() ? decltype(first)(starts[wordIndex + 1]) : line.main.end());
  word.box = word.BoundingBox();
}

}  // namespace lumorix
