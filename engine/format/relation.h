// Column relations: a relation ties together the tab blocks whose columns line up, so that they share one table
// layout. It lives in its zone's list until the zone is analysed, and then in the page's permanent list.
#pragma once

#include <cstdint>
#include <span>

#include "engine/format/descriptors.h"

namespace lumorix {

constexpr int kMaxRelationTpds = 400;
constexpr int kMaxRelationBlocks = 500;
constexpr int kMaxRelationColumns = 400;

struct Relation {
  Relation* next = nullptr;
  Relation* previous = nullptr;
  ZoneTabBlocks* owner = nullptr;
  uint16_t tpdCount = 0;
  Tpd* tpds[kMaxRelationTpds] = {};
  uint16_t blockCount = 0;
  TabBlock* blocks[kMaxRelationBlocks] = {};
  int16_t leftEdges[kMaxRelationColumns] = {};  // Of the columns, ascending.
  int16_t rightEdges[kMaxRelationColumns] = {};
  uint16_t columnCount = 0;
  bool mergePending = false;  // It is to be merged into a permanent relation.

  std::span<Tpd* const> Tpds() const { return {tpds, tpdCount}; }
  std::span<TabBlock* const> Blocks() const { return {blocks, blockCount}; }
};

// The relations of the zones analysed so far, the latest first.
DocList<Relation>& FA_PermanentRelations();
void FA_FreeRelations();

// The first relation from `head` on that holds the descriptor, or null.
Relation* FA_FindRelationWithTpd(Relation* head, const Tpd* tpd);

// Hands the zone's relations over to the permanent list.
void FA_CommitZoneRelations(DocZone& zone);

}  // namespace lumorix
