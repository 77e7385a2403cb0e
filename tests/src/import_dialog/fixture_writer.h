// Writes synthetic game packages (4096-byte blocks with their level-0 hash tables and file table)
// and disc images that carry them, for the import's tests and benchmark. Nothing here reads.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vesk::fixtures {

inline constexpr std::uint32_t kBlock = 4096;
inline constexpr std::uint32_t kSector = 2048;
inline constexpr std::uint16_t kRoot = 0xFFFF;

// One file-table entry. The optional fields override what the writer would put there, to craft
// damaged tables.
struct FixtureEntry {
  std::string name;
  bool is_directory = false;
  std::uint16_t parent = kRoot;
  std::vector<std::uint8_t> data;
  std::optional<std::uint8_t> name_length;
  std::optional<std::uint32_t> first_block;
  std::optional<std::uint32_t> size;
};

struct PackageOptions {
  std::string magic = "LIVE";
  std::array<std::uint8_t, 4> title_id = {0x7E, 0x3D, 0x2A, 0x10};
  std::uint32_t header_size = 0x971A;
  std::uint8_t descriptor_size = 0x24;
  std::uint8_t volume_flags = 1;
  std::uint32_t descriptor_type = 0;
  std::optional<std::uint32_t> allocated_blocks;
  std::optional<std::uint16_t> table_blocks;
};

// Lays out a read-only package: the file table in the first blocks, then each file's blocks as one
// chain in table order.
class PackageWriter {
 public:
  explicit PackageWriter(PackageOptions options = {}) : options_(std::move(options)) {}

  std::uint16_t Add(FixtureEntry entry);
  std::uint16_t AddDirectory(std::string name, std::uint16_t parent = kRoot);
  std::uint16_t AddFile(std::string name, std::vector<std::uint8_t> data,
                        std::uint16_t parent = kRoot);

  std::vector<std::uint8_t> Build();

  // Valid after Build.
  std::uint32_t FirstDataOffset() const;
  std::uint32_t FirstBlockOf(std::uint16_t entry) const { return first_blocks_.at(entry); }
  std::uint32_t TableBlocks() const { return table_blocks_; }
  std::uint32_t AllocatedBlocks() const { return allocated_; }

 private:
  PackageOptions options_;
  std::vector<FixtureEntry> entries_;
  std::vector<std::uint32_t> first_blocks_;
  std::uint32_t table_blocks_ = 0;
  std::uint32_t allocated_ = 0;
};

// Where data block `block` and its hash entry lie in a read-only package: blocks come in groups of
// 170 after their level-0 table, and the level-1 table follows the first group.
std::uint64_t BlockOffset(std::uint64_t first_data_offset, std::uint32_t block);
std::uint64_t HashEntryOffset(std::uint64_t first_data_offset, std::uint32_t block);
// Rewrites the chain pointer of a block (the pointer is not covered by the block hash).
void SetNextBlock(std::vector<std::uint8_t>& package, std::uint64_t first_data_offset,
                  std::uint32_t block, std::uint32_t next);

// Deterministic pseudo-random bytes.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint32_t seed);
std::string Sha256Hex(const std::vector<std::uint8_t>& bytes);

// A folder or file on a disc image.
struct DiscNode {
  std::string name;
  bool is_directory = false;
  std::vector<DiscNode> children;
  std::vector<std::uint8_t> data;
  std::optional<std::uint32_t> size;  // overrides the size written into the entry
};
DiscNode DiscDir(std::string name, std::vector<DiscNode> children);
DiscNode DiscFile(std::string name, std::vector<std::uint8_t> data);
// The usual place of the game package: Content/0000000000000000/7E3D2A10/000D0000/<name>.
DiscNode DiscWithPackage(std::vector<std::uint8_t> package, std::string name = "8A9B2C3D4E5F");

// One directory entry in the disc's layout (4-byte aligned length).
std::vector<std::uint8_t> DirEntry(std::uint16_t left, std::uint16_t right, std::uint32_t sector,
                                   std::uint32_t size, std::uint8_t attributes,
                                   const std::string& name);

// Writes a disc image with its game partition at `base`. The tree form lays out balanced
// directories; the raw form takes hand-made sectors (sector numbers count from the base).
class DiscImageWriter {
 public:
  explicit DiscImageWriter(std::uint64_t base) : base_(base) {}

  void SetTree(const DiscNode& root);
  void SetRoot(std::uint32_t sector, std::uint32_t size);
  std::uint32_t Allocate(std::uint64_t bytes);
  void Put(std::uint32_t sector, std::vector<std::uint8_t> bytes);
  // Writes the image. `min_size` pads the file; with `dense` the padding and the gaps are written
  // with filler bytes instead of being left as holes.
  void Write(const std::filesystem::path& path, std::uint64_t min_size = 0, bool dense = false) const;

 private:
  std::pair<std::uint32_t, std::uint32_t> Layout(const DiscNode& dir);

  std::uint64_t base_;
  std::uint32_t next_sector_ = 33;
  std::uint32_t root_sector_ = 0;
  std::uint32_t root_size_ = 0;
  std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> chunks_;
};

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path);

// A fresh folder under the system's temporary folder, removed with its content at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

 private:
  std::filesystem::path path_;
};

}  // namespace vesk::fixtures
