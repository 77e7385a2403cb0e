#include "rex/kernel/vfs.h"

#include <algorithm>
#include <set>

#include "rex/kernel/errors.h"
#include "rex/log.h"

namespace rex::kernel {
namespace fs = std::filesystem;
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The entry of folder whose name equals name, ignoring case: the exact spelling first, else the first
// in name order. Empty when there is none.
std::string FindEntry(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  if (fs::exists(folder / name, ec)) {
    // Exact spelling present (on a case-sensitive host this is that entry itself).
    fs::directory_iterator check(folder, ec);
    for (; !ec && check != fs::directory_iterator(); check.increment(ec)) {
      if (check->path().filename().string() == name) return name;
    }
    ec.clear();
  }
  std::string wanted = LowerText(name);
  std::string best;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (LowerText(entry) == wanted && (best.empty() || entry < best)) best = entry;
  }
  return best;
}

bool Inside(const fs::path& root, const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(path, ec);
  if (ec) return false;
  auto r = root.begin();
  auto p = canonical.begin();
  for (; r != root.end(); ++r, ++p) {
    if (p == canonical.end() || *r != *p) return false;
  }
  return true;
}

constexpr std::string_view kTemporaryMark = ".~partial-";

struct LiveTemporaries {
  std::mutex mutex;
  std::set<std::string> paths;
};

LiveTemporaries& Live() {
  static LiveTemporaries* live = new LiveTemporaries;
  return *live;
}

}  // namespace

std::string WriteTemporaryName(std::string_view file_name, uint32_t tag) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name(file_name);
  name += kTemporaryMark;
  for (int shift = 28; shift >= 0; shift -= 4) name.push_back(kHex[(tag >> shift) & 15]);
  return name;
}

bool IsWriteTemporary(std::string_view name) {
  if (name.size() < kTemporaryMark.size() + 8) return false;
  std::string_view tail = name.substr(name.size() - 8);
  if (name.substr(name.size() - 8 - kTemporaryMark.size(), kTemporaryMark.size()) != kTemporaryMark) return false;
  return std::all_of(tail.begin(), tail.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void AddLiveTemporary(const fs::path& path) {
  std::lock_guard guard(Live().mutex);
  Live().paths.insert(path.string());
}

void RemoveLiveTemporary(const fs::path& path) {
  std::lock_guard guard(Live().mutex);
  Live().paths.erase(path.string());
}

size_t RemoveStaleTemporaries(const fs::path& folder) {
  std::vector<fs::path> stale;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
    if (IsWriteTemporary(it->path().filename().string())) stale.push_back(it->path());
  }
  size_t removed = 0;
  std::lock_guard guard(Live().mutex);
  for (const fs::path& path : stale) {
    if (Live().paths.count(path.string())) continue;
    if (fs::remove(path, ec)) {
      ++removed;
      RuntimeLog().info("removed the unfinished write {}", path.string());
    }
  }
  return removed;
}

VirtualFileSystem& VirtualFileSystem::Get() {
  static VirtualFileSystem* vfs = new VirtualFileSystem();
  return *vfs;
}

bool VirtualFileSystem::Mount(std::string_view device, const fs::path& host_folder, bool writable) {
  std::error_code ec;
  if (device.empty() || !fs::is_directory(host_folder, ec)) return false;
  fs::path canonical = fs::canonical(host_folder, ec);
  if (ec) return false;
  if (writable) RemoveStaleTemporaries(canonical);
  std::lock_guard guard(mutex_);
  std::string name = LowerText(device);
  std::erase_if(mounts_, [&](const Mounted& m) { return m.device == name; });
  mounts_.push_back(Mounted{name, canonical, writable});
  return true;
}

void VirtualFileSystem::Unmount(std::string_view device) {
  std::lock_guard guard(mutex_);
  std::string name = LowerText(device);
  std::erase_if(mounts_, [&](const Mounted& m) { return m.device == name; });
}

bool VirtualFileSystem::IsMounted(std::string_view device) const {
  std::lock_guard guard(mutex_);
  std::string name = LowerText(device);
  return std::any_of(mounts_.begin(), mounts_.end(), [&](const Mounted& m) { return m.device == name; });
}

void VirtualFileSystem::Reset() {
  std::lock_guard guard(mutex_);
  mounts_.clear();
}

uint32_t VirtualFileSystem::ResolveParts(std::string_view path, bool keep_last, Resolved* out,
                                         std::string* last) const {
  std::string device(kGameDevice);
  size_t colon = path.find(':');
  if (colon != std::string_view::npos) {
    std::string_view name = path.substr(0, colon);
    if (name.empty() || std::any_of(name.begin(), name.end(), IsSeparator)) return kErrorInvalidName;
    device = LowerText(name);
    path.remove_prefix(colon + 1);
  } else if (!path.empty() && IsSeparator(path.front())) {
    return kErrorAccessDenied;  // a rooted path without a device would name a host folder
  }

  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string_view part = path.substr(start, end - start);
    if (part == "..") return kErrorAccessDenied;
    if (part.find(':') != std::string_view::npos) return kErrorInvalidName;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  if (!keep_last) {
    if (parts.empty()) return kErrorInvalidName;
    *last = parts.back();
    parts.pop_back();
  }

  Mounted mount;
  {
    std::lock_guard guard(mutex_);
    auto it = std::find_if(mounts_.begin(), mounts_.end(), [&](const Mounted& m) { return m.device == device; });
    if (it == mounts_.end()) return kErrorPathNotFound;
    mount = *it;
  }

  fs::path current = mount.folder;
  std::error_code ec;
  for (size_t i = 0; i < parts.size(); ++i) {
    bool final_part = i + 1 == parts.size() && keep_last;
    std::string entry = FindEntry(current, parts[i]);
    if (entry.empty()) {
      if (!final_part) return kErrorPathNotFound;
      out->host = current / parts[i];
      out->exists = false;
      out->writable = mount.writable;
      return Inside(mount.folder, current) ? kErrorSuccess : kErrorAccessDenied;
    }
    current /= entry;
    if (!final_part && !fs::is_directory(current, ec)) return kErrorPathNotFound;
  }
  if (!Inside(mount.folder, current)) return kErrorAccessDenied;
  out->host = current;
  out->exists = true;
  out->writable = mount.writable;
  return kErrorSuccess;
}

uint32_t VirtualFileSystem::Resolve(std::string_view guest_path, Resolved* out) const {
  return ResolveParts(guest_path, true, out, nullptr);
}

uint32_t VirtualFileSystem::ResolvePattern(std::string_view guest_pattern, Resolved* folder,
                                           std::string* pattern) const {
  return ResolveParts(guest_pattern, false, folder, pattern);
}

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  // Iterative match with backtracking to the last '*'.
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // "name.*" also matches a name without an extension, as on the console.
  if (p + 2 == pattern.size() && pattern[p] == '.' && pattern[p + 1] == '*') return true;
  return p == pattern.size();
}

}  // namespace rex::kernel
