// The title's ordered map (a red-black tree) as a guest layout, with its operations on guest memory.
//
// 32 bytes: +0 the guest address of the map's 4-byte bookkeeping block (whose only word points back
// at the map), +4..+23 unused here (kept 0), +24 the head node, +28 the entry count. A node is left
// +0, parent +4, right +8, the key from +12, the value after it, then a colour byte (red 0, black 1)
// and an end-marker byte (1 only in the head). The head stands for "no node": a missing child of a
// node and the root's parent are the head; the head's parent is the root, its left the smallest
// entry and its right the largest (all three the head itself while the map is empty). Keys are
// unique and ascending under the caller's comparison.
//
// Keys and values are guest bytes that the caller writes into a new node (fill) and destroys before a
// node is freed (destroy). Nodes and the bookkeeping block come from crt::OperatorNew and go back
// through crt::OperatorDelete.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <type_traits>

#include "rex/containers/element.h"
#include "rex/layout.h"
#include "rex/memory.h"

namespace rex::stl {

struct StlMap {
  be<uint32_t> proxy;  // bookkeeping block
  Pad<20> reserved;
  be<uint32_t> head;
  be<uint32_t> count;
};
GUEST_FIELD(StlMap, proxy, 0);
GUEST_FIELD(StlMap, head, 24);
GUEST_FIELD(StlMap, count, 28);
GUEST_SIZE(StlMap, 32);

struct StlMapNode {
  be<uint32_t> left;
  be<uint32_t> parent;
  be<uint32_t> right;
  // the key follows at +12
};
GUEST_FIELD(StlMapNode, left, 0);
GUEST_FIELD(StlMapNode, parent, 4);
GUEST_FIELD(StlMapNode, right, 8);

inline constexpr uint8_t kMapRed = 0;
inline constexpr uint8_t kMapBlack = 1;

// Where a node of a given key and value keeps its parts.
struct MapNodeLayout {
  uint32_t key_offset;
  uint32_t value_offset;
  uint32_t colour_offset;
  uint32_t end_marker_offset;
  uint32_t node_size;
};

constexpr uint32_t AlignUp(uint32_t v, uint32_t a) { return (v + a - 1) & ~(a - 1); }

// Node layout for keys and values of the given guest sizes and alignments.
constexpr MapNodeLayout MapLayout(uint32_t key_size, uint32_t value_size, uint32_t key_align = 4,
                                  uint32_t value_align = 4) {
  MapNodeLayout l{};
  l.key_offset = AlignUp(12, key_align);
  l.value_offset = AlignUp(l.key_offset + key_size, value_align);
  l.colour_offset = l.value_offset + value_size;
  l.end_marker_offset = l.colour_offset + 1;
  uint32_t align = key_align > value_align ? key_align : value_align;
  l.node_size = AlignUp(l.end_marker_offset + 1, align > 4 ? align : 4);
  return l;
}

// Node layout for keys K and values V (guest layout types); V void for a set, whose nodes hold no
// value.
template <typename K, typename V>
constexpr MapNodeLayout MapLayoutOf() {
  if constexpr (std::is_void_v<V>) {
    return MapLayout(sizeof(K), 0, GuestAlignOf<K>::value, 1);
  } else {
    return MapLayout(sizeof(K), sizeof(V), GuestAlignOf<K>::value, GuestAlignOf<V>::value);
  }
}

// Compares the sought key with the key at a guest address: negative when the sought key orders
// first, 0 when equal, positive when it orders after.
using MapKeyCompare = std::function<int(uint32_t key_address)>;
// Works on a node (its key and value).
using MapNodeFunction = std::function<void(uint32_t node)>;

struct MapInsertResult {
  uint32_t node;  // the new node, or the one that already held the key
  bool inserted;
};

// The empty map: its bookkeeping block and its head node.
void MapConstruct(GuestPtr<StlMap> m, const MapNodeLayout& layout);
// Inserts a node when no entry has the key: the node is allocated and linked, and fill writes its
// key and value (if fill throws, the node is freed and nothing changes). An entry that holds the key
// already is left as it is.
MapInsertResult MapInsert(GuestPtr<StlMap> m, const MapNodeLayout& layout, const MapKeyCompare& compare,
                          const MapNodeFunction& fill);
// The node holding the key, 0 for none.
uint32_t MapFind(GuestPtr<StlMap> m, const MapNodeLayout& layout, const MapKeyCompare& compare);
// Unlinks a node (destroy, when given, releases its key and value first) and frees it; returns the
// node after it (the head after the last).
uint32_t MapErase(GuestPtr<StlMap> m, const MapNodeLayout& layout, uint32_t node,
                  const MapNodeFunction& destroy = {});
// Erases the entry with the key; false when there is none.
bool MapEraseKey(GuestPtr<StlMap> m, const MapNodeLayout& layout, const MapKeyCompare& compare,
                 const MapNodeFunction& destroy = {});
// Frees every node (destroy first, when given); the map is empty again.
void MapClear(GuestPtr<StlMap> m, const MapNodeLayout& layout, const MapNodeFunction& destroy = {});
// Clears and frees the head and the bookkeeping block; leaves the words 0. Safe to repeat.
void MapDestroy(GuestPtr<StlMap> m, const MapNodeLayout& layout, const MapNodeFunction& destroy = {});

// In-order walk: MapFirst is the head when the map is empty; MapNext of the largest is the head.
inline uint32_t MapHead(GuestPtr<StlMap> m) { return m->head; }
inline uint32_t MapFirst(GuestPtr<StlMap> m) { return Load<uint32_t>(m->head); }
uint32_t MapNext(GuestPtr<StlMap> m, uint32_t node);
// The node before; the largest for the head.
uint32_t MapPrevious(GuestPtr<StlMap> m, uint32_t node);
inline uint32_t MapKey(const MapNodeLayout& layout, uint32_t node) { return node + layout.key_offset; }
inline uint32_t MapValue(const MapNodeLayout& layout, uint32_t node) { return node + layout.value_offset; }

template <typename Fn>
void MapForEach(GuestPtr<StlMap> m, Fn&& fn) {
  uint32_t head = m->head;
  for (uint32_t node = MapFirst(m); node != head; node = MapNext(m, node)) fn(node);
}

// Comparisons for common keys.
// A big-endian scalar key.
template <typename T>
MapKeyCompare ScalarKey(T sought) {
  return [sought](uint32_t key) {
    T have = Load<T>(key);
    return sought < have ? -1 : (have < sought ? 1 : 0);
  };
}
// A narrow string key (StlString at the key address), ordered bytewise, a prefix first.
MapKeyCompare NarrowStringKey(std::string_view sought);

// Typed forms for maps from a big-endian scalar key (be<K>) to a value layout V.
template <typename K, typename V>
MapInsertResult MapInsertScalar(GuestPtr<StlMap> m, K key, const V& value) {
  constexpr MapNodeLayout layout = MapLayoutOf<be<K>, V>();
  return MapInsert(m, layout, ScalarKey<K>(key), [&](uint32_t node) {
    Store<K>(node + layout.key_offset, key);
    std::memcpy(GuestToHost(node + layout.value_offset), &value, sizeof(V));
  });
}
template <typename K, typename V>
GuestPtr<V> MapFindScalar(GuestPtr<StlMap> m, K key) {
  constexpr MapNodeLayout layout = MapLayoutOf<be<K>, V>();
  uint32_t node = MapFind(m, layout, ScalarKey<K>(key));
  return GuestPtr<V>(node ? node + layout.value_offset : 0);
}

// ---- Typed maps -----------------------------------------------------------------------------------
//
// GuestMap<K, V, Order> is the 32-byte map above with keys K and values V (element types, see
// element.h); its node layout follows from them. GuestSet<K> is the map without values. Order says
// how keys compare and how a key is made from the form a caller looks it up by (its Sought type):
//
//   struct Order {
//     using Sought = ...;                                         // what Find and Insert take
//     static int Compare(const Sought& sought, GuestPtr<K> have);  // < 0: sought orders first
//     static void Fill(GuestPtr<K> key, const Sought& sought);     // makes the key of a new node
//   };
//
// KeyOrder<K> is the ordinary one for be<...> scalars (Sought the number), GuestPtr keys (by
// address), StlString (Sought std::string_view, bytewise, a prefix first) and StlWString (Sought
// std::u16string_view, by UTF-16 unit). A map with case-insensitive or compound keys names an order
// of its own, so every lookup and insertion of that map orders alike.
//
//   GuestMap<StlString, StlWString> names;              // a field of a layout
//   names.Construct();
//   auto [node, inserted] = names.Insert("greeting");   // the key made, the value constructed empty
//   Assign(node.value(), u"Hello");
//   if (auto found = names.Find("greeting")) Read(found.value());
//   for (auto entry : names) Use(Read(entry.key()), Read(entry.value()));   // in key order
//   names.Erase("greeting");
//   names.Destroy();                                     // keys and values destroyed, nodes freed
//
// A GuestPtr<GuestMap<...>> converts to GuestPtr<StlMap> for the untyped operations.

template <typename K>
struct KeyOrder {
  static_assert(sizeof(K) == 0, "keys of this type need an order of their own (see GuestMap)");
};

template <typename S>
struct KeyOrder<be<S>> {
  using Sought = S;
  static int Compare(const S& sought, GuestPtr<be<S>> have) {
    const S value = have->get();
    return sought < value ? -1 : (value < sought ? 1 : 0);
  }
  static void Fill(GuestPtr<be<S>> key, const S& sought) { key->set(sought); }
};

template <typename T>
struct KeyOrder<GuestPtr<T>> {
  using Sought = GuestPtr<T>;
  static int Compare(const Sought& sought, GuestPtr<GuestPtr<T>> have) {
    const uint32_t a = sought.address(), b = have->address();
    return a < b ? -1 : (b < a ? 1 : 0);
  }
  static void Fill(GuestPtr<GuestPtr<T>> key, const Sought& sought) { *key = sought; }
};

template <>
struct KeyOrder<StlString> {
  using Sought = std::string_view;
  static int Compare(std::string_view sought, GuestPtr<StlString> have);
  static void Fill(GuestPtr<StlString> key, std::string_view sought);
};

template <>
struct KeyOrder<StlWString> {
  using Sought = std::u16string_view;
  static int Compare(std::u16string_view sought, GuestPtr<StlWString> have);
  static void Fill(GuestPtr<StlWString> key, std::u16string_view sought);
};

template <typename K, typename V, typename Order = KeyOrder<K>>
struct GuestMap {
  using GuestBase = StlMap;
  using Key = K;
  using Value = V;
  using Sought = typename Order::Sought;
  static constexpr MapNodeLayout kLayout = MapLayoutOf<K, V>();

  StlMap untyped;

  // One entry: its key and value in guest memory. Null for "no entry".
  class Node {
   public:
    Node() = default;
    explicit Node(uint32_t address) : address_(address) {}
    uint32_t address() const { return address_; }
    explicit operator bool() const { return address_ != 0; }
    GuestPtr<K> key() const { return GuestPtr<K>(address_ + kLayout.key_offset); }
    template <typename U = V>
      requires(!std::is_void_v<U>)
    GuestPtr<U> value() const {
      return GuestPtr<U>(address_ + kLayout.value_offset);
    }
    friend bool operator==(const Node&, const Node&) = default;

   private:
    uint32_t address_ = 0;
  };

  struct InsertResult {
    Node node;      // the new entry, or the one that held the key already
    bool inserted;  // false when the key was there
  };

  // In-order walk over the entries.
  class Iterator {
   public:
    Iterator(GuestPtr<StlMap> map, uint32_t node) : map_(map), node_(node) {}
    Node operator*() const { return Node(node_); }
    Iterator& operator++() {
      node_ = MapNext(map_, node_);
      return *this;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.node_ == b.node_; }

   private:
    GuestPtr<StlMap> map_;
    uint32_t node_;
  };

  // The empty map (its bookkeeping block and head node allocated).
  void Construct() { MapConstruct(Untyped(), kLayout); }
  // Destroys every key and value, frees the nodes, the head and the bookkeeping block. Safe to repeat.
  void Destroy() { MapDestroy(Untyped(), kLayout, &DestroyNode); }
  // Destroys every entry; the map is empty again.
  void Clear() { MapClear(Untyped(), kLayout, &DestroyNode); }

  uint32_t size() const { return untyped.count; }
  bool empty() const { return size() == 0; }

  // The entry with the key; null when there is none.
  Node Find(const Sought& key) const { return Node(MapFind(Untyped(), kLayout, KeyCompare(key))); }

  // Adds an entry for the key when there is none: the key is made by Order::Fill and the value
  // constructed empty (see element.h). An entry that holds the key already is left as it is.
  InsertResult Insert(const Sought& key) {
    MapInsertResult result = MapInsert(Untyped(), kLayout, KeyCompare(key), [&key](uint32_t node) {
      GuestPtr<K> key_at(node + kLayout.key_offset);
      Order::Fill(key_at, key);
      if constexpr (!std::is_void_v<V>) {
        try {
          GuestElement<V>::Construct(GuestPtr<V>(node + kLayout.value_offset));
        } catch (...) {
          GuestElement<K>::Destroy(key_at);
          throw;
        }
      }
    });
    return {Node(result.node), result.inserted};
  }
  // The same with the value of a new entry copied from `value` (values that own nothing).
  template <typename U = V>
    requires(!std::is_void_v<U> && GuestPlainElement<U>)
  InsertResult Insert(const Sought& key, const U& value) {
    InsertResult result = Insert(key);
    if (result.inserted) std::memcpy(result.node.value().get(), &value, sizeof(U));
    return result;
  }

  // Destroys the entry with the key; false when there is none.
  bool Erase(const Sought& key) { return MapEraseKey(Untyped(), kLayout, KeyCompare(key), &DestroyNode); }
  // Destroys an entry; returns the one after it (null after the last).
  Node Erase(Node node) {
    const uint32_t next = MapErase(Untyped(), kLayout, node.address(), &DestroyNode);
    return Node(next == untyped.head ? 0 : next);
  }

  // The first entry and the one after an entry; null past the last.
  Node First() const { return Node(empty() ? 0 : MapFirst(Untyped())); }
  Node Next(Node node) const {
    const uint32_t next = MapNext(Untyped(), node.address());
    return Node(next == untyped.head ? 0 : next);
  }
  Iterator begin() const { return Iterator(Untyped(), MapFirst(Untyped())); }
  Iterator end() const { return Iterator(Untyped(), untyped.head); }

  GuestPtr<StlMap> Untyped() const { return GuestPtr<StlMap>::FromHost(&untyped); }

 private:
  static MapKeyCompare KeyCompare(const Sought& key) {
    return [&key](uint32_t have) { return Order::Compare(key, GuestPtr<K>(have)); };
  }
  static void DestroyNode(uint32_t node) {
    GuestElement<K>::Destroy(GuestPtr<K>(node + kLayout.key_offset));
    if constexpr (!std::is_void_v<V>) GuestElement<V>::Destroy(GuestPtr<V>(node + kLayout.value_offset));
  }
};

// A map without values.
template <typename K, typename Order = KeyOrder<K>>
using GuestSet = GuestMap<K, void, Order>;

}  // namespace rex::stl
