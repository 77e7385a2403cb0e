// Files written whole or not at all on every writable device, and the title's own device that the
// runtime mounts beside the read-only game folder.
#include "rex/app/runtime.h"
#include "rex/image.h"
#include "storage_test.h"

namespace rex::platform::test {
namespace {

class AtomicWriteTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    folder_ = root_ / "data";
    fs::create_directories(folder_);
    WriteHostFile(folder_ / "file.dat", "old content");
    ASSERT_TRUE(kernel::VirtualFileSystem::Get().Mount("data", folder_, true));
  }
  uint32_t Open(std::string_view path, uint32_t access, uint32_t disposition) {
    return kernel::CreateFile(Text(path), access, 1, 0, disposition, 128, 0);
  }
  bool Write(uint32_t file, std::string_view bytes) {
    uint32_t at = Alloc(static_cast<uint32_t>(bytes.size()) + 1);
    std::memcpy(GuestToHost<char>(at), bytes.data(), bytes.size());
    return kernel::WriteFile(file, at, static_cast<uint32_t>(bytes.size()), nullptr, nullptr) != 0;
  }
  std::string Read(uint32_t file) {
    uint32_t at = Alloc(256);
    auto count = Word<uint32_t>();
    EXPECT_EQ(kernel::ReadFile(file, at, 256, count, nullptr), 1u);
    return std::string(GuestToHost<char>(at), count->get());
  }
  std::vector<std::string> Listing(std::string_view pattern) {
    std::vector<std::string> names;
    auto find = AllocRecord<kernel::FindData>();
    uint32_t search = kernel::FindFirstFile(Text(pattern), find);
    if (search == kernel::kInvalidHandleValue) return names;
    do names.emplace_back(find->file_name);
    while (kernel::FindNextFile(search, find));
    kernel::CloseHandle(search);
    return names;
  }

  fs::path folder_;
};

TEST_F(AtomicWriteTest, AWriteReplacesTheFileOnlyAtItsClose) {
  struct Case {
    const char* what;
    uint32_t access;
    uint32_t disposition;
    const char* written;
    const char* result;
  } const cases[] = {
      {"create always", kernel::kGenericWrite, kernel::kCreateAlways, "new", "new"},
      {"truncate", kernel::kGenericWrite, kernel::kTruncateExisting, "new", "new"},
      {"open existing keeps the rest", kernel::kGenericWrite, kernel::kOpenExisting, "NEW", "NEW content"},
      {"open always keeps the rest", kernel::kGenericRead | kernel::kGenericWrite, kernel::kOpenAlways, "N",
       "Nld content"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteHostFile(folder_ / "file.dat", "old content");
    uint32_t reader = Open("data:\\file.dat", kernel::kGenericRead, kernel::kOpenExisting);
    uint32_t writer = Open("data:\\FILE.DAT", c.access, c.disposition);
    ASSERT_NE(writer, kernel::kInvalidHandleValue);
    ASSERT_TRUE(Write(writer, c.written));
    // Until the close the file and every reader see the old content, and the temporary is not listed.
    EXPECT_EQ(ReadHostFile(folder_ / "file.dat"), "old content");
    uint32_t late_reader = Open("data:\\file.dat", kernel::kGenericRead, kernel::kOpenExisting);
    EXPECT_EQ(Read(late_reader), "old content");
    EXPECT_EQ(Listing("data:\\*"), std::vector<std::string>{"file.dat"});
    EXPECT_EQ(Temporaries(folder_).size(), 1u);
    EXPECT_EQ(kernel::CloseHandle(writer), 1u);
    EXPECT_EQ(ReadHostFile(folder_ / "file.dat"), c.result);
    EXPECT_TRUE(Temporaries(folder_).empty());
    // Readers opened before the close go on reading the old file.
    EXPECT_EQ(Read(reader), "old content");
    kernel::CloseHandle(reader);
    kernel::CloseHandle(late_reader);
  }
}

TEST_F(AtomicWriteTest, ANewFileAppearsAtItsCloseAndStaleTemporariesGoAtTheNextMount) {
  uint32_t writer = Open("data:\\new.dat", kernel::kGenericWrite, kernel::kCreateNew);
  ASSERT_NE(writer, kernel::kInvalidHandleValue);
  ASSERT_TRUE(Write(writer, "fresh"));
  EXPECT_FALSE(fs::exists(folder_ / "new.dat"));
  // A remount while the file is open keeps its temporary; a temporary nobody writes is removed.
  fs::create_directories(folder_ / "sub");
  WriteHostFile(folder_ / "sub" / kernel::WriteTemporaryName("left.dat", 0x1234abcd), "stale");
  WriteHostFile(folder_ / "left.dat.~partial-1234", "not ours");  // not a temporary name
  ASSERT_TRUE(kernel::VirtualFileSystem::Get().Mount("data", folder_, true));
  EXPECT_EQ(Temporaries(folder_).size(), 1u);
  EXPECT_TRUE(fs::exists(folder_ / "left.dat.~partial-1234"));
  EXPECT_EQ(kernel::CloseHandle(writer), 1u);
  EXPECT_EQ(ReadHostFile(folder_ / "new.dat"), "fresh");
  EXPECT_TRUE(Temporaries(folder_).empty());
  // A read-only mount removes nothing.
  WriteHostFile(folder_ / kernel::WriteTemporaryName("x", 1), "stale");
  ASSERT_TRUE(kernel::VirtualFileSystem::Get().Mount("data", folder_, false));
  EXPECT_EQ(Temporaries(folder_).size(), 1u);
}

TEST_F(AtomicWriteTest, TheRuntimeMountsTheTitleDeviceWritableAndTheGameFolderReadOnly) {
  fs::path game = root_ / "game";
  fs::create_directories(game);
  WriteHostFile(game / "default.xex", std::string("XEX2\0\0\0\0", 8));
  WriteHostFile(game / "data.txt", "game data");
  {
    PathConfig paths;
    paths.game_data_root = game;
    paths.user_data_root = user_root_;
    Runtime runtime(paths);
    ASSERT_EQ(runtime.Setup(ImageDescription{}, RuntimeOptions{}, true), status::kSuccess);
    image::Unload();
    ASSERT_EQ(runtime.LoadEntryImage(game / "default.xex"), status::kSuccess);

    const std::string path = std::string(data::kTitleDevice) + ":\\demo\\..\\report.txt";
    EXPECT_EQ(Open(path, kernel::kGenericWrite, kernel::kCreateAlways), kernel::kInvalidHandleValue);
    EXPECT_EQ(kernel::LastError(), kernel::kErrorAccessDenied);
    const std::string file = std::string(data::kTitleDevice) + ":\\report.txt";
    uint32_t writer = Open(file, kernel::kGenericWrite, kernel::kCreateAlways);
    ASSERT_NE(writer, kernel::kInvalidHandleValue);
    ASSERT_TRUE(Write(writer, "written by the title"));
    kernel::CloseHandle(writer);
    EXPECT_EQ(ReadHostFile(user_root_ / data::kTitleDeviceFolder / "report.txt"), "written by the title");
    uint32_t reader = Open(file, kernel::kGenericRead, kernel::kOpenExisting);
    EXPECT_EQ(Read(reader), "written by the title");
    kernel::CloseHandle(reader);
    EXPECT_EQ(kernel::DeleteFile(Text(file)), 1u);
    EXPECT_FALSE(fs::exists(user_root_ / data::kTitleDeviceFolder / "report.txt"));

    // The game folder stays read-only: no write, create or delete.
    EXPECT_EQ(Open("game:\\data.txt", kernel::kGenericWrite, kernel::kOpenExisting), kernel::kInvalidHandleValue);
    EXPECT_EQ(kernel::LastError(), kernel::kErrorAccessDenied);
    EXPECT_EQ(Open("game:\\new.txt", kernel::kGenericWrite, kernel::kCreateNew), kernel::kInvalidHandleValue);
    EXPECT_EQ(kernel::DeleteFile(Text("game:\\data.txt")), 0u);
    EXPECT_EQ(ReadHostFile(game / "data.txt"), "game data");
    EXPECT_TRUE(Temporaries(game).empty());
  }
  image::Unload();
  ASSERT_TRUE(image::Load());
}

}  // namespace
}  // namespace rex::platform::test
