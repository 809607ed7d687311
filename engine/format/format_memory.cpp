/*
 * Hands out the records of format analysis from one pool for each type, and blocks of other sizes
 * from a variable pool. FA_CreateMemClasses creates these pools and so has to run before the first
 * allocation. A record goes back through the release function of its own type. Cell arrays come
 * from none of these pools: FA_GrowCells gets them with Pool_New.
 */
#include "engine/format/format_memory.h"

#include <algorithm>

#include "engine/core/status.h"
#include "engine/format/descriptors.h"
#include "engine/format/relation.h"
#include "engine/result/document.h"

namespace lumorix {
namespace {

struct {
  PoolId miscellaneous = kNoPool;
  RecordPool<WhiteMarkup> spaces;
  RecordPool<Ppd> ppds;
  RecordPool<Tpd> tpds;
  RecordPool<FzRecord> features;
  RecordPool<TabStop> tabStops;
  RecordPool<Relation> relations;
} pools;

}  // namespace

void FA_CreateMemClasses() {
  constexpr PoolFlags kOnHeap{PoolFlag::kFormatAnalysis, PoolFlag::kHeap};
  constexpr PoolFlags kInArena{PoolFlag::kFormatAnalysis, PoolFlag::kArena};
  pools.miscellaneous = Pool_CreateVariable("fa miscellaneous", kOnHeap);
  pools.spaces.Create("white markup", kOnHeap, 120);
  pools.ppds.Create("ppd", kInArena, 60, PoolRetention::kKeepLastChunk);
  pools.tpds.Create("tpd", kInArena, 50, PoolRetention::kKeepLastChunk);
  pools.features.Create("fuzzy average", kInArena, 100, PoolRetention::kKeepLastChunk);
  pools.tabStops.Create("tpdcol", kInArena, 100);
  pools.relations.Create("relt", kInArena, 20, PoolRetention::kKeepLastChunk);
}

void* FA_AllocMisc(PoolSize size) { return Pool_AllocSize(pools.miscellaneous, size); }

void* FA_AllocMiscUnfilled(PoolSize size) { return Pool_AllocSizeUnfilled(pools.miscellaneous, size); }

WhiteMarkup* FA_AllocWhiteMarkup() { return pools.spaces.New(); }
Ppd* FA_AllocPpd() { return pools.ppds.New(); }
Tpd* FA_AllocTpd() { return pools.tpds.New(); }
TabStop* FA_AllocTabStop() { return pools.tabStops.New(); }
Relation* FA_AllocRelation() { return pools.relations.New(); }
FzRecord* FA_AllocFzRecord() { return pools.features.New(); }

void FA_FreeWhiteMarkup(WhiteMarkup* space) { pools.spaces.Free(space); }
void FA_ReleasePpd(Ppd* ppd) { pools.ppds.Free(ppd); }
void FA_ReleaseTpd(Tpd* tpd) { pools.tpds.Free(tpd); }
void FA_ReleaseTabStop(TabStop* stop) { pools.tabStops.Free(stop); }
void FA_ReleaseRelation(Relation* relation) { pools.relations.Free(relation); }
void FA_ReleaseFz(FzRecord* record) { pools.features.Free(record); }

// Copies forwards, so the ranges may overlap only when the destination starts before the source.
void FA_CopyCells(DocCell* destination, const DocCell* source, int count) { std::copy_n(source, count, destination); }

DocCell* FA_GrowCells(DocCell* cells, int count, int newCount) {
  DocCell* grown = Pool_New<DocCell>(newCount);
  // Has to come before the copy, which would write through the null pointer.
  if (!grown) Util_Abort(FatalCode::kNoMemoryForDocument);
  // The smaller count keeps the copy inside both arrays: of 80 cells moved to an array of 50, the
  // last 30 are dropped.
  FA_CopyCells(grown, cells, std::min(count, newCount));
  // Pointers into the old array are dead from here on, and the caller must go on with the returned
  // one.
  Pool_Free(cells);
  return grown;
}

}  // namespace lumorix
