// Whole-file stored data: read, write, existence test and erase by path. While input is recorded
// their outcomes (and a read's bytes) go into the demo stream; during playback they come from it and
// the storage is not touched. Stored data lie on the title's writable device: a path that names no device
// is put below its root; a read or an existence test of such a name that is not there looks at the game's
// own files under the name as given.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/app_data.h"
#include "app/app_demo.h"
#include "app/app_files.h"
#include "app/app_internal.h"
#include "framework/images/byte_buffer.h"
#include "framework/util/paths.h"
#include "rex/calls.h"
#include "rex/containers/frame_text.h"
#include "rex/crt.h"
#include "rex/image.h"
#include "rex/kernel/file.h"
#include "rex/kernel/object.h"

namespace title::app {

using namespace framework;
using detail::PointerTo;
namespace kernel = rex::kernel;

namespace {

const rex::image::SyntheticData kReadModeText{rex::image::Text(data::kReadMode), "stored data read mode"};

constexpr uint32_t kInvalidHandle = 0xFFFFFFFF;

// True when the path starts with a device name ("game:\\x", "title:x"): a colon before any separator.
bool NamesDevice(std::string_view path) {
  const size_t colon = path.find(':');
  return colon != std::string_view::npos && colon > 0 && colon < path.find_first_of("\\/");
}

// Where a stored-data path is written: a path with a device as it is, any other below the writable root.
std::string WritablePath(std::string_view path) {
  return NamesDevice(path) ? std::string(path) : std::string(data::kWritableRoot) + std::string(path);
}

// Opens a file for reading without sharing writes; the invalid handle when it cannot be opened.
uint32_t OpenForReading(rex::GuestFrame& frame, std::string_view path) {
  return kernel::CreateFile(rex::stl::FrameCText(frame, path), kernel::kGenericRead, 1, 0, kernel::kOpenExisting,
                            kernel::kFileAttributeNormal, 0);
}

// Where a stored-data path is read: the writable copy when there is one, else the path as given (the
// game's own files for a name without a device).
std::string ReadablePath(rex::GuestFrame& frame, std::string_view path) {
  if (NamesDevice(path)) return std::string(path);
  std::string writable = WritablePath(path);
  const uint32_t file = OpenForReading(frame, writable);
  if (file == kInvalidHandle) return std::string(path);
  kernel::CloseHandle(file);
  return writable;
}

GuestPtr<ByteBuffer> Stream(GuestPtr<AppBase> app) { return PointerTo(app->demoStream); }

// The next record of a playback: its header is taken and the following bits are this operation's.
void TakePlaybackRecord(GuestPtr<AppBase> app) {
  AppBaseReadDemoRecordHeader(app, 1);
  app->demoHeaderPending = 1;
}

bool ReadBit(GuestPtr<AppBase> app) { return (ByteBufferReadNumBits(Stream(app), 1, 0) & 1) != 0; }

// A long record: the update delta, short flag 0, the command, then one result bit.
void RecordResult(GuestPtr<AppBase> app, int32_t command, bool result) {
  AppBaseBeginDemoRecord(app);
  ByteBufferWriteNumBits(Stream(app), 0, 1);
  ByteBufferWriteNumBits(Stream(app), command, 5);
  ByteBufferWriteNumBits(Stream(app), result ? 1 : 0, 1);
}

// The whole content of an opened file-layer file in a new array (the caller frees it); false when its
// size cannot be told or fewer bytes than that come back.
bool ReadWholeFile(GuestPtr<RegistryFile> file, GuestPtr<uint8_t>* bytes, int32_t* size) {
  FileLayerSeek(file, 0, 2);
  const int32_t length = FileLayerTell(file);
  FileLayerSeek(file, 0, 0);
  if (length < 0) return false;
  const GuestPtr<uint8_t> array(rex::crt::OperatorNewArray(length > 0 ? static_cast<uint32_t>(length) : 1u));
  const int32_t read = length > 0 ? FileLayerRead(array, 1, length, file) : 0;
  if (read != length) {
    rex::crt::OperatorDeleteArray(array.address());
    return false;
  }
  *bytes = array;
  *size = length;
  return true;
}

}  // namespace

uint32_t AppBaseReadStoredDataBody(GuestPtr<AppBase> app, GuestPtr<StlString> path, GuestPtr<ByteBuffer> buffer,
                                   uint32_t bypassRecording) {
  const bool demo = !bypassRecording;
  if (demo && app->playingDemo) {
    TakePlaybackRecord(app);
    if (!ReadBit(app)) return 0;
    const int32_t length = ByteBufferReadLong(Stream(app));
    ByteBufferClear(buffer, 0);
    for (int32_t i = 0; i < length; ++i) ByteBufferWriteByte(buffer, ByteBufferReadByte(Stream(app)));
    return 1;
  }

  GuestPtr<RegistryFile> file = nullptr;
  {
    rex::GuestFrame frame(rex::CallingContext());
    const std::string name = ReadablePath(frame, rex::stl::Read(path));
    file = FileLayerOpen(rex::stl::FrameCText(frame, name), kReadModeText.As<char>());
  }
  GuestPtr<uint8_t> bytes = nullptr;
  int32_t length = 0;
  bool read = false;
  if (file) {
    try {
      read = ReadWholeFile(file, &bytes, &length);
    } catch (...) {
      FileLayerClose(file);
      throw;
    }
    FileLayerClose(file);
  }
  if (!read) {
    // Missing, or not readable as a whole: the buffer keeps its content.
    if (demo && app->recordingDemo) RecordResult(app, kDemoCommandStoredDataRead, false);
    return 0;
  }

  ByteBufferClear(buffer, 0);
  ByteBufferSetData(buffer, bytes, length);
  if (demo && app->recordingDemo) {
    RecordResult(app, kDemoCommandStoredDataRead, true);
    ByteBufferWriteLong(Stream(app), length);
    ByteBufferWriteBytes(Stream(app), bytes, length);
  }
  rex::crt::OperatorDeleteArray(bytes.address());
  return 1;
}
TITLE_ENTRY(AppBaseReadStoredData);

uint32_t AppBaseWriteStoredDataBody(GuestPtr<AppBase> app, GuestPtr<StlString> path, GuestPtr<uint8_t> data,
                                    uint32_t length) {
  if (app->playingDemo) {
    TakePlaybackRecord(app);
    return ReadBit(app) ? 1 : 0;
  }

  bool written = false;
  {
    rex::GuestFrame frame(rex::CallingContext());
    const rex::stl::FrameText<StlString> target(frame, WritablePath(rex::stl::Read(path)));
    {
      const rex::stl::FrameText<StlString> folder(frame, ExtractDirectory(target.get(), false));
      MakeDirectoryPath(folder.get());
    }

    const GuestPtr<char> name = rex::stl::CStr(target.get());
    const uint32_t file = kernel::CreateFile(name, kernel::kGenericWrite, 0, 0, kernel::kCreateAlways,
                                             kernel::kFileAttributeNormal, 0);
    if (file != kInvalidHandle) {
      GuestPtr<be<uint32_t>> done = frame.Allocate<be<uint32_t>>();
      // A write that stores fewer bytes than asked is a failure.
      written = kernel::WriteFile(file, data.address(), length, done, nullptr) != 0 &&
                *done == length;
      kernel::CloseHandle(file);
    }
  }
  if (app->recordingDemo) RecordResult(app, kDemoCommandStoredDataWrite, written);
  return written ? 1 : 0;
}
TITLE_ENTRY(AppBaseWriteStoredData);

uint32_t AppBaseWriteStoredDataBufferBody(GuestPtr<AppBase> app, GuestPtr<StlString> path,
                                          GuestPtr<ByteBuffer> buffer) {
  const GuestPtr<uint8_t> data = ByteBufferGetDataPtr(buffer);
  const int32_t length = ByteBufferGetDataLen(buffer);
  return AppBaseWriteStoredData(app, path, data, static_cast<uint32_t>(length));
}
TITLE_ENTRY(AppBaseWriteStoredDataBuffer);

uint32_t AppBaseFileExistsBody(GuestPtr<AppBase> app, GuestPtr<StlString> path) {
  if (app->playingDemo) {
    TakePlaybackRecord(app);
    const bool recorded = ReadBit(app);
    return recorded || app->playbackFilesExist ? 1 : 0;
  }
  rex::GuestFrame frame(rex::CallingContext());
  const std::string given = rex::stl::Read(path);
  uint32_t file = OpenForReading(frame, WritablePath(given));
  if (file == kInvalidHandle && !NamesDevice(given)) file = OpenForReading(frame, given);
  const bool opened = file != kInvalidHandle;
  if (app->recordingDemo) RecordResult(app, kDemoCommandFileExists, opened);
  if (opened) kernel::CloseHandle(file);
  return opened ? 1 : 0;
}
TITLE_ENTRY(AppBaseFileExists);

uint32_t AppBaseEraseFileBody(GuestPtr<AppBase> app, GuestPtr<StlString> path) {
  if (app->playingDemo) return 1;
  rex::GuestFrame frame(rex::CallingContext());
  return kernel::DeleteFile(rex::stl::FrameCText(frame, WritablePath(rex::stl::Read(path)))) != 0 ? 1 : 0;
}
TITLE_ENTRY(AppBaseEraseFile);

}  // namespace title::app
