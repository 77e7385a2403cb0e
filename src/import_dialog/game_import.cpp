#include "import_dialog/game_import.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <fstream>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__unix__)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#endif

#include "rex/log.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

rex::Logger CoreLog() { return rex::LogCategory("core"); }

[[noreturn]] void Fail(const char* text) { throw PackageFailure(text); }

// ---- folder operations ------------------------------------------------------------------------
//
// The import names every file by a folder and a name inside it. On Unix the folder is an open
// descriptor, so a call costs the length of the name and not the depth of the folder, and no
// symbolic link inside the game folder is ever followed; elsewhere it is the folder's path.

#if defined(__unix__)
using Dir = int;
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string CString(std::string_view name) { return std::string(name); }

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { Reset(); }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

enum class Kind { kAbsent, kDirectory, kOther, kError };

Kind KindOf(Dir dir, std::string_view name) {
  struct stat st {};
  if (::fstatat(dir, CString(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? Kind::kAbsent : Kind::kError;
  return S_ISDIR(st.st_mode) ? Kind::kDirectory : Kind::kOther;
}

// Makes a folder; true when it was made, false with `exists` when a folder is already there.
bool MakeDir(Dir dir, std::string_view name, bool& exists) {
  exists = false;
  if (::mkdirat(dir, CString(name).c_str(), 0777) == 0) return true;
  exists = errno == EEXIST && KindOf(dir, name) == Kind::kDirectory;
  return false;
}

bool Rename(Dir from_dir, std::string_view from, Dir to_dir, std::string_view to) {
  return ::renameat(from_dir, CString(from).c_str(), to_dir, CString(to).c_str()) == 0;
}

void RemoveFile(Dir dir, std::string_view name) { ::unlinkat(dir, CString(name).c_str(), 0); }
void RemoveEmptyDir(Dir dir, std::string_view name) {
  ::unlinkat(dir, CString(name).c_str(), AT_REMOVEDIR);
}

bool WriteNewFile(Dir dir, std::string_view name, const std::vector<std::uint8_t>& data, bool sync) {
  Fd fd(::openat(dir, CString(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                 0666));
  if (fd.get() < 0) return false;
  const std::uint8_t* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd.get(), p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (sync && ::fsync(fd.get()) != 0) return false;
  return ::close(fd.Release()) == 0;
}
#else
using Dir = fs::path;

enum class Kind { kAbsent, kDirectory, kOther, kError };

Kind KindOf(const Dir& dir, std::string_view name) {
  std::error_code ec;
  const auto status = fs::symlink_status(dir / fs::path(name), ec);
  if (status.type() == fs::file_type::not_found) return Kind::kAbsent;
  if (ec) return Kind::kError;
  return fs::is_directory(status) ? Kind::kDirectory : Kind::kOther;
}

bool MakeDir(const Dir& dir, std::string_view name, bool& exists) {
  std::error_code ec;
  exists = false;
  if (fs::create_directory(dir / fs::path(name), ec)) return true;
  exists = !ec && KindOf(dir, name) == Kind::kDirectory;
  return false;
}

bool Rename(const Dir& from_dir, std::string_view from, const Dir& to_dir, std::string_view to) {
  std::error_code ec;
  fs::rename(from_dir / fs::path(from), to_dir / fs::path(to), ec);
  return !ec;
}

void RemoveFile(const Dir& dir, std::string_view name) {
  std::error_code ec;
  fs::remove(dir / fs::path(name), ec);
}
void RemoveEmptyDir(const Dir& dir, std::string_view name) { RemoveFile(dir, name); }

bool WriteNewFile(const Dir& dir, std::string_view name, const std::vector<std::uint8_t>& data,
                  bool sync) {
  (void)sync;
  std::ofstream out(dir / fs::path(name), std::ios::binary | std::ios::trunc);
  if (!out.is_open()) return false;
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  out.flush();
  if (!out) return false;
  out.close();
  return !out.fail();
}
#endif

// A chain of open folders from a root down to the current folder, each named by a node of a
// folder tree. Walking entries in an order where neighbours share their parents makes each step
// cost one open. Descriptors are held only for the deepest few levels and for every
// kCheckpoint-th level, so a very deep tree stays far below the process's descriptor limit; a
// closed level is reopened from the nearest open one above it.
class DirChain {
 public:
  struct NodeInfo {
    std::uint32_t parent;
    std::uint32_t depth;
    std::string_view name;
  };
  using NodeOf = std::function<NodeInfo(std::uint32_t)>;
  static constexpr std::uint32_t kRootNode = 0;

  DirChain(Dir root, NodeOf node_of) : root_(std::move(root)), node_of_(std::move(node_of)) {}

  // The folder of `node`, opening what is missing of its chain; no folder when one cannot be
  // opened.
  const Dir* Enter(std::uint32_t node) {
    missing_.clear();
    std::uint32_t n = node;
    while (n != kRootNode) {
      const NodeInfo info = node_of_(n);
      if (info.depth <= levels_.size() && levels_[info.depth - 1].node == n) break;
      missing_.push_back(n);
      n = info.parent;
    }
    levels_.resize(n == kRootNode ? 0 : node_of_(n).depth);
    for (auto it = missing_.rbegin(); it != missing_.rend(); ++it) {
      if (!Push(*it)) return nullptr;
    }
    return Top();
  }

  void Close() { levels_.clear(); }

 private:
  static constexpr std::size_t kCheckpoint = 64;
  static constexpr std::size_t kWindow = 16;

  struct Level {
    std::uint32_t node;
    std::string_view name;
#if defined(__unix__)
    Fd fd;  // closed for levels between checkpoints above the window
#else
    Dir dir;
#endif
  };

#if defined(__unix__)
  static bool Kept(std::size_t depth, std::size_t top) {
    return depth % kCheckpoint == 0 || depth + kWindow > top;
  }
  const Dir* Top() {
    if (levels_.empty()) return &root_;
    std::size_t open = levels_.size();
    while (open > 0 && levels_[open - 1].fd.get() < 0) --open;
    // Each level on the way is closed again as soon as the next is open, unless it is kept.
    const std::size_t top = levels_.size();
    for (std::size_t d = open + 1; d <= top; ++d) {
      const int parent = d == 1 ? root_ : levels_[d - 2].fd.get();
      levels_[d - 1].fd = Fd(::openat(parent, CString(levels_[d - 1].name).c_str(), kDirFlags));
      if (levels_[d - 1].fd.get() < 0) {
        levels_.resize(d - 1);
        return nullptr;
      }
      if (d > open + 1 && !Kept(d - 1, top)) levels_[d - 2].fd.Reset();
    }
    top_ = levels_.back().fd.get();
    return &top_;
  }
  bool Push(std::uint32_t node) {
    const Dir* parent = Top();
    if (parent == nullptr) return false;
    const NodeInfo info = node_of_(node);
    Fd fd(::openat(*parent, CString(info.name).c_str(), kDirFlags));
    if (fd.get() < 0) return false;
    levels_.push_back({node, info.name, std::move(fd)});
    const std::size_t top = levels_.size();
    if (top > kWindow && !Kept(top - kWindow, top)) levels_[top - kWindow - 1].fd.Reset();
    return true;
  }
  int top_ = -1;
#else
  const Dir* Top() { return levels_.empty() ? &root_ : &levels_.back().dir; }
  bool Push(std::uint32_t node) {
    const NodeInfo info = node_of_(node);
    Dir dir = *Top() / fs::path(info.name);
    levels_.push_back({node, info.name, std::move(dir)});
    return true;
  }
#endif

  Dir root_;
  NodeOf node_of_;
  std::vector<Level> levels_;
  std::vector<std::uint32_t> missing_;
};

// Removes a folder with everything in it, never following a symbolic link.
bool RemoveTree(const Dir& parent, std::string_view name) {
#if defined(__unix__)
  // Each level keeps the names of the subfolders it still has to empty; its descriptor is
  // reopened through the chain after a subfolder is done, so no folder is listed twice.
  struct Level {
    std::string name;
    std::vector<std::string> subfolders;
  };
  std::deque<Level> levels;  // the chain's nodes are depths: node d is levels[d - 1]
  bool ok = true;
  DirChain chain(parent, [&](std::uint32_t node) {
    return DirChain::NodeInfo{node == 1 ? DirChain::kRootNode : node - 1, node,
                              levels[node - 1].name};
  });
  const auto list = [&](int fd, std::vector<std::string>& subfolders) {
    const int dup = ::openat(fd, ".", kDirFlags);
    if (dup < 0) return false;
    DIR* d = ::fdopendir(dup);
    if (d == nullptr) {
      ::close(dup);
      return false;
    }
    bool listed = true;
    while (const dirent* e = ::readdir(d)) {
      const std::string_view n = e->d_name;
      if (n == "." || n == "..") continue;
      bool is_dir = e->d_type == DT_DIR;
      if (e->d_type == DT_UNKNOWN) is_dir = KindOf(fd, n) == Kind::kDirectory;
      if (is_dir) {
        subfolders.emplace_back(n);
      } else if (::unlinkat(fd, e->d_name, 0) != 0) {
        listed = false;
      }
    }
    ::closedir(d);
    return listed;
  };
  levels.push_back({std::string(name), {}});
  {
    const Dir* fd = chain.Enter(1);
    if (fd == nullptr) return KindOf(parent, name) == Kind::kAbsent;
    ok = list(*fd, levels.back().subfolders) && ok;
  }
  while (!levels.empty()) {
    Level& top = levels.back();
    if (!top.subfolders.empty()) {
      std::string sub = std::move(top.subfolders.back());
      top.subfolders.pop_back();
      levels.push_back({std::move(sub), {}});
      const Dir* fd = chain.Enter(static_cast<std::uint32_t>(levels.size()));
      if (fd == nullptr || !list(*fd, levels.back().subfolders)) ok = false;
      if (fd == nullptr) levels.back().subfolders.clear();
      continue;
    }
    const auto depth = static_cast<std::uint32_t>(levels.size());
    const Dir* above = depth == 1 ? &parent : chain.Enter(depth - 1);
    if (above == nullptr || ::unlinkat(*above, levels.back().name.c_str(), AT_REMOVEDIR) != 0)
      ok = false;
    levels.pop_back();
  }
  return ok;
#else
  std::error_code ec;
  fs::remove_all(parent / fs::path(name), ec);
  return !ec;
#endif
}

// The package as a tree: node 0 is the root, every other node a folder or a file of the package
// (each path once), listed parents first.
struct Node {
  std::uint32_t parent;
  std::uint32_t depth;
  std::string_view path;  // relative to the root
  std::string_view name;
  bool is_directory;
  std::size_t entry;  // for a file, the last entry of its path: its content
};

class PackageTree {
 public:
  PackageTree() { nodes_.push_back({0, 0, {}, {}, true, 0}); }

  // Adds an entry by its plain relative path (components joined by '/', none empty, "." or "..");
  // the path must outlive the tree.
  void Add(std::string_view path, bool is_directory, std::size_t entry) {
    if (is_directory) {
      FolderNode(path);
      return;
    }
    const auto [it, added] = files_.try_emplace(path, 0);
    if (!added) {
      nodes_[it->second].entry = entry;
      return;
    }
    const std::size_t slash = path.rfind('/');
    const std::uint32_t parent =
        slash == std::string_view::npos ? 0 : FolderNode(path.substr(0, slash));
    it->second = NewNode(parent, path, false, entry);
  }

  const Node& operator[](std::uint32_t n) const { return nodes_[n]; }

  // Whether a folder or file at the top has this name.
  bool HasTopLevel(std::string_view name) const {
    return folders_.contains(name) || files_.contains(name);
  }

  // The file node of `path`, or 0.
  std::uint32_t File(std::string_view path) const {
    const auto it = files_.find(path);
    return it == files_.end() ? 0 : it->second;
  }

  // Every node but the root, each after its parent and each folder's subtree together; a folder's
  // files come before its subfolders, so that the walk never goes back up to a folder it left.
  std::vector<std::uint32_t> WalkOrder() const {
    std::vector<std::uint32_t> first(nodes_.size() + 1, 0);
    for (std::uint32_t n = 1; n < nodes_.size(); ++n) ++first[nodes_[n].parent + 1];
    for (std::size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
    std::vector<std::uint32_t> children(nodes_.size()), fill(first.begin(), first.end() - 1);
    for (const bool folders : {false, true}) {
      for (std::uint32_t n = 1; n < nodes_.size(); ++n) {
        if (nodes_[n].is_directory == folders) children[fill[nodes_[n].parent]++] = n;
      }
    }
    std::vector<std::uint32_t> order, stack{0};
    order.reserve(nodes_.size());
    while (!stack.empty()) {
      const std::uint32_t n = stack.back();
      stack.pop_back();
      if (n != 0) order.push_back(n);
      for (std::uint32_t c = first[n + 1]; c > first[n]; --c) stack.push_back(children[c - 1]);
    }
    return order;
  }

  DirChain::NodeOf ChainNodes() const {
    return [this](std::uint32_t n) {
      return DirChain::NodeInfo{nodes_[n].parent, nodes_[n].depth, nodes_[n].name};
    };
  }

 private:
  std::uint32_t FolderNode(std::string_view path) {
    // Finds the nearest folder already known, then adds the missing ones below it.
    std::vector<std::string_view> missing;
    std::uint32_t parent = 0;
    for (std::string_view p = path; !p.empty();) {
      const auto it = folders_.find(p);
      if (it != folders_.end()) {
        parent = it->second;
        break;
      }
      missing.push_back(p);
      const std::size_t slash = p.rfind('/');
      p = slash == std::string_view::npos ? std::string_view() : p.substr(0, slash);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      parent = NewNode(parent, *it, true, 0);
      folders_.emplace(*it, parent);
    }
    return parent;
  }

  std::uint32_t NewNode(std::uint32_t parent, std::string_view path, bool is_directory,
                        std::size_t entry) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    nodes_.push_back({parent, nodes_[parent].depth + 1, path, name, is_directory, entry});
    return static_cast<std::uint32_t>(nodes_.size() - 1);
  }

  std::vector<Node> nodes_;
  std::unordered_map<std::string_view, std::uint32_t> folders_, files_;
};

// Whether a relative path is already in the plain form the tree takes.
bool IsPlainRelative(std::string_view path) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    const std::string_view part = path.substr(start, i - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = i + 1;
  }
  return true;
}

// Whether an entry's path names a file of the table, comparing them as paths.
bool NamesFile(const std::string& entry_path, const std::string& name) {
  if (entry_path == name) return true;
  // A plain name is only equal, as a path, to a spelling of it with repeated separators.
  if (IsPlainRelative(name) && name.find('\\') == std::string::npos &&
      (entry_path.size() < name.size() || entry_path.find("//") == std::string::npos))
    return false;
  return fs::path(entry_path) == fs::path(name);
}

// The game folder while the import fills it. Everything is first written into a hidden staging
// folder inside the game folder (one file system, so the final moves are renames); Commit then
// moves the files into place, keeping every file it replaces, and the executable image last. Until
// Commit has returned, destroying the transaction undoes what was done: moved files are taken out
// again, replaced files are put back and the folders that the import created are removed. The
// staging folder goes in either case.
class GameFolderTransaction {
 public:
  explicit GameFolderTransaction(const PackageTree& tree) : tree_(tree) {}

  ~GameFolderTransaction() {
    if (!committed_) RestoreFiles();
    staged_.reset();
    if (!staging_name_.empty()) {
      if (!RemoveTree(folder_dir_, staging_name_))
        CoreLog().error("{}could not remove {}", kImportLogPrefix, (folder_ / staging_name_).string());
    }
    if (!committed_) RemoveCreatedFolders();
  }

  // Creates the game folder with its missing parents and returns its weakly canonical form.
  const fs::path& OpenFolder(const fs::path& game_folder) {
    std::error_code ec;
    fs::path absolute = fs::absolute(game_folder, ec);
    if (ec) Fail(import_text::kFolderNotCreated);
    for (fs::path p = absolute; !p.empty(); p = p.parent_path()) {
      if (fs::exists(fs::symlink_status(p, ec))) break;
      created_.push_back(p);
      if (p == p.parent_path()) break;
    }
    fs::create_directories(absolute, ec);
    if (ec || !fs::is_directory(absolute, ec)) Fail(import_text::kFolderNotCreated);
    folder_ = fs::weakly_canonical(absolute, ec);
    if (ec) Fail(import_text::kFolderNotCreated);
#if defined(__unix__)
    folder_fd_ = Fd(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder_fd_.get() < 0) Fail(import_text::kFolderNotCreated);
    folder_dir_ = folder_fd_.get();
#else
    folder_dir_ = folder_;
#endif
    game_.emplace(folder_dir_, tree_.ChainNodes());
    return folder_;
  }

  // The staging folder, a hidden folder of the game folder whose name no top-level entry of the
  // package uses.
  void OpenStaging() {
    static std::atomic<unsigned> counter{0};
    const std::string stem = std::string(".vesk-import-") +
#if defined(__unix__)
                             std::to_string(::getpid()) + "-" +
#endif
                             "";
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = stem + std::to_string(counter++);
      if (tree_.HasTopLevel(name)) continue;
      bool exists = false;
      if (MakeDir(folder_dir_, name, exists)) {
        staging_name_ = std::move(name);
        break;
      }
    }
    if (staging_name_.empty()) Fail(import_text::kCannotWrite);
    bool exists = false;
#if defined(__unix__)
    staging_fd_ = Fd(::openat(folder_dir_, staging_name_.c_str(), kDirFlags));
    if (staging_fd_.get() < 0) Fail(import_text::kCannotWrite);
    const Dir staging = staging_fd_.get();
#else
    const Dir staging = folder_ / staging_name_;
#endif
    if (!MakeDir(staging, "files", exists) || !MakeDir(staging, "backup", exists))
      Fail(import_text::kCannotWrite);
#if defined(__unix__)
    files_fd_ = Fd(::openat(staging, "files", kDirFlags));
    backup_fd_ = Fd(::openat(staging, "backup", kDirFlags));
    if (files_fd_.get() < 0 || backup_fd_.get() < 0) Fail(import_text::kCannotWrite);
    files_ = files_fd_.get();
    backup_ = backup_fd_.get();
#else
    files_ = staging / "files";
    backup_ = staging / "backup";
#endif
    staged_.emplace(files_, tree_.ChainNodes());
  }

  // Writes the package into the staging folder: every folder, and every file with its content.
  // `last` is made durable before anything is moved, so that a crash cannot leave an executable
  // image that exists but is empty.
  void Stage(const std::vector<std::uint32_t>& order, const std::vector<PackageEntry>& entries,
             std::uint32_t last) {
    // The longest path the staged copy may use, as the system counts it.
    const std::size_t staged_prefix =
        (folder_ / staging_name_ / "files").native().size() + 1;
    for (const std::uint32_t n : order) {
      const Node& node = tree_[n];
#if defined(__unix__)
      if (staged_prefix + node.path.size() >= PATH_MAX) Fail(import_text::kCannotWrite);
#else
      (void)staged_prefix;
#endif
      const Dir* dir = staged_->Enter(node.parent);
      if (dir == nullptr) Fail(import_text::kCannotWrite);
      if (node.is_directory) {
        bool exists = false;
        if (!MakeDir(*dir, node.name, exists) && !exists) Fail(import_text::kCannotWrite);
      } else if (!WriteNewFile(*dir, node.name, entries[node.entry].data, n == last)) {
        Fail(import_text::kCannotWrite);
      }
    }
  }

  // Moves the staged folders and files into the game folder. `last` (the executable image) goes
  // in after everything else.
  void Commit(const std::vector<std::uint32_t>& order, std::uint32_t last) {
    for (const std::uint32_t n : order) {
      const Node& node = tree_[n];
      if (!node.is_directory) continue;
      const Dir* dir = game_->Enter(node.parent);
      if (dir == nullptr) Fail(import_text::kCannotWrite);
      bool exists = false;
      if (MakeDir(*dir, node.name, exists)) {
        created_nodes_.push_back(n);
      } else if (!exists) {
        Fail(import_text::kCannotWrite);
      }
    }
    std::size_t backups = 0;
    auto move_file = [&](std::uint32_t n) {
      const Node& node = tree_[n];
      const Dir* target_dir = game_->Enter(node.parent);
      if (target_dir == nullptr) Fail(import_text::kCannotWrite);
      std::string backup;
      switch (KindOf(*target_dir, node.name)) {
        case Kind::kAbsent:
          break;
        case Kind::kOther:
          backup = std::to_string(backups++);
          if (!Rename(*target_dir, node.name, backup_, backup)) Fail(import_text::kCannotWrite);
          break;
        case Kind::kDirectory:
        case Kind::kError:
          Fail(import_text::kCannotWrite);
      }
      const Dir* staged_dir = staged_->Enter(node.parent);
      if (staged_dir == nullptr || !Rename(*staged_dir, node.name, *target_dir, node.name)) {
        if (!backup.empty()) Rename(backup_, backup, *target_dir, node.name);
        Fail(import_text::kCannotWrite);
      }
      moved_.push_back({n, std::move(backup)});
    };
    for (const std::uint32_t n : order) {
      if (!tree_[n].is_directory && n != last) move_file(n);
    }
    if (last != 0) move_file(last);
    committed_ = true;
  }

 private:
  struct Moved {
    std::uint32_t node;
    std::string backup;  // the replaced file's name in the backup folder; empty when none
  };

  void RestoreFiles() {
    for (auto it = moved_.rbegin(); it != moved_.rend(); ++it) {
      const Node& node = tree_[it->node];
      const Dir* dir = game_->Enter(node.parent);
      if (dir == nullptr) continue;
      RemoveFile(*dir, node.name);
      if (!it->backup.empty() && !Rename(backup_, it->backup, *dir, node.name)) {
        CoreLog().error("{}could not restore {}", kImportLogPrefix,
                        (folder_ / fs::path(node.path)).string());
      }
    }
  }

  void RemoveCreatedFolders() {
    // Folders made inside the game folder were made parents first: undo children first. Then the
    // game folder's own missing parents, which were recorded deepest first.
    if (game_) {
      for (auto it = created_nodes_.rbegin(); it != created_nodes_.rend(); ++it) {
        const Node& node = tree_[*it];
        if (const Dir* dir = game_->Enter(node.parent)) RemoveEmptyDir(*dir, node.name);
      }
      game_->Close();
    }
#if defined(__unix__)
    folder_fd_.Reset();
#endif
    std::error_code ec;
    for (const fs::path& p : created_) fs::remove(p, ec);
  }

  const PackageTree& tree_;
  fs::path folder_;
  Dir folder_dir_{};
  std::string staging_name_;
  Dir files_{}, backup_{};
#if defined(__unix__)
  Fd folder_fd_, staging_fd_, files_fd_, backup_fd_;
#endif
  std::optional<DirChain> game_, staged_;
  std::vector<fs::path> created_;          // the game folder and its missing parents
  std::vector<std::uint32_t> created_nodes_;  // folders made inside the game folder
  std::vector<Moved> moved_;
  bool committed_ = false;
};

// The names of the rows that carry no expected digest, for the log.
std::string UnverifiedFiles(const RequiredFileTable& required) {
  std::string names;
  for (const RequiredFile& row : required) {
    if (!row.sha256.empty()) continue;
    if (!names.empty()) names += ", ";
    names += row.name;
  }
  return names;
}

void RunImport(const fs::path& package_path, const fs::path& game_folder,
               const RequiredFileTable& required) {
  LoadedPackage loaded = LoadPackageBytes(package_path);
  RequiredDigests digests;
  BcryptHash sha256(L"SHA256");
  const std::vector<PackageEntry> entries =
      ReadPackageEntries(loaded.bytes, [&](const PackageEntry& entry) {
        HashRequiredFile(entry, digests, required, sha256);
      });
  std::vector<std::uint8_t>().swap(loaded.bytes);  // every file now holds its own copy
  CheckRequiredDigests(digests, required);
  if (const std::string unverified = UnverifiedFiles(required); !unverified.empty()) {
    CoreLog().info("{}game version not verified: no expected digest is known for {}",
                    kImportLogPrefix, unverified);
  }
  CoreLog().info("{}supported version recognised, {} entries", kImportLogPrefix, entries.size());

  PackageTree tree;
  GameFolderTransaction transaction(tree);
  const fs::path& folder = transaction.OpenFolder(game_folder);

  // Every target is checked before anything is written.
  std::deque<std::string> normalized;  // the paths that were not plain already
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string_view relative = entries[i].relative_path;
    if (!IsPlainRelative(relative)) {
      const fs::path target = (folder / fs::path(entries[i].relative_path)).lexically_normal();
      const fs::path n = target.lexically_relative(folder);
      if (n.empty() || n == "." || *n.begin() == "..") Fail(import_text::kDamaged);
      relative = normalized.emplace_back(n.generic_string());
      if (!IsPlainRelative(relative)) Fail(import_text::kDamaged);
    }
    tree.Add(relative, entries[i].is_directory, i);
  }
  const std::vector<std::uint32_t> order = tree.WalkOrder();

  transaction.OpenStaging();
  const std::uint32_t last = tree.File(fs::path(required[0].name).lexically_normal().generic_string());
  if (last == 0) Fail(import_text::kCannotWrite);
  std::uint64_t written = 0;
  for (const PackageEntry& entry : entries) written += entry.data.size();
  transaction.Stage(order, entries, last);
  CoreLog().info("{}{} bytes staged, moving the game files into {}", kImportLogPrefix, written,
                  folder.string());
  transaction.Commit(order, last);
}

}  // namespace

void HashRequiredFile(const PackageEntry& entry, RequiredDigests& digests,
                      const RequiredFileTable& required, BcryptHash& sha256) {
  if (entry.is_directory) return;
  for (std::size_t row = 0; row < required.size(); ++row) {
    if (NamesFile(entry.relative_path, required[row].name)) {
      sha256.Update(entry.data.data(), entry.data.size());
      digests.sha256[row] = sha256.FinishHex();
      if (row == 0) {
        digests.executable_header =
            entry.data.size() >= kExecutableImageMagic.size() &&
            std::equal(kExecutableImageMagic.begin(), kExecutableImageMagic.end(), entry.data.begin());
      }
    }
  }
}

void CheckRequiredDigests(const RequiredDigests& digests, const RequiredFileTable& required) {
  constexpr std::size_t kHexLength = 64;
  const auto& seen = digests.sha256;
  if (seen[0].size() != kHexLength) {
    if (!seen[1].empty() || !seen[2].empty()) Fail(import_text::kUnsupportedVersion);
    Fail(import_text::kNoGame);
  }
  for (std::size_t row = 0; row < required.size(); ++row) {
    if (seen[row].size() != kHexLength) Fail(import_text::kUnsupportedVersion);
    if (required[row].sha256.empty()) {
      // No expected digest: presence, and the executable image's header.
      if (row == 0 && !digests.executable_header) Fail(import_text::kUnsupportedVersion);
    } else if (seen[row] != required[row].sha256) {
      Fail(import_text::kUnsupportedVersion);
    }
  }
}

ImportResult ImportGamePackage(const fs::path& package_path, const fs::path& game_folder,
                               const RequiredFileTable& required) {
  try {
    RunImport(package_path, game_folder, required);
    return {true, {}};
  } catch (const PackageFailure& failure) {
    return {false, failure.what()};
  } catch (const std::exception& error) {
    CoreLog().info("{}read failed: {}", kImportLogPrefix, error.what());
    return {false, import_text::kCannotRead};
  } catch (...) {
    return {false, import_text::kCannotRead};
  }
}

}  // namespace vesk
