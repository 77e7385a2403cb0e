// The file tests' fixture: a temporary folder mounted in the virtual file system as the writable
// "game" device (and a read-only "rom" device), a file registry double that reads through the virtual
// file system, a byte buffer double that keeps its bits on the host, and the path doubles.
#pragma once

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/app_demo.h"
#include "app/app_files.h"
#include "app/app_images.h"
#include "app_test.h"
#include "rex/containers/string.h"
#include "rex/kernel/file.h"
#include "rex/kernel/object.h"
#include "rex/kernel/vfs.h"

namespace title::app::test {

// The framework's byte buffer, on the host: bits packed least significant first.
class FakeByteBuffers {
 public:
  struct Buffer {
    std::vector<uint8_t> bytes;
    size_t bits = 0;
    size_t read = 0;
  };

  Buffer& operator[](uint32_t address) { return buffers_[address]; }

  void WriteBits(uint32_t address, uint32_t value, int count) {
    Buffer& b = buffers_[address];
    for (int i = 0; i < count; ++i) {
      if (b.bits % 8 == 0) b.bytes.push_back(0);
      if ((value >> i) & 1) b.bytes[b.bits / 8] |= static_cast<uint8_t>(1u << (b.bits % 8));
      ++b.bits;
    }
  }
  uint32_t ReadBits(uint32_t address, int count) {
    Buffer& b = buffers_[address];
    uint32_t value = 0;
    for (int i = 0; i < count && b.read < b.bits; ++i, ++b.read) {
      if ((b.bytes[b.read / 8] >> (b.read % 8)) & 1) value |= 1u << i;
    }
    return value;
  }
  void WriteBytes(uint32_t address, const std::string& bytes) {
    for (char c : bytes) WriteBits(address, static_cast<uint8_t>(c), 8);
  }
  void SetContent(uint32_t address, const std::string& bytes) {
    Buffer& b = buffers_[address];
    b.bytes.assign(bytes.begin(), bytes.end());
    b.bits = bytes.size() * 8;
    b.read = 0;
  }
  std::string Content(uint32_t address) {
    Buffer& b = buffers_[address];
    return std::string(b.bytes.begin(), b.bytes.end());
  }

 private:
  std::map<uint32_t, Buffer> buffers_;
};

class FilesTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    char pattern[] = "/tmp/vesk-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ / "user");
    std::filesystem::create_directories(root_ / "game");
    // As the program mounts them: the title's own device writable, the game folder read-only.
    ASSERT_TRUE(rex::kernel::VirtualFileSystem::Get().Mount("title", root_ / "user", true));
    ASSERT_TRUE(rex::kernel::VirtualFileSystem::Get().Mount("game", root_ / "game", false));
    *GlobalFileRegistryPointer() = GuestPtr<FileRegistry>(kRegistry);
    InstallRegistry();
    InstallByteBuffer();
    InstallPaths();
    Double(AppBaseBeginDemoRecord);
    Double(AppBaseReadDemoRecordHeader);
    stream_ = detail_Addr(app_->demoStream);
    ClearCalls();
  }
  void TearDown() override {
    rex::kernel::VirtualFileSystem::Get().Reset();
    AppTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  template <typename T>
  static uint32_t detail_Addr(const T& field) {
    return rex::HostToGuest(&field);
  }

  // A host file under the title device's folder, and one under the game folder.
  void WriteHostFile(const std::string& relative, const std::string& content) {
    std::filesystem::create_directories((root_ / "user" / relative).parent_path());
    std::ofstream(root_ / "user" / relative, std::ios::binary) << content;
  }
  void WriteGameFile(const std::string& relative, const std::string& content) {
    std::filesystem::create_directories((root_ / "game" / relative).parent_path());
    std::ofstream(root_ / "game" / relative, std::ios::binary) << content;
  }
  std::string ReadHostFile(const std::string& relative) {
    std::ifstream in(root_ / "user" / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Guest texts on the heap (freed with the guest space).
  GuestPtr<StlString> Narrow(std::string_view text) {
    GuestPtr<StlString> s(rex::crt::OperatorNew(sizeof(StlString)));
    rex::stl::Construct(s);
    rex::stl::Assign(s, text);
    return s;
  }
  GuestPtr<StlWString> Wide(std::u16string_view text) {
    GuestPtr<StlWString> s(rex::crt::OperatorNew(sizeof(StlWString)));
    rex::stl::Construct(s);
    rex::stl::Assign(s, text);
    return s;
  }
  GuestPtr<ByteBuffer> NewBuffer() {
    GuestPtr<ByteBuffer> b(rex::crt::OperatorNew(sizeof(ByteBuffer)));
    std::memset(b.get(), 0, sizeof(ByteBuffer));
    return b;
  }
  GuestPtr<uint8_t> GuestBytes(const std::string& bytes) {
    const GuestPtr<uint8_t> at(rex::crt::OperatorNew(static_cast<uint32_t>(bytes.size() + 1)));
    std::memcpy(at.get(), bytes.data(), bytes.size());
    return at;
  }

  // The record bits a stored-data operation appended: (value, count) pairs.
  std::vector<std::pair<uint32_t, int>> bits_;
  FakeByteBuffers buffers_;
  std::filesystem::path root_;
  uint32_t stream_ = 0;
  int open_files_ = 0;
  // When >= 0, the registry delivers at most this many bytes per read.
  int32_t read_limit_ = -1;
  static constexpr uint32_t kRegistry = 0x40001000;

 private:
  static uint32_t U(uint64_t r) { return static_cast<uint32_t>(r); }
  static int32_t S(uint64_t r) { return static_cast<int32_t>(static_cast<uint32_t>(r)); }

  void InstallRegistry() {
    using namespace rex::kernel;
    Double(FileRegistryOpen, [this](rex::PPCContext& ctx) -> uint64_t {
      EXPECT_EQ(U(ctx.r[3]), kRegistry);
      const uint32_t file = CreateFile(GuestPtr<char>(U(ctx.r[4])), kGenericRead, 1, 0, kOpenExisting, 0x80, 0);
      if (file == 0xFFFFFFFF) return 0;
      ++open_files_;
      return file;
    });
    Double(FileRegistryClose, [this](rex::PPCContext& ctx) -> uint64_t {
      --open_files_;
      return CloseHandle(U(ctx.r[4])) ? 0 : static_cast<uint32_t>(-1);
    });
    Double(FileRegistrySeek, [](rex::PPCContext& ctx) -> uint64_t {
      const uint32_t at = SetFilePointer(U(ctx.r[4]), S(ctx.r[5]), nullptr, U(ctx.r[6]));
      return at == kInvalidSetFilePointer ? static_cast<uint32_t>(-1) : 0;
    });
    Double(FileRegistryTell, [](rex::PPCContext& ctx) -> uint64_t {
      return SetFilePointer(U(ctx.r[4]), 0, nullptr, kFileCurrent);
    });
    Double(FileRegistryRead, [this](rex::PPCContext& ctx) -> uint64_t {
      const int32_t size = S(ctx.r[5]);
      uint32_t want = static_cast<uint32_t>(size * S(ctx.r[6]));
      if (read_limit_ >= 0 && want > static_cast<uint32_t>(read_limit_)) want = static_cast<uint32_t>(read_limit_);
      GuestPtr<be<uint32_t>> done(rex::crt::OperatorNew(4));
      ReadFile(U(ctx.r[7]), U(ctx.r[4]), want, done, nullptr);
      const uint32_t got = *done;
      rex::crt::OperatorDelete(done.address());
      return size > 0 ? got / static_cast<uint32_t>(size) : 0;
    });
  }

  void InstallByteBuffer() {
    Double(ByteBufferConstruct, [this](rex::PPCContext& ctx) -> uint64_t {
      buffers_[U(ctx.r[3])] = {};
      return 0;
    });
    Double(ByteBufferWriteNumBits, [this](rex::PPCContext& ctx) -> uint64_t {
      if (U(ctx.r[3]) == stream_) bits_.emplace_back(U(ctx.r[4]), S(ctx.r[5]));
      buffers_.WriteBits(U(ctx.r[3]), U(ctx.r[4]), S(ctx.r[5]));
      return 0;
    });
    Double(ByteBufferReadNumBits,
           [this](rex::PPCContext& ctx) -> uint64_t { return buffers_.ReadBits(U(ctx.r[3]), S(ctx.r[4])); });
    Double(ByteBufferWriteByte, [this](rex::PPCContext& ctx) -> uint64_t {
      buffers_.WriteBits(U(ctx.r[3]), U(ctx.r[4]) & 0xFF, 8);
      return 0;
    });
    Double(ByteBufferReadByte, [this](rex::PPCContext& ctx) -> uint64_t { return buffers_.ReadBits(U(ctx.r[3]), 8); });
    Double(ByteBufferWriteLong, [this](rex::PPCContext& ctx) -> uint64_t {
      buffers_.WriteBits(U(ctx.r[3]), U(ctx.r[4]), 32);
      return 0;
    });
    Double(ByteBufferReadLong, [this](rex::PPCContext& ctx) -> uint64_t { return buffers_.ReadBits(U(ctx.r[3]), 32); });
    Double(ByteBufferWriteBytes, [this](rex::PPCContext& ctx) -> uint64_t {
      const char* bytes = reinterpret_cast<const char*>(rex::GuestToHost(U(ctx.r[4])));
      buffers_.WriteBytes(U(ctx.r[3]), std::string(bytes, static_cast<size_t>(S(ctx.r[5]))));
      return 0;
    });
    Double(ByteBufferClear, [this](rex::PPCContext& ctx) -> uint64_t {
      buffers_[U(ctx.r[3])] = {};
      return 0;
    });
    Double(ByteBufferSetData, [this](rex::PPCContext& ctx) -> uint64_t {
      const char* bytes = reinterpret_cast<const char*>(rex::GuestToHost(U(ctx.r[4])));
      buffers_.SetContent(U(ctx.r[3]), std::string(bytes, static_cast<size_t>(S(ctx.r[5]))));
      return 0;
    });
    Double(ByteBufferGetDataPtr, [this](rex::PPCContext& ctx) -> uint64_t {
      return GuestBytes(buffers_.Content(U(ctx.r[3]))).address();
    });
    Double(ByteBufferGetDataLen, [this](rex::PPCContext& ctx) -> uint64_t {
      return static_cast<uint32_t>((buffers_[U(ctx.r[3])].bits + 7) / 8);
    });
  }

  void InstallPaths() {
    // The folder part of a path without its trailing separator.
    Double(ExtractDirectory, [this](rex::PPCContext& ctx) -> uint64_t {
      const std::string path = rex::stl::Read(GuestPtr<StlString>(U(ctx.r[4])));
      const size_t cut = path.find_last_of("\\/");
      GuestPtr<StlString> out(U(ctx.r[3]));
      rex::stl::Construct(out);
      rex::stl::Assign(out, cut == std::string::npos ? std::string() : path.substr(0, cut));
      return ctx.r[3];
    });
    // Creates every folder of the path, one level after the other.
    Double(MakeDirectoryPath, [](rex::PPCContext& ctx) -> uint64_t {
      const std::string path = rex::stl::Read(GuestPtr<StlString>(U(ctx.r[3])));
      for (size_t at = path.find_first_of("\\/"); ; at = path.find_first_of("\\/", at + 1)) {
        const std::string part = path.substr(0, at);
        if (!part.empty() && part.back() != ':') {
          GuestPtr<char> text(rex::crt::OperatorNew(static_cast<uint32_t>(part.size() + 1)));
          std::memcpy(text.get(), part.c_str(), part.size() + 1);
          rex::kernel::CreateDirectory(text, 0);
          rex::crt::OperatorDelete(text.address());
        }
        if (at == std::string::npos) break;
      }
      return 1;
    });
  }
};

}  // namespace title::app::test
