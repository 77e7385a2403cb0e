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
#include <vector>

#include "rex/containers/element.h"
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

// ---- Typed lists ----------------------------------------------------------------------------------
//
// GuestList<T> is the 28-byte list above holding elements T (see element.h): a node is next, previous
// and the element, kNodeSize bytes.
//
//   GuestList<StlWString> texts;                          // a field of a layout
//   texts.Construct();
//   Assign(texts.PushBack(), u"first");                   // a new element, constructed empty
//   for (GuestPtr<StlWString> text : texts) Use(Read(text));
//   for (auto it = texts.begin(); it != texts.end();) it = Done(*it) ? texts.Erase(it) : ++it;
//   texts.Destroy();                                      // every element destroyed, nodes freed
//
// A GuestPtr<GuestList<T>> converts to GuestPtr<StlList> for the untyped operations.
template <typename T>
struct GuestList {
  static_assert(GuestElementType<T>);
  using GuestBase = StlList;
  using Element = T;
  static constexpr uint32_t kNodeSize = ListNodeSize(sizeof(T));
  static constexpr uint32_t kValueOffset = kListValueOffset;

  StlList untyped;

  // From the first element to the last; erasing through Erase(iterator) keeps the walk valid.
  class Iterator {
   public:
    explicit Iterator(uint32_t node) : node_(node) {}
    GuestPtr<T> operator*() const { return GuestPtr<T>(ListValue(node_)); }
    Iterator& operator++() {
      node_ = ListNext(node_);
      return *this;
    }
    uint32_t node() const { return node_; }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.node_ == b.node_; }

   private:
    uint32_t node_;
  };

  // The empty list (its bookkeeping block and head node allocated).
  void Construct() { ListConstruct(Untyped(), sizeof(T)); }
  // Destroys every element, frees the nodes, the head and the bookkeeping block. Safe to repeat.
  void Destroy() {
    Clear();
    ListDestroy(Untyped());
  }
  // Destroys every element; the list is empty again.
  void Clear() {
    if (!untyped.head) return;
    if constexpr (!GuestPlainElement<T>) {
      for (GuestPtr<T> element : *this) GuestElement<T>::Destroy(element);
    }
    ListClear(Untyped());
  }

  uint32_t size() const { return untyped.count; }
  bool empty() const { return size() == 0; }

  // A new element at the end (the front), constructed empty; returns it.
  GuestPtr<T> PushBack() { return InsertBefore(untyped.head); }
  GuestPtr<T> PushFront() { return InsertBefore(ListFirst(Untyped())); }
  // A new element copied from `value` (elements that own nothing).
  GuestPtr<T> PushBack(const T& value)
    requires GuestPlainElement<T>
  {
    return GuestPtr<T>(ListValue(ListPushBack(Untyped(), sizeof(T), &value)));
  }
  GuestPtr<T> PushFront(const T& value)
    requires GuestPlainElement<T>
  {
    return GuestPtr<T>(ListValue(ListPushFront(Untyped(), sizeof(T), &value)));
  }

  // Destroys the element and frees its node; returns the position after it (end() stays end()).
  Iterator Erase(Iterator at) {
    if (at == end()) return at;
    GuestElement<T>::Destroy(*at);
    return Iterator(ListErase(Untyped(), at.node()));
  }

  Iterator begin() const { return Iterator(ListFirst(Untyped())); }
  Iterator end() const { return Iterator(untyped.head); }

  GuestPtr<StlList> Untyped() const { return GuestPtr<StlList>::FromHost(&untyped); }

 private:
  GuestPtr<T> InsertBefore(uint32_t before) {
    const std::vector<uint8_t> zero(sizeof(T));
    const uint32_t node = ListInsert(Untyped(), before, sizeof(T), zero.data());
    try {
      GuestElement<T>::Construct(GuestPtr<T>(ListValue(node)));
    } catch (...) {
      ListErase(Untyped(), node);
      throw;
    }
    return GuestPtr<T>(ListValue(node));
  }
};

}  // namespace rex::stl
