// The virtual file system and the file calls over it, on a small folder tree of the test's own.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kernel_test.h"

namespace rex::kernel {
namespace {

namespace fs = std::filesystem;

class VfsTest : public test::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    char pattern[] = "/tmp/vesk-vfs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "game" / "Data" / "Images");
    fs::create_directories(root_ / "save");
    fs::create_directories(root_ / "outside");
    Write(root_ / "game" / "Data" / "Images" / "Title.PNG", "title");
    Write(root_ / "game" / "Data" / "Images" / "b.png", "bb");
    Write(root_ / "game" / "Data" / "Images" / "notes.txt", "n");
    Write(root_ / "game" / "Data" / "readme", "0123456789");
    Write(root_ / "outside" / "secret", "s");
    fs::create_directory_symlink(root_ / "outside", root_ / "game" / "Link");
    ASSERT_TRUE(VirtualFileSystem::Get().Mount("game", root_ / "game", false));
    ASSERT_TRUE(VirtualFileSystem::Get().Mount("save", root_ / "save", true));
  }
  void TearDown() override {
    KernelTest::TearDown();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  static void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

  uint32_t Open(std::string_view path, uint32_t access = kGenericRead, uint32_t disposition = kOpenExisting) {
    return CreateFile(Text(path), access, 1, 0, disposition, 0x80, 0);
  }
  std::string ReadAll(uint32_t file) {
    uint32_t buffer = Alloc(256);
    GuestPtr<be<uint32_t>> done(Alloc(4));
    EXPECT_EQ(ReadFile(file, buffer, 256, done, nullptr), 1u);
    return std::string(GuestToHost<char>(buffer), done->get());
  }

  fs::path root_;
};

TEST_F(VfsTest, OpensPathsWhateverTheirCaseAndSeparators) {
  for (const char* path : {"game:\\Data\\Images\\Title.PNG", "game:\\data\\images\\title.png",
                           "GAME:/DATA/IMAGES/TITLE.png", "game:data\\\\images\\.\\title.png",
                           "data\\images\\title.png"}) {
    SCOPED_TRACE(path);
    uint32_t file = Open(path);
    ASSERT_NE(file, kInvalidHandleValue) << "last error " << GetLastError();
    EXPECT_EQ(ReadAll(file), "title");
    EXPECT_EQ(CloseHandle(file), 1u);
  }
}

TEST_F(VfsTest, FailuresReportTheConsolesLastErrors) {
  struct Case {
    const char* path;
    uint32_t error;
  } const cases[] = {
      {"game:\\data\\images\\missing.png", kErrorFileNotFound},
      {"game:\\nothing\\title.png", kErrorPathNotFound},
      {"game:\\data\\readme\\title.png", kErrorPathNotFound},  // a file on the way is no folder
      {"cdrom:\\title.png", kErrorPathNotFound},
      {"game:\\data\\..\\..\\outside\\secret", kErrorAccessDenied},
      {"..\\outside\\secret", kErrorAccessDenied},
      {"\\etc\\passwd", kErrorAccessDenied},
      {"/etc/passwd", kErrorAccessDenied},
      {"game:\\link\\secret", kErrorAccessDenied},  // a link that leads out of the folder
      {"game:\\data", kErrorAccessDenied},          // a folder is not a file
      {"game:\\data\\c:x", kErrorInvalidName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SetLastErrorCode(0);
    EXPECT_EQ(Open(c.path), kInvalidHandleValue);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // A path too long to take whole is refused, not cut short to name some other file.
  std::string longer = "game:\\data\\readme" + std::string(1100, '\\');
  EXPECT_EQ(Open(longer), kInvalidHandleValue);
  EXPECT_EQ(GetLastError(), kErrorFilenameTooLong);
}

TEST_F(VfsTest, ReadOnlyDeviceRefusesChanges) {
  SetLastErrorCode(0);
  EXPECT_EQ(Open("game:\\new.txt", kGenericWrite, kCreateAlways), kInvalidHandleValue);
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  EXPECT_EQ(Open("game:\\data\\readme", kGenericWrite), kInvalidHandleValue);
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  EXPECT_EQ(DeleteFile(Text("game:\\data\\readme")), 0u);
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  EXPECT_TRUE(fs::exists(root_ / "game" / "Data" / "readme"));
}

TEST_F(VfsTest, CreateWriteSeekReadDelete) {
  const uint32_t rw = kGenericRead | kGenericWrite;
  uint32_t file = Open("save:\\Board1.dat", rw, kCreateNew);
  ASSERT_NE(file, kInvalidHandleValue);
  uint32_t data = Alloc(8);
  std::memcpy(GuestToHost(data), "abcdefgh", 8);
  GuestPtr<be<uint32_t>> done(Alloc(4));
  EXPECT_EQ(WriteFile(file, data, 8, done, nullptr), 1u);
  EXPECT_EQ(done->get(), 8u);
  EXPECT_EQ(GetFileSize(file, nullptr), 8u);
  EXPECT_EQ(SetFilePointer(file, -3, nullptr, kFileEnd), 5u);
  EXPECT_EQ(ReadAll(file), "fgh");
  EXPECT_EQ(SetFilePointer(file, -1, nullptr, kFileBegin), kInvalidSetFilePointer);
  EXPECT_EQ(GetLastError(), kErrorNegativeSeek);
  EXPECT_EQ(SetFilePointer(file, 2, nullptr, kFileBegin), 2u);
  EXPECT_EQ(ReadAll(file), "cdefgh");
  EXPECT_EQ(CloseHandle(file), 1u);
  EXPECT_EQ(ReadFile(file, data, 8, done, nullptr), 0u);
  EXPECT_EQ(GetLastError(), kErrorInvalidHandle);

  // The name matches whatever its case; the existing file is reported.
  EXPECT_EQ(Open("save:\\BOARD1.DAT", rw, kCreateNew), kInvalidHandleValue);
  EXPECT_EQ(GetLastError(), kErrorFileExists);
  file = Open("save:\\board1.dat", rw, kCreateAlways);
  ASSERT_NE(file, kInvalidHandleValue);
  EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
  EXPECT_EQ(GetFileSize(file, nullptr), 0u);  // truncated
  CloseHandle(file);
  EXPECT_FALSE(fs::exists(root_ / "save" / "board1.dat"));  // the one file kept its own name

  EXPECT_EQ(DeleteFile(Text("save:\\board1.DAT")), 1u);
  EXPECT_EQ(DeleteFile(Text("save:\\board1.DAT")), 0u);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

TEST_F(VfsTest, FoldersAreCreatedAndRemovedWhenEmpty) {
  EXPECT_EQ(CreateDirectory(Text("save:\\Shots"), 0), 1u);
  EXPECT_EQ(CreateDirectory(Text("save:\\shots"), 0), 0u);
  EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
  uint32_t file = Open("save:\\shots\\a.png", kGenericWrite, kCreateNew);
  ASSERT_NE(file, kInvalidHandleValue);
  CloseHandle(file);
  EXPECT_EQ(RemoveDirectory(Text("save:\\SHOTS")), 0u);
  EXPECT_EQ(GetLastError(), kErrorDirNotEmpty);
  EXPECT_EQ(DeleteFile(Text("save:\\shots\\a.png")), 1u);
  EXPECT_EQ(RemoveDirectory(Text("save:\\SHOTS")), 1u);
}

TEST_F(VfsTest, FindListsMatchingEntriesInNameOrder) {
  auto data = AllocRecord<FindData>();
  uint32_t search = FindFirstFile(Text("game:\\DATA\\images\\*.PNG"), data);
  ASSERT_NE(search, kInvalidHandleValue);
  std::vector<std::string> names{data->file_name};
  EXPECT_EQ(data->size_low.get(), 5u);  // Title.PNG sorts before b.png
  EXPECT_EQ(data->attributes.get(), kFileAttributeNormal);
  while (FindNextFile(search, data)) names.emplace_back(data->file_name);
  EXPECT_EQ(GetLastError(), kErrorNoMoreFiles);
  EXPECT_EQ(names, (std::vector<std::string>{"Title.PNG", "b.png"}));
  EXPECT_EQ(CloseHandle(search), 1u);

  search = FindFirstFile(Text("game:\\data\\*"), data);
  ASSERT_NE(search, kInvalidHandleValue);
  EXPECT_STREQ(data->file_name, "Images");  // no "." or ".." entries
  EXPECT_EQ(data->attributes.get(), kFileAttributeDirectory);
  CloseHandle(search);

  SetLastErrorCode(0);
  EXPECT_EQ(FindFirstFile(Text("game:\\data\\images\\*.xyz"), data), kInvalidHandleValue);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  EXPECT_EQ(FindFirstFile(Text("game:\\nothing\\*"), data), kInvalidHandleValue);
  EXPECT_EQ(GetLastError(), kErrorPathNotFound);
}

TEST_F(VfsTest, WildcardMatching) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } const cases[] = {
      {"*", "anything", true},       {"*.*", "readme", true},      {"*.png", "A.PNG", true},
      {"*.png", "a.png.txt", false}, {"?.png", "ab.png", false},   {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},    {"title.*", "Title.png", true}, {"", "x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
  }
}

TEST_F(VfsTest, OverlappedReadCompletesItsRecord) {
  uint32_t file = Open("game:\\data\\readme", kGenericRead, kOpenExisting);
  ASSERT_NE(file, kInvalidHandleValue);
  auto overlapped = AllocRecord<FileOverlapped>();
  overlapped->offset = 4;
  overlapped->event = CreateEvent(0, 1, 0, nullptr);
  uint32_t buffer = Alloc(2048);
  EXPECT_EQ(ReadFile(file, buffer, 2048, nullptr, overlapped), 1u);
  GuestPtr<be<uint32_t>> transferred(Alloc(4));
  EXPECT_EQ(GetOverlappedResult(file, overlapped, transferred, 0), 1u);
  EXPECT_EQ(transferred->get(), 6u);  // up to the end of the file
  EXPECT_EQ(std::string(GuestToHost<char>(buffer), 6), "456789");
  EXPECT_EQ(WaitForSingleObject(overlapped->event, 0), kWaitObject0);

  // A record still pending answers 996 without waiting.
  overlapped->status = kErrorIoPending;
  EXPECT_EQ(GetOverlappedResult(file, overlapped, transferred, 0), 0u);
  EXPECT_EQ(GetLastError(), kErrorIoIncomplete);
}

}  // namespace
}  // namespace rex::kernel
