// The console's content services over folders of the user data root. A content package is a folder
// that XContentCreate mounts as a writable device under a root name the title picks ("save:\file"),
// with its metadata (the content data record's names and a thumbnail) in a file of its own. One storage
// device exists; XShowDeviceSelectorUI offers it. Files inside a package are written whole or not at
// all, as on every writable device (rex/kernel/file.h).
//
// Calls given an overlapped record start their work on the kernel's request worker and return 997; the
// record completes with the status the call would have returned. Bad arguments are refused at once,
// with or without a record: a root name or package file name that is empty, too long, or holds '/',
// '\', ':', ".." or is "." gives 123 (so does a package file name ending in ".tmp"); an unknown device
// id 1167; an unknown disposition, a missing record or an oversized thumbnail 87; a user who is not
// signed in the user services' status.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

#include "rex/kernel/overlapped.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::platform {

// The 308-byte record that names a package.
struct ContentData {
  be<uint32_t> device_id;
  be<uint32_t> content_type;
  be<uint16_t> display_name[128];  // zero-terminated wide text
  char file_name[42];              // zero-terminated; the package's folder name
  Pad<2> pad306;                   // zero
};
GUEST_FIELD(ContentData, device_id, 0);
GUEST_FIELD(ContentData, content_type, 4);
GUEST_FIELD(ContentData, display_name, 8);
GUEST_FIELD(ContentData, file_name, 264);
GUEST_FIELD(ContentData, pad306, 306);
GUEST_SIZE(ContentData, 308);

// The low four bits of XContentCreate's flags: what to do when the package exists or not.
inline constexpr uint32_t kContentDispositionMask = 0xF;
inline constexpr uint32_t kContentCreateNew = 1;      // only a new package (80 when it exists)
inline constexpr uint32_t kContentCreateAlways = 2;   // a new, empty package in place of any old one
inline constexpr uint32_t kContentOpenExisting = 3;   // only an existing package (2 when missing)
inline constexpr uint32_t kContentOpenAlways = 4;     // the existing package, else a new one
// What XContentCreate writes to its disposition output.
inline constexpr uint32_t kContentOpened = 1;
inline constexpr uint32_t kContentCreated = 2;
// The selector flag that shows the dialog even though there is only one device.
inline constexpr uint32_t kDeviceSelectorShowDialog = 512;

// (user index, root name, content data, flags, disposition output, licence output (written 0), record)
// -> 0 with the package mounted under the root name; 183 when the root name is mounted already; 2 when
// an open-existing finds no package; 80 when a create-new finds one; 112 when the volume has no room
// for a new package; 1627 when the package's metadata cannot be read; 997 with a record.
TITLE_FUNCTION_AUTO(uint32_t, XContentCreate,
                    (uint32_t user, GuestPtr<char> root, GuestPtr<ContentData> data, uint32_t flags,
                     GuestPtr<be<uint32_t>> disposition, GuestPtr<be<uint32_t>> licence,
                     GuestPtr<kernel::XOverlapped> overlapped));
// Syncs the package's files and unmounts the root: 0; 3 (logged) for a root that no package holds.
TITLE_FUNCTION_AUTO(uint32_t, XContentClose, (GuestPtr<char> root, GuestPtr<kernel::XOverlapped> overlapped));
// Removes a package that is not mounted: 0; 2 when it is missing; 5 while a root holds it.
TITLE_FUNCTION_AUTO(uint32_t, XContentDelete,
                    (uint32_t user, GuestPtr<ContentData> data, GuestPtr<kernel::XOverlapped> overlapped));
// Syncs every file and folder of the mounted package to disk: 0; 3 for a root that no package holds.
TITLE_FUNCTION_AUTO(uint32_t, XContentFlush, (GuestPtr<char> root, GuestPtr<kernel::XOverlapped> overlapped));
// Keeps the image bytes (at most data::kMaxThumbnailSize; 0 bytes clears it) in the package's
// metadata: 0; 2 when the package is missing; 1627 when its metadata cannot be read.
TITLE_FUNCTION_AUTO(uint32_t, XContentSetThumbnail,
                    (uint32_t user, GuestPtr<ContentData> data, GuestPtr<uint8_t> image, uint32_t size,
                     GuestPtr<kernel::XOverlapped> overlapped));
// The free space a package of size data bytes in that many folders needs: every file rewritten whole
// needs room for its old and new copy at once, so twice the data in whole blocks, a block per folder and
// the package's own overhead.
TITLE_FUNCTION_AUTO(uint64_t, XContentCalculateSize, (uint64_t size, uint32_t folders));
// (user index, content type, flags, bytes needed, device id output, record) -> 997. Without flag 512 the
// device is chosen at once when it has the room; with it a system dialog shows the device and its free
// space (refused with 170 while another dialog is open). The record completes with 0 and the device in
// *device_id, or with 1223 and *device_id untouched when the player cancels or the device lacks room.
TITLE_FUNCTION_AUTO(uint32_t, XShowDeviceSelectorUI,
                    (uint32_t user, uint32_t contentType, uint32_t flags, uint64_t bytesNeeded,
                     GuestPtr<be<uint32_t>> deviceId, GuestPtr<kernel::XOverlapped> overlapped));

// Host side: where the packages live, and the storage volume's free space.
class ContentServices {
 public:
  static ContentServices& Get();

  // Points the services at a user data root (empty: no storage device); unmounts every open package.
  void Configure(std::filesystem::path user_data_root);
  std::filesystem::path root() const;
  // The free bytes of the volume that holds the packages (0 without a root), or the test's value.
  uint64_t FreeSpace() const;
  void SetFreeSpaceForTest(std::optional<uint64_t> bytes);

 private:
  mutable std::mutex mutex_;
  std::filesystem::path root_;
  std::optional<uint64_t> free_space_for_test_;
};

}  // namespace rex::platform
