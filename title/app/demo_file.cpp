// The demo file: written after a recording, read back before a playback; numbered demo files in the
// demo folder; markers in a recording.
//
// Layout (big-endian header fields, then the byte buffer's own order inside the marker block):
//   magic 0x42BEEF78, version 2, random seed, version text (16-bit length and characters),
//   marker block length and block (count, then name and update of each marker), demo length in
//   updates, and the record stream to the end of the file.

#include <charconv>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/app_base.h"
#include "app/app_demo.h"
#include "app/app_internal.h"
#include "app/demo_data.h"
#include "app/demo_internal.h"
#include "framework/images/byte_buffer.h"
#include "framework/util/paths.h"
#include "framework/util/random.h"
#include "rex/calls.h"
#include "rex/containers/frame_text.h"
#include "rex/containers/list.h"
#include "rex/containers/string.h"
#include "rex/crt.h"
#include "rex/crt/format.h"
#include "rex/kernel/file.h"
#include "rex/kernel/object.h"
#include "rex/log.h"

namespace title::app {

using namespace framework;
using detail::PointerTo;
using rex::stl::FrameCText;

namespace {

constexpr uint32_t kInvalidHandle = 0xFFFFFFFF;

rex::Logger DemoLog() {
  static const rex::Logger logger = rex::LogCategory("app");
  return logger;
}

// Makes the folders of a file's path that are missing (a new user folder has no demo folder yet); a
// folder that cannot be made shows as the file not opening.
void MakeFoldersOf(rex::GuestFrame& frame, std::string_view path) {
  const size_t device = path.find(':');
  size_t at = device == std::string_view::npos ? 0 : device + 1;
  while ((at = path.find_first_of("\\/", at + 1)) != std::string_view::npos) {
    rex::kernel::CreateDirectory(FrameCText(frame, path.substr(0, at)), 0);
  }
}

// A guest block from the C-runtime heap, freed with the holder.
class GuestBlock {
 public:
  explicit GuestBlock(uint32_t size) : bytes_(size ? rex::crt::OperatorNew(size) : 0) {}
  ~GuestBlock() {
    if (bytes_) rex::crt::OperatorDelete(bytes_.address());
  }
  GuestBlock(const GuestBlock&) = delete;
  GuestBlock& operator=(const GuestBlock&) = delete;
  GuestPtr<uint8_t> bytes() const { return bytes_; }

 private:
  GuestPtr<uint8_t> bytes_;
};

// An open kernel file handle, closed with the holder.
class FileHandle {
 public:
  explicit FileHandle(uint32_t handle) : handle_(handle) {}
  ~FileHandle() {
    if (ok()) rex::kernel::CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool ok() const { return handle_ != kInvalidHandle && handle_ != 0; }
  uint32_t get() const { return handle_; }

 private:
  uint32_t handle_;
};

void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// Reads big-endian fields from the file's bytes; a read past the end fails.
class Cursor {
 public:
  Cursor(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
  bool Big(uint32_t bytes, uint32_t* value) {
    if (size_ - pos_ < bytes) return false;
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i) v = (v << 8) | data_[pos_ + i];
    pos_ += bytes;
    *value = v;
    return true;
  }
  bool Text(uint32_t bytes, std::string* text) {
    if (size_ - pos_ < bytes) return false;
    text->assign(reinterpret_cast<const char*>(data_ + pos_), bytes);
    pos_ += bytes;
    return true;
  }
  void Skip(uint32_t bytes) { pos_ += bytes; }
  uint32_t position() const { return pos_; }
  int64_t remaining() const { return static_cast<int64_t>(size_) - pos_; }

 private:
  const uint8_t* data_;
  uint32_t size_;
  uint32_t pos_ = 0;
};

bool Refuse(GuestPtr<AppBase> app, GuestPtr<StlString> error, const std::string& text) {
  DemoLog().warn("demo file {} refused: {}", rex::stl::Read(PointerTo(app->demoFilePath)), text);
  rex::stl::Assign(error, text);
  return false;
}

void AppendMarker(AppBase& a, std::string_view name, int32_t update) {
  const GuestPtr<DemoMarker> marker = a.demoMarkers.PushBack();
  rex::stl::Assign(PointerTo(marker->name), name);
  marker->update = update;
}

// The number that a numbered file name carries after the fixed start, as a scan of one integer reads
// it (optional sign, decimal digits; what follows does not matter).
bool ScanNumber(std::string_view name, std::string_view start, int32_t* number) {
  if (name.size() < start.size()) return false;
  for (size_t i = 0; i < start.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(start[i])))
      return false;
  }
  std::string_view rest = name.substr(start.size());
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), *number);
  return ec == std::errc() && end != rest.data();
}

std::string FileNamePart(std::string_view path) {
  const size_t cut = path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string FormatNumber(std::string_view format, int32_t number) {
  return rex::crt::FormatText(format, {number});
}

}  // namespace

std::string MakeDemoPathAbsolute(std::string_view path) {
  // A drive ("C:"), a device ("save:") or a path whose third character is a backslash is kept.
  const size_t colon = path.find(':');
  const size_t separator = path.find_first_of("\\/");
  const bool device = colon != std::string_view::npos && colon > 0 &&
                      (separator == std::string_view::npos || colon < separator);
  const bool third_backslash = path.size() >= 3 && path[2] == '\\';
  if (path.size() >= 2 && (device || third_backslash)) return std::string(path);
  rex::GuestFrame frame(rex::CallingContext());
  const rex::stl::FrameText<StlString> base(frame, GetFixedPathString());
  std::string result = rex::stl::Read(base.get());
  result.append(path);
  return result;
}

void AppBaseWriteDemoFileBody(GuestPtr<AppBase> app) {
  AppBase& a = *app;
  if (!a.recordingDemo) return;
  rex::GuestFrame frame(rex::CallingContext());
  const std::string path = rex::stl::Read(PointerTo(a.demoFilePath));
  MakeFoldersOf(frame, path);
  FileHandle file(rex::kernel::CreateFile(FrameCText(frame, path), rex::kernel::kGenericWrite, 0, 0,
                                          rex::kernel::kCreateAlways, rex::kernel::kFileAttributeNormal, 0));
  if (!file.ok()) return;

  std::vector<uint8_t> out;
  PutBig32(out, kDemoFileMagic);
  PutBig32(out, kDemoFileVersion);
  PutBig32(out, a.randomSeed);
  const std::string version = rex::stl::Read(PointerTo(a.versionText));
  const uint16_t version_length = static_cast<uint16_t>(version.size());
  out.push_back(static_cast<uint8_t>(version_length >> 8));
  out.push_back(static_cast<uint8_t>(version_length));
  out.insert(out.end(), version.begin(), version.begin() + version_length);

  {
    detail::TempByteBuffer markers(frame);
    ByteBufferWriteLong(markers.get(), static_cast<int32_t>(a.demoMarkers.size()));
    for (const GuestPtr<DemoMarker> marker : a.demoMarkers) {
      ByteBufferWriteString(markers.get(), PointerTo(marker->name));
      ByteBufferWriteLong(markers.get(), marker->update);
    }
    const int32_t length = ByteBufferGetDataLen(markers.get());
    PutBig32(out, static_cast<uint32_t>(length));
    const GuestPtr<uint8_t> data = ByteBufferGetDataPtr(markers.get());
    if (length > 0 && data) out.insert(out.end(), data.get(), data.get() + length);
  }

  PutBig32(out, static_cast<uint32_t>(a.updateCount.get()));
  const int32_t stream_length = ByteBufferGetDataLen(PointerTo(a.demoStream));
  const GuestPtr<uint8_t> stream_data = ByteBufferGetDataPtr(PointerTo(a.demoStream));
  if (stream_length > 0 && stream_data) {
    out.insert(out.end(), stream_data.get(), stream_data.get() + stream_length);
  }

  GuestBlock block(static_cast<uint32_t>(out.size()));
  std::memcpy(block.bytes().get(), out.data(), out.size());
  GuestPtr<be<uint32_t>> written = frame.Allocate<be<uint32_t>>();
  rex::kernel::WriteFile(file.get(), block.bytes().address(), static_cast<uint32_t>(out.size()), written, nullptr);
}
TITLE_ENTRY(AppBaseWriteDemoFile);

uint32_t AppBaseReadDemoFileBody(GuestPtr<AppBase> app, GuestPtr<StlString> error) {
  AppBase& a = *app;
  rex::GuestFrame frame(rex::CallingContext());
  const std::string path = rex::stl::Read(PointerTo(a.demoFilePath));
  FileHandle file(rex::kernel::CreateFile(FrameCText(frame, path), rex::kernel::kGenericRead, 1, 0,
                                          rex::kernel::kOpenExisting, rex::kernel::kFileAttributeNormal, 0));
  if (!file.ok()) return Refuse(app, error, std::string(data::kDemoOpenError) + path);

  // The whole file, in guest memory (the record stream is copied from there).
  const uint32_t size = rex::kernel::GetFileSize(file.get(), nullptr);
  if (size == kInvalidHandle) return Refuse(app, error, std::string(data::kDemoOpenError) + path);
  GuestPtr<uint8_t> block = nullptr;
  try {
    block = GuestPtr<uint8_t>(size ? rex::crt::OperatorNew(size) : 0);
  } catch (const rex::crt::GuestBadAlloc&) {
    return Refuse(app, error, std::string(data::kDemoOpenError) + path);
  }
  struct Free {
    GuestPtr<uint8_t> block;
    ~Free() {
      if (block) rex::crt::OperatorDelete(block.address());
    }
  } free_block{block};
  if (size) {
    GuestPtr<be<uint32_t>> done = frame.Allocate<be<uint32_t>>();
    if (!rex::kernel::ReadFile(file.get(), block.address(), size, done, nullptr) || *done != size) {
      return Refuse(app, error, std::string(data::kDemoOpenError) + path);
    }
  }
  Cursor in(block.get(), size);
  const std::string truncated = std::string(data::kDemoTruncatedError) + path;

  uint32_t magic = 0;
  if (!in.Big(4, &magic) || magic != kDemoFileMagic) return Refuse(app, error, std::string(data::kDemoMagicError));
  uint32_t version = 0;
  uint32_t seed = 0;
  if (!in.Big(4, &version) || !in.Big(4, &seed)) return Refuse(app, error, truncated);
  a.randomSeed = seed;
  SeedGlobalRandom(seed);

  uint32_t text_length = 0;
  if (!in.Big(2, &text_length)) return Refuse(app, error, truncated);
  text_length = std::min(text_length, kDemoMaxVersionTextRead);
  std::string recorded_version;
  if (!in.Text(text_length, &recorded_version)) return Refuse(app, error, truncated);
  if (recorded_version != rex::stl::Read(PointerTo(a.versionText))) {
    return Refuse(app, error,
                  std::string(data::kDemoVersionErrorStart) + recorded_version +
                      std::string(data::kDemoVersionErrorEnd));
  }

  int64_t remaining = in.remaining();
  if (version >= 2) {
    uint32_t raw_length = 0;
    if (!in.Big(4, &raw_length)) return Refuse(app, error, std::string(data::kDemoMarkerBlockError));
    const int32_t length = static_cast<int32_t>(raw_length);
    // The block must fit in what follows its length word; a negative length is no block either.
    if (length < 0 || length >= remaining - 4) return Refuse(app, error, std::string(data::kDemoMarkerBlockError));
    detail::TempByteBuffer markers(frame);
    ByteBufferWriteBytes(markers.get(), block + static_cast<int32_t>(in.position()), length);
    in.Skip(static_cast<uint32_t>(length));
    const int32_t count = ByteBufferReadLong(markers.get());
    int32_t read = 0;
    while (read < count && !ByteBufferAtEnd(markers.get())) {
      const std::string name = detail::ReadBufferString(markers.get());
      const int32_t update = ByteBufferReadLong(markers.get());
      AppendMarker(a, name, update);
      ++read;
    }
    if (read != count) return Refuse(app, error, std::string(data::kDemoMarkerCountError));
    remaining -= 4 + length;
  }

  uint32_t demo_length = 0;
  if (!in.Big(4, &demo_length)) return Refuse(app, error, std::string(data::kDemoNoRecordError));
  a.demoLength = static_cast<int32_t>(demo_length);
  remaining -= 4;
  if (remaining <= 0) return Refuse(app, error, std::string(data::kDemoNoRecordError));

  ByteBufferWriteBytes(PointerTo(a.demoStream), block + static_cast<int32_t>(in.position()),
                       static_cast<int32_t>(remaining));
  ByteBufferSeekFront(PointerTo(a.demoStream));
  return 1;
}
TITLE_ENTRY(AppBaseReadDemoFile);

int32_t AppBaseScanNumberedFilesBody(GuestPtr<AppBase> /*app*/, GuestPtr<StlString> prefix, int32_t keep,
                                     uint32_t deleteOldest) {
  rex::GuestFrame frame(rex::CallingContext());
  const std::string start = MakeDemoPathAbsolute(rex::stl::Read(prefix));
  const std::string pattern = start + std::string(data::kDemoNumberWildcard);
  GuestPtr<rex::kernel::FindData> found = frame.Allocate<rex::kernel::FindData>();
  const uint32_t search = rex::kernel::FindFirstFile(FrameCText(frame, pattern), found);
  if (search == kInvalidHandle) return 0;

  // Entry names carry no folder: they are scanned against the file-name part of the prefix.
  const std::string format(data::kDemoNumberScanFormat);
  const std::string name_start = FileNamePart(start) + format.substr(0, format.find("%d"));
  std::set<int32_t> numbers;
  do {
    const char* name = found->file_name;
    int32_t number = 0;
    if (ScanNumber(std::string_view(name, strnlen(name, sizeof(found->file_name))), name_start, &number)) {
      numbers.insert(number);
    }
  } while (rex::kernel::FindNextFile(search, found));
  rex::kernel::CloseHandle(search);

  if (numbers.empty()) return 0;
  if (deleteOldest && static_cast<int64_t>(numbers.size()) >= keep) {
    const std::string oldest = start + FormatNumber(data::kDemoDeleteFormat, *numbers.begin());
    rex::kernel::DeleteFile(FrameCText(frame, oldest));
  }
  return *numbers.rbegin();
}
TITLE_ENTRY(AppBaseScanNumberedFiles);

void AppBaseAddDemoMarkerBody(GuestPtr<AppBase> app, GuestPtr<StlString> text) {
  AppBase& a = *app;
  if (a.playingDemo) {
    a.fastForwardToMarker = 0;
  } else if (a.recordingDemo) {
    AppendMarker(a, rex::stl::Read(text), a.updateCount);
  }
}
TITLE_ENTRY(AppBaseAddDemoMarker);

}  // namespace title::app
