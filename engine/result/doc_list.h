// The singly linked list in which the document model keeps its records. A node is any record with a `next` pointer;
// the list neither allocates nor frees nodes.
#pragma once

namespace lumorix {

template <typename Node>
struct DocList {
  Node* first = nullptr;
  Node* last = nullptr;

  // The node under an iterator must stay linked until the iterator has moved on.
  struct Iterator {
    Node* node;
    Node& operator*() const { return *node; }
    void operator++() { node = node->next; }
    friend bool operator==(Iterator, Iterator) = default;
  };
  Iterator begin() const { return {first}; }
  Iterator end() const { return {nullptr}; }

  bool IsEmpty() const { return first == nullptr; }

  // Also sets the node's `previous` pointer, where it has one.
  void Append(Node* node) {
    node->next = nullptr;
    if constexpr (requires { node->previous; }) node->previous = last;
    (last ? last->next : first) = node;
    last = node;
  }

  void Prepend(Node* node) {
    node->next = first;
    if constexpr (requires { node->previous; }) {
      node->previous = nullptr;
      if (first) first->previous = node;
    }
    first = node;
    if (!last) last = node;
  }

  // Null for the first node and for a node that is not in the list.
  Node* Before(const Node* node) const {
    Node* walker = first;
    while (walker && walker->next != node) walker = walker->next;
    return walker;
  }

  // Does nothing for a node that is not in the list. The node keeps its own pointers.
  void Unlink(Node* node) {
    Node* before = node == first ? nullptr : Before(node);
    if (node != first && !before) return;
    (before ? before->next : first) = node->next;
    if constexpr (requires { node->previous; }) {
      if (node->next) node->next->previous = before;
    }
    if (last == node) last = before;
  }

  // Hands every node to `freeNode` and leaves the list empty.
  template <typename Free>
  void FreeAll(Free freeNode) {
    while (Node* node = first) {
      first = node->next;
      freeNode(node);
    }
    last = nullptr;
  }
};

}  // namespace lumorix
