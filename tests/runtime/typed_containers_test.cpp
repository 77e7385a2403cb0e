// Typed guest containers: node layouts that follow from the element types (and equal the hand-made
// ones they replace), typed operations, destruction of what the elements hold, and guest text on the
// frame.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <string>
#include <vector>

#include "rex/calls.h"
#include "rex/containers/frame_text.h"
#include "rex/containers/list.h"
#include "rex/containers/map.h"
#include "rex/containers/string.h"
#include "rex/containers/vector.h"
#include "rex/crt.h"
#include "rex/layout.h"
#include "support/guest_test.h"

namespace typed_containers_test {

using rex::be;
using rex::GuestPtr;
using namespace rex::stl;

struct Widget {
  be<uint32_t> vtable;
};

// Records of the kinds title layouts keep in containers.
struct NamePair {  // a compound key: two narrow strings
  StlString name;
  StlString variant;
  void Construct() {
    rex::stl::Construct(GuestPtr<StlString>::FromHost(&name));
    rex::stl::Construct(GuestPtr<StlString>::FromHost(&variant));
  }
  void Destroy() {
    rex::stl::Destroy(GuestPtr<StlString>::FromHost(&name));
    rex::stl::Destroy(GuestPtr<StlString>::FromHost(&variant));
  }
};
GUEST_SIZE(NamePair, 56);
struct SharedRecord {
  static constexpr bool kGuestPlainData = true;
  GuestPtr<Widget> image;
  be<int32_t> references;
};
GUEST_SIZE(SharedRecord, 8);
struct Message {
  static constexpr bool kGuestPlainData = true;
  static constexpr uint32_t kGuestAlign = 8;
  be<uint64_t> sender;
  be<uint64_t> recipient;
  uint8_t loop_back;
  uint8_t data[259];
  be<int32_t> length;
};
GUEST_SIZE(Message, 280);
struct DepthEntry {  // a (depth, widget) pair
  static constexpr bool kGuestPlainData = true;
  be<int32_t> depth;
  GuestPtr<Widget> widget;
};
GUEST_SIZE(DepthEntry, 8);
struct Marker {  // narrow text and an update number
  StlString text;
  be<int32_t> update;
  void Construct() { rex::stl::Construct(GuestPtr<StlString>::FromHost(&text)); }
  void Destroy() { rex::stl::Destroy(GuestPtr<StlString>::FromHost(&text)); }
};
GUEST_SIZE(Marker, 32);

// Orders (name, variant) keys by the name, then the variant, bytewise.
struct NamePairOrder {
  struct Sought {
    std::string_view name;
    std::string_view variant;
  };
  static int Compare(const Sought& sought, GuestPtr<NamePair> have) {
    if (int c = KeyOrder<StlString>::Compare(sought.name, GuestPtr<StlString>::FromHost(&have->name))) return c;
    return KeyOrder<StlString>::Compare(sought.variant, GuestPtr<StlString>::FromHost(&have->variant));
  }
  static void Fill(GuestPtr<NamePair> key, const Sought& sought) {
    key->Construct();
    Assign(GuestPtr<StlString>::FromHost(&key->name), sought.name);
    Assign(GuestPtr<StlString>::FromHost(&key->variant), sought.variant);
  }
};

// Narrow keys that compare without regard to ASCII case.
struct CaselessOrder : KeyOrder<StlString> {
  static int Compare(std::string_view sought, GuestPtr<StlString> have) {
    const std::string text = Read(have);
    for (size_t i = 0; i < sought.size() && i < text.size(); ++i) {
      const int a = std::tolower(static_cast<unsigned char>(sought[i]));
      const int b = std::tolower(static_cast<unsigned char>(text[i]));
      if (a != b) return a < b ? -1 : 1;
    }
    return sought.size() < text.size() ? -1 : (sought.size() > text.size() ? 1 : 0);
  }
};

using TextMap = GuestMap<StlString, StlWString>;
using MessageList = GuestList<Message>;
using WordVector = GuestVector<be<int32_t>>;
// The typed containers are the untyped layouts, byte for byte.
GUEST_SIZE(TextMap, 32);
GUEST_SIZE(MessageList, 28);
GUEST_SIZE(WordVector, 24);
static_assert(std::is_convertible_v<GuestPtr<TextMap>, GuestPtr<StlMap>>, "the untyped operations take them");

// Elements say how they are destroyed: a record that holds a string cannot pass for plain data.
struct Unsaid {
  StlString text;
};
static_assert(!GuestElementType<Unsaid> && GuestElementType<Marker> && GuestElementType<DepthEntry>);
static_assert(!GuestElementType<uint32_t>, "host-order words are no guest data");
static_assert(GuestPlainElement<GuestPtr<Widget>> && !GuestPlainElement<StlString> && !GuestPlainElement<TextMap>);

}  // namespace typed_containers_test

namespace rex::stl {
namespace {

using namespace typed_containers_test;

class TypedContainersTest : public test::GuestTest {
 protected:
  // A guest record of T on the C-runtime heap, filled with garbage: construction must set every word.
  template <typename T>
  GuestPtr<T> Record() {
    const uint32_t a = crt::Malloc(sizeof(T));
    std::memset(GuestToHost(a), 0x5A, sizeof(T));
    records_.push_back(a);
    return GuestPtr<T>(a);
  }
  void TearDown() override {
    for (uint32_t a : records_) crt::Free(a);
    GuestTest::TearDown();
  }
  static size_t LiveBlocks() { return crt::CrtHeap().live_blocks(); }
  // Text long enough to live in a heap buffer.
  static std::string Long(std::string_view prefix) { return std::string(prefix) + std::string(20, '.'); }

  std::vector<uint32_t> records_;
};

TEST_F(TypedContainersTest, NodeLayoutsFollowFromTheElementTypesAndMatchTheHandMadeOnes) {
  struct Case {
    const char* what;
    MapNodeLayout typed;
    MapNodeLayout made;
  };
  const Case cases[] = {
      {"dialog id -> dialog", GuestMap<be<int32_t>, GuestPtr<Widget>>::kLayout, MapLayout(4, 4)},
      {"handle -> id", GuestMap<be<uint32_t>, be<int32_t>>::kLayout, MapLayout(4, 4)},
      {"set of images", GuestSet<GuestPtr<Widget>>::kLayout, MapLayout(4, 0)},
      {"(name, variant) -> record", GuestMap<NamePair, SharedRecord, NamePairOrder>::kLayout, MapLayout(56, 8)},
      {"text -> wide text", GuestMap<StlString, StlWString>::kLayout, MapLayout(28, 28)},
      {"text -> bool", GuestMap<StlString, uint8_t>::kLayout, MapLayout(28, 1, 4, 1)},
      {"text -> int", GuestMap<StlString, be<int32_t>>::kLayout, MapLayout(28, 4)},
      {"text -> double", GuestMap<StlString, be<double>>::kLayout, MapLayout(28, 8, 4, 8)},
      {"text -> list of wide texts", GuestMap<StlString, GuestList<StlWString>>::kLayout, MapLayout(28, 28)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.typed.key_offset, c.made.key_offset);
    EXPECT_EQ(c.typed.value_offset, c.made.value_offset);
    EXPECT_EQ(c.typed.colour_offset, c.made.colour_offset);
    EXPECT_EQ(c.typed.end_marker_offset, c.made.end_marker_offset);
    EXPECT_EQ(c.typed.node_size, c.made.node_size);
  }
  EXPECT_EQ((GuestMap<StlString, be<double>>::kLayout.value_offset), 40u) << "8-aligned";
  EXPECT_EQ((GuestMap<StlString, uint8_t>::kLayout.colour_offset), 41u) << "the flag byte at +40";

  // List nodes: next, previous, the element.
  EXPECT_EQ(GuestList<Message>::kNodeSize, 288u);
  EXPECT_EQ(GuestList<DepthEntry>::kNodeSize, 16u);
  EXPECT_EQ(GuestList<Marker>::kNodeSize, 40u);
  EXPECT_EQ(GuestList<GuestPtr<Widget>>::kNodeSize, 12u);
  EXPECT_EQ(GuestList<StlWString>::kNodeSize, 36u);
}

TEST_F(TypedContainersTest, StringMapInsertsFindsWalksInOrderErasesAndLeavesNothingBehind) {
  auto map = Record<GuestMap<StlString, StlWString>>();
  const size_t baseline = LiveBlocks();
  map->Construct();
  for (const std::string& key : {Long("pear"), Long("apple"), std::string("fig"), Long("quince")}) {
    auto [node, inserted] = map->Insert(key);
    ASSERT_TRUE(inserted);
    EXPECT_EQ(Read(node.key()), key);
    EXPECT_EQ(Read(node.value()), u"") << "a new value is constructed empty";
    Assign(node.value(), Utf8ToUtf16("value of " + key));
  }
  auto again = map->Insert("fig");
  EXPECT_FALSE(again.inserted);
  EXPECT_EQ(ReadWStringUtf8(again.node.value()), "value of fig") << "an entry is not replaced";
  EXPECT_EQ(map->size(), 4u);

  std::vector<std::string> keys;
  for (auto entry : *map) keys.push_back(Read(entry.key()));
  EXPECT_EQ(keys, (std::vector<std::string>{Long("apple"), "fig", Long("pear"), Long("quince")}));

  ASSERT_TRUE(map->Find(Long("pear")));
  EXPECT_EQ(ReadWStringUtf8(map->Find(Long("pear")).value()), "value of " + Long("pear"));
  EXPECT_FALSE(map->Find("pea")) << "a prefix is another key";
  // The untyped operations with the hand-made layout see the same entry.
  EXPECT_EQ(MapFind(map, MapLayout(28, 28), NarrowStringKey("fig")), map->Find("fig").address());

  EXPECT_TRUE(map->Erase(Long("apple")));
  EXPECT_FALSE(map->Erase(Long("apple")));
  // Erasing while walking: the walk goes on with the entry after.
  for (auto node = map->First(); node;) node = Read(node.key()) == "fig" ? map->Erase(node) : map->Next(node);
  EXPECT_EQ(map->size(), 2u);
  map->Clear();
  EXPECT_TRUE(map->empty());
  EXPECT_EQ(map->begin(), map->end());
  map->Insert(Long("again"));
  map->Destroy();
  map->Destroy();  // safe to repeat
  EXPECT_EQ(LiveBlocks(), baseline) << "keys, values, nodes, head and bookkeeping all freed";
}

TEST_F(TypedContainersTest, ScalarKeysPointerSetsAndValuesOfEveryWidth) {
  auto ids = Record<GuestMap<be<int32_t>, GuestPtr<Widget>>>();
  auto images = Record<GuestSet<GuestPtr<Widget>>>();
  auto flags = Record<GuestMap<StlString, uint8_t>>();
  auto doubles = Record<GuestMap<StlString, be<double>>>();
  const size_t baseline = LiveBlocks();
  ids->Construct();
  images->Construct();
  flags->Construct();
  doubles->Construct();

  for (int32_t id : {5, -3, 12, 0}) ids->Insert(id, GuestPtr<Widget>(0x40001000u + 16 * (id + 3)));
  EXPECT_FALSE(ids->Insert(5, GuestPtr<Widget>(0x4000FFF0u)).inserted);
  std::vector<int32_t> order;
  for (auto entry : *ids) order.push_back(*entry.key());
  EXPECT_EQ(order, (std::vector<int32_t>{-3, 0, 5, 12})) << "signed order";
  EXPECT_EQ(ids->Find(5).value()->address(), 0x40001080u);
  EXPECT_FALSE(ids->Find(7));

  const GuestPtr<Widget> a(0x40002000u), b(0x40001000u);
  EXPECT_TRUE(images->Insert(a).inserted);
  EXPECT_TRUE(images->Insert(b).inserted);
  EXPECT_FALSE(images->Insert(a).inserted);
  EXPECT_EQ((*images->begin()).key()->address(), b.address()) << "by address";
  EXPECT_TRUE(images->Erase(b));
  EXPECT_EQ(images->size(), 1u);

  *flags->Insert("muted").node.value() = 1;
  *doubles->Insert("gamma").node.value() = 2.25;
  const auto gamma = doubles->Find("gamma");
  EXPECT_EQ(gamma.value().address() - gamma.address(), 40u);
  EXPECT_EQ(Load<double>(gamma.value().address()), 2.25) << "big-endian in guest memory";
  EXPECT_EQ(*flags->Find("muted").value(), 1);
  EXPECT_EQ(Load<uint8_t>(flags->Find("muted").address() + 40), 1);

  ids->Destroy();
  images->Destroy();
  flags->Destroy();
  doubles->Destroy();
  EXPECT_EQ(LiveBlocks(), baseline);
}

TEST_F(TypedContainersTest, OrdersGivenByTheMapCompoundKeysAndNestedContainers) {
  auto caseless = Record<GuestMap<StlString, be<int32_t>, CaselessOrder>>();
  auto shared = Record<GuestMap<NamePair, SharedRecord, NamePairOrder>>();
  auto lists = Record<GuestMap<StlString, GuestList<StlWString>>>();
  const size_t baseline = LiveBlocks();
  caseless->Construct();
  shared->Construct();
  lists->Construct();

  *caseless->Insert("Volume").node.value() = 7;
  EXPECT_FALSE(caseless->Insert("VOLUME").inserted);
  EXPECT_EQ(*caseless->Find("volume").value(), 7);

  for (auto [name, variant] : {std::pair{"TITLE", "SMALL"}, {"TITLE", "LARGE"}, {"BACKDROP", "SMALL"}}) {
    auto result = shared->Insert({name, Long(variant)}, SharedRecord{nullptr, 1});
    EXPECT_TRUE(result.inserted);
  }
  std::vector<std::string> seen;
  for (auto entry : *shared) seen.push_back(Read(GuestPtr<StlString>::FromHost(&entry.key()->name)) + "/" +
                                            Read(GuestPtr<StlString>::FromHost(&entry.key()->variant)).substr(0, 5));
  EXPECT_EQ(seen, (std::vector<std::string>{"BACKDROP/SMALL", "TITLE/LARGE", "TITLE/SMALL"}));
  EXPECT_EQ(shared->Find({"TITLE", Long("LARGE")}).value()->references, 1);
  EXPECT_FALSE(shared->Find({"TITLE", "LARGE"}));

  // A map of lists of wide strings: destroying the map destroys the lists and their strings.
  GuestPtr<GuestList<StlWString>> texts = lists->Insert("credits").node.value();
  EXPECT_TRUE(texts->empty()) << "the list value is constructed";
  Assign(texts->PushBack(), u"a long line of wide text");
  Assign(texts->PushBack(), u"another long line of text");

  caseless->Destroy();
  shared->Destroy();
  lists->Destroy();
  EXPECT_EQ(LiveBlocks(), baseline);
}

TEST_F(TypedContainersTest, ListsPushIterateEraseAndDestroyTheirElements) {
  auto texts = Record<GuestList<StlWString>>();
  auto entries = Record<GuestList<DepthEntry>>();
  auto markers = Record<GuestList<Marker>>();
  const size_t baseline = LiveBlocks();
  texts->Construct();
  entries->Construct();
  markers->Construct();

  Assign(texts->PushBack(), u"second, and long enough for the heap");
  Assign(texts->PushFront(), u"first, and long enough for the heap");
  Assign(texts->PushBack(), u"third, and long enough for the heap");
  std::vector<std::string> read;
  for (GuestPtr<StlWString> text : *texts) read.push_back(ReadWStringUtf8(text).substr(0, 5));
  EXPECT_EQ(read, (std::vector<std::string>{"first", "secon", "third"}));
  // Erasing while walking frees the string and the node.
  const size_t before_erase = LiveBlocks();
  for (auto it = texts->begin(); it != texts->end();) it = ReadWStringUtf8(*it)[0] == 's' ? texts->Erase(it) : ++it;
  EXPECT_EQ(texts->size(), 2u);
  EXPECT_EQ(LiveBlocks(), before_erase - 2);

  for (int32_t depth : {3, 1, 2}) entries->PushBack(DepthEntry{depth, GuestPtr<Widget>(0x40003000u + depth)});
  entries->PushFront(DepthEntry{0, nullptr});
  std::vector<int32_t> depths;
  for (GuestPtr<DepthEntry> entry : *entries) depths.push_back(entry->depth);
  EXPECT_EQ(depths, (std::vector<int32_t>{0, 3, 1, 2}));
  EXPECT_EQ(Load<uint32_t>(entries->untyped.head) + kListValueOffset, (*entries->begin()).address());

  GuestPtr<Marker> marker = markers->PushBack();
  Assign(GuestPtr<StlString>::FromHost(&marker->text), Long("level start"));
  marker->update = 40;

  texts->Destroy();
  entries->Destroy();
  markers->Destroy();
  markers->Destroy();
  EXPECT_EQ(LiveBlocks(), baseline) << "strings inside records destroyed too";
}

TEST_F(TypedContainersTest, VectorsGrowKeepTheirElementsAndDestroyThem) {
  auto words = Record<GuestVector<be<int32_t>>>();
  auto names = Record<GuestVector<StlString>>();
  const size_t baseline = LiveBlocks();
  words->Construct();
  names->Construct();
  for (int32_t i = 0; i < 40; ++i) words->PushBack(be<int32_t>(i * i));
  words->PushBack(*words->at(3));  // an element of the vector itself, across growth
  ASSERT_EQ(words->size(), 41u);
  EXPECT_EQ(*words->at(40), 9);
  int32_t sum = 0;
  for (GuestPtr<be<int32_t>> word : *words) sum += *word;
  EXPECT_EQ(sum, 20540 + 9);

  for (int i = 0; i < 10; ++i) Assign(names->PushBack(), Long("name " + std::to_string(i)));
  EXPECT_EQ(Read(names->at(7)), Long("name 7")) << "strings survive bytewise moves";
  names->Clear();
  EXPECT_TRUE(names->empty());
  Assign(names->PushBack(), Long("kept"));
  words->Destroy();
  names->Destroy();
  names->Destroy();
  EXPECT_EQ(LiveBlocks(), baseline);
}

TEST_F(TypedContainersTest, FrameTextLivesBelowR1ForItsScopeAndIsDestroyedAlsoByAnException) {
  const size_t baseline = LiveBlocks();
  const uint64_t r1 = ctx_.r[1];
  {
    GuestFrame frame(ctx_);
    FrameText<StlString> empty(frame);
    FrameText<StlString> narrow(frame, Long("narrow"));
    FrameText<StlWString> from_utf8(frame, "cafÃ© with a long tail");
    FrameText<StlWString> from_utf16(frame, u"wide and long enough for the heap");
    GuestPtr<char> path = FrameCText(frame, "game:\\data");
    for (uint32_t at : {empty.get().address(), narrow.get().address(), from_utf16.get().address(), path.address()}) {
      EXPECT_LT(at, r1);
      EXPECT_GT(at, ctx_.r[1]) << "the callee's r1 is lowered past the records";
    }
    EXPECT_EQ(Read(empty.get()), "");
    EXPECT_EQ(Read(narrow.get()), Long("narrow"));
    EXPECT_EQ(ReadWStringUtf8(from_utf8.get()), "cafÃ© with a long tail");
    EXPECT_EQ(Read(from_utf16.get()), u"wide and long enough for the heap");
    EXPECT_EQ(std::string(GuestToHost<const char>(path.address())), "game:\\data");

    // A string returned by value is adopted: its buffer is released with the holder.
    GuestPtr<StlWString> made = frame.Allocate<StlWString>();
    MakeWString(made, Long("returned"));
    FrameText<StlWString> adopted(frame, *made);
    EXPECT_EQ(ReadWStringUtf8(adopted.get()), Long("returned"));
  }
  EXPECT_EQ(ctx_.r[1], r1);
  EXPECT_EQ(LiveBlocks(), baseline);

  EXPECT_THROW(
      {
        GuestFrame frame(ctx_);
        FrameText<StlString> text(frame, Long("thrown past"));
        throw std::runtime_error("title exception");
      },
      std::runtime_error);
  EXPECT_EQ(ctx_.r[1], r1);
  EXPECT_EQ(LiveBlocks(), baseline) << "destroyed on the way out";
}

}  // namespace
}  // namespace rex::stl
