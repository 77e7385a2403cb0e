#include "rex/containers/map.h"

#include <algorithm>

#include "rex/containers/string.h"
#include "rex/crt.h"

namespace rex::stl {
namespace {

// The tree of one map: links, colours and the head's root / smallest / largest.
class Tree {
 public:
  Tree(uint32_t head, const MapNodeLayout* layout) : head_(head), layout_(layout) {}

  uint32_t head() const { return head_; }
  static uint32_t Left(uint32_t n) { return Load<uint32_t>(n); }
  static uint32_t Parent(uint32_t n) { return Load<uint32_t>(n + 4); }
  static uint32_t Right(uint32_t n) { return Load<uint32_t>(n + 8); }
  static void SetLeft(uint32_t n, uint32_t v) { Store<uint32_t>(n, v); }
  static void SetParent(uint32_t n, uint32_t v) { Store<uint32_t>(n + 4, v); }
  static void SetRight(uint32_t n, uint32_t v) { Store<uint32_t>(n + 8, v); }
  uint32_t Root() const { return Parent(head_); }
  void SetRoot(uint32_t n) const { SetParent(head_, n); }

  uint8_t Colour(uint32_t n) const { return Load<uint8_t>(n + layout_->colour_offset); }
  void SetColour(uint32_t n, uint8_t c) const { Store<uint8_t>(n + layout_->colour_offset, c); }
  bool Red(uint32_t n) const { return n != head_ && Colour(n) == kMapRed; }

  uint32_t Min(uint32_t n) const {
    while (Left(n) != head_) n = Left(n);
    return n;
  }
  uint32_t Max(uint32_t n) const {
    while (Right(n) != head_) n = Right(n);
    return n;
  }
  uint32_t Next(uint32_t n) const {
    if (n == head_) return head_;
    if (Right(n) != head_) return Min(Right(n));
    uint32_t p = Parent(n);
    while (p != head_ && n == Right(p)) {
      n = p;
      p = Parent(p);
    }
    return p;
  }
  uint32_t Previous(uint32_t n) const {
    if (n == head_) return Right(head_);
    if (Left(n) != head_) return Max(Left(n));
    uint32_t p = Parent(n);
    while (p != head_ && n == Left(p)) {
      n = p;
      p = Parent(p);
    }
    return p;
  }

  // Puts `to` where `from` hangs under its parent (or at the root).
  void Replace(uint32_t from, uint32_t to) const {
    uint32_t p = Parent(from);
    if (from == Root()) {
      SetRoot(to);
    } else if (Left(p) == from) {
      SetLeft(p, to);
    } else {
      SetRight(p, to);
    }
  }

  void RotateLeft(uint32_t x) const {
    uint32_t y = Right(x);
    SetRight(x, Left(y));
    if (Left(y) != head_) SetParent(Left(y), x);
    SetParent(y, Parent(x));
    Replace(x, y);
    SetLeft(y, x);
    SetParent(x, y);
  }
  void RotateRight(uint32_t x) const {
    uint32_t y = Left(x);
    SetLeft(x, Right(y));
    if (Right(y) != head_) SetParent(Right(y), x);
    SetParent(y, Parent(x));
    Replace(x, y);
    SetRight(y, x);
    SetParent(x, y);
  }

  void FixAfterInsert(uint32_t z) const {
    while (z != Root() && Red(Parent(z))) {
      uint32_t p = Parent(z);
      uint32_t g = Parent(p);
      if (p == Left(g)) {
        uint32_t u = Right(g);
        if (Red(u)) {
          SetColour(p, kMapBlack);
          SetColour(u, kMapBlack);
          SetColour(g, kMapRed);
          z = g;
        } else {
          if (z == Right(p)) {
            z = p;
            RotateLeft(z);
            p = Parent(z);
          }
          SetColour(p, kMapBlack);
          SetColour(g, kMapRed);
          RotateRight(g);
        }
      } else {
        uint32_t u = Left(g);
        if (Red(u)) {
          SetColour(p, kMapBlack);
          SetColour(u, kMapBlack);
          SetColour(g, kMapRed);
          z = g;
        } else {
          if (z == Left(p)) {
            z = p;
            RotateRight(z);
            p = Parent(z);
          }
          SetColour(p, kMapBlack);
          SetColour(g, kMapRed);
          RotateLeft(g);
        }
      }
    }
    SetColour(Root(), kMapBlack);
  }

  // Unlinks z and rebalances; the head's links stay right. The caller frees z.
  void Unlink(uint32_t z) const {
    uint32_t y = z;  // the node that leaves its place in the tree
    uint32_t x;      // the subtree that takes y's place (may be the head)
    uint32_t x_parent;
    if (Left(z) == head_) {
      x = Right(z);
    } else if (Right(z) == head_) {
      x = Left(z);
    } else {
      y = Min(Right(z));
      x = Right(y);
    }
    uint8_t removed_colour;
    if (y != z) {
      // z has two children: its successor y takes its place and colour.
      SetParent(Left(z), y);
      SetLeft(y, Left(z));
      if (y != Right(z)) {
        x_parent = Parent(y);
        if (x != head_) SetParent(x, x_parent);
        SetLeft(x_parent, x);
        SetRight(y, Right(z));
        SetParent(Right(z), y);
      } else {
        x_parent = y;
      }
      Replace(z, y);
      SetParent(y, Parent(z));
      removed_colour = Colour(y);
      SetColour(y, Colour(z));
    } else {
      x_parent = Parent(z);
      if (x != head_) SetParent(x, x_parent);
      Replace(z, x);
      if (Left(head_) == z) SetLeft(head_, Right(z) == head_ ? Parent(z) : Min(x));
      if (Right(head_) == z) SetRight(head_, Left(z) == head_ ? Parent(z) : Max(x));
      removed_colour = Colour(z);
    }
    if (removed_colour == kMapBlack) FixAfterErase(x, x_parent);
  }

  void FixAfterErase(uint32_t x, uint32_t x_parent) const {
    while (x != Root() && !Red(x)) {
      if (x == Left(x_parent)) {
        uint32_t w = Right(x_parent);
        if (Red(w)) {
          SetColour(w, kMapBlack);
          SetColour(x_parent, kMapRed);
          RotateLeft(x_parent);
          w = Right(x_parent);
        }
        if (!Red(Left(w)) && !Red(Right(w))) {
          SetColour(w, kMapRed);
          x = x_parent;
          x_parent = Parent(x_parent);
        } else {
          if (!Red(Right(w))) {
            SetColour(Left(w), kMapBlack);
            SetColour(w, kMapRed);
            RotateRight(w);
            w = Right(x_parent);
          }
          SetColour(w, Colour(x_parent));
          SetColour(x_parent, kMapBlack);
          SetColour(Right(w), kMapBlack);
          RotateLeft(x_parent);
          break;
        }
      } else {
        uint32_t w = Left(x_parent);
        if (Red(w)) {
          SetColour(w, kMapBlack);
          SetColour(x_parent, kMapRed);
          RotateRight(x_parent);
          w = Left(x_parent);
        }
        if (!Red(Right(w)) && !Red(Left(w))) {
          SetColour(w, kMapRed);
          x = x_parent;
          x_parent = Parent(x_parent);
        } else {
          if (!Red(Left(w))) {
            SetColour(Right(w), kMapBlack);
            SetColour(w, kMapRed);
            RotateLeft(w);
            w = Left(x_parent);
          }
          SetColour(w, Colour(x_parent));
          SetColour(x_parent, kMapBlack);
          SetColour(Left(w), kMapBlack);
          RotateRight(x_parent);
          break;
        }
      }
    }
    if (x != head_) SetColour(x, kMapBlack);
  }

 private:
  uint32_t head_;
  const MapNodeLayout* layout_;
};

uint32_t NewNode(const MapNodeLayout& layout) {
  uint32_t node = crt::OperatorNew(layout.node_size);
  std::memset(GuestToHost(node), 0, layout.node_size);
  return node;
}

void FreeSubtree(const Tree& tree, uint32_t node, const MapNodeFunction& destroy) {
  // Right subtrees by recursion, left spines by the loop: depth stays within the tree's height.
  while (node != tree.head()) {
    FreeSubtree(tree, Tree::Right(node), destroy);
    uint32_t left = Tree::Left(node);
    if (destroy) destroy(node);
    crt::OperatorDelete(node);
    node = left;
  }
}

}  // namespace

void MapConstruct(GuestPtr<StlMap> m, const MapNodeLayout& layout) {
  std::memset(m.get(), 0, sizeof(StlMap));
  uint32_t proxy = crt::OperatorNew(4);
  Store<uint32_t>(proxy, m.address());
  m->proxy = proxy;
  uint32_t head;
  try {
    head = NewNode(layout);
  } catch (...) {
    crt::OperatorDelete(proxy);
    m->proxy = 0;
    throw;
  }
  Tree::SetLeft(head, head);
  Tree::SetParent(head, head);
  Tree::SetRight(head, head);
  Store<uint8_t>(head + layout.colour_offset, kMapBlack);
  Store<uint8_t>(head + layout.end_marker_offset, 1);
  m->head = head;
}

MapInsertResult MapInsert(GuestPtr<StlMap> m, const MapNodeLayout& layout, const MapKeyCompare& compare,
                          const MapNodeFunction& fill) {
  Tree tree(m->head, &layout);
  uint32_t head = tree.head();
  uint32_t parent = head;
  bool left = true;
  for (uint32_t x = tree.Root(); x != head;) {
    parent = x;
    int c = compare(x + layout.key_offset);
    if (c == 0) return {x, false};
    left = c < 0;
    x = left ? Tree::Left(x) : Tree::Right(x);
  }
  uint32_t node = NewNode(layout);
  try {
    fill(node);
  } catch (...) {
    crt::OperatorDelete(node);
    throw;
  }
  Tree::SetLeft(node, head);
  Tree::SetRight(node, head);
  Tree::SetParent(node, parent);
  tree.SetColour(node, kMapRed);
  Store<uint8_t>(node + layout.end_marker_offset, 0);
  if (parent == head) {
    tree.SetRoot(node);
    Tree::SetLeft(head, node);
    Tree::SetRight(head, node);
  } else if (left) {
    Tree::SetLeft(parent, node);
    if (Tree::Left(head) == parent) Tree::SetLeft(head, node);
  } else {
    Tree::SetRight(parent, node);
    if (Tree::Right(head) == parent) Tree::SetRight(head, node);
  }
  m->count = m->count + 1;
  tree.FixAfterInsert(node);
  return {node, true};
}

uint32_t MapFind(GuestPtr<StlMap> m, const MapNodeLayout& layout, const MapKeyCompare& compare) {
  uint32_t head = m->head;
  for (uint32_t x = Tree::Parent(head); x != head;) {
    int c = compare(x + layout.key_offset);
    if (c == 0) return x;
    x = c < 0 ? Tree::Left(x) : Tree::Right(x);
  }
  return 0;
}

uint32_t MapErase(GuestPtr<StlMap> m, const MapNodeLayout& layout, uint32_t node, const MapNodeFunction& destroy) {
  Tree tree(m->head, &layout);
  if (node == tree.head() || node == 0) return tree.head();
  uint32_t next = tree.Next(node);
  tree.Unlink(node);
  if (destroy) destroy(node);
  crt::OperatorDelete(node);
  m->count = m->count - 1;
  return next;
}

bool MapEraseKey(GuestPtr<StlMap> m, const MapNodeLayout& layout, const MapKeyCompare& compare,
                 const MapNodeFunction& destroy) {
  uint32_t node = MapFind(m, layout, compare);
  if (!node) return false;
  MapErase(m, layout, node, destroy);
  return true;
}

void MapClear(GuestPtr<StlMap> m, const MapNodeLayout& layout, const MapNodeFunction& destroy) {
  uint32_t head = m->head;
  if (!head) return;
  Tree tree(head, &layout);
  FreeSubtree(tree, tree.Root(), destroy);
  Tree::SetLeft(head, head);
  Tree::SetParent(head, head);
  Tree::SetRight(head, head);
  m->count = 0;
}

void MapDestroy(GuestPtr<StlMap> m, const MapNodeLayout& layout, const MapNodeFunction& destroy) {
  MapClear(m, layout, destroy);
  crt::OperatorDelete(m->head);
  m->head = 0;
  crt::OperatorDelete(m->proxy);
  m->proxy = 0;
}

uint32_t MapNext(GuestPtr<StlMap> m, uint32_t node) { return Tree(m->head, nullptr).Next(node); }
uint32_t MapPrevious(GuestPtr<StlMap> m, uint32_t node) { return Tree(m->head, nullptr).Previous(node); }

MapKeyCompare NarrowStringKey(std::string_view sought) {
  return [sought](uint32_t key) {
    GuestPtr<StlString> s(key);
    uint32_t size = s->size;
    std::string_view have(Data(s).get(), size);
    size_t common = std::min(sought.size(), have.size());
    int c = common ? std::memcmp(sought.data(), have.data(), common) : 0;  // bytes compare unsigned
    if (c != 0) return c < 0 ? -1 : 1;
    return sought.size() < have.size() ? -1 : (sought.size() > have.size() ? 1 : 0);
  };
}

}  // namespace rex::stl

namespace rex::stl {

namespace {
template <typename Char>
int CompareUnits(std::basic_string_view<Char> sought, std::basic_string_view<Char> have) {
  const size_t common = std::min(sought.size(), have.size());
  for (size_t i = 0; i < common; ++i) {
    // Units compare unsigned: bytes for narrow text, UTF-16 units for wide.
    using Unit = std::make_unsigned_t<Char>;
    const auto a = static_cast<Unit>(sought[i]), b = static_cast<Unit>(have[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return sought.size() < have.size() ? -1 : (sought.size() > have.size() ? 1 : 0);
}
}  // namespace

int KeyOrder<StlString>::Compare(std::string_view sought, GuestPtr<StlString> have) {
  return CompareUnits(sought, std::string_view(Data(have).get(), have->size));
}

void KeyOrder<StlString>::Fill(GuestPtr<StlString> key, std::string_view sought) {
  Construct(key);
  Assign(key, sought);
}

int KeyOrder<StlWString>::Compare(std::u16string_view sought, GuestPtr<StlWString> have) {
  return CompareUnits(sought, std::u16string_view(Read(have)));
}

void KeyOrder<StlWString>::Fill(GuestPtr<StlWString> key, std::u16string_view sought) {
  Construct(key);
  Assign(key, sought);
}

}  // namespace rex::stl
