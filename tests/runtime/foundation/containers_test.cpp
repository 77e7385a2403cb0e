// Guest strings, vectors, lists and maps: their bytes in guest memory and their operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "rex/calls.h"
#include "rex/containers/list.h"
#include "rex/containers/map.h"
#include "rex/containers/string.h"
#include "rex/containers/vector.h"
#include "rex/crt.h"
#include "support/guest_test.h"

namespace rex::stl {
namespace {

class ContainersTest : public test::GuestTest {
 protected:
  // A zeroed guest record of size bytes on the C-runtime heap.
  template <typename T>
  GuestPtr<T> Record() {
    uint32_t a = crt::Malloc(sizeof(T));
    std::memset(GuestToHost(a), 0x5A, sizeof(T));  // garbage: construction must set every word
    return GuestPtr<T>(a);
  }
  static uint32_t Word(uint32_t address) { return Load<uint32_t>(address); }
  static size_t LiveBlocks() { return crt::CrtHeap().live_blocks(); }
};

// ---- strings -------------------------------------------------------------------------------

struct StringCase {
  bool wide;
  uint32_t length;
  bool in_place;
  uint32_t capacity;
};

TEST_F(ContainersTest, StringsHoldUpTo15Or7CharactersInPlaceThenMoveToTheHeap) {
  const StringCase cases[] = {
      {false, 0, true, 15}, {false, 15, true, 15}, {false, 16, false, 31}, {false, 40, false, 47},
      {true, 0, true, 7},   {true, 7, true, 7},    {true, 8, false, 15},   {true, 20, false, 23},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.wide ? "wide " : "narrow ") << c.length);
    uint32_t s = crt::Malloc(28);
    uint32_t char_size = c.wide ? 2 : 1;
    std::string text;
    for (uint32_t i = 0; i < c.length; ++i) text.push_back(static_cast<char>('a' + i % 26));
    if (c.wide) {
      MakeWString(GuestPtr<StlWString>(s), text);
    } else {
      Construct(GuestPtr<StlString>(s));
      Assign(GuestPtr<StlString>(s), text);
    }
    EXPECT_EQ(Word(s), 0u) << "bookkeeping word";
    EXPECT_EQ(Word(s + 20), c.length);
    EXPECT_EQ(Word(s + 24), c.capacity);
    uint32_t chars = c.in_place ? s + 4 : Word(s + 4);
    if (!c.in_place) {
      EXPECT_GE(chars, guest_map::kHeapBase);
      EXPECT_EQ(crt::CrtHeap().SizeOf(chars), (c.capacity + 1) * char_size) << "buffer holds capacity + 0";
    }
    for (uint32_t i = 0; i <= c.length; ++i) {
      uint32_t expected = i < c.length ? static_cast<uint32_t>('a' + i % 26) : 0;
      uint32_t got = c.wide ? Load<uint16_t>(chars + 2 * i) : Load<uint8_t>(chars + i);
      ASSERT_EQ(got, expected) << "character " << i;
    }
    if (c.wide) {
      EXPECT_EQ(GuestToHost<uint8_t>(chars)[0], 0) << "big-endian: high byte first";
      EXPECT_EQ(ReadWStringUtf8(GuestPtr<StlWString>(s)), text);
      EXPECT_EQ(Data(GuestPtr<StlWString>(s)).address(), chars);
    } else {
      EXPECT_EQ(Read(GuestPtr<StlString>(s)), text);
      EXPECT_EQ(CStr(GuestPtr<StlString>(s)).address(), chars);
    }
  }
}

TEST_F(ContainersTest, StringGrowthAppendAndDestroy) {
  auto s = Record<StlString>();
  Construct(s);
  size_t baseline = LiveBlocks();
  Destroy(s);
  EXPECT_EQ(LiveBlocks(), baseline) << "a string that never grew frees nothing";

  Append(s, "0123456789");
  Append(s, "abcdef");  // 16: leaves the in-place buffer
  EXPECT_EQ(Read(s), "0123456789abcdef");
  EXPECT_EQ(s->capacity.get(), 31u);
  Append(s, std::string(16, 'x'));  // 32: grows by at least half again
  EXPECT_EQ(s->capacity.get(), 47u);
  EXPECT_EQ(LiveBlocks(), baseline + 1) << "the old buffer was released";

  // A source inside the string itself survives the reallocation that assigning may cause.
  AssignGuest(s, Data(s) + 10, 6);
  EXPECT_EQ(Read(s), "abcdef");
  AppendGuest(s, Data(s), 6);
  EXPECT_EQ(Read(s), "abcdefabcdef");

  Destroy(s);
  EXPECT_EQ(LiveBlocks(), baseline);
  EXPECT_EQ(s->size.get(), 0u);
  EXPECT_EQ(s->capacity.get(), 15u);
  EXPECT_EQ(Load<uint8_t>(s.address() + 4), 0);
  Destroy(s);  // again: nothing to free
  EXPECT_EQ(LiveBlocks(), baseline);
}

TEST_F(ContainersTest, HostMadeEmptyWideStringIsAcceptedByTheTitleRoutines) {
  // As the host builds a label for a title call: the string and the characters below r1.
  HostCall call(ctx_, 1280);
  GuestPtr<StlWString> label = call.Scratch<StlWString>();
  MakeWString(label, "");
  EXPECT_EQ(label->proxy.get(), 0u);
  EXPECT_EQ(label->capacity.get(), 7u);

  for (std::string_view text : {"Back", "Start Onslaught"}) {
    std::u16string wide = Utf8ToUtf16(text);
    uint32_t chars = call.Scratch(static_cast<uint32_t>(wide.size() * 2 + 2));
    for (size_t i = 0; i < wide.size(); ++i) Store<uint16_t>(chars + 2 * static_cast<uint32_t>(i), wide[i]);
    EXPECT_EQ(call.Call<GuestPtr<StlWString>>(StlWStringAssignChars, label, GuestPtr<char16_t>(chars),
                                              static_cast<uint32_t>(wide.size())),
              label);
    EXPECT_EQ(ReadWStringUtf8(label), text);
    EXPECT_EQ(label->proxy.get(), 0u);
  }
  EXPECT_EQ(label->capacity.get(), 15u);
  size_t live = LiveBlocks();
  call.Call(StlWStringDestroy, label);
  EXPECT_EQ(LiveBlocks(), live - 1);
  EXPECT_EQ(label->capacity.get(), 7u);
  EXPECT_EQ(label->size.get(), 0u);
  EXPECT_EQ(ReadWStringUtf8(label), "");
}

TEST_F(ContainersTest, Utf8AndUtf16Convert) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
    std::string back;  // what the UTF-16 reads as again
  };
  const Case cases[] = {
      {"Skip", u"Skip", "Skip"},
      {"Gr\xC3\xB6\xC3\x9F" "e", u"Gr\u00F6\u00DFe", "Gr\xC3\xB6\xC3\x9F" "e"},
      {"\xE2\x82\xAC", u"\u20AC", "\xE2\x82\xAC"},
      {"\xF0\x9F\x8C\xBB", u"\U0001F33B", "\xF0\x9F\x8C\xBB"},                // a surrogate pair
      {"a\xFF" "b", u"a\uFFFD" "b", "a\xEF\xBF\xBD" "b"},                     // invalid lead byte
      {"a\xC3", u"a\uFFFD", "a\xEF\xBF\xBD"},                                 // cut short
      {"\xC0\xAF", u"\uFFFD", "\xEF\xBF\xBD"},                                // overlong
      {"\xED\xA0\x80", u"\uFFFD", "\xEF\xBF\xBD"},                            // encoded surrogate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.back);
  }
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD") << "a lone surrogate";
}

// ---- vectors -------------------------------------------------------------------------------

TEST_F(ContainersTest, VectorLayoutGrowthEraseAndDestroy) {
  auto v = Record<StlVector>();
  size_t baseline = LiveBlocks();
  VectorConstruct(v);
  ASSERT_NE(v->proxy.get(), 0u);
  EXPECT_EQ(Word(v->proxy), v.address()) << "the bookkeeping block points back at the vector";
  for (uint32_t off : {4u, 8u, 12u, 16u, 20u}) EXPECT_EQ(Word(v.address() + off), 0u) << off;

  std::vector<uint32_t> capacities;
  for (uint32_t i = 0; i < 10; ++i) {
    VectorPushBack(v, be<uint32_t>(100 + i));
    capacities.push_back(VectorCapacity(v, 4));
  }
  EXPECT_EQ(capacities, (std::vector<uint32_t>{1, 2, 3, 4, 6, 6, 9, 9, 9, 13}));
  EXPECT_EQ(Word(v.address() + 16) - Word(v.address() + 12), 40u);
  EXPECT_EQ(Word(v.address() + 20) - Word(v.address() + 12), 52u);
  EXPECT_EQ(LiveBlocks(), baseline + 2) << "the bookkeeping block and one storage block";

  // Pushing an element of the vector itself while it is full.
  VectorReserve(v, 4, 13);
  for (uint32_t i = 0; i < 3; ++i) VectorPushBack(v, *VectorAt<be<uint32_t>>(v, 0));
  EXPECT_EQ(VectorSize<be<uint32_t>>(v), 13u);
  VectorPushBack(v, *VectorAt<be<uint32_t>>(v, 1));  // grows while reading its own element
  EXPECT_EQ(VectorAt<be<uint32_t>>(v, 13)->get(), 101u);

  uint32_t at = VectorErase(v, 4, 2, 3);
  EXPECT_EQ(at, VectorAt(v, 4, 2));
  EXPECT_EQ(VectorSize(v, 4), 11u);
  EXPECT_EQ(VectorAt<be<uint32_t>>(v, 2)->get(), 105u) << "later elements moved down";
  VectorErase(v, 4, 9, 100);  // clamped at the end
  EXPECT_EQ(VectorSize(v, 4), 9u);

  VectorClear(v);
  EXPECT_EQ(VectorSize(v, 4), 0u);
  EXPECT_EQ(VectorCapacity(v, 4), 19u) << "clearing keeps the storage";
  VectorDestroy(v);
  EXPECT_EQ(LiveBlocks(), baseline);
  for (uint32_t off : {0u, 12u, 16u, 20u}) EXPECT_EQ(Word(v.address() + off), 0u) << off;
  VectorDestroy(v);
  EXPECT_EQ(LiveBlocks(), baseline);
}

// ---- lists ---------------------------------------------------------------------------------

TEST_F(ContainersTest, ListSentinelLinksInsertEraseAndDestroy) {
  auto l = Record<StlList>();
  size_t baseline = LiveBlocks();
  ListConstruct<be<uint32_t>>(l);
  uint32_t head = l->head;
  EXPECT_EQ(Word(l->proxy), l.address());
  EXPECT_EQ(crt::CrtHeap().SizeOf(head), 12u);
  EXPECT_EQ(Word(head), head);
  EXPECT_EQ(Word(head + 4), head);
  EXPECT_EQ(l->count.get(), 0u);
  for (uint32_t off : {4u, 8u, 12u, 16u}) EXPECT_EQ(Word(l.address() + off), 0u) << off;

  uint32_t b = ListPushBack(l, be<uint32_t>(2));
  uint32_t c = ListPushBack(l, be<uint32_t>(3));
  uint32_t a = ListPushFront(l, be<uint32_t>(1));
  EXPECT_EQ(l->count.get(), 3u);
  EXPECT_EQ(Word(head), a) << "the head's next is the first";
  EXPECT_EQ(Word(head + 4), c) << "the head's previous is the last";
  EXPECT_EQ(Word(c), head);
  EXPECT_EQ(Word(a + 4), head);
  EXPECT_EQ(Load<uint32_t>(ListValue(b)), 2u);

  std::vector<uint32_t> seen;
  ListForEach(l, [&](uint32_t node) { seen.push_back(Load<uint32_t>(ListValue(node))); });
  EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3}));

  EXPECT_EQ(ListErase(l, b), c);
  EXPECT_EQ(Word(a), c);
  EXPECT_EQ(Word(c + 4), a);
  EXPECT_EQ(ListErase(l, head), head) << "the head is never erased";
  EXPECT_EQ(l->count.get(), 2u);

  ListClear(l);
  EXPECT_EQ(Word(head), head);
  EXPECT_EQ(Word(head + 4), head);
  EXPECT_EQ(LiveBlocks(), baseline + 2);
  ListPushBack(l, be<uint32_t>(9));
  ListDestroy(l);
  EXPECT_EQ(LiveBlocks(), baseline);
  EXPECT_EQ(l->head.get(), 0u);
  EXPECT_EQ(l->proxy.get(), 0u);
  ListDestroy(l);
}

// ---- maps ----------------------------------------------------------------------------------

TEST_F(ContainersTest, MapNodeLayouts) {
  constexpr MapNodeLayout words = MapLayoutOf<be<uint32_t>, be<uint32_t>>();
  EXPECT_EQ(words.key_offset, 12u);
  EXPECT_EQ(words.value_offset, 16u);
  EXPECT_EQ(words.colour_offset, 20u);
  EXPECT_EQ(words.end_marker_offset, 21u);
  EXPECT_EQ(words.node_size, 24u);
  constexpr MapNodeLayout strings = MapLayoutOf<StlString, StlString>();
  EXPECT_EQ(strings.value_offset, 40u);
  EXPECT_EQ(strings.colour_offset, 68u);
  EXPECT_EQ(strings.end_marker_offset, 69u);
  EXPECT_EQ(strings.node_size, 72u);
  constexpr MapNodeLayout wide = MapLayoutOf<be<uint32_t>, be<double>>();
  EXPECT_EQ(wide.value_offset, 16u);
  EXPECT_EQ(wide.node_size, 32u);
}

class MapTest : public ContainersTest {
 protected:
  static constexpr MapNodeLayout kLayout = MapLayoutOf<be<uint32_t>, be<uint32_t>>();

  uint32_t Left(uint32_t n) { return Word(n); }
  uint32_t Parent(uint32_t n) { return Word(n + 4); }
  uint32_t Right(uint32_t n) { return Word(n + 8); }
  uint8_t Colour(uint32_t n) { return Load<uint8_t>(n + kLayout.colour_offset); }
  uint8_t EndMarker(uint32_t n) { return Load<uint8_t>(n + kLayout.end_marker_offset); }
  uint32_t Key(uint32_t n) { return Word(n + kLayout.key_offset); }
  static GuestPtr<be<uint32_t>> FindWord(GuestPtr<StlMap> m, uint32_t key) {
    return MapFindScalar<uint32_t, be<uint32_t>>(m, key);
  }

  // Checks every link and colour rule and the head's root / smallest / largest; returns the keys in
  // order.
  std::vector<uint32_t> Check(GuestPtr<StlMap> m) {
    uint32_t head = m->head;
    EXPECT_EQ(EndMarker(head), 1);
    EXPECT_EQ(Colour(head), kMapBlack);
    std::vector<uint32_t> keys;
    uint32_t root = Parent(head);
    if (root == head) {
      EXPECT_EQ(Left(head), head);
      EXPECT_EQ(Right(head), head);
    } else {
      EXPECT_EQ(Parent(root), head);
      EXPECT_EQ(Colour(root), kMapBlack);
      std::function<int(uint32_t)> walk = [&](uint32_t n) -> int {
        if (n == head) return 1;
        EXPECT_EQ(EndMarker(n), 0);
        for (uint32_t child : {Left(n), Right(n)}) {
          if (child == head) continue;
          EXPECT_EQ(Parent(child), n);
          if (Colour(n) == kMapRed) {
            EXPECT_EQ(Colour(child), kMapBlack) << "red node with a red child";
          }
        }
        int left = walk(Left(n));
        keys.push_back(Key(n));
        int right = walk(Right(n));
        EXPECT_EQ(left, right) << "black heights differ under " << Key(n);
        return left + (Colour(n) == kMapBlack ? 1 : 0);
      };
      walk(root);
      uint32_t min = root, max = root;
      while (Left(min) != head) min = Left(min);
      while (Right(max) != head) max = Right(max);
      EXPECT_EQ(Left(head), min) << "the head's left is the smallest";
      EXPECT_EQ(Right(head), max) << "the head's right is the largest";
    }
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
    EXPECT_EQ(m->count.get(), keys.size());
    std::vector<uint32_t> walked;
    MapForEach(m, [&](uint32_t n) { walked.push_back(Key(n)); });
    EXPECT_EQ(walked, keys);
    return keys;
  }
};

TEST_F(MapTest, EmptyAndSingleEntryHeadLinks) {
  auto m = Record<StlMap>();
  size_t baseline = LiveBlocks();
  MapConstruct(m, kLayout);
  uint32_t head = m->head;
  EXPECT_EQ(Word(m->proxy), m.address());
  EXPECT_EQ(crt::CrtHeap().SizeOf(head), 24u);
  for (uint32_t off : {4u, 8u, 12u, 16u, 20u}) EXPECT_EQ(Word(m.address() + off), 0u) << off;
  EXPECT_TRUE(Check(m).empty());
  EXPECT_EQ(MapFirst(m), head);
  EXPECT_EQ(MapPrevious(m, head), head);

  MapInsertResult first = MapInsertScalar<uint32_t>(m, 50u, be<uint32_t>(500));
  ASSERT_TRUE(first.inserted);
  uint32_t only = first.node;
  EXPECT_EQ(Parent(head), only);
  EXPECT_EQ(Left(head), only);
  EXPECT_EQ(Right(head), only);
  EXPECT_EQ(Left(only), head);
  EXPECT_EQ(Right(only), head);
  EXPECT_EQ(Parent(only), head);
  EXPECT_EQ(Colour(only), kMapBlack);

  MapInsertResult again = MapInsertScalar<uint32_t>(m, 50u, be<uint32_t>(999));
  EXPECT_FALSE(again.inserted);
  EXPECT_EQ(again.node, only);
  EXPECT_EQ(FindWord(m, 50u)->get(), 500u) << "an existing entry is kept";
  EXPECT_FALSE(FindWord(m, 51u));

  EXPECT_EQ(MapErase(m, kLayout, only), head);
  EXPECT_TRUE(Check(m).empty());
  MapDestroy(m, kLayout);
  EXPECT_EQ(LiveBlocks(), baseline);
  EXPECT_EQ(m->head.get(), 0u);
  EXPECT_EQ(m->proxy.get(), 0u);
}

TEST_F(MapTest, BalanceAndHeadLinksHoldThroughInsertsAndErases) {
  enum Order { kAscending, kDescending, kShuffled };
  for (Order order : {kAscending, kDescending, kShuffled}) {
    SCOPED_TRACE(order);
    auto m = Record<StlMap>();
    size_t baseline = LiveBlocks();
    MapConstruct(m, kLayout);
    std::vector<uint32_t> keys(120);
    for (uint32_t i = 0; i < keys.size(); ++i) keys[i] = i * 3;
    std::mt19937 random(7);
    if (order == kDescending) std::reverse(keys.begin(), keys.end());
    if (order == kShuffled) std::shuffle(keys.begin(), keys.end(), random);
    for (uint32_t k : keys) {
      ASSERT_TRUE(MapInsertScalar<uint32_t>(m, k, be<uint32_t>(k * 10)).inserted);
      Check(m);
      if (testing::Test::HasFailure()) return;
    }
    for (uint32_t k : {0u, 3u, 177u, 357u}) {
      auto value = FindWord(m, k);
      ASSERT_TRUE(value) << k;
      EXPECT_EQ(value->get(), k * 10);
    }
    EXPECT_FALSE(FindWord(m, 4u));

    // Erase the smallest and the largest, then everything else in a random order.
    EXPECT_EQ(Key(MapErase(m, kLayout, MapFirst(m))), 3u);
    EXPECT_EQ(MapErase(m, kLayout, Right(m->head)), m->head.get()) << "after the largest comes the head";
    EXPECT_FALSE(MapEraseKey(m, kLayout, ScalarKey<uint32_t>(0u)));
    std::vector<uint32_t> rest = Check(m);
    EXPECT_EQ(rest.front(), 3u);
    EXPECT_EQ(rest.back(), 354u);
    std::shuffle(rest.begin(), rest.end(), random);
    for (uint32_t k : rest) {
      ASSERT_TRUE(MapEraseKey(m, kLayout, ScalarKey<uint32_t>(k)));
      Check(m);
      if (testing::Test::HasFailure()) return;
    }
    EXPECT_EQ(Parent(m->head), m->head.get());
    MapDestroy(m, kLayout);
    EXPECT_EQ(LiveBlocks(), baseline);
  }
}

TEST_F(ContainersTest, StringKeyedMapOrdersBytewiseAndReleasesItsStrings) {
  constexpr MapNodeLayout layout = MapLayoutOf<StlString, StlString>();
  auto m = Record<StlMap>();
  size_t baseline = LiveBlocks();
  MapConstruct(m, layout);
  auto put = [&](std::string_view key, std::string_view value) {
    return MapInsert(m, layout, NarrowStringKey(key), [&](uint32_t node) {
      GuestPtr<StlString> k(MapKey(layout, node)), v(MapValue(layout, node));
      Construct(k);
      Assign(k, key);
      Construct(v);
      Assign(v, value);
    });
  };
  auto destroy = [&](uint32_t node) {
    Destroy(GuestPtr<StlString>(MapKey(layout, node)));
    Destroy(GuestPtr<StlString>(MapValue(layout, node)));
  };
  const std::string long_key = "a key long enough for the heap";
  for (const std::string& key : std::vector<std::string>{"b", "ab", "a", "", "\xE9", "B", long_key}) {
    EXPECT_TRUE(put(key, std::string(key) + "!").inserted);
  }
  EXPECT_FALSE(put("ab", "other").inserted);
  std::vector<std::string> order;
  MapForEach(m, [&](uint32_t node) { order.push_back(Read(GuestPtr<StlString>(MapKey(layout, node)))); });
  EXPECT_EQ(order, (std::vector<std::string>{"", "B", "a", long_key, "ab", "b", "\xE9"}));
  uint32_t found = MapFind(m, layout, NarrowStringKey("ab"));
  ASSERT_NE(found, 0u);
  EXPECT_EQ(Read(GuestPtr<StlString>(MapValue(layout, found))), "ab!");
  EXPECT_LE(Load<uint8_t>(found + 68), kMapBlack) << "colour byte of a 72-byte node";
  EXPECT_EQ(Load<uint8_t>(found + 69), 0) << "end marker of a 72-byte node";
  EXPECT_EQ(crt::CrtHeap().SizeOf(found), 72u);
  EXPECT_TRUE(MapEraseKey(m, layout, NarrowStringKey(long_key), destroy));
  MapDestroy(m, layout, destroy);
  EXPECT_EQ(LiveBlocks(), baseline);
}

}  // namespace
}  // namespace rex::stl
