// Values of the game file import that are ours to choose, and the description of the one supported
// game version. Everything here is declared once; the reader and the import read it from here.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vesk {

// The files that identify the supported game version, at the package root, in this order: the
// executable image, the main content archive, the English text archive.
inline constexpr std::array<std::string_view, 3> kRequiredFileNames = {"default.xex", "main.pak",
                                                                       "en.pak"};

// One file that identifies the supported game version: its name at the package root and the
// lowercase hexadecimal SHA-256 digest of its content, or an empty digest when none is known (the
// file is then only checked for presence, and the executable image for its header).
struct RequiredFile {
  std::string name;
  std::string sha256;
};
using RequiredFileTable = std::array<RequiredFile, 3>;

// The list of required files ships beside the program: a TOML file of three [[file]] tables, each
// with `name` and an optional `sha256`.
inline constexpr const char* kRequiredFilesFileName = "game_files.toml";

// A list of required files that cannot be read or does not describe the three files; the text
// names the file and what is wrong.
class RequiredFilesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the list of required files. Throws RequiredFilesError.
RequiredFileTable LoadRequiredFiles(const std::filesystem::path& path);
// The same from text; `source` names it in the errors.
RequiredFileTable ParseRequiredFiles(std::string_view text, const std::string& source);

// Start of the executable image of the game: its header's magic.
inline constexpr std::string_view kExecutableImageMagic = "XEX2";

// Largest package we hold in memory. A read-only package of at most 28900 data blocks spans about
// 113 MiB of blocks plus its hash tables and header; anything larger is not a supported package,
// and refusing it before reading keeps a crafted file from exhausting memory.
inline constexpr std::uint64_t kMaxPackageBytes = 256ull << 20;

// Longest entry name of the package file table (the name field is 40 bytes wide).
inline constexpr std::uint32_t kMaxPackageNameLength = 40;

// Largest sum of the lengths of all relative paths of one package. Each entry's path repeats its
// parent's, so a crafted table of deeply nested folders would otherwise grow quadratically; real
// packages need a tiny fraction of this.
inline constexpr std::uint64_t kMaxPackagePathBytes = 64ull << 20;

// Prefix of the log lines of the import, in the "core" category.
inline constexpr std::string_view kImportLogPrefix = "Vesk first-run import: ";

}  // namespace vesk
