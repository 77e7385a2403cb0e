// Shared pieces of the storage tests: a user data root of the test's own for the content services, and
// the storage worker of the title played by a double that calls the services as the title does.
#pragma once

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../platform/platform_test.h"
#include "rex/kernel/errors.h"
#include "rex/kernel/file.h"
#include "rex/kernel/vfs.h"
#include "rex/platform/content.h"
#include "rex/platform/storage_data.h"

namespace rex::platform::test {

namespace fs = std::filesystem;

inline std::string ReadHostFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
inline void WriteHostFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
// The write temporaries below folder.
inline std::vector<fs::path> Temporaries(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (kernel::IsWriteTemporary(it->path().filename().string())) found.push_back(it->path());
  }
  return found;
}
inline std::string Sha1(const std::string& bytes) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return std::string(reinterpret_cast<char*>(digest), sizeof(digest));
}
// Save data of n bytes that differ from those of another seed.
inline std::string SaveBytes(size_t n, uint8_t seed) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
  return bytes;
}

class StorageTest : public PlatformTest {
 public:
  using KernelTest::Text;

 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    char pattern[] = "/tmp/vesk-storage-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    user_root_ = root_ / "user";
    fs::create_directories(user_root_);
    ContentServices::Get().Configure(user_root_);
  }
  void TearDown() override {
    kernel::StopRequestWorker();
    ContentServices::Get().Configure({});
    kernel::VirtualFileSystem::Get().Reset();
    PlatformTest::TearDown();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }


 public:
  // A content data record of the storage device for package file name.
  GuestPtr<ContentData> Record(std::string_view file_name, std::string_view display_name = "",
                               uint32_t device = data::kStorageDeviceId, uint32_t type = 1) {
    auto record = AllocRecord<ContentData>();
    record->device_id = device;
    record->content_type = type;
    std::u16string wide = stl::Utf8ToUtf16(display_name);
    for (size_t i = 0; i < wide.size() && i < 127; ++i) record->display_name[i].set(wide[i]);
    std::memcpy(record->file_name, file_name.data(), std::min(file_name.size(), sizeof(record->file_name)));
    return record;
  }
  fs::path PackageFolder(std::string_view file_name, uint32_t type = 1) const {
    return user_root_ / "content" / "E00000005645534B" / fmt::format("{:08X}", type) / std::string(file_name);
  }
  fs::path MetadataFile(std::string_view file_name, uint32_t type = 1) const {
    return user_root_ / "content" / "E00000005645534B" / "metadata" / fmt::format("{:08X}", type) /
           std::string(file_name);
  }
  uint32_t Wait(GuestPtr<kernel::XOverlapped> overlapped) { return kernel::XGetOverlappedResult(overlapped, nullptr, 1); }

  fs::path root_, user_root_;
};

// The title's storage worker, played on the test's thread: the same calls with the same arguments, in
// the same order, and the same result codes (0 success, 1 no such file, 2 failed, 3 damaged, 5 no
// device, 6 no room).
class SaveWorkerDouble {
 public:
  static constexpr std::string_view kRoot = "save";
  static constexpr std::string_view kPrefix = "save:\\";
  static constexpr std::string_view kPackage = "SaveGames";
  static constexpr int32_t kMinimumData = 22187;

  explicit SaveWorkerDouble(StorageTest& test) : test_(test) {}

  uint32_t device_id() const { return device_->get(); }
  void set_device_id(uint32_t id) { device_->set(id); }
  int32_t result = 0;
  std::string thumbnail = "thumbnail image bytes";

  // The device choice: the size the save needs, then the selector; result 5 when none is chosen.
  void ChooseDevice(bool force_dialog, uint64_t data_size = 512000) {
    device_->set(0);
    auto overlapped = test_.AllocRecord<kernel::XOverlapped>();
    uint64_t needed = XContentCalculateSize(data_size, 1);
    uint32_t status = XShowDeviceSelectorUI(0, 1, force_dialog ? 512 : 0, needed, device_, overlapped);
    if (status == kernel::kErrorIoPending) {
      ASSERT_TRUE(kernel::test::PollUntil([&] { return kernel::test::Peek(overlapped->status) != 997; }));
    }
    if (device_->get() == 0) result = 5;
  }

  bool WriteJob(const std::string& name, const std::string& bytes) {
    result = 0;
    auto overlapped = test_.AllocRecord<kernel::XOverlapped>();
    auto record = MakeRecord(true);
    uint32_t status = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto disposition = test_.Word<uint32_t>();
      status = XContentCreate(0, Root(), record, 20, disposition, nullptr, nullptr);
      if (status == kernel::kErrorAlreadyExists) {
        XContentClose(Root(), nullptr);
        status = XContentCreate(0, Root(), record, 19, disposition, nullptr, nullptr);
      }
      if (status == 0) break;
      XContentDelete(0, record, nullptr);
      XContentClose(Root(), nullptr);
    }
    if (status != 0) {
      result = status == kernel::kErrorDiskFull ? 6 : 2;
      return false;
    }
    uint32_t file = kernel::CreateFile(Path(name), kernel::kGenericWrite, 0, 0, kernel::kCreateAlways, 128, 0);
    if (file == kernel::kInvalidHandleValue) {
      XContentClose(Root(), overlapped);
      test_.Wait(overlapped);
      result = 2;
      return false;
    }
    std::string digest = Sha1(bytes);
    auto written = test_.Word<uint32_t>();
    bool ok = kernel::WriteFile(file, Bytes(digest), 20, written, nullptr) && written->get() == 20 &&
              kernel::WriteFile(file, Bytes(bytes), static_cast<uint32_t>(bytes.size()), written, nullptr);
    if (ok) XContentFlush(Root(), nullptr);
    kernel::CloseHandle(file);
    if (!ok) {
      XContentClose(Root(), nullptr);
      result = 2;
      return false;
    }
    XContentClose(Root(), overlapped);
    XContentFlush(Root(), nullptr);
    test_.Wait(overlapped);
    uint32_t image = Bytes(thumbnail);
    if (XContentSetThumbnail(0, record, GuestPtr<uint8_t>(image), static_cast<uint32_t>(thumbnail.size()),
                             nullptr) != 0) {
      result = 2;
      return false;
    }
    return true;
  }

  // A load; the data read land in *data.
  bool ReadJob(const std::string& name, std::string* data) {
    result = 0;
    auto overlapped = test_.AllocRecord<kernel::XOverlapped>();
    auto record = MakeRecord(true);
    if (XContentCreate(0, Root(), record, 20, nullptr, nullptr, overlapped) != kernel::kErrorIoPending) {
      result = 2;
      return false;
    }
    uint32_t status = test_.Wait(overlapped);
    if (status == kernel::kErrorFileNotFound) {
      result = 1;
      return true;
    }
    if (status == kernel::kErrorFunctionFailed) {
      result = 3;
      return false;
    }
    if (status != 0) {
      result = 2;
      ClosePackage(overlapped);
      return false;
    }
    uint32_t file = kernel::CreateFile(Path(name), kernel::kGenericRead, 1, 0, kernel::kOpenExisting, 128, 0);
    if (file == kernel::kInvalidHandleValue) {
      result = kernel::LastError() == kernel::kErrorFileNotFound ? 1 : 2;
      ClosePackage(overlapped);
      return false;
    }
    uint32_t stored = test_.Alloc(20);
    uint32_t block = test_.Alloc(1024);
    auto count = test_.Word<uint32_t>();
    int32_t total = 0;
    EVP_MD_CTX* sha = EVP_MD_CTX_new();
    EVP_DigestInit_ex(sha, EVP_sha1(), nullptr);
    if (kernel::ReadFile(file, stored, 20, count, nullptr) && count->get() == 20) {
      while (kernel::ReadFile(file, block, 1024, count, nullptr) && count->get() != 0) {
        total += static_cast<int32_t>(count->get());
        EVP_DigestUpdate(sha, GuestToHost<uint8_t>(block), count->get());
        data->append(GuestToHost<char>(block), count->get());
      }
    }
    unsigned char digest[SHA_DIGEST_LENGTH];
    EVP_DigestFinal_ex(sha, digest, nullptr);
    EVP_MD_CTX_free(sha);
    if (std::memcmp(digest, GuestToHost<uint8_t>(stored), 20) != 0) result = 3;
    if (total < kMinimumData) result = 3;
    kernel::CloseHandle(file);
    ClosePackage(overlapped);
    return true;
  }

  // The deletion thread's work: open the existing package, delete the file, close the root.
  bool DeleteJob(const std::string& name) {
    if (device_->get() == 0) return true;
    auto overlapped = test_.AllocRecord<kernel::XOverlapped>();
    auto record = MakeRecord(false);
    bool deleted = false;
    if (XContentCreate(0, Root(), record, 3, nullptr, nullptr, overlapped) == kernel::kErrorIoPending) {
      test_.Wait(overlapped);
      deleted = kernel::DeleteFile(Path(name)) != 0;
    }
    XContentClose(Root(), nullptr);
    return deleted;
  }

  GuestPtr<ContentData> MakeRecord(bool with_display_name) {
    auto record = test_.Record(kPackage, with_display_name ? "Saved level" : "", device_->get());
    return record;
  }
  GuestPtr<char> Root() { return test_.Text(kRoot); }
  GuestPtr<char> Path(const std::string& name) { return test_.Text(std::string(kPrefix) + name); }

 private:
  void ClosePackage(GuestPtr<kernel::XOverlapped> overlapped) {
    XContentClose(Root(), overlapped);
    test_.Wait(overlapped);
  }
  uint32_t Bytes(const std::string& bytes) {
    uint32_t at = test_.Alloc(static_cast<uint32_t>(bytes.size()));
    std::memcpy(GuestToHost<char>(at), bytes.data(), bytes.size());
    return at;
  }

  StorageTest& test_;
  GuestPtr<be<uint32_t>> device_{test_.Alloc(4)};
};

}  // namespace rex::platform::test
