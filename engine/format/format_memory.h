// The memory classes from which the document model and format analysis take their records. They live as long as the
// engine. Every allocator returns null when memory cannot be had.
#pragma once

#include "engine/core/pool.h"

namespace lumorix {

struct DocCell;
struct FzRecord;
struct Ppd;
struct Relation;
struct TabStop;
struct Tpd;
struct WhiteMarkup;

void FA_CreateMemClasses();

// A zero-filled block of any size, given back with Pool_Free.
void* FA_AllocMisc(PoolSize size);
// The same, unfilled, for a caller that writes every byte before it reads it.
void* FA_AllocMiscUnfilled(PoolSize size);

// A record from FA_AllocMisc with the start values of its type.
template <typename Record>
Record* FA_NewMisc() {
  return Pool_Construct<Record>(FA_AllocMisc(sizeof(Record)));
}

// Records with the start values of their type. Releasing one undoes nothing else.
WhiteMarkup* FA_AllocWhiteMarkup();
Ppd* FA_AllocPpd();
Tpd* FA_AllocTpd();
TabStop* FA_AllocTabStop();
Relation* FA_AllocRelation();
FzRecord* FA_AllocFzRecord();
void FA_FreeWhiteMarkup(WhiteMarkup* space);
void FA_ReleasePpd(Ppd* ppd);
void FA_ReleaseTpd(Tpd* tpd);
void FA_ReleaseTabStop(TabStop* stop);
void FA_ReleaseRelation(Relation* relation);
void FA_ReleaseFz(FzRecord* record);

// Frees the block and clears the pointer.
template <typename Record>
void FA_FreeAndClear(Record*& block) {
  Pool_Free(block);
  block = nullptr;
}

void FA_CopyCells(DocCell* destination, const DocCell* source, int count);
// Moves `count` cells to a new array of `newCount`, and frees the old one. Without memory it is a fatal error.
DocCell* FA_GrowCells(DocCell* cells, int count, int newCount);

}  // namespace lumorix
