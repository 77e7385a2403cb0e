// The virtual file system: the console's device paths ("game:\data\x.png") mapped onto host folders.
// Each device name (case-insensitive, without the colon) is mounted on a host folder; a path is resolved
// component by component against the real folder entries, case-insensitively. A path without a device
// is relative to the "game" device. Paths that would leave their folder ("..", a leading separator,
// links pointing elsewhere) are refused with access denied.
//
// Files are written whole or not at all: a file opened for writing is written to a temporary beside it
// (see file.h), so mounting a writable device removes the temporaries that a process which ended
// before closing its files left behind. Temporaries are not listed by folder searches.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace rex::kernel {

class VirtualFileSystem {
 public:
  static constexpr std::string_view kGameDevice = "game";

  static VirtualFileSystem& Get();

  // Mounts (or remounts) a device on a host folder, which must exist. Read-only devices refuse to
  // create, write or delete (access denied). Mounting a writable device removes the stale temporaries
  // below its folder (those of files still open for writing stay).
  bool Mount(std::string_view device, const std::filesystem::path& host_folder, bool writable);
  void Unmount(std::string_view device);
  void Reset();
  // True when a device of that name is mounted.
  bool IsMounted(std::string_view device) const;

  struct Resolved {
    std::filesystem::path host;  // the host path (the last component as given when it does not exist)
    bool exists = false;
    bool writable = false;
  };
  // Resolves a guest path. Returns 0, or the last-error code: 3 when the device or a folder on the way
  // does not exist, 5 for an escape, 123 for a malformed path. A missing last component is not an error
  // here (exists is false).
  uint32_t Resolve(std::string_view guest_path, Resolved* out) const;
  // Resolves the folder part of a search pattern and returns the pattern's last component.
  uint32_t ResolvePattern(std::string_view guest_pattern, Resolved* folder, std::string* pattern) const;

 private:
  struct Mounted {
    std::string device;  // lower case
    std::filesystem::path folder;  // canonical
    bool writable;
  };
  uint32_t ResolveParts(std::string_view guest_path, bool keep_last, Resolved* out, std::string* last) const;

  mutable std::mutex mutex_;
  std::vector<Mounted> mounts_;
};

// The write temporaries: a name beside the file's own, ending in a fixed mark and eight hex digits.
std::string WriteTemporaryName(std::string_view file_name, uint32_t tag);
bool IsWriteTemporary(std::string_view name);
// Temporaries of files open for writing, which a mount must not remove.
void AddLiveTemporary(const std::filesystem::path& path);
void RemoveLiveTemporary(const std::filesystem::path& path);
// Removes the stale temporaries below folder (links are not followed); returns how many.
size_t RemoveStaleTemporaries(const std::filesystem::path& folder);

// Case-insensitive wildcard match of a name against a pattern of '*' and '?'.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

}  // namespace rex::kernel
