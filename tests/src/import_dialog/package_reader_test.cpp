// Reader of game packages and disc images, on synthetic fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "fixture_writer.h"
#include "import_dialog/game_package.h"
#include "import_dialog/import_data.h"

namespace vesk::test {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;
using Bytes = std::vector<std::uint8_t>;

constexpr char kOk[] = "<ok>";

std::string FailureOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const PackageFailure& failure) {
    return failure.what();
  }
  return kOk;
}

std::string EntriesFailure(const Bytes& package) {
  return FailureOf([&] { ReadPackageEntries(package); });
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A package with a folder, a nested file of three blocks and a short root file.
struct SmallPackage {
  PackageWriter writer;
  Bytes bytes;
  std::uint16_t long_file = 0;
  SmallPackage(PackageOptions options = {}) : writer(std::move(options)) {
    const auto dir = writer.AddDirectory("data");
    long_file = writer.AddFile("long.bin", Pattern(3 * kBlock - 100, 7), dir);
    writer.AddFile("short.txt", Text("hello"));
    bytes = writer.Build();
  }
  std::uint64_t first() const { return writer.FirstDataOffset(); }
};

// ---- digests -----------------------------------------------------------------------------------

TEST(BcryptHashTest, KnownDigestsAndReuse) {
  BcryptHash sha256(L"SHA256");
  BcryptHash sha1(L"SHA1");
  for (int round = 0; round < 2; ++round) {  // the object is ready again after each digest
    sha256.Update("abc", 3);
    EXPECT_EQ(sha256.FinishHex(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    sha1.Update("ab", 2);
    sha1.Update("c", 1);
    EXPECT_EQ(sha1.FinishHex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
  }
  EXPECT_EQ(sha256.FinishHex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha1.Finish().size(), 20u);
}

TEST(BcryptHashTest, UnknownAlgorithmFailsAsHashInitialization) {
  try {
    BcryptHash hash(L"MD5");
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "hash initialization failed");
    EXPECT_EQ(dynamic_cast<const PackageFailure*>(&error), nullptr);
  }
}

// ---- LoadPackageBytes --------------------------------------------------------------------------

Bytes PlainHeader(std::size_t size, const char* magic = "LIVE",
                  std::array<std::uint8_t, 4> title = {0x7E, 0x3D, 0x2A, 0x10}) {
  Bytes b(size, 0);
  std::memcpy(b.data(), magic, std::min<std::size_t>(4, size));
  if (size >= 0x364) std::memcpy(&b[0x360], title.data(), 4);
  return b;
}

TEST(LoadPackageBytesTest, HeaderChecksInOrder) {
  struct Row {
    const char* what;
    Bytes file;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"empty file", {}, import_text::kNotPackage},
      {"three bytes", Text("LIV"), import_text::kNotPackage},
      {"other magic", PlainHeader(40960, "CON "), import_text::kNotPackage},
      {"one byte short", PlainHeader(40959), import_text::kDamaged},
      {"short PIRS", PlainHeader(4096, "PIRS"), import_text::kDamaged},
      {"exactly 40960", PlainHeader(40960), kOk},
      {"PIRS magic", PlainHeader(40960, "PIRS"), kOk},
      {"other title", PlainHeader(40960, "LIVE", {0x7E, 0x3D, 0x2A, 0x11}), import_text::kNotTitle},
      {"title in lower nibbles", PlainHeader(40960, "LIVE", {0xE7, 0xD3, 0xA2, 0x01}),
       import_text::kNotTitle},
  };
  TempDir dir;
  for (const Row& row : rows) {
    const fs::path path = dir / "package";
    WriteFile(path, row.file);
    Bytes loaded;
    EXPECT_EQ(FailureOf([&] { loaded = LoadPackageBytes(path).bytes; }), row.expected) << row.what;
    if (row.expected == kOk) {
      EXPECT_EQ(loaded, row.file) << row.what;
    }
  }
  EXPECT_EQ(FailureOf([&] { LoadPackageBytes(dir / "missing"); }), import_text::kCannotOpen);
  EXPECT_EQ(FailureOf([&] { LoadPackageBytes(dir.path()); }), import_text::kCannotOpen);
}

TEST(LoadPackageBytesTest, OversizedPackageIsRefusedBeforeItIsRead) {
  TempDir dir;
  const fs::path path = dir / "huge";
  WriteFile(path, PlainHeader(40960));
  fs::resize_file(path, kMaxPackageBytes + 1);  // a hole: costs nothing unless it is read
  EXPECT_EQ(FailureOf([&] { LoadPackageBytes(path); }), import_text::kUnsupportedType);
}

// ---- package structure -------------------------------------------------------------------------

TEST(ReadPackageEntriesTest, ReadsFoldersFilesAndNestedPaths) {
  SmallPackage p;
  std::vector<std::string> seen;
  const auto entries = ReadPackageEntries(p.bytes, [&](const PackageEntry& e) {
    seen.push_back(e.relative_path + ":" + std::to_string(e.data.size()));
  });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].relative_path, "data");
  EXPECT_TRUE(entries[0].is_directory);
  EXPECT_EQ(entries[1].relative_path, "data/long.bin");
  EXPECT_EQ(entries[1].data, Pattern(3 * kBlock - 100, 7));
  EXPECT_EQ(entries[2].data, Text("hello"));
  EXPECT_EQ(seen, (std::vector<std::string>{"data:0", (fs::path("data") / "long.bin").string() +
                                                          ":12188",
                                            "short.txt:5"}));
}

TEST(ReadPackageEntriesTest, HeaderChecks) {
  struct Row {
    const char* what;
    std::function<void(PackageOptions&)> change;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"valid", [](PackageOptions&) {}, kOk},
      {"block volume type 1", [](PackageOptions& o) { o.descriptor_type = 1; },
       import_text::kUnsupportedType},
      {"descriptor size 0x23", [](PackageOptions& o) { o.descriptor_size = 0x23; },
       import_text::kUnsupportedType},
      {"writable layout", [](PackageOptions& o) { o.volume_flags = 2; },
       import_text::kUnsupportedType},
      {"other flag bits kept", [](PackageOptions& o) { o.volume_flags = 3; }, kOk},
      {"28900 blocks", [](PackageOptions& o) { o.allocated_blocks = 28900; }, kOk},
      {"28901 blocks", [](PackageOptions& o) { o.allocated_blocks = 28901; },
       import_text::kUnsupportedType},
      {"unaligned header size", [](PackageOptions& o) { o.header_size = 0xA001; }, kOk},
      {"no table blocks", [](PackageOptions& o) { o.table_blocks = 0; }, kOk},
  };
  for (const Row& row : rows) {
    PackageOptions options;
    row.change(options);
    SmallPackage p(options);
    EXPECT_EQ(EntriesFailure(p.bytes), row.expected) << row.what;
  }
  EXPECT_EQ(EntriesFailure(Bytes(0x3AC, 0)), import_text::kDamaged);
}

TEST(ReadPackageEntriesTest, BlockChainsAndHashTables) {
  struct Row {
    const char* what;
    std::function<void(SmallPackage&)> damage;
    std::string expected;
  };
  auto first_of_long = [](SmallPackage& p) { return p.writer.FirstBlockOf(p.long_file); };
  const std::vector<Row> rows = {
      {"intact", [](SmallPackage&) {}, kOk},
      {"chain loops back to its start",
       [&](SmallPackage& p) { SetNextBlock(p.bytes, p.first(), first_of_long(p) + 1, first_of_long(p)); },
       import_text::kDamaged},
      {"chain loops on itself",
       [&](SmallPackage& p) { SetNextBlock(p.bytes, p.first(), first_of_long(p), first_of_long(p)); },
       import_text::kDamaged},
      {"chain leaves the allocated blocks",
       [&](SmallPackage& p) {
         SetNextBlock(p.bytes, p.first(), first_of_long(p), p.writer.AllocatedBlocks());
       },
       import_text::kDamaged},
      {"data byte changed",
       [&](SmallPackage& p) { p.bytes[BlockOffset(p.first(), first_of_long(p) + 2) + 5] ^= 1; },
       import_text::kDamaged},
      {"hash byte changed",
       [&](SmallPackage& p) { p.bytes[HashEntryOffset(p.first(), first_of_long(p)) + 19] ^= 0x80; },
       import_text::kDamaged},
      {"hash byte 20 is not read",
       [&](SmallPackage& p) { p.bytes[HashEntryOffset(p.first(), first_of_long(p)) + 20] ^= 0xFF; },
       kOk},
      {"last block cut off", [](SmallPackage& p) { p.bytes.resize(p.bytes.size() - 1); },
       import_text::kDamaged},
      {"file table start out of range",
       [](SmallPackage& p) { p.bytes[0x37E] = std::uint8_t(p.writer.AllocatedBlocks()); },
       import_text::kDamaged},
      {"file table longer than its chain", [](SmallPackage& p) { p.bytes[0x37C] = 2; },
       import_text::kDamaged},
  };
  for (const Row& row : rows) {
    SmallPackage p;
    row.damage(p);
    EXPECT_EQ(EntriesFailure(p.bytes), row.expected) << row.what;
  }
}

TEST(ReadPackageEntriesTest, FileTableChainThatReturnsIsDamaged) {
  PackageWriter writer;
  for (int i = 0; i < 70; ++i) writer.AddFile("f" + std::to_string(i), Text("x"));
  Bytes bytes = writer.Build();
  ASSERT_EQ(writer.TableBlocks(), 2u);
  ASSERT_EQ(ReadPackageEntries(bytes).size(), 70u);
  SetNextBlock(bytes, writer.FirstDataOffset(), 1, 0);
  bytes[0x37C] = 3;
  EXPECT_EQ(EntriesFailure(bytes), import_text::kDamaged);
}

TEST(ReadPackageEntriesTest, SizeBeyondTheChainIsDamage) {
  PackageWriter writer;
  FixtureEntry cut;
  cut.name = "cut.bin";
  cut.data = Text("abc");
  cut.size = kBlock + 1;  // one block of data, a size that asks for a second one
  writer.Add(cut);
  EXPECT_EQ(EntriesFailure(writer.Build()), import_text::kDamaged);
}

TEST(ReadPackageEntriesTest, LargeAndEmptyFiles) {
  // 400 blocks: the chain runs from the first group of 170 blocks into the third, past the
  // level-1 table.
  PackageWriter writer;
  const Bytes big = Pattern(400 * kBlock - 1, 3);
  writer.AddFile("big.bin", big);
  FixtureEntry empty;
  empty.name = "empty.bin";
  empty.first_block = 0xFFFFFF;  // a file of size 0 reads no block
  writer.Add(empty);
  const auto entries = ReadPackageEntries(writer.Build());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].data, big);
  EXPECT_TRUE(entries[1].data.empty());
  EXPECT_FALSE(entries[1].is_directory);
}

TEST(ReadPackageEntriesTest, BlocksSharedBetweenFilesCannotOutgrowThePackage) {
  auto build = [](int sharers) {
    PackageWriter writer;
    const auto owner = writer.AddFile("owner.bin", Pattern(3 * kBlock, 1));
    (void)owner;
    for (int i = 0; i < sharers; ++i) {
      FixtureEntry e;
      e.name = "share" + std::to_string(i);
      e.first_block = 1;  // the owner's first block
      e.size = kBlock;
      writer.Add(e);
    }
    return writer.Build();
  };
  EXPECT_EQ(EntriesFailure(build(1)), kOk);
  EXPECT_EQ(EntriesFailure(build(20)), import_text::kDamaged);
}

TEST(ReadPackageEntriesTest, EntryNames) {
  struct Row {
    std::string name;
    std::optional<std::uint8_t> length;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"x", 0, import_text::kDamaged},  // empty: length 0 behind a non-zero first byte
      {".", {}, import_text::kDamaged},
      {"..", {}, import_text::kDamaged},
      {"a/b", {}, import_text::kDamaged},
      {"a\\b", {}, import_text::kDamaged},
      {"c:x", {}, import_text::kDamaged},
      {std::string("a\0b", 3), {}, import_text::kDamaged},
      {"abc", 5, import_text::kDamaged},  // the length reaches the zero bytes after the name
      {std::string(40, 'n'), 41, import_text::kDamaged},
      {"CON", {}, import_text::kDamaged},
      {"con.txt", {}, import_text::kDamaged},
      {"Nul", {}, import_text::kDamaged},
      {"aux .pak", {}, import_text::kDamaged},
      {"COM1", {}, import_text::kDamaged},
      {"lpt9.bin", {}, import_text::kDamaged},
      {"CONOUT$", {}, import_text::kDamaged},
      {"CONSOLE", {}, kOk},
      {"COM10", {}, kOk},
      {"...", {}, kOk},
      {".hidden", {}, kOk},
      {std::string(40, 'n'), {}, kOk},
  };
  for (const Row& row : rows) {
    PackageWriter writer;
    FixtureEntry e;
    e.name = row.name;
    e.name_length = row.length;
    e.data = Text("x");
    writer.Add(e);
    EXPECT_EQ(EntriesFailure(writer.Build()), row.expected) << "name \"" << row.name << "\"";
  }
  // A zero first name byte is not an entry: it ends the table block.
  PackageWriter ends;
  ends.AddFile(std::string("\0x", 2), Text("x"));
  EXPECT_TRUE(ReadPackageEntries(ends.Build()).empty());
}

TEST(ReadPackageEntriesTest, DeeplyNestedFoldersCannotBlowUpThePaths) {
  // 2000 folders, each inside the one before, with 40-character names: the paths alone would
  // take about 80 MB.
  PackageWriter writer;
  std::uint16_t parent = kRoot;
  for (int i = 0; i < 2000; ++i) parent = writer.AddDirectory(std::string(40, 'd'), parent);
  EXPECT_EQ(EntriesFailure(writer.Build()), import_text::kDamaged);
}

TEST(ReadPackageEntriesTest, ParentIndices) {
  struct Row {
    const char* what;
    std::uint16_t parent_of_last;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"earlier folder", 1, kOk},
      {"its own position", 2, import_text::kDamaged},
      {"a later entry", 3, import_text::kDamaged},
      {"root", kRoot, kOk},
  };
  for (const Row& row : rows) {
    PackageWriter writer;
    const auto a = writer.AddDirectory("a");
    writer.AddDirectory("b", a);
    writer.AddFile("c", Text("c"), row.parent_of_last);
    writer.AddFile("d", Text("d"));
    const Bytes bytes = writer.Build();
    EXPECT_EQ(EntriesFailure(bytes), row.expected) << row.what;
    if (row.expected == kOk && row.parent_of_last == 1) {
      EXPECT_EQ(ReadPackageEntries(bytes)[2].relative_path, "a/b/c");
    }
  }
}

TEST(ReadPackageBlockTest, RefusesBlocksOutsideTheAllocation) {
  SmallPackage p;
  BcryptHash sha1(L"SHA1");
  const auto allocated = p.writer.AllocatedBlocks();
  EXPECT_EQ(FailureOf([&] { ReadPackageBlock(p.bytes, p.first(), allocated, allocated, sha1); }),
            import_text::kDamaged);
  const auto [data, next] = ReadPackageBlock(p.bytes, p.first(), allocated, 1, sha1);
  EXPECT_EQ(data.size(), kBlock);
  EXPECT_EQ(next, 2u);
  // A header size near 4 GiB puts every block beyond the bytes; the offsets do not wrap.
  EXPECT_EQ(FailureOf([&] { ReadPackageBlock(p.bytes, 0xFFFFF000ull, allocated, 1, sha1); }),
            import_text::kDamaged);
}

// ---- disc images -------------------------------------------------------------------------------

// A stream over a file that counts its seeks, to see how much of an image a walk touches.
class CountingBuf : public std::filebuf {
 public:
  int seeks = 0;

 protected:
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    ++seeks;
    return std::filebuf::seekpos(pos, which);
  }
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
    ++seeks;
    return std::filebuf::seekoff(off, dir, which);
  }
};

struct DiscRead {
  std::optional<Bytes> package;
  std::string failure = kOk;
  int seeks = 0;
};

DiscRead ReadDisc(const fs::path& path) {
  CountingBuf buf;
  buf.open(path, std::ios::in | std::ios::binary);
  std::istream in(&buf);
  DiscRead result;
  result.failure = FailureOf([&] { result.package = ReadDiscPackage(in); });
  result.seeks = buf.seeks;
  return result;
}

Bytes ValidPackage() {
  PackageWriter writer;
  writer.AddFile("default.xex", Pattern(5000, 11));
  return writer.Build();
}

TEST(ReadDiscPackageTest, FindsThePackageAtEveryPartitionBase) {
  const Bytes package = ValidPackage();
  TempDir dir;
  for (std::uint64_t base : package_format::kDiscPartitionBases) {
    DiscImageWriter disc(base);
    disc.SetTree(DiscWithPackage(package));
    const fs::path path = dir / "disc.iso";
    disc.Write(path);
    const DiscRead read = ReadDisc(path);
    ASSERT_EQ(read.failure, kOk) << base;
    ASSERT_TRUE(read.package.has_value()) << base;
    EXPECT_EQ(*read.package, package) << base;
    EXPECT_EQ(LoadPackageBytes(path).bytes, package) << base;
  }
}

TEST(ReadDiscPackageTest, WhichFilesQualify) {
  const Bytes package = ValidPackage();
  struct Row {
    const char* what;
    DiscNode root;
    std::string expected;
  };
  auto in_folders = [](std::string title, std::string content, DiscNode file) {
    return DiscDir("", {DiscDir(std::move(title), {DiscDir(std::move(content), {std::move(file)})})});
  };
  std::vector<Row> rows;
  rows.push_back({"usual place", DiscWithPackage(package), kOk});
  rows.push_back({"lower-case folders", in_folders("7e3d2a10", "000d0000", DiscFile("p", package)),
                  kOk});
  rows.push_back({"0x9FFF bytes",
                  in_folders("7E3D2A10", "000D0000", DiscFile("p", Bytes(0x9FFF, 1))),
                  import_text::kDiscWithoutTitle});
  rows.push_back({"other title folder",
                  in_folders("7E3D2A11", "000D0000", DiscFile("p", package)),
                  import_text::kDiscWithoutTitle});
  rows.push_back({"package folder is a file's name",
                  DiscDir("", {DiscDir("7E3D2A10", {DiscFile("000D0000", package)})}),
                  import_text::kDiscWithoutTitle});
  rows.push_back({"empty disc", DiscDir("", {}), import_text::kDiscWithoutTitle});
  rows.push_back({"package without magic",
                  in_folders("7E3D2A10", "000D0000", DiscFile("p", Bytes(0xA000, 0))),
                  import_text::kNotPackage});
  {
    DiscNode cut = DiscFile("p", package);
    cut.size = std::uint32_t(package.size() + 4096 * 1024);  // reaches past the image's end
    rows.push_back({"package past the end", in_folders("7E3D2A10", "000D0000", cut),
                    import_text::kDamaged});
  }
  TempDir dir;
  for (const Row& row : rows) {
    DiscImageWriter disc(0);
    disc.SetTree(row.root);
    disc.Write(dir / "disc.iso");
    const DiscRead read = ReadDisc(dir / "disc.iso");
    EXPECT_EQ(read.failure, row.expected) << row.what;
    if (row.expected == kOk) {
      EXPECT_EQ(read.package, package) << row.what;
    }
  }
}

TEST(ReadDiscPackageTest, DepthLimit) {
  const Bytes package = ValidPackage();
  TempDir dir;
  for (int depth : {8, 9}) {
    // The package's own folder sits at `depth` below the root.
    DiscNode node = DiscDir("000D0000", {DiscFile("p", package)});
    node = DiscDir("7E3D2A10", {node});
    for (int level = depth - 2; level >= 1; --level) node = DiscDir("D" + std::to_string(level), {node});
    DiscImageWriter disc(0);
    disc.SetTree(DiscDir("", {node}));
    disc.Write(dir / "disc.iso");
    EXPECT_EQ(ReadDisc(dir / "disc.iso").failure,
              depth == 8 ? std::string(kOk) : std::string(import_text::kDiscWithoutTitle))
        << depth;
  }
}

// Hand-made directories: `entries` are placed at the given 4-byte aligned offsets.
std::vector<std::uint8_t> RawDirectory(std::size_t size,
                                       const std::vector<std::pair<std::size_t, Bytes>>& entries) {
  Bytes dir(size, 0xFF);
  for (const auto& [offset, entry] : entries) std::memcpy(&dir[offset], entry.data(), entry.size());
  return dir;
}

// The title's folder with its content folder and the package file in it, written by hand; returns
// the title folder's sector for a test that builds the root directory itself.
auto PlaceTitleFolder(DiscImageWriter& disc, const Bytes& package) {
  const auto content = disc.Allocate(kSector);
  const auto file = disc.Allocate(package.size());
  disc.Put(file, package);
  disc.Put(content, RawDirectory(kSector, {{0, DirEntry(0, 0, file, std::uint32_t(package.size()), 0, "P")}}));
  const auto title = disc.Allocate(kSector);
  disc.Put(title, RawDirectory(kSector, {{0, DirEntry(0, 0, content, kSector, 0x10, "000D0000")}}));
  return title;
}

TEST(ReadDiscPackageTest, ChildLinksThatLoopAreVisitedOnce) {
  const Bytes package = ValidPackage();
  DiscImageWriter disc(0);
  const auto title = PlaceTitleFolder(disc, package);
  // Root: entry 0 and entry 1 name each other as left child; entry 1 leads to the package.
  const auto root = disc.Allocate(kSector);
  disc.Put(root, RawDirectory(kSector, {{0, DirEntry(8, 0, 1, 4, 0, "AA")},
                                        {32, DirEntry(0, 0, title, kSector, 0x10, "7E3D2A10")}}));
  disc.SetRoot(root, kSector);
  TempDir dir;
  disc.Write(dir / "disc.iso");
  const DiscRead read = ReadDisc(dir / "disc.iso");
  EXPECT_EQ(read.failure, kOk);
  EXPECT_EQ(read.package, package);
}

TEST(ReadDiscPackageTest, AFolderNamedTwiceIsFoundThroughEitherName) {
  // Two entries name one directory; the first name does not lead to the package, the second does.
  const Bytes package = ValidPackage();
  struct Row {
    const char* what;
    bool share_title_folder;  // else the content folder is shared, inside the title folder
  };
  for (const Row& row : {Row{"title folder shared", true}, Row{"content folder shared", false}}) {
    DiscImageWriter disc(0);
    const auto title = PlaceTitleFolder(disc, package);
    std::uint32_t root_target = title;
    if (!row.share_title_folder) {
      // The title folder again, with "OTHER" before "000D0000", both naming the content folder.
      const auto content = disc.Allocate(kSector);
      const auto file = disc.Allocate(package.size());
      disc.Put(file, package);
      disc.Put(content,
               RawDirectory(kSector, {{0, DirEntry(0, 0, file, std::uint32_t(package.size()), 0, "P")}}));
      root_target = disc.Allocate(kSector);
      disc.Put(root_target, RawDirectory(kSector, {{0, DirEntry(0, 8, content, kSector, 0x10, "OTHER")},
                                                   {32, DirEntry(0, 0, content, kSector, 0x10, "000D0000")}}));
    }
    const auto root = disc.Allocate(kSector);
    // "AAA" names the same folder as "7E3D2A10", and comes first.
    disc.Put(root, RawDirectory(kSector, {{0, DirEntry(0, 8, root_target, kSector, 0x10, "AAA")},
                                          {32, DirEntry(0, 0, root_target, kSector, 0x10, "7E3D2A10")}}));
    disc.SetRoot(root, kSector);
    TempDir dir;
    disc.Write(dir / "disc.iso");
    const DiscRead read = ReadDisc(dir / "disc.iso");
    EXPECT_EQ(read.failure, kOk) << row.what;
    EXPECT_EQ(read.package, package) << row.what;
  }
}

TEST(ReadDiscPackageTest, DirectoriesThatNameEachOtherAreWalkedOnce) {
  // Every entry of the root names the root itself: a walk that re-entered directories would read
  // thousands of them (up to the depth and count limits) before giving up.
  DiscImageWriter disc(0);
  const auto root = disc.Allocate(64 * kSector);
  std::vector<std::pair<std::size_t, Bytes>> entries;
  for (std::uint16_t i = 0; i < 200; ++i) {
    const std::uint16_t right = i + 1 < 200 ? std::uint16_t((i + 1) * 8) : 0;
    entries.push_back({std::size_t(i) * 32, DirEntry(0, right, root, 64 * kSector, 0x10, "LOOP" + std::to_string(i))});
  }
  disc.Put(root, RawDirectory(64 * kSector, entries));
  disc.SetRoot(root, 64 * kSector);
  TempDir dir;
  disc.Write(dir / "disc.iso");
  const DiscRead read = ReadDisc(dir / "disc.iso");
  EXPECT_EQ(read.failure, import_text::kDiscWithoutTitle);
  EXPECT_LT(read.seeks, 20);
}

TEST(ReadDiscPackageTest, LongChainOfEntriesInOneDirectory) {
  // 16000 entries, each the right child of the one before: the package folder is the last.
  const Bytes package = ValidPackage();
  DiscImageWriter disc(0);
  const auto title = PlaceTitleFolder(disc, package);
  constexpr std::size_t kCount = 16000, kStride = 16;
  const std::uint32_t size = kCount * kStride + 16;  // room for the longer last entry
  std::vector<std::pair<std::size_t, Bytes>> entries;
  for (std::size_t i = 0; i + 1 < kCount; ++i) {
    entries.push_back({i * kStride, DirEntry(0, std::uint16_t((i + 1) * kStride / 4), 1, 0, 0, "F")});
  }
  entries.push_back({(kCount - 1) * kStride, DirEntry(0, 0, title, kSector, 0x10, "7E3D2A10")});
  const auto root = disc.Allocate(size);
  disc.Put(root, RawDirectory(size, entries));
  disc.SetRoot(root, size);
  TempDir dir;
  disc.Write(dir / "disc.iso");
  const DiscRead read = ReadDisc(dir / "disc.iso");
  EXPECT_EQ(read.failure, kOk);
  EXPECT_EQ(read.package, package);
}

TEST(ReadDiscPackageTest, MalformedEntriesAreSkipped) {
  const Bytes package = ValidPackage();
  DiscImageWriter disc(0);
  const auto title = PlaceTitleFolder(disc, package);
  // Root of 64 bytes: entry 0's right child has a name running past the end of the directory;
  // its left child is the title folder, whose own right child lies outside the directory.
  Bytes long_name = DirEntry(0, 0, 1, 1, 0, "");
  long_name[13] = 200;
  const auto root = disc.Allocate(kSector);
  Bytes root_bytes = RawDirectory(64, {{0, DirEntry(8, 4, 1, 0, 0, "A")},
                                       {16, long_name},
                                       {32, DirEntry(0, 100, title, kSector, 0x10, "7E3D2A10")}});
  disc.Put(root, root_bytes);
  disc.SetRoot(root, 64);
  TempDir dir;
  disc.Write(dir / "disc.iso");
  EXPECT_EQ(ReadDisc(dir / "disc.iso").package, package);
}

TEST(ReadDiscPackageTest, ShortReadsAreDamage) {
  TempDir dir;
  {  // the volume descriptor's root fields are cut off
    Bytes image(0x10000 + 20, 0);
    std::memcpy(&image[0x10000], "MICROSOFT*XBOX*MEDIA", 20);
    WriteFile(dir / "cut.iso", image);
    EXPECT_EQ(ReadDisc(dir / "cut.iso").failure, import_text::kDamaged);
  }
  {  // the root directory lies past the end of the image
    DiscImageWriter disc(0);
    disc.SetRoot(100000, 2048);
    disc.Write(dir / "far.iso");
    EXPECT_EQ(ReadDisc(dir / "far.iso").failure, import_text::kDamaged);
  }
  {  // a root directory above 1 MiB is skipped, not read
    DiscImageWriter disc(0);
    disc.SetRoot(100000, 0x100001);
    disc.Write(dir / "big.iso");
    EXPECT_EQ(ReadDisc(dir / "big.iso").failure, import_text::kDiscWithoutTitle);
  }
}

TEST(ReadDiscPackageTest, NotADisc) {
  TempDir dir;
  WriteFile(dir / "p", ValidPackage());
  const DiscRead read = ReadDisc(dir / "p");
  EXPECT_EQ(read.failure, kOk);
  EXPECT_FALSE(read.package.has_value());
}

TEST(ReadDiscPackageTest, PackageHoldingTheDiscMarkIsTakenForADisc) {
  PackageWriter writer;
  writer.AddFile("default.xex", Pattern(100 * kBlock, 2));
  Bytes bytes = writer.Build();
  ASSERT_GT(bytes.size(), 0x10000u + 28);
  std::memcpy(&bytes[0x10000], "MICROSOFT*XBOX*MEDIA", 20);
  std::memset(&bytes[0x10014], 0, 8);
  TempDir dir;
  WriteFile(dir / "p", bytes);
  EXPECT_EQ(FailureOf([&] { LoadPackageBytes(dir / "p"); }), import_text::kDiscWithoutTitle);
}

}  // namespace
}  // namespace vesk::test

namespace vesk::test {
namespace {

// Random damage to the parts of a package and of a disc image that the reader interprets: each
// damaged copy is either read or refused with a user-facing text, never anything else.
TEST(RandomDamageTest, PackageHeaderTablesAndHashes) {
  SmallPackage p;
  const std::uint64_t table = fixtures::BlockOffset(p.first(), 0);
  const std::uint64_t hashes = fixtures::HashEntryOffset(p.first(), 0);
  std::uint32_t x = 12345;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  for (int round = 0; round < 2000; ++round) {
    Bytes bytes = p.bytes;
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t r = next();
      std::uint64_t at = 0;
      switch (r % 3) {
        case 0: at = 0x340 + (r >> 8) % (0x3AD - 0x340); break;
        case 1: at = table + (r >> 8) % (3 * 64); break;
        default: at = hashes + (r >> 8) % (5 * 24); break;
      }
      bytes[at] = std::uint8_t(next());
    }
    try {
      ReadPackageEntries(bytes);
    } catch (const PackageFailure&) {
    }
  }
}

TEST(RandomDamageTest, DiscDirectories) {
  DiscImageWriter disc(0);
  disc.SetTree(DiscWithPackage(ValidPackage()));
  TempDir dir;
  disc.Write(dir / "disc.iso");
  const Bytes image = ReadFile(dir / "disc.iso");
  // The directories are laid out after the files, at the end of the image.
  const std::size_t from = image.size() - 5 * kSector;
  std::uint32_t x = 777;
  for (int round = 0; round < 2000; ++round) {
    std::string damaged(image.begin(), image.end());
    for (int k = 0; k < 4; ++k) {
      x = x * 1103515245u + 12345u;
      damaged[from + (x >> 8) % (5 * kSector)] = char(x >> 3);
    }
    std::istringstream in(damaged);
    try {
      ReadDiscPackage(in);
    } catch (const PackageFailure&) {
    }
  }
}

}  // namespace
}  // namespace vesk::test
