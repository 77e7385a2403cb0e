#include "rex/platform/content.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "rex/kernel/errors.h"
#include "rex/kernel/vfs.h"
#include "rex/log.h"
#include "rex/platform/storage_data.h"
#include "rex/platform/system_dialogs.h"
#include "rex/platform/users.h"

namespace rex::platform {
namespace fs = std::filesystem;
namespace {

using kernel::RequestResult;

constexpr uint32_t kStatusNoRoot = kernel::kErrorPathNotFound;
constexpr uint32_t kMetadataMagic = 0x564B4350;  // "VKCP"
constexpr uint32_t kMetadataVersion = 1;
// What the metadata file's name gets while it is rewritten (detail::ReplaceFile).
constexpr std::string_view kMetadataTemporaryMark = ".tmp";

// The metadata file: magic, version, content type, the record's display name and file name as the
// title gave them, then the thumbnail's size and bytes (big-endian words).
struct MetadataHeader {
  be<uint32_t> magic;
  be<uint32_t> version;
  be<uint32_t> content_type;
  be<uint16_t> display_name[128];
  char file_name[42];
  Pad<2> tail;
  be<uint32_t> thumbnail_size;
};
GUEST_SIZE(MetadataHeader, 316);

struct Metadata {
  MetadataHeader header;
  std::vector<std::byte> thumbnail;
};

// A package named by a content data record.
struct Package {
  fs::path folder;
  fs::path metadata;
};

// An open package: the root that mounts it.
struct OpenPackage {
  fs::path folder;
};

std::mutex& OpenMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}
// Lower-case root name -> the package it mounts. Under OpenMutex().
std::map<std::string, OpenPackage>& OpenPackages() {
  static auto* open = new std::map<std::string, OpenPackage>;
  return *open;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

// A root name or package file name the services accept: not empty, within the bound, no separators, no
// device mark, no "..", not ".".
bool ValidName(std::string_view name) {
  if (name.empty() || name == ".") return false;
  if (name.find_first_of("/\\:") != std::string_view::npos) return false;
  return name.find("..") == std::string_view::npos;
}

// The root name at p, or none (with the status) when it is not acceptable.
std::optional<std::string> RootName(GuestPtr<char> p, uint32_t* status) {
  *status = kernel::kErrorInvalidName;
  if (!p) return std::nullopt;
  size_t n = strnlen(p.get(), data::kMaxRootName + 1);
  std::string name(p.get(), n);
  if (n > data::kMaxRootName || !ValidName(name)) return std::nullopt;
  *status = 0;
  return name;
}

// Checks the user and the record; the package it names, or none with the status.
std::optional<Package> PackageOf(uint32_t user, GuestPtr<ContentData> data, uint32_t* status) {
  if ((*status = CheckSignedInUser(user)) != 0) return std::nullopt;
  *status = kernel::kErrorInvalidParameter;
  if (!data) return std::nullopt;
  size_t n = strnlen(data->file_name, sizeof(data->file_name));
  std::string name(data->file_name, n);
  *status = kernel::kErrorInvalidName;
  // A name ending in the metadata's temporary mark would share its file with another package's metadata
  // while that is rewritten.
  if (n == sizeof(data->file_name) || !ValidName(name) || name.ends_with(kMetadataTemporaryMark)) {
    return std::nullopt;
  }
  *status = kernel::kErrorDeviceNotConnected;
  if (data->device_id != data::kStorageDeviceId) return std::nullopt;
  fs::path root = ContentServices::Get().root();
  if (root.empty()) return std::nullopt;
  *status = 0;
  fs::path user_folder = root / data::kContentFolder / fmt::format("{:016X}", kLocalProfileXuid);
  std::string type = fmt::format("{:08X}", uint32_t{data->content_type});
  return Package{user_folder / type / name, user_folder / data::kMetadataFolder / type / name};
}

enum class Found { kMissing, kPresent, kUnreadable };

// Reads a package's metadata; kUnreadable when the file is damaged, or missing beside a package folder.
Found ReadMetadata(const Package& package, Metadata* out) {
  std::error_code ec;
  auto bytes = detail::ReadWholeFile(package.metadata, sizeof(MetadataHeader) + data::kMaxThumbnailSize);
  if (!bytes) {
    if (fs::exists(package.metadata, ec) || fs::exists(package.folder, ec)) return Found::kUnreadable;
    return Found::kMissing;
  }
  if (bytes->size() < sizeof(MetadataHeader)) return Found::kUnreadable;
  std::memcpy(&out->header, bytes->data(), sizeof(MetadataHeader));
  const MetadataHeader& h = out->header;
  if (h.magic != kMetadataMagic || h.version != kMetadataVersion ||
      h.thumbnail_size != bytes->size() - sizeof(MetadataHeader)) {
    return Found::kUnreadable;
  }
  out->thumbnail.assign(bytes->begin() + sizeof(MetadataHeader), bytes->end());
  return Found::kPresent;
}

bool WriteMetadata(const Package& package, const Metadata& metadata) {
  std::vector<std::byte> bytes(sizeof(MetadataHeader) + metadata.thumbnail.size());
  MetadataHeader header = metadata.header;
  header.magic = kMetadataMagic;
  header.version = kMetadataVersion;
  header.thumbnail_size = static_cast<uint32_t>(metadata.thumbnail.size());
  std::memcpy(bytes.data(), &header, sizeof(header));
  std::copy(metadata.thumbnail.begin(), metadata.thumbnail.end(), bytes.begin() + sizeof(header));
  return detail::ReplaceFile(package.metadata, bytes);
}

// Syncs every file and folder below folder (links are not followed).
void SyncTree(const fs::path& folder) {
  std::vector<fs::path> paths{folder};
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_symlink(ec)) paths.push_back(it->path());
  }
  for (const fs::path& path : paths) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    ::fsync(fd);
    ::close(fd);
  }
}

bool PackageMounted(const fs::path& folder) {
  std::lock_guard guard(OpenMutex());
  for (const auto& [root, open] : OpenPackages()) {
    if (open.folder == folder) return true;
  }
  return false;
}

uint32_t Create(const std::string& root, const Package& package, const ContentData& record, uint32_t disposition,
                uint32_t* outcome) {
  std::lock_guard guard(OpenMutex());
  if (kernel::VirtualFileSystem::Get().IsMounted(root)) return kernel::kErrorAlreadyExists;
  Metadata metadata;
  Found found = ReadMetadata(package, &metadata);
  std::error_code ec;
  if (disposition == kContentCreateNew && found != Found::kMissing) return kernel::kErrorFileExists;
  if (disposition == kContentOpenExisting && found == Found::kMissing) return kernel::kErrorFileNotFound;
  if ((disposition == kContentOpenExisting || disposition == kContentOpenAlways) && found == Found::kUnreadable) {
    return kernel::kErrorFunctionFailed;
  }
  bool create = found == Found::kMissing || disposition == kContentCreateAlways;
  if (create) {
    if (ContentServices::Get().FreeSpace() < data::kPackageOverhead) return kernel::kErrorDiskFull;
    if (found != Found::kMissing) {
      fs::remove_all(package.folder, ec);
      fs::remove(package.metadata, ec);
    }
    metadata = Metadata{};
    metadata.header.content_type = record.content_type;
    std::memcpy(metadata.header.display_name, record.display_name, sizeof(record.display_name));
    std::memcpy(metadata.header.file_name, record.file_name, sizeof(record.file_name));
    // The metadata first: a package whose folder is missing gets it at its next open.
    if (!WriteMetadata(package, metadata)) return kernel::kErrorDiskFull;
  }
  fs::create_directories(package.folder, ec);
  if (ec) {
    RuntimeLog().warn("cannot create the package folder {}: {}", package.folder.string(), ec.message());
    return ec == std::errc::no_space_on_device ? kernel::kErrorDiskFull : kernel::kErrorAccessDenied;
  }
  if (!kernel::VirtualFileSystem::Get().Mount(root, package.folder, true)) return kernel::kErrorAccessDenied;
  OpenPackages()[Lower(root)] = OpenPackage{package.folder};
  *outcome = create ? kContentCreated : kContentOpened;
  return 0;
}

// Runs work now, or on the request worker when there is a record.
uint32_t Run(GuestPtr<kernel::XOverlapped> overlapped, std::function<uint32_t()> work) {
  if (!overlapped) return work();
  return kernel::StartAsyncRequest(overlapped, [work = std::move(work)] {
    uint32_t status = work();
    return RequestResult{status, 0, status};
  });
}

// The open package under a root name; none when no package holds it.
std::optional<OpenPackage> Opened(const std::string& root) {
  std::lock_guard guard(OpenMutex());
  auto it = OpenPackages().find(Lower(root));
  if (it == OpenPackages().end()) return std::nullopt;
  return it->second;
}

std::string Megabytes(uint64_t bytes) { return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1e6); }

}  // namespace

uint32_t XContentCreateBody(uint32_t user, GuestPtr<char> root, GuestPtr<ContentData> data, uint32_t flags,
                            GuestPtr<be<uint32_t>> disposition, GuestPtr<be<uint32_t>> licence,
                            GuestPtr<kernel::XOverlapped> overlapped) {
  uint32_t status;
  std::optional<std::string> name = RootName(root, &status);
  if (!name) return status;
  std::optional<Package> package = PackageOf(user, data, &status);
  if (!package) return status;
  const uint32_t how = flags & kContentDispositionMask;
  if (how < kContentCreateNew || how > kContentOpenAlways) return kernel::kErrorInvalidParameter;
  ContentData record = *data;
  return Run(overlapped, [name = *name, package = *package, record, how, disposition, licence] {
    uint32_t outcome = 0;
    uint32_t status = Create(name, package, record, how, &outcome);
    if (status == 0) {
      if (disposition) disposition->set(outcome);
      if (licence) licence->set(0);
    }
    return status;
  });
}
TITLE_ENTRY(XContentCreate);

uint32_t XContentCloseBody(GuestPtr<char> root, GuestPtr<kernel::XOverlapped> overlapped) {
  uint32_t status;
  std::optional<std::string> name = RootName(root, &status);
  if (!name) return status;
  return Run(overlapped, [name = *name]() -> uint32_t {
    std::optional<OpenPackage> open;
    {
      std::lock_guard guard(OpenMutex());
      auto it = OpenPackages().find(Lower(name));
      if (it != OpenPackages().end()) {
        open = it->second;
        OpenPackages().erase(it);
        kernel::VirtualFileSystem::Get().Unmount(name);
      }
    }
    if (!open) {
      RuntimeLog().warn("content root {} closed while no package is open under it", name);
      return kStatusNoRoot;
    }
    SyncTree(open->folder);
    return 0;
  });
}
TITLE_ENTRY(XContentClose);

uint32_t XContentDeleteBody(uint32_t user, GuestPtr<ContentData> data, GuestPtr<kernel::XOverlapped> overlapped) {
  uint32_t status;
  std::optional<Package> package = PackageOf(user, data, &status);
  if (!package) return status;
  return Run(overlapped, [package = *package]() -> uint32_t {
    if (PackageMounted(package.folder)) return kernel::kErrorAccessDenied;
    std::error_code ec;
    if (!fs::exists(package.folder, ec) && !fs::exists(package.metadata, ec)) return kernel::kErrorFileNotFound;
    // The files first: a package whose folder is gone but whose metadata stays opens empty.
    fs::remove_all(package.folder, ec);
    if (!ec) fs::remove(package.metadata, ec);
    if (ec) {
      RuntimeLog().warn("cannot delete the package {}: {}", package.folder.string(), ec.message());
      return kernel::kErrorAccessDenied;
    }
    return 0;
  });
}
TITLE_ENTRY(XContentDelete);

uint32_t XContentFlushBody(GuestPtr<char> root, GuestPtr<kernel::XOverlapped> overlapped) {
  uint32_t status;
  std::optional<std::string> name = RootName(root, &status);
  if (!name) return status;
  return Run(overlapped, [name = *name]() -> uint32_t {
    std::optional<OpenPackage> open = Opened(name);
    if (!open) return kStatusNoRoot;
    SyncTree(open->folder);
    return 0;
  });
}
TITLE_ENTRY(XContentFlush);

uint32_t XContentSetThumbnailBody(uint32_t user, GuestPtr<ContentData> data, GuestPtr<uint8_t> image,
                                  uint32_t size, GuestPtr<kernel::XOverlapped> overlapped) {
  uint32_t status;
  std::optional<Package> package = PackageOf(user, data, &status);
  if (!package) return status;
  if (size > data::kMaxThumbnailSize || (size > 0 && !image) ||
      uint64_t{image.address()} + size > GuestMemory::kSize) {
    return kernel::kErrorInvalidParameter;
  }
  const auto* bytes = reinterpret_cast<const std::byte*>(image.get());
  std::vector<std::byte> thumbnail(bytes, bytes + size);
  return Run(overlapped, [package = *package, thumbnail = std::move(thumbnail)]() -> uint32_t {
    std::lock_guard guard(OpenMutex());
    Metadata metadata;
    switch (ReadMetadata(package, &metadata)) {
      case Found::kMissing: return kernel::kErrorFileNotFound;
      case Found::kUnreadable: return kernel::kErrorFunctionFailed;
      case Found::kPresent: break;
    }
    metadata.thumbnail = thumbnail;
    return WriteMetadata(package, metadata) ? 0 : kernel::kErrorDiskFull;
  });
}
TITLE_ENTRY(XContentSetThumbnail);

uint64_t XContentCalculateSizeBody(uint64_t size, uint32_t folders) {
  const uint64_t block = data::kStorageBlockSize;
  const uint64_t blocks = size / block + (size % block != 0);
  return 2 * blocks * block + uint64_t{folders} * block + data::kPackageOverhead;
}
TITLE_ENTRY(XContentCalculateSize);

uint32_t XShowDeviceSelectorUIBody(uint32_t user, uint32_t contentType, uint32_t flags, uint64_t bytesNeeded,
                                   GuestPtr<be<uint32_t>> deviceId, GuestPtr<kernel::XOverlapped> overlapped) {
  (void)contentType;
  if (uint32_t status = CheckSignedInUser(user)) return status;
  if (!deviceId || !overlapped) return kernel::kErrorInvalidParameter;
  const bool present = !ContentServices::Get().root().empty();
  const uint64_t free = ContentServices::Get().FreeSpace();
  const bool fits = present && free >= bytesNeeded;
  if ((flags & kDeviceSelectorShowDialog) == 0) {
    kernel::BeginRequest(overlapped);
    if (fits) deviceId->set(data::kStorageDeviceId);
    kernel::CompleteRequest(overlapped, fits ? RequestResult{}
                                             : RequestResult{kDialogStatusCancelled, 0, kDialogStatusCancelled});
    return kernel::kErrorIoPending;
  }
  std::string text = !present ? std::string("No storage device is available.")
                     : fits   ? fmt::format("{}: {} free. This game needs {}.", data::kStorageDeviceName,
                                            Megabytes(free), Megabytes(bytesNeeded))
                              : fmt::format("{}: {} free. This game needs {}; make room on the device and try again.",
                                            data::kStorageDeviceName, Megabytes(free), Megabytes(bytesNeeded));
  return ShowDeviceSelectorDialog("Select storage device", std::move(text), fits, data::kStorageDeviceId, deviceId,
                                  overlapped);
}
TITLE_ENTRY(XShowDeviceSelectorUI);

ContentServices& ContentServices::Get() {
  static ContentServices* services = new ContentServices;
  return *services;
}

void ContentServices::Configure(fs::path user_data_root) {
  {
    std::lock_guard guard(OpenMutex());
    for (const auto& [root, open] : OpenPackages()) kernel::VirtualFileSystem::Get().Unmount(root);
    OpenPackages().clear();
  }
  std::lock_guard guard(mutex_);
  root_ = std::move(user_data_root);
  free_space_for_test_.reset();
}

fs::path ContentServices::root() const {
  std::lock_guard guard(mutex_);
  return root_;
}

uint64_t ContentServices::FreeSpace() const {
  std::lock_guard guard(mutex_);
  if (free_space_for_test_) return *free_space_for_test_;
  if (root_.empty()) return 0;
  // The nearest folder that exists on the way to the root.
  fs::path at = root_;
  std::error_code ec;
  while (!fs::exists(at, ec) && at.has_parent_path() && at != at.parent_path()) at = at.parent_path();
  struct statvfs st;
  if (::statvfs(at.c_str(), &st) != 0) return 0;
  return uint64_t{st.f_bavail} * st.f_frsize;
}

void ContentServices::SetFreeSpaceForTest(std::optional<uint64_t> bytes) {
  std::lock_guard guard(mutex_);
  free_space_for_test_ = bytes;
}

}  // namespace rex::platform
