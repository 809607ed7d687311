#include "engine/fragments/zone_source.h"

#include <iterator>
#include <optional>
#include <utility>

#include "engine/chars/word_driver.h"
#include "engine/chars/word_source.h"
#include "engine/core/pull_codes.h"
#include "engine/core/region.h"
#include "engine/fragments/fragment_runs.h"
#include "engine/fragments/line_segments.h"
#include "engine/fragments/span_pool.h"
#include "engine/fragments/thresholds.h"
#include "engine/fragments/zone_line.h"
#include "engine/zones/page_mask.h"
#include "engine/zones/separator_parity.h"
#include "engine/zones/zone_fragments.h"

namespace lumorix {

// Holds no pointer into the zone's lines, which belong to the region and may be cleared between two pulls.
struct ZoneFragmentSource {
  NextZoneCallback zones{};
  int zone = 0;       // 0 once the reader has no more.
  int keptLines = 0;  // Lines behind the cursor that are still in the zone's set.
  int retries = 0;    // Attempts at the present line that ran out of Spans.
  int lastFreeCount = 0;
};

namespace {

struct ZoneSourceState {
  ZoneFragmentSource pageSource;
  bool keepZoneLists = false;
} state;

void OpenNextZone(ZoneFragmentSource& source) {
  int zone = 0;
  const bool found = source.zones.function && source.zones.function(source.zones.context, zone) != 0 && zone > 0;
  source = {.zones = source.zones, .zone = found ? zone : 0};
  if (!found || !Zone_GetTextLines(zone)) return;
  if (Rgn_Find(zone)->kind == RegionKind::kFrame) Zone_MarkSeparatorParity(zone);
}

// Fresh Spans lie side by side: each is written whole, its link naming the neighbours by address, in the one pass.
void FillFreshSpans(SpanFragment& target, Span* fresh, const RunList& list, int firstRow) {
  const int firstRun = list.rowIndex[0];
  const int endRun = list.rowIndex[list.rowCount];
  const int count = endRun - firstRun;
  const uintptr_t base = reinterpret_cast<uintptr_t>(fresh);
  const auto address = [base](int index) { return base + static_cast<uintptr_t>(index) * sizeof(Span); };
  const int32_t* rowEnd = list.rowIndex + 1;  // Past the runs of row y.
  int y = firstRow;
  for (int index = 0; index < count; ++index) {
    while (index + firstRun >= *rowEnd) {
      ++rowEnd;
      ++y;
    }
    const PixelRun run = list.runs[index + firstRun];
    fresh[index] = {.link = address(index - 1) ^ address(index + 1),
                    .row = static_cast<int16_t>(y),
                    .first = static_cast<int16_t>(run.start),
                    .last = static_cast<int16_t>(run.end)};
  }
  fresh[0].link ^= address(-1);
  fresh[count - 1].link ^= address(count);
  target.firstSpan = fresh;
  target.lastSpan = fresh + count - 1;
}

// The head of the free list is already a chain: fill it in place and cut it off behind the last run. The runs are
// taken in one sweep, as most rows of a character have one or two.
void Frag_FillSpansFromRows(SpanFragment& target, const RunList& list, int firstRow) {
  const int firstRun = list.rowIndex[0];
  const int endRun = list.rowIndex[list.rowCount];
  if (Span* fresh = Span_TakeFreshRun(endRun - firstRun)) {
    FillFreshSpans(target, fresh, list, firstRow);
    return;
  }
  // Past the last run as well, to the Span that becomes the new head.
  Span* free = Span_FreeListHead(endRun - firstRun + 1);
  Span* filled = nullptr;  // The Span before `free` on the chain.
  target.firstSpan = free;
  const int32_t* rowEnd = list.rowIndex + 1;  // Past the runs of row y.
  int y = firstRow;
  for (int index = firstRun; index < endRun; ++index) {
    while (index >= *rowEnd) {
      ++rowEnd;
      ++y;
    }
    const PixelRun run = list.runs[index];
    free->row = static_cast<int16_t>(y);
    free->first = static_cast<int16_t>(run.start);
    free->last = static_cast<int16_t>(run.end);
    filled = std::exchange(free, free->Other(filled));
  }
  target.lastSpan = filled;
  Span_ToggleLink(*filled, *free);
  Span_SetFreeListHead(free);
  Span_ReduceFreeCount(endRun - firstRun);
}

// The pool must have more free Spans than the fragment has runs. Null without runs or memory.
SpanFragment* Frag_SpanFragmentFromFragment(OCR::Fragment& fragment, int zone) {
  const FragmentRowRange rows = Frag_GetRowRange(fragment);
  SpanFragment* result = rows.RowCount() > 0 ? Frag_AllocSpanFragment() : nullptr;
  if (!result) return nullptr;
  result->box = fragment.box;
  result->region = static_cast<uint16_t>(zone);
  result->pixels = fragment.pixelCount;
  result->loops = static_cast<uint16_t>(Frag_HoleCount(fragment));
  result->flags.Assign(SpanFragmentFlag::kCharacterSize, Frag_IsCharacterSize(fragment.box));
  result->flags.Assign(SpanFragmentFlag::kBeforeLine, fragment.fragmentClass == FragmentClass::kBeforeLine);
  result->flags.Assign(SpanFragmentFlag::kSplitOff, fragment.fragmentClass == FragmentClass::kSplitCharacter);
  result->flags.Assign(SpanFragmentFlag::kOddColumn, fragment.oddColumn);
  Frag_FillSpansFromRows(*result, *rows.Runs(), fragment.Top());
  Line_RaiseReleasedRowsLimit(fragment.Bottom());
  return result;
}

// The chain, which may be empty; nothing when the Spans ran out.
std::optional<SpanFragment*> Frag_LineToSpanFragments(const ZoneLine& line, const Region& zone) {
  SpanFragment* chain = nullptr;
  SpanFragment** tail = &chain;
  for (const auto& fragment : line.main) {
    if (fragment->runCount >= Span_FreeCount()) {
      Frag_FreeSpanFragmentChain(chain);
      return std::nullopt;
    }
    SpanFragment* converted = Frag_SpanFragmentFromFragment(*fragment, zone.id);
    if (!converted) continue;
    if (zone.contentMask == ContentMask::kBuilt && Zone_IsFragmentOffPageMask(*converted)) {
      Frag_FreeSpanFragment(converted);
    } else {
      *tail = converted;
      tail = &converted->next;
    }
  }
  return chain;
}

// Queued words give their Spans back when they are output, so they get a number of chances before the pool grows.
bool ShouldWaitForQueuedWords(ZoneFragmentSource& source) {
  constexpr int kMaxRetries = 20;
  if (!Chunk_QueueHead() || source.retries > kMaxRetries) return false;
  const bool stillShrinking = source.retries > kMaxRetries / 2 && source.lastFreeCount > Span_FreeCount();
  if (!stillShrinking) ++source.retries;
  source.lastFreeCount = Span_FreeCount();
  return true;
}

int DeliverLine(ZoneFragmentSource& source, const Region& zone, ZoneLineSet& set) {
  const auto line = std::next(set.lines.begin(), source.keptLines);
  std::optional<SpanFragment*> chain;
  while (!(chain = Frag_LineToSpanFragments(*line, zone))) {
    if (ShouldWaitForQueuedWords(source) || !Span_GrowOrCancel()) return kPullMemoryLow;
  }
  source.retries = 0;
  if (*chain) Line_NewFromSegment(*chain, false, &line->stats);
  if (state.keepZoneLists) {
    Frag_ZoneSourceAdvance(source);
  } else {
    Line_DestroyZoneLine(set, line);
  }
  return kPullItem;
}

}  // namespace

ZoneFragmentSource& Frag_PageZoneSource() { return state.pageSource; }

void Frag_InitZoneSource(ZoneFragmentSource& source, const NextZoneCallback& zones) {
  source.zones = zones;
  OpenNextZone(source);
}

ZoneFragmentSource& Frag_ConstructZoneSource(ZoneFragmentSource& source, const NextZoneCallback& zones) {
  source = {};
  Frag_InitZoneSource(source, zones);
  return source;
}

void Frag_ZoneSourceAdvance(ZoneFragmentSource& source) {
  if (source.zone != 0) ++source.keptLines;
}

int Frag_ZoneSourceNextLine(ZoneFragmentSource& source) {
  int memory = kPullItem;
  if (!Span_CheckMemory(memory) || memory != kPullItem) return kPullMemoryLow;
  if (source.zone == 0) return kPullEndOfPage;

  const Region* zone = Rgn_Find(source.zone);
  auto* set = zone ? static_cast<ZoneLineSet*>(zone->zoneLines) : nullptr;
  if (set && source.keptLines < std::ssize(set->lines)) return DeliverLine(source, *zone, *set);

  if (!state.keepZoneLists) Zone_ClearFragmentLists(source.zone);
  OpenNextZone(source);
  return kPullNextZone;
}

void Frag_SetKeepZoneLists() { state.keepZoneLists = true; }

void Frag_ClearKeepZoneLists() { state.keepZoneLists = false; }

}  // namespace lumorix
