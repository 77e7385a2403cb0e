// The import on synthetic packages and disc images: check, copy, and an untouched game folder
// whenever it fails.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <thread>

#include "app_support.h"
#include "fixture_writer.h"
#include "required_tables.h"
#include "import_dialog/game_import.h"

namespace vesk::test {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;
using Bytes = std::vector<std::uint8_t>;

// An executable image: its header's magic, then anything.
Bytes XexImage(std::size_t size, std::uint32_t seed) {
  Bytes b = Pattern(size, seed);
  std::copy_n("XEX2", 4, b.begin());
  return b;
}

const Bytes kXex = XexImage(9000, 1);
const Bytes kMain = Pattern(5 * kBlock + 17, 2);
const Bytes kEn = Pattern(300, 3);

// The digests of the fixture's game files, standing in for the supported version's.
struct FixtureVersion {
  std::string xex = Sha256Hex(kXex), main = Sha256Hex(kMain), en = Sha256Hex(kEn);
  RequiredFileTable table() const {
    return {{{"default.xex", xex}, {"main.pak", main}, {"en.pak", en}}};
  }
};
const FixtureVersion& Version() {
  static const FixtureVersion version;
  return version;
}

// A complete game: folders, nested files and the three required files.
PackageWriter GamePackage() {
  PackageWriter w;
  w.AddFile("main.pak", kMain);
  const auto data = w.AddDirectory("data");
  const auto sub = w.AddDirectory("sub", data);
  w.AddFile("level1.dat", Pattern(2 * kBlock, 4), data);
  w.AddFile("deep.bin", Pattern(123, 5), sub);
  w.AddDirectory("empty");
  w.AddFile("en.pak", kEn);
  w.AddFile("zero.bin", {});
  w.AddFile("default.xex", kXex);
  return w;
}

// Every folder and file under `root`, with file contents.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  if (!fs::is_directory(root)) {
    const Bytes b = ReadFile(root);
    out[""] = std::string(b.begin(), b.end());
    return out;
  }
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).generic_string();
    if (e.is_directory()) {
      out[rel + "/"] = "";
    } else {
      const Bytes b = ReadFile(e.path());
      out[rel] = std::string(b.begin(), b.end());
    }
  }
  return out;
}

std::string S(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Runs `body` while the `read_only` folders cannot be written, even by root, and the `writable`
// ones (inside them) can. Tries a mount namespace of one thread of its own with read-only bind
// mounts, which nothing outside that thread sees; then, for an ordinary user, the folders'
// permissions. False, without running `body`, when neither is possible (root without the right
// to mount).
bool WhileReadOnly(const std::vector<fs::path>& read_only, const std::vector<fs::path>& writable,
                   const std::function<void()>& body) {
  bool mounted = false;
  std::thread([&] {
    const auto bind = [](const fs::path& p, unsigned long flags) {
      return ::mount(p.c_str(), p.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
             ::mount(nullptr, p.c_str(), nullptr, MS_REMOUNT | MS_BIND | flags, nullptr) == 0;
    };
    // Private first, so that no mount made here reaches the rest of the system.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return;
    for (const fs::path& p : read_only) {
      if (!bind(p, MS_RDONLY)) return;
    }
    for (const fs::path& p : writable) {
      if (!bind(p, 0)) return;
    }
    mounted = true;
    body();
  }).join();  // the namespace ends with its thread
  if (mounted) return true;
  if (::geteuid() == 0) return false;
  std::vector<fs::perms> saved;
  for (const fs::path& p : read_only) {
    saved.push_back(fs::status(p).permissions());
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_exec);
  }
  body();
  for (std::size_t i = 0; i < read_only.size(); ++i) fs::permissions(read_only[i], saved[i]);
  return true;
}

class ImportTest : public ::testing::Test {
 protected:
  fs::path WritePackage(PackageWriter writer, const std::string& name = "package.bin") {
    const fs::path path = tmp_ / name;
    WriteFile(path, writer.Build());
    return path;
  }
  ImportResult Import(const fs::path& package, const fs::path& folder) {
    return ImportGamePackage(package, folder, Version().table());
  }
  // A game folder that already holds an older game.
  void PopulateOldGame() {
    fs::create_directories(game_ / "data");
    WriteFile(game_ / "main.pak", Pattern(10, 50));
    WriteFile(game_ / "keep.txt", Pattern(20, 51));
    WriteFile(game_ / "data" / "level1.dat", Pattern(30, 52));
  }
  // Nothing but the package file and the game folder beside it: no staging folder left behind.
  void ExpectNoLeftovers() {
    for (const auto& e : fs::directory_iterator(tmp_.path())) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name == "game" || name.ends_with(".bin") || name.ends_with(".iso")) << name;
    }
  }

  TempDir tmp_;
  fs::path game_ = tmp_ / "game";
};

TEST_F(ImportTest, CopiesEveryFolderAndFileByteForByte) {
  const auto result = Import(WritePackage(GamePackage()), game_);
  ASSERT_TRUE(result.success) << result.message;
  EXPECT_TRUE(result.message.empty());
  const std::map<std::string, std::string> expected = {
      {"main.pak", S(kMain)},
      {"data/", ""},
      {"data/sub/", ""},
      {"data/level1.dat", S(Pattern(2 * kBlock, 4))},
      {"data/sub/deep.bin", S(Pattern(123, 5))},
      {"empty/", ""},
      {"en.pak", S(kEn)},
      {"zero.bin", ""},
      {"default.xex", S(kXex)},
  };
  EXPECT_EQ(Snapshot(game_), expected);
  ExpectNoLeftovers();
}

TEST_F(ImportTest, ImportsFromADiscImage) {
  DiscImageWriter disc(0x2080000);
  disc.SetTree(DiscWithPackage(GamePackage().Build()));
  disc.Write(tmp_ / "disc.iso");
  const auto result = Import(tmp_ / "disc.iso", game_);
  ASSERT_TRUE(result.success) << result.message;
  EXPECT_EQ(S(ReadFile(game_ / "default.xex")), S(kXex));
  EXPECT_EQ(S(ReadFile(game_ / "data" / "sub" / "deep.bin")), S(Pattern(123, 5)));
  ExpectNoLeftovers();
}

TEST_F(ImportTest, RequiredFilesDecideTheVersion) {
  struct Row {
    const char* what;
    std::vector<std::pair<std::string, Bytes>> root_files;
    bool xex_in_folder;
    std::string expected;
  };
  const Bytes other = Pattern(50, 77);
  const std::vector<Row> rows = {
      {"only main.pak", {{"main.pak", kMain}}, false, import_text::kUnsupportedVersion},
      {"only en.pak", {{"en.pak", kEn}}, false, import_text::kUnsupportedVersion},
      {"only default.xex", {{"default.xex", kXex}}, false, import_text::kUnsupportedVersion},
      {"none of the three", {{"readme.txt", other}}, false, import_text::kNoGame},
      {"default.xex only in a folder", {}, true, import_text::kNoGame},
      {"Default.xex in other letter case",
       {{"Default.xex", kXex}, {"main.pak", kMain}, {"en.pak", kEn}}, false,
       import_text::kUnsupportedVersion},
      {"executable image differs",
       {{"default.xex", other}, {"main.pak", kMain}, {"en.pak", kEn}}, false,
       import_text::kUnsupportedVersion},
      {"en.pak differs",
       {{"default.xex", kXex}, {"main.pak", kMain}, {"en.pak", other}}, false,
       import_text::kUnsupportedVersion},
      {"a later copy replaces an earlier one",
       {{"default.xex", other}, {"main.pak", kMain}, {"en.pak", kEn}, {"default.xex", kXex}},
       false, ""},
  };
  for (const Row& row : rows) {
    PackageWriter w;
    for (const auto& [name, data] : row.root_files) w.AddFile(name, data);
    if (row.xex_in_folder) w.AddFile("default.xex", kXex, w.AddDirectory("bin"));
    const fs::path folder = tmp_ / "new" / "game";
    const auto result = Import(WritePackage(std::move(w)), folder);
    EXPECT_EQ(result.success, row.expected.empty()) << row.what;
    EXPECT_EQ(result.message, row.expected) << row.what;
    if (!result.success) {
      EXPECT_FALSE(fs::exists(tmp_ / "new")) << row.what;
    }  // no trace
    fs::remove_all(tmp_ / "new");
  }
}

// ---- the list of game files that ships with the program -----------------------------------------

constexpr char kNotVerified[] = "game version not verified";

TEST_F(ImportTest, ShippedListAcceptsTheFilesUnverifiedAndSaysSoOnce) {
  const RequiredFileTable shipped = LoadRequiredFiles(VESK_GAME_FILES_LIST);
  for (std::size_t row = 0; row < shipped.size(); ++row) {
    EXPECT_EQ(shipped[row].name, kRequiredFileNames[row]);
    EXPECT_EQ(shipped[row].sha256, "") << "a digest nobody here can check ships in the list";
  }
  LogCapture log;
  const auto result = ImportGamePackage(WritePackage(GamePackage()), game_, shipped);
  ASSERT_TRUE(result.success) << result.message;
  EXPECT_EQ(S(ReadFile(game_ / "default.xex")), S(kXex));
  EXPECT_EQ(log.Count(kNotVerified), 1);
  EXPECT_TRUE(log.Has("no expected digest is known for default.xex, main.pak, en.pak"));
}

TEST_F(ImportTest, RowsWithoutADigestNeedTheFileAndTheImageHeader) {
  const RequiredFileTable unverified = TableWithDigests({});
  const Bytes other = Pattern(50, 77);
  struct Row {
    const char* what;
    std::vector<std::pair<std::string, Bytes>> root_files;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"main.pak missing", {{"default.xex", kXex}, {"en.pak", kEn}}, import_text::kUnsupportedVersion},
      {"en.pak missing", {{"default.xex", kXex}, {"main.pak", kMain}}, import_text::kUnsupportedVersion},
      {"default.xex missing", {{"main.pak", kMain}, {"en.pak", kEn}}, import_text::kUnsupportedVersion},
      {"none of the three", {{"readme.txt", other}}, import_text::kNoGame},
      {"default.xex without the image header",
       {{"default.xex", other}, {"main.pak", kMain}, {"en.pak", kEn}}, import_text::kUnsupportedVersion},
      {"default.xex shorter than the header",
       {{"default.xex", Bytes{'X', 'E', 'X'}}, {"main.pak", kMain}, {"en.pak", kEn}},
       import_text::kUnsupportedVersion},
      {"any content of the other two",
       {{"default.xex", XexImage(10, 5)}, {"main.pak", other}, {"en.pak", Bytes{}}}, ""},
  };
  for (const Row& row : rows) {
    PackageWriter w;
    for (const auto& [name, data] : row.root_files) w.AddFile(name, data);
    const auto result = ImportGamePackage(WritePackage(std::move(w)), game_, unverified);
    EXPECT_EQ(result.message, row.expected) << row.what;
    EXPECT_EQ(fs::exists(game_), row.expected.empty()) << row.what;
    fs::remove_all(game_);
  }
}

TEST_F(ImportTest, ListedDigestsAreChecked) {
  const FixtureVersion& v = Version();
  struct Row {
    const char* what;
    std::array<std::string, 3> digests;
    std::string expected;
    int not_verified_lines;
  };
  const std::vector<Row> rows = {
      {"all three right", {v.xex, v.main, v.en}, "", 0},
      {"main.pak wrong", {v.xex, std::string(64, 'a'), v.en}, import_text::kUnsupportedVersion, 0},
      {"default.xex wrong", {std::string(64, 'a'), v.main, v.en}, import_text::kUnsupportedVersion, 0},
      {"only en.pak listed, right", {"", "", v.en}, "", 1},
      {"only en.pak listed, wrong", {"", "", v.xex}, import_text::kUnsupportedVersion, 0},
  };
  for (const Row& row : rows) {
    std::string list;  // the list of game files as it would ship
    for (std::size_t i = 0; i < 3; ++i) {
      list += "[[file]]\nname = \"" + std::string(kRequiredFileNames[i]) + "\"\n";
      if (!row.digests[i].empty()) list += "sha256 = \"" + row.digests[i] + "\"\n";
    }
    LogCapture log;
    const auto result =
        ImportGamePackage(WritePackage(GamePackage()), game_, ParseRequiredFiles(list, "list.toml"));
    EXPECT_EQ(result.message, row.expected) << row.what;
    EXPECT_EQ(log.Count(kNotVerified), row.not_verified_lines) << row.what;
    fs::remove_all(game_);
  }
}

TEST(RequiredFilesList, ReadsNamesAndDigestsInTableOrder) {
  const std::string upper(64, 'C');
  const RequiredFileTable table = ParseRequiredFiles(
      "[[file]]\nname = \"en.pak\"\n"
      "[[file]]\nname = \"default.xex\"\nsha256 = \"" + upper + "\"\n"
      "[[file]]\nname = \"main.pak\"\n",
      "list.toml");
  EXPECT_EQ(table[0].name, "default.xex");
  EXPECT_EQ(table[0].sha256, std::string(64, 'c'));
  EXPECT_EQ(table[1].name, "main.pak");
  EXPECT_EQ(table[1].sha256, "");
  EXPECT_EQ(table[2].name, "en.pak");
}

TEST(RequiredFilesList, DamagedListsAreErrorsThatSayWhy) {
  const std::string xex = "[[file]]\nname = \"default.xex\"\n";
  const std::string main = "[[file]]\nname = \"main.pak\"\n";
  const std::string en = "[[file]]\nname = \"en.pak\"\n";
  const std::string digest(64, 'a');
  struct Row {
    std::string text;
    std::string said;
  };
  const std::vector<Row> rows = {
      {xex + main + "[[file]\nname = \"en.pak\"\n", "(line 5, column"},
      {xex + main, "three [[file]] tables"},
      {xex + main + en + main, "three [[file]] tables"},
      {"", "three [[file]] tables"},
      {"file = \"default.xex\"\n", "three [[file]] tables"},
      {xex + main + "[[file]]\nname = \"fr.pak\"\n", "\"fr.pak\" is not one of"},
      {xex + main + main, "main.pak is listed twice"},
      {xex + main + "[[file]]\nsha256 = \"" + digest + "\"\n", "a [[file]] table has no name"},
      {xex + main + "[[file]]\nname = 3\n", "a [[file]] table has no name"},
      {xex + main + en + "sha265 = \"" + digest + "\"\n", "unknown key \"sha265\" for en.pak"},
      {"version = 1\n" + xex + main + en, "unknown key \"version\""},
      {xex + main + en + "sha256 = \"" + digest.substr(1) + "\"\n", "sha256 of en.pak must be 64"},
      {xex + main + en + "sha256 = \"" + digest.substr(1) + "g\"\n", "sha256 of en.pak must be 64"},
      {xex + main + en + "sha256 = \"\"\n", "sha256 of en.pak must be 64"},
      {xex + main + en + "sha256 = 5\n", "sha256 of en.pak must be 64"},
  };
  for (const Row& row : rows) {
    try {
      ParseRequiredFiles(row.text, "list.toml");
      ADD_FAILURE() << "accepted:\n" << row.text;
    } catch (const RequiredFilesError& error) {
      const std::string what = error.what();
      EXPECT_NE(what.find("The list of game files list.toml is damaged: "), std::string::npos) << what;
      EXPECT_NE(what.find(row.said), std::string::npos) << what;
    }
  }
}

TEST(RequiredFilesList, UnreadableListIsAnError) {
  TempDir dir;
  for (const fs::path& path : {dir / "missing.toml", dir.path()}) {
    try {
      LoadRequiredFiles(path);
      ADD_FAILURE() << "read " << path;
    } catch (const RequiredFilesError& error) {
      EXPECT_NE(std::string(error.what()).find("the list of game files " + path.string()),
                std::string::npos)
          << error.what();
    }
  }
}

TEST_F(ImportTest, ReaderFailuresBecomeMessages) {
  EXPECT_EQ(Import(tmp_ / "missing.bin", game_).message, import_text::kCannotOpen);
  WriteFile(tmp_ / "text.bin", Bytes(100, 'x'));
  EXPECT_EQ(Import(tmp_ / "text.bin", game_).message, import_text::kNotPackage);
  EXPECT_FALSE(fs::exists(game_));
}

TEST_F(ImportTest, EntriesCannotLeaveTheGameFolder) {
  for (const char* name : {"..", ".", "../escape", "CON"}) {
    PackageWriter w = GamePackage();
    w.AddFile("x", Bytes(1, 1), w.AddDirectory(name));
    const auto result = Import(WritePackage(std::move(w)), game_);
    EXPECT_EQ(result.message, import_text::kDamaged) << name;
    EXPECT_FALSE(fs::exists(game_)) << name;
    EXPECT_FALSE(fs::exists(tmp_ / "x")) << name;
    EXPECT_FALSE(fs::exists(tmp_ / "escape")) << name;
  }
}

TEST_F(ImportTest, CreatesAMissingFolderWithItsParents) {
  const fs::path folder = tmp_ / "a" / "b" / "game";
  const auto result = Import(WritePackage(GamePackage()), folder);
  ASSERT_TRUE(result.success) << result.message;
  EXPECT_EQ(S(ReadFile(folder / "en.pak")), S(kEn));
}

TEST_F(ImportTest, SecondImportOverwritesAndKeepsOtherFiles) {
  PopulateOldGame();
  const auto result = Import(WritePackage(GamePackage()), game_);
  ASSERT_TRUE(result.success) << result.message;
  EXPECT_EQ(S(ReadFile(game_ / "main.pak")), S(kMain));
  EXPECT_EQ(S(ReadFile(game_ / "data" / "level1.dat")), S(Pattern(2 * kBlock, 4)));
  EXPECT_EQ(S(ReadFile(game_ / "keep.txt")), S(Pattern(20, 51)));
  ASSERT_TRUE(Import(WritePackage(GamePackage()), game_).success);
  ExpectNoLeftovers();
}

// ---- failures half-way leave the game folder as it was -----------------------------------------

TEST_F(ImportTest, DamagedLastEntryLeavesTheFolderAsItWas) {
  PopulateOldGame();
  const auto before = Snapshot(game_);
  PackageWriter w = GamePackage();
  const auto last = w.AddFile("zz_last.bin", Pattern(3 * kBlock, 9));
  Bytes bytes = w.Build();
  bytes[BlockOffset(w.FirstDataOffset(), w.FirstBlockOf(last) + 2)] ^= 1;
  WriteFile(tmp_ / "package.bin", bytes);
  EXPECT_EQ(Import(tmp_ / "package.bin", game_).message, import_text::kDamaged);
  EXPECT_EQ(Snapshot(game_), before);
  ExpectNoLeftovers();
}

TEST_F(ImportTest, GameFolderThatIsAFile) {
  WriteFile(game_, Pattern(40, 8));
  const auto before = Snapshot(game_);
  EXPECT_EQ(Import(WritePackage(GamePackage()), game_).message, import_text::kFolderNotCreated);
  EXPECT_EQ(Snapshot(game_), before);
  EXPECT_EQ(Import(WritePackage(GamePackage()), game_ / "inner").message,
            import_text::kFolderNotCreated);
  EXPECT_EQ(Snapshot(game_), before);
}

TEST_F(ImportTest, FolderEntryOverAnExistingFile) {
  PopulateOldGame();
  WriteFile(game_ / "empty", Pattern(5, 60));  // the package has a folder of this name
  const auto before = Snapshot(game_);
  EXPECT_EQ(Import(WritePackage(GamePackage()), game_).message, import_text::kCannotWrite);
  EXPECT_EQ(Snapshot(game_), before);
  ExpectNoLeftovers();
}

TEST_F(ImportTest, FileEntryOverAnExistingFolderAfterOthersWereReplaced) {
  // main.pak and data/level1.dat are replaced and new folders made before the conflict at
  // zz_last.bin; all of it must be undone.
  PopulateOldGame();
  fs::create_directories(game_ / "zz_last.bin" / "inside");
  const auto before = Snapshot(game_);
  PackageWriter w = GamePackage();
  w.AddFile("zz_last.bin", Pattern(10, 9));
  EXPECT_EQ(Import(WritePackage(std::move(w)), game_).message, import_text::kCannotWrite);
  EXPECT_EQ(Snapshot(game_), before);
  EXPECT_FALSE(fs::exists(game_ / "default.xex"));
  ExpectNoLeftovers();
}

TEST_F(ImportTest, FailureInANewFolderRemovesWhatItCreated) {
  // The package names "data" both as a folder and as a file: staging fails after the game folder
  // and its parents were created.
  PackageWriter w = GamePackage();
  w.AddFile("data", Pattern(3, 3));
  const fs::path folder = tmp_ / "p1" / "p2" / "game";
  EXPECT_EQ(Import(WritePackage(std::move(w)), folder).message, import_text::kCannotWrite);
  EXPECT_FALSE(fs::exists(tmp_ / "p1"));
  ExpectNoLeftovers();
}

TEST_F(ImportTest, DeepPackageWithFewDescriptors) {
  // Folders nested far deeper than the descriptors the process may hold, each with a file; one
  // file of the game folder is replaced deep down. Once the import goes through; once the
  // executable image, moved last, meets a folder and everything is undone.
  constexpr int kLevels = 600;
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  for (const bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "last move fails" : "succeeds");
    fs::remove_all(game_);
    PackageWriter w = GamePackage();
    std::uint16_t parent = kRoot;
    fs::path deep = game_, replaced;
    for (int i = 0; i < kLevels; ++i) {
      parent = w.AddDirectory("d", parent);
      w.AddFile("x", Text(std::to_string(i)), parent);
      deep /= "d";
      if (i == kLevels / 2) replaced = deep / "x";
    }
    fs::create_directories(replaced.parent_path());
    WriteFile(replaced, Text("old"));
    if (blocked) fs::create_directories(game_ / "default.xex");
    const fs::path package = WritePackage(std::move(w));
    const auto before = Snapshot(game_);

    rlimit low = saved;
    low.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const auto result = Import(package, game_);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    if (blocked) {
      EXPECT_EQ(result.message, import_text::kCannotWrite);
      EXPECT_EQ(Snapshot(game_), before);
    } else {
      ASSERT_TRUE(result.success) << result.message;
      EXPECT_EQ(S(ReadFile(deep / "x")), std::to_string(kLevels - 1));
      EXPECT_EQ(S(ReadFile(replaced)), std::to_string(kLevels / 2));
      EXPECT_EQ(S(ReadFile(game_ / "default.xex")), S(kXex));
    }
    ExpectNoLeftovers();
  }
}

TEST_F(ImportTest, ReadOnlyGameFolder) {
  PopulateOldGame();
  const auto before = Snapshot(game_);
  const fs::path package = WritePackage(GamePackage());
  ImportResult result;
  if (WhileReadOnly({game_}, {}, [&] { result = Import(package, game_); })) {
    EXPECT_EQ(result.message, import_text::kCannotWrite);
    EXPECT_EQ(Snapshot(game_), before);
  } else {
    // Root without the right to mount: a folder of the kernel's, which nobody can write in.
    result = Import(package, "/proc/self/fdinfo");
    EXPECT_EQ(result.message, import_text::kCannotWrite);
  }
}

TEST_F(ImportTest, WritableGameFolderInAReadOnlyFolder) {
  // Everything is written inside the game folder: its parent may be read-only.
  const fs::path parent = tmp_ / "games", game = parent / "game";
  fs::create_directories(game);
  const fs::path package = WritePackage(GamePackage());
  ImportResult result;
  if (!WhileReadOnly({parent}, {game}, [&] { result = Import(package, game); })) {
    // Root without the right to mount: the parent must stay untouched, so its time of change does.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto changed = fs::last_write_time(parent);
    result = Import(package, game);
    EXPECT_EQ(fs::last_write_time(parent), changed);
  }
  ASSERT_TRUE(result.success) << result.message;
  EXPECT_EQ(S(ReadFile(game / "default.xex")), S(kXex));
  EXPECT_EQ(fs::directory_iterator(parent)->path(), game);  // nothing else beside it
  for (const auto& [path, content] : Snapshot(game)) EXPECT_FALSE(path.starts_with(".vesk")) << path;
}

}  // namespace
}  // namespace vesk::test
