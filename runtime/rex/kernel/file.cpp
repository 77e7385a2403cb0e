#include "rex/kernel/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "rex/kernel/errors.h"
#include "rex/kernel/object.h"
#include "rex/kernel/vfs.h"
#include "rex/log.h"

namespace rex::kernel {
namespace fs = std::filesystem;
namespace {

constexpr uint32_t kErrorNoAccess = 998;  // a guest buffer that is not accessible
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ull;  // 1970 in 100 ns units since 1601

// Syncs a folder's entries (a rename or a removal in it) to disk.
void SyncFolder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

uint32_t ErrnoToError(int error);

class File final : public KernelObject {
 public:
  // A file opened for writing works on a temporary (temporary set) that replaces target when the file
  // is closed.
  File(int fd, bool readable, bool writable, fs::path temporary = {}, fs::path target = {})
      : KernelObject(ObjectType::kFile),
        fd_(fd),
        readable_(readable),
        writable_(writable),
        temporary_(std::move(temporary)),
        target_(std::move(target)) {
    if (!temporary_.empty()) AddLiveTemporary(temporary_);
  }
  ~File() override {
    if (temporary_.empty()) {
      ::close(fd_);
      return;
    }
    // The file's new content, synced, replaces the old in one rename; the folder is synced after it. A
    // write that failed leaves the content incomplete: the old file stays.
    const uint32_t write_error = write_error_.load();
    bool synced = write_error == 0 && ::fsync(fd_) == 0;
    int sync_error = errno;
    ::close(fd_);
    uint32_t failure = 0;
    if (write_error != 0) {
      RuntimeLog().error("a write to {} failed; the file keeps its old content", target_.string());
      failure = write_error;
    } else if (!synced) {
      RuntimeLog().error("cannot write {} to disk ({}); the file keeps its old content", target_.string(),
                         std::strerror(sync_error));
      failure = ErrnoToError(sync_error);
    } else if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
      RuntimeLog().error("cannot replace {} ({}); the file keeps its old content", target_.string(),
                         std::strerror(errno));
      failure = ErrnoToError(errno);
    }
    if (failure != 0) ::unlink(temporary_.c_str());
    RemoveLiveTemporary(temporary_);
    SyncFolder(target_.parent_path());
    if (failure != 0) detail::ReleaseFailure() = failure;
  }

  // Remembers the first failed write: the close then keeps the old content.
  void NoteWriteFailed(uint32_t error) {
    uint32_t none = 0;
    write_error_.compare_exchange_strong(none, error == 0 ? kErrorAccessDenied : error);
  }

  int fd() const { return fd_; }
  bool readable() const { return readable_; }
  bool writable() const { return writable_; }
  std::mutex& mutex() { return mutex_; }
  uint64_t position = 0;  // under mutex()

 private:
  int fd_;
  bool readable_;
  bool writable_;
  fs::path temporary_;
  fs::path target_;
  std::atomic<uint32_t> write_error_{0};
  std::mutex mutex_;
};

struct Entry {
  std::string name;
  bool directory;
  uint64_t size;
  uint64_t write_time;  // file time
};

class FindSearch final : public KernelObject {
 public:
  FindSearch() : KernelObject(ObjectType::kFindSearch) {}
  std::mutex mutex;
  std::vector<Entry> entries;
  size_t next = 0;
};

uint32_t ErrnoToError(int error) {
  switch (error) {
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return kErrorAccessDenied;
    case EEXIST: return kErrorFileExists;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    case EFAULT: return kErrorNoAccess;
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case ENOMEM: return kErrorNotEnoughMemory;
    default: return kErrorAccessDenied;
  }
}

uint32_t Fail(uint32_t code, uint32_t value) {
  SetLastErrorCode(code);
  return value;
}

constexpr size_t kMaxPath = 1024;

// A zero-terminated guest text; false (last error set) when it is missing or longer than kMaxPath, so a
// cut-off path can never name another file.
bool GuestText(GuestPtr<char> text, std::string* out) {
  if (!text) {
    SetLastErrorCode(kErrorInvalidParameter);
    return false;
  }
  const char* p = text.get();
  size_t n = strnlen(p, kMaxPath + 1);
  if (n > kMaxPath) {
    SetLastErrorCode(kErrorFilenameTooLong);
    return false;
  }
  out->assign(p, n);
  return true;
}

// Resolves a guest path; on failure sets the last error and returns false.
bool ResolvePath(GuestPtr<char> path, VirtualFileSystem::Resolved* out) {
  std::string text;
  if (!GuestText(path, &text)) return false;
  uint32_t error = VirtualFileSystem::Get().Resolve(text, out);
  if (error != kErrorSuccess) {
    SetLastErrorCode(error);
    return false;
  }
  return true;
}

bool GuestRange(uint32_t buffer, uint32_t count) {
  return count == 0 || (buffer != 0 && uint64_t{buffer} + count <= GuestMemory::kSize);
}

// Reads or writes at position; returns the byte count or sets the last error and returns -1.
int64_t Transfer(File& file, bool write, uint32_t buffer, uint32_t count, uint64_t position) {
  uint8_t* data = GuestBase() + buffer;
  uint64_t done = 0;
  while (done < count) {
    ssize_t n = write ? ::pwrite(file.fd(), data + done, count - done, static_cast<off_t>(position + done))
                      : ::pread(file.fd(), data + done, count - done, static_cast<off_t>(position + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastErrorCode(ErrnoToError(errno));
      return -1;
    }
    if (n == 0) break;  // end of file
    done += static_cast<uint64_t>(n);
  }
  return static_cast<int64_t>(done);
}

uint32_t ReadOrWrite(bool write, uint32_t handle, uint32_t buffer, uint32_t count, GuestPtr<be<uint32_t>> done,
                     GuestPtr<FileOverlapped> overlapped) {
  auto file = HandleTable::Get().LookupAs<File>(handle, ObjectType::kFile);
  if (!file) return Fail(kErrorInvalidHandle, 0);
  if (done) done->set(0);
  if (write ? !file->writable() : !file->readable()) return Fail(kErrorAccessDenied, 0);
  if (!GuestRange(buffer, count)) return Fail(kErrorInvalidParameter, 0);
  if (overlapped) {
    uint64_t position = (uint64_t{overlapped->offset_high} << 32) | overlapped->offset;
    int64_t n = Transfer(*file, write, buffer, count, position);
    if (n < 0) {
      if (write) file->NoteWriteFailed(LastError());
      CompleteFileRequest(overlapped, LastError(), 0);
      return 0;
    }
    CompleteFileRequest(overlapped, kErrorSuccess, static_cast<uint32_t>(n));
    if (done) done->set(static_cast<uint32_t>(n));
    return 1;
  }
  std::lock_guard guard(file->mutex());
  int64_t n = Transfer(*file, write, buffer, count, file->position);
  if (n < 0) {
    if (write) file->NoteWriteFailed(LastError());
    return 0;
  }
  file->position += static_cast<uint64_t>(n);
  if (done) done->set(static_cast<uint32_t>(n));
  return 1;
}

uint64_t FileTimeOf(const struct stat& st) {
  return kFileTimeUnixEpoch + static_cast<uint64_t>(st.st_mtim.tv_sec) * 10'000'000ull +
         static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
}

// Opens a new temporary beside target for a file opened for writing, holding a copy of target's
// content when copy is set. The descriptor, or -1 with the last error set.
int OpenTemporary(const fs::path& target, bool copy, fs::path* temporary) {
  static std::mutex random_mutex;
  static std::mt19937 random{std::random_device{}()};
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    uint32_t tag;
    {
      std::lock_guard guard(random_mutex);
      tag = static_cast<uint32_t>(random());
    }
    *temporary = target.parent_path() / WriteTemporaryName(target.filename().string(), tag);
    fd = ::open(temporary->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    SetLastErrorCode(ErrnoToError(errno));
    return -1;
  }
  if (!copy) return fd;
  int source = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = source >= 0;
  struct stat st;
  if (ok && ::fstat(source, &st) == 0) ::fchmod(fd, st.st_mode & 07777);
  std::vector<char> block(ok ? 1 << 16 : 0);
  while (ok) {
    ssize_t n = ::read(source, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = ::write(fd, block.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      if (ok) done += w;
    }
  }
  int error = errno;
  if (source >= 0) ::close(source);
  if (!ok) {
    ::close(fd);
    ::unlink(temporary->c_str());
    SetLastErrorCode(ErrnoToError(error));
    return -1;
  }
  return fd;
}

void FillFindData(const Entry& entry, FindData& data) {
  std::memset(&data, 0, sizeof(data));
  data.attributes = entry.directory ? kFileAttributeDirectory : kFileAttributeNormal;
  for (auto* time : {data.creation_time, data.last_access_time, data.last_write_time}) {
    time[0] = static_cast<uint32_t>(entry.write_time >> 32);
    time[1] = static_cast<uint32_t>(entry.write_time);
  }
  data.size_high = static_cast<uint32_t>(entry.size >> 32);
  data.size_low = static_cast<uint32_t>(entry.size);
  size_t n = std::min(entry.name.size(), sizeof(data.file_name) - 1);
  std::memcpy(data.file_name, entry.name.data(), n);
}

}  // namespace

uint32_t CreateFileBody(GuestPtr<char> path, uint32_t access, uint32_t, uint32_t, uint32_t disposition, uint32_t,
                        uint32_t) {
  if (disposition < kCreateNew || disposition > kTruncateExisting) {
    return Fail(kErrorInvalidParameter, kInvalidHandleValue);
  }
  VirtualFileSystem::Resolved resolved;
  if (!ResolvePath(path, &resolved)) return kInvalidHandleValue;
  const bool want_write = (access & kGenericWrite) != 0 || disposition == kCreateNew ||
                          disposition == kCreateAlways || disposition == kTruncateExisting ||
                          (disposition == kOpenAlways && !resolved.exists);
  const bool readable = (access & kGenericRead) != 0;
  const bool writable = (access & kGenericWrite) != 0;
  std::error_code ec;
  if (resolved.exists && fs::is_directory(resolved.host, ec)) return Fail(kErrorAccessDenied, kInvalidHandleValue);
  if (want_write && !resolved.writable) return Fail(kErrorAccessDenied, kInvalidHandleValue);
  // A file named like a write temporary would be hidden from searches and removed at the next mount.
  if (want_write && IsWriteTemporary(resolved.host.filename().string())) {
    return Fail(kErrorInvalidName, kInvalidHandleValue);
  }
  if (!resolved.exists && (disposition == kOpenExisting || disposition == kTruncateExisting)) {
    return Fail(kErrorFileNotFound, kInvalidHandleValue);
  }
  if (resolved.exists && disposition == kCreateNew) return Fail(kErrorFileExists, kInvalidHandleValue);

  const bool truncate = disposition == kCreateNew || disposition == kCreateAlways || disposition == kTruncateExisting;
  std::shared_ptr<File> file;
  if (want_write) {
    // Written whole or not at all: the writes go to a temporary that replaces the file at its close.
    fs::path temporary;
    int fd = OpenTemporary(resolved.host, resolved.exists && !truncate, &temporary);
    if (fd < 0) return kInvalidHandleValue;
    file = std::make_shared<File>(fd, readable, writable, temporary, resolved.host);
  } else {
    int fd = ::open(resolved.host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(ErrnoToError(errno), kInvalidHandleValue);
    file = std::make_shared<File>(fd, readable, writable);
  }
  uint32_t handle = HandleTable::Get().Insert(std::move(file));
  if (!handle) return Fail(kErrorNotEnoughMemory, kInvalidHandleValue);
  const bool reported_existing = resolved.exists && (disposition == kCreateAlways || disposition == kOpenAlways);
  SetLastErrorCode(reported_existing ? kErrorAlreadyExists : kErrorSuccess);
  return handle;
}
TITLE_ENTRY(CreateFile);

uint32_t ReadFileBody(uint32_t file, uint32_t buffer, uint32_t count, GuestPtr<be<uint32_t>> done,
                      GuestPtr<FileOverlapped> overlapped) {
  return ReadOrWrite(false, file, buffer, count, done, overlapped);
}
TITLE_ENTRY(ReadFile);

uint32_t WriteFileBody(uint32_t file, uint32_t buffer, uint32_t count, GuestPtr<be<uint32_t>> done,
                       GuestPtr<FileOverlapped> overlapped) {
  return ReadOrWrite(true, file, buffer, count, done, overlapped);
}
TITLE_ENTRY(WriteFile);

uint32_t SetFilePointerBody(uint32_t handle, int32_t distance, GuestPtr<be<int32_t>> distance_high, uint32_t method) {
  auto file = HandleTable::Get().LookupAs<File>(handle, ObjectType::kFile);
  if (!file) return Fail(kErrorInvalidHandle, kInvalidSetFilePointer);
  int64_t move = distance_high ? static_cast<int64_t>((uint64_t{static_cast<uint32_t>(distance_high->get())} << 32) |
                                                      static_cast<uint32_t>(distance))
                               : int64_t{distance};
  std::lock_guard guard(file->mutex());
  int64_t origin;
  switch (method) {
    case kFileBegin: origin = 0; break;
    case kFileCurrent: origin = static_cast<int64_t>(file->position); break;
    case kFileEnd: {
      struct stat st;
      if (::fstat(file->fd(), &st) != 0) return Fail(ErrnoToError(errno), kInvalidSetFilePointer);
      origin = st.st_size;
      break;
    }
    default: return Fail(kErrorInvalidParameter, kInvalidSetFilePointer);
  }
  if ((move < 0 && origin + move < 0) || (move > 0 && origin > INT64_MAX - move)) {
    return Fail(kErrorNegativeSeek, kInvalidSetFilePointer);
  }
  file->position = static_cast<uint64_t>(origin + move);
  if (distance_high) distance_high->set(static_cast<int32_t>(file->position >> 32));
  SetLastErrorCode(kErrorSuccess);  // a low word of 0xFFFFFFFF is then told apart from a failure
  return static_cast<uint32_t>(file->position);
}
TITLE_ENTRY(SetFilePointer);

uint32_t GetFileSizeBody(uint32_t handle, GuestPtr<be<uint32_t>> size_high) {
  auto file = HandleTable::Get().LookupAs<File>(handle, ObjectType::kFile);
  if (!file) return Fail(kErrorInvalidHandle, 0xFFFFFFFF);
  struct stat st;
  if (::fstat(file->fd(), &st) != 0) return Fail(ErrnoToError(errno), 0xFFFFFFFF);
  auto size = static_cast<uint64_t>(st.st_size);
  if (size_high) size_high->set(static_cast<uint32_t>(size >> 32));
  SetLastErrorCode(kErrorSuccess);
  return static_cast<uint32_t>(size);
}
TITLE_ENTRY(GetFileSize);

uint32_t DeleteFileBody(GuestPtr<char> path) {
  VirtualFileSystem::Resolved resolved;
  if (!ResolvePath(path, &resolved)) return 0;
  if (!resolved.exists) return Fail(kErrorFileNotFound, 0);
  std::error_code ec;
  if (fs::is_directory(resolved.host, ec) || !resolved.writable) return Fail(kErrorAccessDenied, 0);
  if (::unlink(resolved.host.c_str()) != 0) return Fail(ErrnoToError(errno), 0);
  return 1;
}
TITLE_ENTRY(DeleteFile);

uint32_t CreateDirectoryBody(GuestPtr<char> path, uint32_t) {
  VirtualFileSystem::Resolved resolved;
  if (!ResolvePath(path, &resolved)) return 0;
  if (resolved.exists) return Fail(kErrorAlreadyExists, 0);
  if (!resolved.writable) return Fail(kErrorAccessDenied, 0);
  if (::mkdir(resolved.host.c_str(), 0755) != 0) return Fail(ErrnoToError(errno), 0);
  return 1;
}
TITLE_ENTRY(CreateDirectory);

uint32_t RemoveDirectoryBody(GuestPtr<char> path) {
  VirtualFileSystem::Resolved resolved;
  if (!ResolvePath(path, &resolved)) return 0;
  if (!resolved.exists) return Fail(kErrorFileNotFound, 0);
  std::error_code ec;
  if (!fs::is_directory(resolved.host, ec)) return Fail(kErrorPathNotFound, 0);
  if (!resolved.writable) return Fail(kErrorAccessDenied, 0);
  if (::rmdir(resolved.host.c_str()) != 0) return Fail(ErrnoToError(errno), 0);
  return 1;
}
TITLE_ENTRY(RemoveDirectory);

uint32_t FindFirstFileBody(GuestPtr<char> pattern, GuestPtr<FindData> data) {
  if (!data) return Fail(kErrorInvalidParameter, kInvalidHandleValue);
  std::string text;
  if (!GuestText(pattern, &text)) return kInvalidHandleValue;
  VirtualFileSystem::Resolved folder;
  std::string wildcard;
  uint32_t error = VirtualFileSystem::Get().ResolvePattern(text, &folder, &wildcard);
  if (error != kErrorSuccess) return Fail(error, kInvalidHandleValue);
  std::error_code ec;
  if (!folder.exists || !fs::is_directory(folder.host, ec)) return Fail(kErrorPathNotFound, kInvalidHandleValue);

  auto search = std::make_shared<FindSearch>();
  fs::directory_iterator it(folder.host, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!MatchesWildcard(wildcard, name) || IsWriteTemporary(name)) continue;
    struct stat st;
    if (::stat(it->path().c_str(), &st) != 0) continue;
    bool directory = S_ISDIR(st.st_mode);
    search->entries.push_back(
        Entry{name, directory, directory ? 0 : static_cast<uint64_t>(st.st_size), FileTimeOf(st)});
  }
  if (search->entries.empty()) return Fail(kErrorFileNotFound, kInvalidHandleValue);
  std::sort(search->entries.begin(), search->entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  FillFindData(search->entries[0], *data);
  search->next = 1;
  uint32_t handle = HandleTable::Get().Insert(search);
  if (!handle) return Fail(kErrorNotEnoughMemory, kInvalidHandleValue);
  return handle;
}
TITLE_ENTRY(FindFirstFile);

uint32_t FindNextFileBody(uint32_t handle, GuestPtr<FindData> data) {
  auto search = HandleTable::Get().LookupAs<FindSearch>(handle, ObjectType::kFindSearch);
  if (!search) return Fail(kErrorInvalidHandle, 0);
  if (!data) return Fail(kErrorInvalidParameter, 0);
  std::lock_guard guard(search->mutex);
  if (search->next >= search->entries.size()) return Fail(kErrorNoMoreFiles, 0);
  FillFindData(search->entries[search->next++], *data);
  return 1;
}
TITLE_ENTRY(FindNextFile);

}  // namespace rex::kernel
