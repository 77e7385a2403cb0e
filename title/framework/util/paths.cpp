#include "framework/util/paths.h"

#include <filesystem>
#include <string>
#include <string_view>

#include "framework/util/util_data.h"
#include "rex/containers/frame_text.h"
#include "rex/crt/char_classes.h"
#include "rex/image.h"
#include "rex/kernel/file.h"
#include "rex/kernel/object.h"
#include "rex/kernel/vfs.h"
#include "rex/startup/startup.h"

namespace title::framework {

namespace {

namespace fs = std::filesystem;
using rex::stl::Read;
using rex::stl::StringValue;

const rex::image::SyntheticData kBaseFolder{std::vector<uint8_t>(sizeof(StlString)), "BaseFolder"};
GuestPtr<StlString> BaseFolder() { return kBaseFolder.As<StlString>(); }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool EndsInSeparator(std::string_view path) { return !path.empty() && IsSeparator(path.back()); }
size_t LastSeparator(std::string_view path) { return path.find_last_of("\\/"); }
bool HasDrive(std::string_view path) { return path.size() >= 2 && path[1] == ':'; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (rex::crt::FoldToLower(static_cast<unsigned char>(text[i])) !=
        rex::crt::FoldToLower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// Calls a kernel file function that takes a guest path.
template <typename Function>
uint32_t WithGuestPath(const Function& function, std::string_view path) {
  rex::GuestFrame frame(rex::CallingContext());
  return function(rex::stl::FrameCText(frame, path));
}

std::string Resolve(const std::string& rel_path, const std::string& base) {
  if (HasDrive(rel_path)) return rel_path;
  const char separator = (rel_path.find('\\') != std::string::npos || base.find('\\') != std::string::npos) ? '\\' : '/';
  std::string drive;
  std::string folder = base;
  if (HasDrive(folder)) {
    drive = folder.substr(0, 2);
    folder.erase(0, 2);
  }
  if (!folder.empty() && !EndsInSeparator(folder)) folder.push_back(separator);
  std::string rest = rel_path;
  while (!rest.empty()) {
    const size_t split = rest.find_first_of("\\/");
    if (split == std::string::npos) break;
    const std::string component = rest.substr(0, split);
    rest.erase(0, split + 1);
    if (component == "..") {
      if (folder.empty()) continue;
      // folder ends in its separator; the last name runs from after the previous separator.
      const size_t previous = folder.size() >= 2 ? folder.find_last_of("\\/", folder.size() - 2) : std::string::npos;
      const size_t name_start = previous == std::string::npos ? 0 : previous + 1;
      const std::string name = folder.substr(name_start, folder.size() - 1 - name_start);
      if (name == "..") {
        folder += "..";
        folder.push_back(separator);
      } else {
        folder.erase(name_start);
      }
      continue;
    }
    if (component == ".") continue;
    if (component.empty()) {
      folder.assign(1, separator);
      break;
    }
    folder += component;
    folder.push_back(separator);
    break;
  }
  std::string joined = drive + folder + rest;
  for (char& c : joined) {
    if (IsSeparator(c)) c = separator;
  }
  return joined;
}

bool DeleteTree(const std::string& path) {
  if (path.size() < 2) return false;
  const std::string prefix = EndsInSeparator(path) ? path : path + "\\";
  rex::kernel::VirtualFileSystem::Resolved folder;
  if (rex::kernel::VirtualFileSystem::Get().Resolve(path, &folder) != 0 || !folder.exists || !folder.writable) {
    return false;
  }
  std::error_code ec;
  if (fs::is_symlink(folder.host, ec)) return false;

  rex::GuestFrame frame(rex::CallingContext());
  const GuestPtr<rex::kernel::FindData> entry = frame.Allocate<rex::kernel::FindData>();
  const uint32_t search =
      rex::kernel::FindFirstFile(rex::stl::FrameCText(frame, prefix + std::string(data::kMatchAllEntries)), entry);
  if (search == 0xFFFFFFFFu) return false;
  bool complete = true;
  do {
    const std::string name = entry->file_name;
    const bool directory = (entry->attributes & rex::kernel::kFileAttributeDirectory) != 0;
    if (directory && (name == "." || name == "..")) continue;
    const fs::path host = folder.host / name;
    if (fs::is_symlink(host, ec)) {
      // The link itself goes, never what it points at.
      if (!fs::remove(host, ec)) complete = false;
    } else if (directory) {
      if (!DeleteTree(prefix + name)) complete = false;
    } else if (!WithGuestPath(rex::kernel::DeleteFile, prefix + name)) {
      complete = false;
    }
  } while (rex::kernel::FindNextFile(search, entry));
  rex::kernel::CloseHandle(search);
  if (!WithGuestPath(rex::kernel::RemoveDirectory, path)) return false;
  return complete;
}

}  // namespace

void InitBaseFolderBody() {
  rex::stl::Construct(BaseFolder());
  rex::stl::Assign(BaseFolder(), data::kInitialBaseFolder);
}
TITLE_ENTRY(InitBaseFolder);

namespace {
struct InitialiserRegistrar {
  InitialiserRegistrar() { rex::startup::AddInitialiser(rex::startup::InitGroup::kFramework, InitBaseFolder); }
};
const InitialiserRegistrar g_initialiser_registrar;
}  // namespace

StlString GetFixedPathStringBody() { return StringValue(Read(BaseFolder())); }
TITLE_ENTRY(GetFixedPathString);

void SetBaseFolderBody(GuestPtr<StlString> path) {
  std::string folder = Read(path);
  if (!folder.empty() && !EndsInSeparator(folder)) folder.push_back('\\');
  rex::stl::Assign(BaseFolder(), folder);
}
TITLE_ENTRY(SetBaseFolder);

StlString ExtractFileNameBody(GuestPtr<StlString> path, bool noExtension) {
  const std::string text = Read(path);
  const size_t separator = LastSeparator(text);
  const size_t start = separator == std::string::npos ? 0 : separator + 1;
  if (noExtension) {
    const size_t dot = text.rfind('.');
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) {
      return StringValue(std::string_view(text).substr(start, dot - start));
    }
  }
  return StringValue(std::string_view(text).substr(start));
}
TITLE_ENTRY(ExtractFileName);

StlString ExtractDirectoryBody(GuestPtr<StlString> path, bool withSeparator) {
  const std::string text = Read(path);
  const size_t separator = LastSeparator(text);
  if (separator == std::string::npos) return StringValue("");
  return StringValue(std::string_view(text).substr(0, withSeparator ? separator + 1 : separator));
}
TITLE_ENTRY(ExtractDirectory);

StlString StripTrailingSeparatorBody(GuestPtr<StlString> path) {
  std::string text = Read(path);
  if (EndsInSeparator(text)) text.pop_back();
  return StringValue(text);
}
TITLE_ENTRY(StripTrailingSeparator);

StlString EnsureTrailingSeparatorBody(GuestPtr<StlString> path, bool backslash) {
  std::string text = Read(path);
  if (!text.empty() && !EndsInSeparator(text)) text.push_back(backslash ? '\\' : '/');
  return StringValue(text);
}
TITLE_ENTRY(EnsureTrailingSeparator);

void MakeDirectoryPathBody(GuestPtr<StlString> path) {
  const std::string text = Read(path);
  for (size_t p = text.find_first_of("\\/"); p != std::string::npos; p = text.find_first_of("\\/", p + 1)) {
    WithGuestPath([](GuestPtr<char> c) { return rex::kernel::CreateDirectory(c, 0); }, text.substr(0, p));
  }
  WithGuestPath([](GuestPtr<char> c) { return rex::kernel::CreateDirectory(c, 0); }, text);
}
TITLE_ENTRY(MakeDirectoryPath);

bool DeleteDirectoryTreeBody(GuestPtr<StlString> path) {
  const std::string text = Read(path);
  if (!StartsWithNoCase(text, data::kDeletableTreeDevice)) return false;
  return DeleteTree(text);
}
TITLE_ENTRY(DeleteDirectoryTree);

StlString ResolveRelativePathBody(GuestPtr<StlString> relPath, GuestPtr<StlString> base) {
  return StringValue(Resolve(Read(relPath), Read(base)));
}
TITLE_ENTRY(ResolveRelativePath);

StlString ResolveRelativePathNoBaseBody(GuestPtr<StlString> relPath) {
  return StringValue(Resolve(Read(relPath), std::string()));
}
TITLE_ENTRY(ResolveRelativePathNoBase);

StlString GetFullPathBody(GuestPtr<StlString> path) {
  std::string text = Read(path);
  const size_t colon = text.find(':');
  if (colon != std::string::npos && colon < text.find_first_of("\\/")) {
    for (char& c : text) {
      if (c == '/') c = '\\';
    }
    return StringValue(text);
  }
  std::string rel = text;
  for (char& c : rel) {
    if (c == '/') c = '\\';
  }
  // A rooted path is taken from the current device's root.
  std::string resolved = Resolve(rel, std::string(data::kCurrentFolder));
  return StringValue(resolved);
}
TITLE_ENTRY(GetFullPath);

}  // namespace title::framework
