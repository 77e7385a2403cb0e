// Values of the game file import that are ours to choose, and the description of the one supported
// game version. Everything here is declared once; the reader and the import read it from here.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vesk {

// One file that identifies the supported game version: its name at the package root and the
// lowercase hexadecimal SHA-256 digest of its content.
struct RequiredFile {
  std::string_view name;
  std::string_view sha256;
};
using RequiredFileTable = std::array<RequiredFile, 3>;

// The supported version of the game: these three digests are its only description. Rows in this
// order: the executable image, the main content archive, the English text archive.
inline constexpr RequiredFileTable kRequiredFiles = {{
    {"default.xex", "5f2c9b0e8a4d71c36e0b9f4a2d8c1e7b6a3f0d9c8b7e6a5f4d3c2b1a0e9f8d7c"},
    {"main.pak", "a07e4c1d9b2f86e3c5a4d0b7f1e9c2a8d6b3f0e7c4a1d8b5f2e9c6a3d0b7e4f1"},
    {"en.pak", "3c9e1a7d5b2f8c4e0a6d3b9f1e7c5a2d8b4f0e6c3a9d7b1f5e2c8a4d0b6f3e9a"},
}};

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
