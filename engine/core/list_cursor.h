// A cursor over an intrusive list that can unlink the node it stands on: the words of a text line (doubly linked), the
// chunks of a word (singly linked). Nodes link through `next`, and `prev` where the list is doubly linked.
//
//   for (ListCursor words(line.firstWord, line.lastWord); words.current; Util_DListCursorStep(words)) {
//     if (IsNoise(*words.current)) Free(Util_DListCursorUnlink(words));
//   }
#pragma once

namespace lumorix {

template <typename Node>
struct ListCursor {
  // Stands on the first node. The arguments are the owner's own fields.
  explicit ListCursor(Node*& ownerHead) : current(ownerHead), head(&ownerHead) {}
  ListCursor(Node*& ownerHead, Node*& ownerTail) : current(ownerHead), head(&ownerHead), tail(&ownerTail) {}

  // The link that leads to the current node, or to its successor once it is unlinked.
  Node*& IncomingLink() const { return previous != nullptr ? previous->next : *head; }

  Node* previous = nullptr;
  Node* current = nullptr;
  Node** head = nullptr;
  Node** tail = nullptr;
};

// Returns the new current node. After an unlink, that is the node that followed the unlinked one.
template <typename Node>
Node* Util_SListCursorStep(ListCursor<Node>& cursor) {
  if (cursor.current != nullptr) cursor.previous = cursor.current;
  cursor.current = cursor.IncomingLink();
  return cursor.current;
}

// Returns the unlinked node, or null when the cursor stands on none.
template <typename Node>
Node* Util_SListCursorUnlink(ListCursor<Node>& cursor) {
  Node* node = cursor.current;
  if (node == nullptr) return nullptr;
  cursor.IncomingLink() = node->next;
  node->next = nullptr;
  cursor.current = nullptr;
  return node;
}

template <typename Node>
Node* Util_DListCursorStep(ListCursor<Node>& cursor) {
  return Util_SListCursorStep(cursor);
}

template <typename Node>
Node* Util_DListCursorUnlink(ListCursor<Node>& cursor) {
  Node* node = cursor.current;
  if (node == nullptr) return nullptr;
  (node->next != nullptr ? node->next->prev : *cursor.tail) = node->prev;
  node->prev = nullptr;
  return Util_SListCursorUnlink(cursor);
}

}  // namespace lumorix
