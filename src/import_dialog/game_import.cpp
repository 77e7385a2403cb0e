#include "import_dialog/game_import.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <system_error>
#include <unordered_set>
#include <vector>

#if defined(__unix__)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "rex/log.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

rex::Logger CoreLog() { return rex::LogCategory("core"); }

[[noreturn]] void Fail(const char* text) { throw PackageFailure(text); }

// Makes the written bytes of a file durable before it is moved under its final name, so that a
// crash cannot leave an executable image that exists but is empty.
bool SyncFile(const fs::path& path) {
#if defined(__unix__)
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
#else
  (void)path;
  return true;
#endif
}

bool WriteWholeFile(const fs::path& path, const std::vector<std::uint8_t>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out.is_open()) return false;
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  out.flush();
  if (!out) return false;
  out.close();
  return !out.fail();
}

// One folder or file of the package, placed relative to the game folder.
struct Placement {
  fs::path relative;
  bool is_directory;
};

// Creates folders under a root, each at most once: a folder is made after its parent and
// remembered, so a package of many or deeply nested folders costs one call per folder.
class FolderMaker {
 public:
  // Called with each folder that did not exist and was created.
  using Created = std::function<void(const fs::path&)>;

  void Reset(fs::path root) {
    root_ = std::move(root);
    made_.clear();
  }

  // Makes `relative` and its missing parents; false when one cannot be made or is not a folder.
  bool Ensure(const fs::path& relative, const Created& created = {}) {
    std::vector<fs::path> parents;
    parents.reserve(4);
    fs::path p = relative;
    while (!p.empty() && !made_.contains(p.native())) {
      parents.push_back(p);
      p = p.parent_path();
    }
    for (auto it = parents.rbegin(); it != parents.rend(); ++it) {
      const fs::path target = root_ / *it;
      std::error_code ec;
      if (fs::create_directory(target, ec)) {
        if (created) created(target);
      } else if (ec || !fs::is_directory(fs::symlink_status(target, ec))) {
        return false;
      }
      made_.insert(it->native());
    }
    return true;
  }

 private:
  fs::path root_;
  std::unordered_set<fs::path::string_type> made_;
};

// The game folder while the import fills it. Everything is first written into a hidden staging
// folder inside the game folder (one file system, so the final moves are renames); Commit then
// moves the files into place, keeping every file it replaces, and the executable image last. Until
// Commit has returned, destroying the transaction undoes what was done: moved files are taken out
// again, replaced files are put back and the folders that the import created are removed. The
// staging folder goes in either case.
class GameFolderTransaction {
 public:
  ~GameFolderTransaction() {
    if (!committed_) RestoreFiles();
    if (!staging_.empty()) {
      std::error_code ec;
      fs::remove_all(staging_, ec);
      if (ec) CoreLog().error("{}could not remove {}", kImportLogPrefix, staging_.string());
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
    return folder_;
  }

  // The staging folder, a hidden folder of the game folder whose name no top-level entry of the
  // package uses.
  void OpenStaging(const std::vector<Placement>& placements) {
    static std::atomic<unsigned> counter{0};
    std::unordered_set<fs::path::string_type> taken;
    for (const Placement& p : placements) taken.insert(p.relative.begin()->native());
    const std::string stem = ".vesk-import-" +
#if defined(__unix__)
                             std::to_string(::getpid()) + "-" +
#endif
                             "";
    std::error_code ec;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name = stem + std::to_string(counter++);
      if (taken.contains(fs::path(name).native())) continue;
      fs::path candidate = folder_ / name;
      if (fs::create_directory(candidate, ec)) {
        staging_ = candidate;
        break;
      }
    }
    if (staging_.empty()) Fail(import_text::kCannotWrite);
    if (!fs::create_directory(staging_ / "files", ec) || !fs::create_directory(staging_ / "backup", ec))
      Fail(import_text::kCannotWrite);
    staged_folders_.Reset(staging_ / "files");
  }

  fs::path Staged(const fs::path& relative) const { return staging_ / "files" / relative; }

  // Makes a folder of the staged copy with its missing parents.
  bool MakeStagedFolder(const fs::path& relative) { return staged_folders_.Ensure(relative); }

  // Moves the staged folders and files into the game folder. `last` (the executable image) goes
  // in after everything else.
  void Commit(const std::vector<Placement>& placements, const fs::path& last) {
    std::error_code ec;
    FolderMaker folders;
    folders.Reset(folder_);
    const auto created = [this](const fs::path& p) { created_.push_back(p); };
    for (const Placement& p : placements) {
      if (!folders.Ensure(p.is_directory ? p.relative : p.relative.parent_path(), created))
        Fail(import_text::kCannotWrite);
    }
    std::size_t backups = 0;
    auto move_file = [&](const fs::path& relative) {
      const fs::path target = folder_ / relative;
      fs::path backup;
      const auto status = fs::symlink_status(target, ec);
      if (fs::exists(status)) {
        if (fs::is_directory(status)) Fail(import_text::kCannotWrite);
        backup = staging_ / "backup" / std::to_string(backups++);
        fs::rename(target, backup, ec);
        if (ec) Fail(import_text::kCannotWrite);
      }
      fs::rename(Staged(relative), target, ec);
      if (ec) {
        if (!backup.empty()) fs::rename(backup, target, ec);
        Fail(import_text::kCannotWrite);
      }
      moved_.push_back({target, backup});
    };
    bool has_last = false;
    for (const Placement& p : placements) {
      if (p.is_directory) continue;
      if (p.relative == last) {
        has_last = true;
        continue;
      }
      move_file(p.relative);
    }
    if (has_last) move_file(last);
    committed_ = true;
  }

 private:
  struct Moved {
    fs::path target;
    fs::path backup;  // where the replaced file waits; empty when nothing was replaced
  };

  void RestoreFiles() {
    std::error_code ec;
    for (auto it = moved_.rbegin(); it != moved_.rend(); ++it) {
      fs::remove(it->target, ec);
      if (!it->backup.empty()) {
        fs::rename(it->backup, it->target, ec);
        if (ec) CoreLog().error("{}could not restore {}", kImportLogPrefix, it->target.string());
      }
    }
  }

  void RemoveCreatedFolders() {
    std::error_code ec;
    // The game folder's own missing parents were recorded deepest first, then the folders made
    // inside it parents first; undo in an order that empties children before parents.
    std::vector<std::pair<std::size_t, const fs::path*>> folders;
    folders.reserve(created_.size());
    for (const fs::path& p : created_) {
      folders.emplace_back(static_cast<std::size_t>(std::count(p.native().begin(), p.native().end(),
                                                               fs::path::preferred_separator)),
                           &p);
    }
    std::stable_sort(folders.begin(), folders.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [depth, p] : folders) fs::remove(*p, ec);
  }

  fs::path folder_;
  fs::path staging_;
  FolderMaker staged_folders_;
  std::vector<fs::path> created_;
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

  GameFolderTransaction transaction;
  const fs::path& folder = transaction.OpenFolder(game_folder);

  // Every target is checked before anything is written.
  std::vector<Placement> placements;  // each folder and file once, in table order
  std::unordered_set<fs::path::string_type> seen_folders, seen_files;
  std::vector<fs::path> relatives;
  relatives.reserve(entries.size());
  for (const PackageEntry& entry : entries) {
    const fs::path target = (folder / entry.relative_path).lexically_normal();
    fs::path relative = target.lexically_relative(folder);
    if (relative.empty() || relative == "." || *relative.begin() == "..")
      Fail(import_text::kDamaged);
    auto& seen = entry.is_directory ? seen_folders : seen_files;
    if (seen.insert(relative.native()).second) placements.push_back({relative, entry.is_directory});
    relatives.push_back(std::move(relative));
  }

  transaction.OpenStaging(placements);
  const fs::path last = fs::path(required[0].name);
  std::uint64_t written = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].is_directory) {
      if (!transaction.MakeStagedFolder(relatives[i])) Fail(import_text::kCannotWrite);
    } else {
      // A parent that cannot be made shows up in the write.
      transaction.MakeStagedFolder(relatives[i].parent_path());
      if (!WriteWholeFile(transaction.Staged(relatives[i]), entries[i].data))
        Fail(import_text::kCannotWrite);
      written += entries[i].data.size();
    }
  }
  if (!SyncFile(transaction.Staged(last))) Fail(import_text::kCannotWrite);
  CoreLog().info("{}{} bytes staged, moving the game files into {}", kImportLogPrefix, written,
                  folder.string());
  transaction.Commit(placements, last);
}

}  // namespace

void HashRequiredFile(const PackageEntry& entry, RequiredDigests& digests,
                      const RequiredFileTable& required, BcryptHash& sha256) {
  if (entry.is_directory) return;
  for (std::size_t row = 0; row < required.size(); ++row) {
    if (entry.relative_path == fs::path(required[row].name)) {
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
