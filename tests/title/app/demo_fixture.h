// The recorded-input tests' fixture: a byte buffer double that behaves as the framework's (bits least
// significant first, its bit count and read and write positions in the object's fields),
// a temporary folder mounted as the writable "demo" device, the base folder "demo:\", and widget
// manager doubles that log every input they receive.
#pragma once

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/app_command_line.h"
#include "app/app_demo.h"
#include "app/app_files.h"
#include "app_test.h"
#include "rex/containers/string.h"
#include "rex/crt.h"
#include "rex/kernel/vfs.h"

namespace title::app::test {

class DemoTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    char pattern[] = "/tmp/vesk-demo-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_TRUE(rex::kernel::VirtualFileSystem::Get().Mount("demo", root_, true));
    // The title's own device, where the default and numbered demo files lie.
    ASSERT_TRUE(rex::kernel::VirtualFileSystem::Get().Mount("title", root_, true));
    InstallByteBuffer();
    InstallWidgetInput();
    Double(GetFixedPathString, [](rex::PPCContext& ctx) -> uint64_t {
      GuestPtr<StlString> out(U(ctx.r[3]));
      rex::stl::Construct(out);
      rex::stl::Assign(out, "demo:\\");
      return ctx.r[3];
    });
    // The fixture's app was constructed before the byte buffer double existed.
    ResetBuffer(Stream(app_));
    // The application base's own recorded-input operations, not the fixture's doubles.
    Register(AppBasePlayDemoRecords);
    ClearCalls();
  }
  void TearDown() override {
    rex::kernel::VirtualFileSystem::Get().Reset();
    AppTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  static uint32_t U(uint64_t r) { return static_cast<uint32_t>(r); }
  static int32_t S(uint64_t r) { return static_cast<int32_t>(static_cast<uint32_t>(r)); }
  static uint32_t Stream(GuestPtr<AppBase> app) { return rex::HostToGuest(&app->demoStream); }

  // ---- The byte buffer double.
  static ByteBuffer& Buffer(uint32_t buffer) { return *GuestPtr<ByteBuffer>(buffer); }
  void ResetBuffer(uint32_t buffer) {
    bytes_[buffer].clear();
    Buffer(buffer).bitCount = 0;
    Buffer(buffer).readPosition = 0;
    Buffer(buffer).writePosition = 0;
  }
  std::vector<uint8_t>& Bytes(uint32_t buffer) { return bytes_[buffer]; }
  int32_t ReadPos(uint32_t buffer) { return Buffer(buffer).readPosition; }
  int32_t WritePos(uint32_t buffer) { return Buffer(buffer).writePosition; }
  void WriteBits(uint32_t buffer, uint32_t value, int32_t count) {
    std::vector<uint8_t>& bytes = bytes_[buffer];
    int32_t pos = WritePos(buffer);
    for (int32_t i = 0; i < count; ++i, ++pos) {
      const size_t index = static_cast<size_t>(pos) / 8;
      if (index >= bytes.size()) bytes.resize(index + 1, 0);
      const uint8_t bit = static_cast<uint8_t>(1u << (pos % 8));
      if ((value >> i) & 1) {
        bytes[index] |= bit;
      } else {
        bytes[index] &= static_cast<uint8_t>(~bit);
      }
    }
    Buffer(buffer).writePosition = pos;
    if (pos > Buffer(buffer).bitCount) Buffer(buffer).bitCount = pos;
  }
  int32_t ReadBits(uint32_t buffer, int32_t count, bool is_signed) {
    const std::vector<uint8_t>& bytes = bytes_[buffer];
    int32_t pos = ReadPos(buffer);
    uint32_t value = 0;
    uint32_t last = 0;
    for (int32_t i = 0; i < count; ++i) {
      const size_t index = static_cast<size_t>(pos) / 8;
      if (index >= bytes.size()) break;
      last = (bytes[index] >> (pos % 8)) & 1;
      if (last) value |= 1u << i;
      ++pos;
    }
    Buffer(buffer).readPosition = pos;
    if (is_signed && last && count < 32) value |= ~0u << count;
    return static_cast<int32_t>(value);
  }
  uint32_t ReadByteValue(uint32_t buffer) {
    const int32_t pos = ReadPos(buffer);
    if (static_cast<size_t>((pos + 7) / 8) >= bytes_[buffer].size()) return 0;
    return static_cast<uint32_t>(ReadBits(buffer, 8, false)) & 0xFF;
  }
  uint32_t ReadLongValue(uint32_t buffer) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= ReadByteValue(buffer) << (8 * i);
    return v;
  }

  // ---- Guest helpers.
  GuestPtr<StlString> Narrow(std::string_view text) {
    GuestPtr<StlString> s(rex::crt::OperatorNew(sizeof(StlString)));
    rex::stl::Construct(s);
    rex::stl::Assign(s, text);
    return s;
  }
  std::string HostPath(const std::string& name) { return (root_ / name).string(); }
  std::string ReadHostFile(const std::string& name) {
    std::ifstream in(root_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteHostFile(const std::string& name, const std::string& content) {
    std::ofstream(root_ / name, std::ios::binary) << content;
  }

  std::filesystem::path root_;
  // Every input the widget manager received, with the update it arrived at.
  std::vector<std::string> input_;

 private:
  void InstallByteBuffer() {
    Double(ByteBufferConstruct, [this](rex::PPCContext& ctx) -> uint64_t {
      ResetBuffer(U(ctx.r[3]));
      return 0;
    });
    Double(ByteBufferDestruct, [this](rex::PPCContext& ctx) -> uint64_t {
      bytes_.erase(U(ctx.r[3]));
      return 0;
    });
    Double(ByteBufferClear, [this](rex::PPCContext& ctx) -> uint64_t {
      ResetBuffer(U(ctx.r[3]));
      if (U(ctx.r[4])) bytes_[U(ctx.r[3])].push_back(0);
      return 0;
    });
    Double(ByteBufferWriteNumBits, [this](rex::PPCContext& ctx) -> uint64_t {
      WriteBits(U(ctx.r[3]), U(ctx.r[4]), S(ctx.r[5]));
      return 0;
    });
    Double(ByteBufferReadNumBits, [this](rex::PPCContext& ctx) -> uint64_t {
      return U(ReadBits(U(ctx.r[3]), S(ctx.r[4]), U(ctx.r[5]) != 0));
    });
    Double(ByteBufferWriteByte, [this](rex::PPCContext& ctx) -> uint64_t {
      WriteBits(U(ctx.r[3]), U(ctx.r[4]) & 0xFF, 8);
      return 0;
    });
    Double(ByteBufferWriteBoolean, [this](rex::PPCContext& ctx) -> uint64_t {
      WriteBits(U(ctx.r[3]), U(ctx.r[4]) ? 1 : 0, 8);
      return 0;
    });
    Double(ByteBufferWriteLong, [this](rex::PPCContext& ctx) -> uint64_t {
      WriteBits(U(ctx.r[3]), U(ctx.r[4]), 32);
      return 0;
    });
    Double(ByteBufferWriteBytes, [this](rex::PPCContext& ctx) -> uint64_t {
      for (int32_t i = 0; i < S(ctx.r[5]); ++i) WriteBits(U(ctx.r[3]), rex::Load<uint8_t>(U(ctx.r[4]) + i), 8);
      return 0;
    });
    Double(ByteBufferWriteString, [this](rex::PPCContext& ctx) -> uint64_t {
      const std::string text = rex::stl::Read(GuestPtr<StlString>(U(ctx.r[4])));
      WriteBits(U(ctx.r[3]), static_cast<uint32_t>(text.size()) & 0xFFFF, 16);
      for (char c : text) WriteBits(U(ctx.r[3]), static_cast<uint8_t>(c), 8);
      return 0;
    });
    Double(ByteBufferSetData, [this](rex::PPCContext& ctx) -> uint64_t {
      const uint8_t* data = rex::GuestToHost(U(ctx.r[4]));
      bytes_[U(ctx.r[3])].assign(data, data + S(ctx.r[5]));
      Buffer(U(ctx.r[3])).bitCount = 8 * S(ctx.r[5]);
      return 0;
    });
    Double(ByteBufferReadByte, [this](rex::PPCContext& ctx) -> uint64_t { return ReadByteValue(U(ctx.r[3])); });
    Double(ByteBufferReadBoolean,
           [this](rex::PPCContext& ctx) -> uint64_t { return ReadByteValue(U(ctx.r[3])) != 0 ? 1 : 0; });
    Double(ByteBufferReadLong, [this](rex::PPCContext& ctx) -> uint64_t { return ReadLongValue(U(ctx.r[3])); });
    Double(ByteBufferReadString, [this](rex::PPCContext& ctx) -> uint64_t {
      const uint32_t buffer = U(ctx.r[4]);
      const uint32_t low = ReadByteValue(buffer);
      const int16_t length = static_cast<int16_t>(low | (ReadByteValue(buffer) << 8));
      std::string text;
      for (int32_t i = 0; i < length; ++i) text.push_back(static_cast<char>(ReadByteValue(buffer)));
      GuestPtr<StlString> out(U(ctx.r[3]));
      rex::stl::Construct(out);
      rex::stl::Assign(out, text);
      return ctx.r[3];
    });
    Double(ByteBufferSeekFront, [](rex::PPCContext& ctx) -> uint64_t {
      Buffer(U(ctx.r[3])).readPosition = 0;
      return 0;
    });
    Double(ByteBufferAtEnd, [](rex::PPCContext& ctx) -> uint64_t {
      return Buffer(U(ctx.r[3])).readPosition >= Buffer(U(ctx.r[3])).bitCount;
    });
    Double(ByteBufferGetDataLen,
           [](rex::PPCContext& ctx) -> uint64_t { return U((Buffer(U(ctx.r[3])).bitCount + 7) / 8); });
    Double(ByteBufferGetDataPtr, [this](rex::PPCContext& ctx) -> uint64_t {
      const std::vector<uint8_t>& bytes = bytes_[U(ctx.r[3])];
      if (bytes.empty()) return 0;
      const uint32_t copy = rex::crt::OperatorNew(static_cast<uint32_t>(bytes.size()));
      std::memcpy(rex::GuestToHost(copy), bytes.data(), bytes.size());
      return copy;
    });
  }

  void InstallWidgetInput() {
    auto log = [this](const std::string& what) {
      return [this, what](rex::PPCContext& ctx) -> uint64_t {
        std::string line = "u" + std::to_string(GlobalApp()->updateCount.get()) + " " + what;
        const int args = what == "MouseDown" || what == "MouseUp" ? 3
                         : what == "MousePosition" || what == "MouseExit" ? 2
                         : what == "GotFocus" || what == "LostFocus" ? 0
                                                                     : 1;
        for (int i = 0; i < args; ++i) line += " " + std::to_string(S(ctx.r[4 + i]));
        input_.push_back(line);
        return 1;
      };
    };
    Double(WidgetManagerPointerMoved, log("MousePosition"));
    Double(WidgetManagerMouseDown, log("MouseDown"));
    Double(WidgetManagerMouseUp, log("MouseUp"));
    Double(WidgetManagerMouseLeftScreen, log("MouseExit"));
    Double(WidgetManagerWheelMoved, log("MouseWheel"));
    Double(WidgetManagerKeyPressed, log("KeyDown"));
    Double(WidgetManagerKeyReleased, log("KeyUp"));
    Double(WidgetManagerCharTyped, log("KeyChar"));
    Double(WidgetManagerAppFocusGained, log("GotFocus"));
    Double(WidgetManagerAppFocusLost, log("LostFocus"));
    Double(WidgetContainerMarkAllDirty);
  }

  std::map<uint32_t, std::vector<uint8_t>> bytes_;
};

}  // namespace title::app::test
