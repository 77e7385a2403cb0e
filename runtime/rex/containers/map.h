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

// Guest alignment of a layout type: its value size for be<...>, 4 for guest pointers and records.
template <typename T>
struct GuestAlignOf : std::integral_constant<uint32_t, 4> {};
template <typename T>
struct GuestAlignOf<be<T>> : std::integral_constant<uint32_t, sizeof(T)> {};
template <>
struct GuestAlignOf<uint8_t> : std::integral_constant<uint32_t, 1> {};

template <typename K, typename V>
constexpr MapNodeLayout MapLayoutOf() {
  return MapLayout(sizeof(K), sizeof(V), GuestAlignOf<K>::value, GuestAlignOf<V>::value);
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

}  // namespace rex::stl
