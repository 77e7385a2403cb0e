// A write that fails leaves the old file in place and the close says so; names of the write
// temporaries' form cannot be written.
#include <signal.h>
#include <sys/resource.h>

#include "storage_test.h"

namespace rex::platform::test {
namespace {

class WriteFailureTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    folder_ = root_ / "data";
    fs::create_directories(folder_);
    WriteHostFile(folder_ / "file.dat", "old content");
    ASSERT_TRUE(kernel::VirtualFileSystem::Get().Mount("data", folder_, true));
  }
  uint32_t Bytes(size_t n) {
    uint32_t at = Alloc(static_cast<uint32_t>(n));
    std::memset(GuestToHost<char>(at), 'x', n);
    return at;
  }

  fs::path folder_;
};

// Files of this process cannot grow past limit bytes while it lives (writes past it fail).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    old_signal_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    struct rlimit small = old_;
    small.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_signal_);
  }

 private:
  struct rlimit old_;
  sighandler_t old_signal_;
};

TEST_F(WriteFailureTest, AFailedWriteKeepsTheOldFileAndTheCloseReportsIt) {
  struct Case {
    const char* what;
    const char* path;
    uint32_t disposition;
    bool overlapped;
  } const cases[] = {
      {"an existing file rewritten", "data:\\file.dat", kernel::kCreateAlways, false},
      {"an existing file written at an offset", "data:\\file.dat", kernel::kOpenExisting, true},
      {"a new file", "data:\\new.dat", kernel::kCreateNew, false},
  };
  ExpectError("failed; the file keeps its old content");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t file = kernel::CreateFile(Text(c.path), kernel::kGenericWrite, 0, 0, c.disposition, 128, 0);
    ASSERT_NE(file, kernel::kInvalidHandleValue);
    auto overlapped = AllocRecord<kernel::FileOverlapped>();
    {
      FileSizeLimit limit(4096);
      EXPECT_EQ(kernel::WriteFile(file, Bytes(1000), 1000, nullptr, c.overlapped ? overlapped : nullptr), 1u);
      EXPECT_EQ(kernel::WriteFile(file, Bytes(8000), 8000, nullptr, c.overlapped ? overlapped : nullptr), 0u);
    }
    // Later writes that succeed do not make the content whole again.
    EXPECT_EQ(kernel::WriteFile(file, Bytes(10), 10, nullptr, nullptr), 1u);
    EXPECT_EQ(kernel::CloseHandle(file), 0u);
    EXPECT_NE(kernel::LastError(), 0u);
    EXPECT_EQ(kernel::CloseHandle(file), 0u);  // closed all the same
    EXPECT_EQ(kernel::LastError(), kernel::kErrorInvalidHandle);
  }
  EXPECT_EQ(ReadHostFile(folder_ / "file.dat"), "old content");
  EXPECT_FALSE(fs::exists(folder_ / "new.dat"));
  EXPECT_TRUE(Temporaries(folder_).empty());

  // A write that succeeds still replaces the file, and its close succeeds.
  uint32_t file = kernel::CreateFile(Text("data:\\file.dat"), kernel::kGenericWrite, 0, 0, kernel::kCreateAlways,
                                     128, 0);
  ASSERT_NE(file, kernel::kInvalidHandleValue);
  EXPECT_EQ(kernel::WriteFile(file, Bytes(3), 3, nullptr, nullptr), 1u);
  EXPECT_EQ(kernel::CloseHandle(file), 1u);
  EXPECT_EQ(ReadHostFile(folder_ / "file.dat"), "xxx");
}

TEST_F(WriteFailureTest, NamesOfTheTemporariesFormCannotBeWritten) {
  const std::string name = kernel::WriteTemporaryName("file.dat", 0x1234abcd);
  for (uint32_t disposition : {kernel::kCreateNew, kernel::kCreateAlways, kernel::kOpenAlways}) {
    SCOPED_TRACE(disposition);
    EXPECT_EQ(kernel::CreateFile(Text("data:\\" + name), kernel::kGenericWrite, 0, 0, disposition, 128, 0),
              kernel::kInvalidHandleValue);
    EXPECT_EQ(kernel::LastError(), kernel::kErrorInvalidName);
  }
  EXPECT_FALSE(fs::exists(folder_ / name));
  // Ordinary names that only resemble it are fine.
  uint32_t file = kernel::CreateFile(Text("data:\\file.dat.~partial-1234"), kernel::kGenericWrite, 0, 0,
                                     kernel::kCreateNew, 128, 0);
  ASSERT_NE(file, kernel::kInvalidHandleValue);
  EXPECT_EQ(kernel::CloseHandle(file), 1u);
}

}  // namespace
}  // namespace rex::platform::test
