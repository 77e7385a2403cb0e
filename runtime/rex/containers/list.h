// The title's doubly linked list as a guest layout, with its operations on guest memory.
//
// 28 bytes: +0 the guest address of the list's 4-byte bookkeeping block (whose only word points back
// at the list), +4..+19 unused here (kept 0), +20 the head node, +24 the element count. A node is
// next +0, previous +4, the value from +8. The head node is a sentinel of the same size whose next
// is the first node and whose previous is the last; an empty list's head links to itself. Values are
// plain guest bytes: erasing a node does not destroy its value (the caller does that first). Nodes
// and the bookkeeping block come from crt::OperatorNew and go back through crt::OperatorDelete.
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"

namespace rex::stl {

struct StlList {
  be<uint32_t> proxy;  // bookkeeping block
  Pad<16> reserved;
  be<uint32_t> head;
  be<uint32_t> count;
};
GUEST_FIELD(StlList, proxy, 0);
GUEST_FIELD(StlList, head, 20);
GUEST_FIELD(StlList, count, 24);
GUEST_SIZE(StlList, 28);

struct StlListNode {
  be<uint32_t> next;
  be<uint32_t> previous;
  // the value follows at +8
};
GUEST_FIELD(StlListNode, next, 0);
GUEST_FIELD(StlListNode, previous, 4);
inline constexpr uint32_t kListValueOffset = 8;

// Bytes of a node holding a value of value_size bytes (a multiple of 4).
constexpr uint32_t ListNodeSize(uint32_t value_size) { return (kListValueOffset + value_size + 3) & ~3u; }

// The empty list: its bookkeeping block and a head node for values of value_size bytes.
void ListConstruct(GuestPtr<StlList> l, uint32_t value_size);
inline uint32_t ListHead(GuestPtr<StlList> l) { return l->head; }
inline uint32_t ListFirst(GuestPtr<StlList> l) { return Load<uint32_t>(l->head); }
inline uint32_t ListLast(GuestPtr<StlList> l) { return Load<uint32_t>(l->head + 4); }
inline uint32_t ListNext(uint32_t node) { return Load<uint32_t>(node); }
inline uint32_t ListPrevious(uint32_t node) { return Load<uint32_t>(node + 4); }
inline uint32_t ListValue(uint32_t node) { return node + kListValueOffset; }
inline uint32_t ListSize(GuestPtr<StlList> l) { return l->count; }

// Inserts a node before `before` (the head inserts at the end) holding value_size bytes copied from
// the host bytes at value; returns the new node.
uint32_t ListInsert(GuestPtr<StlList> l, uint32_t before, uint32_t value_size, const void* value);
inline uint32_t ListPushBack(GuestPtr<StlList> l, uint32_t value_size, const void* value) {
  return ListInsert(l, l->head, value_size, value);
}
inline uint32_t ListPushFront(GuestPtr<StlList> l, uint32_t value_size, const void* value) {
  return ListInsert(l, ListFirst(l), value_size, value);
}
// Unlinks and frees a node (never the head); returns the node after it.
uint32_t ListErase(GuestPtr<StlList> l, uint32_t node);
// Frees every node; the head links to itself again.
void ListClear(GuestPtr<StlList> l);
// Frees every node, the head and the bookkeeping block; leaves the words 0. Safe to repeat.
void ListDestroy(GuestPtr<StlList> l);

// Calls fn(node) for each node from the first to the last. fn may erase the node it is given.
template <typename Fn>
void ListForEach(GuestPtr<StlList> l, Fn&& fn) {
  uint32_t head = l->head;
  for (uint32_t node = ListNext(head); node != head;) {
    uint32_t next = ListNext(node);
    fn(node);
    node = next;
  }
}

// Typed forms for value layouts T.
template <typename T>
void ListConstruct(GuestPtr<StlList> l) {
  ListConstruct(l, sizeof(T));
}
template <typename T>
uint32_t ListPushBack(GuestPtr<StlList> l, const T& value) {
  return ListPushBack(l, sizeof(T), &value);
}
template <typename T>
uint32_t ListPushFront(GuestPtr<StlList> l, const T& value) {
  return ListPushFront(l, sizeof(T), &value);
}
template <typename T>
GuestPtr<T> ListValueOf(uint32_t node) {
  return GuestPtr<T>(ListValue(node));
}

}  // namespace rex::stl
