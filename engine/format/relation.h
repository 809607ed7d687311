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

// Gives every block with a temporary descriptor a relation of its own.
void FA_MakeZoneRelations(ZoneTabBlocks& zone);
// The same, after which the relations whose columns agree are merged.
void FA_MergeZoneRelations(ZoneTabBlocks& zone);

// 0..600: how well the columns agree and how close the blocks stand.
int FA_RelationScore(const Relation& a, const Relation& b);
bool FA_RelationsCompatible(const Relation& a, const Relation& b);
// `into` takes the columns, descriptors and blocks of `from`, which is left as it is.
void FA_MergeRelations(Relation& into, const Relation& from, bool rebuild);
// Works out the columns anew from the descriptors; with `keepWhole`, on top of the present ones.
void FA_RebuildRelation(Relation& relation, bool keepWhole);

Relation* FA_RelationOfTpd(const ZoneTabBlocks& zone, const Tpd* tpd);
// The relation that ties the block to others, or that would take it if it has none yet. Null when it stands alone.
Relation* FA_BestRelationForBlock(TabBlock& block);
// Returns the relation that the block has left; null when that has gone with it, or when it had none.
Relation* FA_DetachBlockFromRelation(TabBlock& block);
void FA_ReleaseTpdFromRelation(ZoneTabBlocks& zone, const Tpd* tpd, bool evenIfShared);
void FA_ReplaceTpdInRelation(Relation& relation, const Tpd* old, Tpd* replacement);
void FA_RemoveDuplicateTpds(Relation& relation);
// A committed descriptor that the temporary one can be folded into without tying unrelated tables together, or null.
Tpd* FA_FindPermanentTpdMatch(ZoneTabBlocks& zone, const Tpd& tpd);

// Hands the zone's relations over to the permanent list.
void FA_CommitZoneRelations(DocZone& zone);

}  // namespace lumorix
