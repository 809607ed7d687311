/*
 * Holds the permanent relations in one file-level list, frees them together, and searches a chain
 * of relations for a descriptor by its address, not its contents.
 */
#include <algorithm>

#include "engine/format/format_memory.h"
#include "engine/format/relation.h"

namespace lumorix {
namespace {

DocList<Relation> permanentRelations;

}  // namespace

DocList<Relation>& FA_PermanentRelations() { return permanentRelations; }

void FA_FreeRelations() { permanentRelations.FreeAll(FA_ReleaseRelation); }

Relation* FA_FindRelationWithTpd(Relation* head, const Tpd* tpd) {
  while (head && std::ranges::count(head->Tpds(), tpd) == 0) head = head->next;
  return head;
}

}  // namespace lumorix
