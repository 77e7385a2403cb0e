#include "rex/crt/streams.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rex/abi.h"
#include "rex/crt/scan.h"
#include "rex/kernel/errors.h"
#include "rex/kernel/file.h"
#include "rex/kernel/object.h"
#include "rex/log.h"

namespace rex::crt {

namespace {

constexpr uint32_t kChunk = 4096;

// The host side of a stream. Its guest scratch block carries the file calls' transfers: kChunk bytes
// and a word for the count.
struct HostStream {
  uint32_t record = 0;
  uint32_t handle = 0;
  uint32_t scratch = 0;
  bool readable = false;
  bool writable = false;
  bool append = false;
  bool text = true;
  bool eof = false;
  std::vector<uint8_t> read_buffer;
  size_t read_position = 0;
  int pushed_back = -1;
  std::string write_buffer;
  std::string path;

  GuestPtr<be<uint32_t>> done() const { return GuestPtr<be<uint32_t>>(scratch + kChunk); }

  bool Flush() {
    if (write_buffer.empty()) return true;
    if (append) kernel::SetFilePointer(handle, 0, nullptr, kernel::kFileEnd);
    bool ok = true;
    for (size_t at = 0; at < write_buffer.size() && ok; at += kChunk) {
      uint32_t count = static_cast<uint32_t>(std::min<size_t>(kChunk, write_buffer.size() - at));
      std::memcpy(GuestToHost<uint8_t>(scratch), write_buffer.data() + at, count);
      ok = kernel::WriteFile(handle, scratch, count, done(), nullptr) != 0 && done()->get() == count;
    }
    write_buffer.clear();
    return ok;
  }
  // Gives back what was read ahead, so the file position is the stream's.
  void DropReadAhead() {
    int64_t unread = static_cast<int64_t>(read_buffer.size() - read_position) + (pushed_back >= 0 ? 1 : 0);
    if (unread > 0) kernel::SetFilePointer(handle, static_cast<int32_t>(-unread), nullptr, kernel::kFileCurrent);
    read_buffer.clear();
    read_position = 0;
    pushed_back = -1;
  }
  int RawGet() {
    if (read_position == read_buffer.size()) {
      read_buffer.clear();
      read_position = 0;
      if (kernel::ReadFile(handle, scratch, kChunk, done(), nullptr) == 0 || done()->get() == 0) {
        eof = true;
        return -1;
      }
      const uint8_t* data = GuestToHost<uint8_t>(scratch);
      read_buffer.assign(data, data + done()->get());
    }
    return read_buffer[read_position++];
  }
  int Get() {
    if (pushed_back >= 0) {
      int c = pushed_back;
      pushed_back = -1;
      return c;
    }
    if (!write_buffer.empty()) Flush();
    int c = RawGet();
    if (c == '\r' && text) {
      int next = RawGet();
      if (next == '\n') return '\n';
      if (next >= 0) --read_position;
      else eof = false;  // the CR itself was read; the end is met by the next read
    }
    return c;
  }
  int32_t Tell() {
    uint32_t position = kernel::SetFilePointer(handle, 0, nullptr, kernel::kFileCurrent);
    if (position == kernel::kInvalidSetFilePointer) return -1;
    int64_t logical = static_cast<int64_t>(position) - static_cast<int64_t>(read_buffer.size() - read_position) -
                      (pushed_back >= 0 ? 1 : 0) + static_cast<int64_t>(write_buffer.size());
    return static_cast<int32_t>(logical);
  }
};

struct StreamTable {
  std::mutex mutex;
  std::vector<std::unique_ptr<HostStream>> slots;
};

StreamTable& Table() {
  static StreamTable table;
  return table;
}

Logger StreamLog() { return RuntimeLog(); }

// The host side of an open stream, or null (logged).
HostStream* Find(GuestPtr<Stream> stream, const char* operation) {
  if (stream && stream->marker == kStreamMarker) {
    std::lock_guard lock(Table().mutex);
    uint32_t index = stream->index;
    auto& slots = Table().slots;
    if (index < slots.size() && slots[index] && slots[index]->record == stream.address()) return slots[index].get();
  }
  StreamLog().warn("stream {} refused: {:#010x} is not an open stream", operation, stream.address());
  return nullptr;
}

class StreamInput final : public ScanInput {
 public:
  explicit StreamInput(HostStream& stream) : stream_(stream) {}
  int Get() override { return stream_.Get(); }
  void Unget(int c) override { stream_.pushed_back = c; }

 private:
  HostStream& stream_;
};

int32_t Write(HostStream& stream, const void* data, size_t size) {
  if (!stream.writable) return 0;
  stream.DropReadAhead();
  stream.write_buffer.append(static_cast<const char*>(data), size);
  if (stream.write_buffer.size() >= kChunk && !stream.Flush()) return 0;
  return static_cast<int32_t>(size);
}

}  // namespace

size_t OpenStreamCount() {
  std::lock_guard lock(Table().mutex);
  return static_cast<size_t>(std::count_if(Table().slots.begin(), Table().slots.end(), [](auto& s) { return s != nullptr; }));
}

GuestPtr<Stream> CrtFopenBody(GuestPtr<char> path, GuestPtr<char> mode) {
  std::string mode_text = ReadText(mode);
  std::string path_text = ReadText(path);
  auto host = std::make_unique<HostStream>();
  uint32_t access = 0;
  uint32_t disposition = 0;
  char kind = mode_text.empty() ? '\0' : mode_text[0];
  bool plus = false;
  bool valid = kind == 'r' || kind == 'w' || kind == 'a';
  for (size_t k = 1; k < mode_text.size() && valid; ++k) {
    char c = mode_text[k];
    if (c == '+') plus = true;
    else if (c == 'b') host->text = false;
    else if (c == 't') host->text = true;
    else valid = false;
  }
  if (!path || !valid) {
    StreamLog().warn("stream open refused: mode \"{}\" for \"{}\"", mode_text, path_text);
    return nullptr;
  }
  host->readable = kind == 'r' || plus;
  host->writable = kind != 'r' || plus;
  host->append = kind == 'a';
  access = (host->readable ? kernel::kGenericRead : 0) | (host->writable ? kernel::kGenericWrite : 0);
  disposition = kind == 'r' ? kernel::kOpenExisting : kind == 'w' ? kernel::kCreateAlways : kernel::kOpenAlways;
  uint32_t handle = kernel::CreateFile(path, access, 1, 0, disposition, kernel::kFileAttributeNormal, 0);
  if (handle == kernel::kInvalidHandleValue) {
    StreamLog().warn("stream open failed: \"{}\" (error {})", path_text, kernel::GetLastError());
    return nullptr;
  }
  uint32_t record = Malloc(sizeof(Stream));
  uint32_t scratch = Malloc(kChunk + 4);
  if (record == 0 || scratch == 0) {
    Free(record);
    Free(scratch);
    kernel::CloseHandle(handle);
    StreamLog().warn("stream open failed: \"{}\": no memory", path_text);
    return nullptr;
  }
  host->record = record;
  host->handle = handle;
  host->scratch = scratch;
  host->path = path_text;
  GuestPtr<Stream> stream(record);
  std::lock_guard lock(Table().mutex);
  auto& slots = Table().slots;
  auto free_slot = std::find(slots.begin(), slots.end(), nullptr);
  uint32_t index = static_cast<uint32_t>(free_slot - slots.begin());
  if (free_slot == slots.end()) slots.push_back(std::move(host));
  else *free_slot = std::move(host);
  stream->marker = kStreamMarker;
  stream->index = index;
  return stream;
}
TITLE_ENTRY(CrtFopen);

int32_t CrtFcloseBody(GuestPtr<Stream> stream) {
  HostStream* host = Find(stream, "close");
  if (!host) return kEndOfFile;
  bool ok = host->Flush();
  ok = kernel::CloseHandle(host->handle) != 0 && ok;
  Free(host->scratch);
  stream->marker = 0;
  uint32_t index = stream->index;
  Free(stream.address());
  std::lock_guard lock(Table().mutex);
  Table().slots[index].reset();
  return ok ? 0 : kEndOfFile;
}
TITLE_ENTRY(CrtFclose);

int32_t CrtFeofBody(GuestPtr<Stream> stream) {
  HostStream* host = Find(stream, "end test");
  if (!host) return 1;
  return host->eof ? 1 : 0;
}
TITLE_ENTRY(CrtFeof);

uint32_t CrtFreadBody(uint32_t buffer, uint32_t size, uint32_t count, GuestPtr<Stream> stream) {
  HostStream* host = Find(stream, "read");
  if (!host || !host->readable || size == 0 || count == 0) return 0;
  uint64_t total = static_cast<uint64_t>(size) * count;
  uint64_t got = 0;
  uint8_t* out = GuestToHost<uint8_t>(buffer);
  while (got < total) {
    int c = host->Get();
    if (c < 0) break;
    out[got++] = static_cast<uint8_t>(c);
  }
  return static_cast<uint32_t>(got / size);
}
TITLE_ENTRY(CrtFread);

uint32_t CrtFwriteBody(uint32_t buffer, uint32_t size, uint32_t count, GuestPtr<Stream> stream) {
  HostStream* host = Find(stream, "write");
  if (!host || size == 0 || count == 0) return 0;
  size_t total = static_cast<size_t>(size) * count;
  return static_cast<uint32_t>(Write(*host, GuestToHost<uint8_t>(buffer), total) / static_cast<int32_t>(size));
}
TITLE_ENTRY(CrtFwrite);

int32_t CrtFseekBody(GuestPtr<Stream> stream, int32_t offset, int32_t origin) {
  HostStream* host = Find(stream, "seek");
  if (!host) return -1;
  if (origin != kSeekSet && origin != kSeekCur && origin != kSeekEnd) return -1;
  int64_t target = offset;
  if (origin == kSeekCur) target += host->Tell();
  host->Flush();
  host->DropReadAhead();
  uint32_t method = origin == kSeekEnd ? kernel::kFileEnd : kernel::kFileBegin;
  if (origin != kSeekEnd && target < 0) return -1;
  if (kernel::SetFilePointer(host->handle, static_cast<int32_t>(origin == kSeekEnd ? offset : target), nullptr,
                             method) == kernel::kInvalidSetFilePointer)
    return -1;
  host->eof = false;
  return 0;
}
TITLE_ENTRY(CrtFseek);

int32_t CrtFtellBody(GuestPtr<Stream> stream) {
  HostStream* host = Find(stream, "tell");
  return host ? host->Tell() : -1;
}
TITLE_ENTRY(CrtFtell);

GuestPtr<char> CrtFgetsBody(GuestPtr<char> buffer, int32_t count, GuestPtr<Stream> stream) {
  HostStream* host = Find(stream, "line read");
  if (!host || !host->readable || count <= 0) return nullptr;
  int32_t length = 0;
  char* out = buffer.get();
  while (length < count - 1) {
    int c = host->Get();
    if (c < 0) break;
    out[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (length == 0 && count > 1) return nullptr;
  out[length] = 0;
  return buffer;
}
TITLE_ENTRY(CrtFgets);

int32_t CrtFflushBody(GuestPtr<Stream> stream) {
  HostStream* host = Find(stream, "flush");
  if (!host) return kEndOfFile;
  return host->Flush() ? 0 : kEndOfFile;
}
TITLE_ENTRY(CrtFflush);

int32_t StreamPrintf(GuestPtr<Stream> stream, GuestPtr<char> format, FormatArgs& args) {
  HostStream* host = Find(stream, "print");
  if (!host || !host->writable) return -1;
  std::string text = FormatText(ReadText(format), args);
  return Write(*host, text.data(), text.size()) == static_cast<int32_t>(text.size()) ? static_cast<int32_t>(text.size())
                                                                                     : -1;
}

int32_t StreamScan(GuestPtr<Stream> stream, GuestPtr<char> format, FormatArgs& args) {
  HostStream* host = Find(stream, "scan");
  if (!host || !host->readable) return kEndOfFile;
  StreamInput input(*host);
  return ScanText(input, ReadText(format), args);
}

int32_t CrtFprintfBody(GuestPtr<Stream> stream, GuestPtr<char> format) {
  ListArgs args{std::span<const FormatArg>()};
  return StreamPrintf(stream, format, args);
}
const TitleEntry CrtFprintfEntry{[](PPCContext& ctx, uint8_t* base) {
                                   detail::ActiveContextSwitch active(ctx);
                                   RegisterArgs args(ctx, base, 2);
                                   ctx.r[3] = abi::ToRegister(
                                       StreamPrintf(GuestPtr<Stream>(static_cast<uint32_t>(ctx.r[3])),
                                                    GuestPtr<char>(static_cast<uint32_t>(ctx.r[4])), args));
                                 },
                                 nullptr, 0, reinterpret_cast<NativeEntry>(&CrtFprintfBody)};

int32_t CrtFscanfBody(GuestPtr<Stream> stream, GuestPtr<char> format) {
  ListArgs args{std::span<const FormatArg>()};
  return StreamScan(stream, format, args);
}
const TitleEntry CrtFscanfEntry{[](PPCContext& ctx, uint8_t* base) {
                                  detail::ActiveContextSwitch active(ctx);
                                  RegisterArgs args(ctx, base, 2);
                                  ctx.r[3] = abi::ToRegister(
                                      StreamScan(GuestPtr<Stream>(static_cast<uint32_t>(ctx.r[3])),
                                                 GuestPtr<char>(static_cast<uint32_t>(ctx.r[4])), args));
                                },
                                nullptr, 0, reinterpret_cast<NativeEntry>(&CrtFscanfBody)};

}  // namespace rex::crt
