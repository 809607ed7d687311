/*
 * Pushes nodes onto a list that is never emptied, so each release call walks all of them again.
 */
#include "engine/chars/kept_storage.h"

namespace lumorix {
namespace {

KeptStorageNode* listed = nullptr;

}  // namespace

void Cls_ListKeptStorage(KeptStorageNode& node) {
  node.next = listed;
  node.isListed = true;
  listed = &node;
}

void Cls_ReleaseKeptStorage() {
  for (KeptStorageNode* node = listed; node; node = node->next) node->release();
}

}  // namespace lumorix
