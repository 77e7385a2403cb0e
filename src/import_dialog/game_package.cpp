#include "import_dialog/game_package.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <unordered_map>

#include "import_dialog/import_data.h"
#include "rex/log.h"

namespace vesk {
namespace {

namespace pf = package_format;

std::uint32_t Be16(const std::uint8_t* p) { return (std::uint32_t(p[0]) << 8) | p[1]; }
std::uint32_t Be24(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
}
std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
         p[3];
}
std::uint32_t Le16(const std::uint8_t* p) { return p[0] | (std::uint32_t(p[1]) << 8); }
std::uint32_t Le24(const std::uint8_t* p) {
  return p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
}
std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}

rex::Logger CoreLog() { return rex::LogCategory("core"); }

[[noreturn]] void Fail(const char* text) { throw PackageFailure(text); }

[[noreturn]] void HashFailed() { throw std::runtime_error("hash initialization failed"); }

// Reads exactly `length` bytes at `offset`; false on a short read. The stream's error state is
// cleared first so that an earlier short read does not poison this one.
bool ReadAt(std::istream& in, std::uint64_t offset, void* out, std::uint64_t length) {
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
  if (!in) return false;
  in.read(static_cast<char*>(out), static_cast<std::streamsize>(length));
  return static_cast<std::uint64_t>(in.gcount()) == length;
}

std::uint64_t StreamLength(std::istream& in) {
  in.clear();
  in.seekg(0, std::ios::end);
  const auto end = in.tellg();
  in.clear();
  return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

std::string FormatTitleId(const std::uint8_t* p) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (int i = 0; i < 4; ++i) {
    text.push_back(kDigits[p[i] >> 4]);
    text.push_back(kDigits[p[i] & 15]);
  }
  return text;
}

bool IsPackageMagic(const std::uint8_t* p) {
  return std::memcmp(p, "LIVE", 4) == 0 || std::memcmp(p, "PIRS", 4) == 0;
}

// Checks the package that lies at [offset, offset + size) of the stream before reading it whole:
// magic first, then the size, then the title id. Returns the package bytes.
std::vector<std::uint8_t> ReadCheckedPackage(std::istream& in, std::uint64_t offset,
                                             std::uint64_t size, bool inside_disc) {
  std::uint8_t magic[4];
  if (size < 4 || !ReadAt(in, offset, magic, 4)) Fail(import_text::kNotPackage);
  if (!IsPackageMagic(magic)) Fail(import_text::kNotPackage);
  if (size < pf::kMinPackageBytes) Fail(import_text::kDamaged);
  if (size > kMaxPackageBytes) Fail(import_text::kUnsupportedType);
  std::uint8_t title[4];
  if (!ReadAt(in, offset + pf::kTitleIdOffset, title, 4)) Fail(import_text::kDamaged);
  if (FormatTitleId(title) != pf::kTitleId) Fail(import_text::kNotTitle);
  std::vector<std::uint8_t> bytes(size);
  if (!ReadAt(in, offset, bytes.data(), size)) {
    if (inside_disc) Fail(import_text::kDamaged);
    throw std::runtime_error("package read failed");
  }
  return bytes;
}

// Windows maps these names to devices whatever the folder or extension.
bool IsReservedDeviceName(std::string_view name) {
  std::string base(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  static constexpr std::string_view kPlain[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view reserved : kPlain) {
    if (base == reserved) return true;
  }
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
         base[3] >= '0' && base[3] <= '9';
}

// The disc's directory walk. Directories are entered depth first and each directory's entries are
// visited in order (left child, entry, right child), as a recursive walk would, but on an explicit
// work list so that a crafted image cannot deepen the native stack.
class DiscWalk {
 public:
  DiscWalk(std::istream& in, std::uint64_t base, std::uint64_t length)
      : in_(in), base_(base), length_(length) {}

  // (sector, size) of the first qualifying package file, if any.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> Find(std::uint32_t root_sector,
                                                             std::uint32_t root_size) {
    work_.push_back({Item::kEnter, 0, root_sector, root_size, std::string(), 0});
    while (!work_.empty() && !found_) {
      Item item = std::move(work_.back());
      work_.pop_back();
      switch (item.kind) {
        case Item::kEnter: Enter(item); break;
        case Item::kVisit: Visit(item.offset); break;
        case Item::kProcess: Process(item.offset); break;
        case Item::kLeave: frames_.pop_back(); break;
      }
    }
    return found_;
  }

 private:
  struct Item {
    enum Kind : std::uint8_t { kEnter, kVisit, kProcess, kLeave } kind;
    std::uint32_t offset;
    std::uint32_t sector;
    std::uint32_t size;
    std::string path;
    std::uint32_t depth;
  };
  // A directory as far as the rest of the walk can tell: what it holds and how much of the package
  // folder's path its own path already ends with.
  struct WalkKey {
    std::uint32_t sector;
    std::uint32_t size;
    std::uint32_t match;
    bool operator==(const WalkKey&) const = default;
  };
  struct WalkKeyHash {
    std::size_t operator()(const WalkKey& k) const {
      return std::hash<std::uint64_t>()((std::uint64_t(k.sector) << 32) ^ (std::uint64_t(k.size) << 5) ^
                                        k.match);
    }
  };
  struct Frame {
    std::vector<std::uint8_t> bytes;
    std::vector<bool> visited;
    std::string path;
    std::uint32_t depth;
  };

  // The paths below a directory match the package folder exactly when they would below another
  // directory whose path ends with the same longest prefix of the package folder's path (or that
  // already contains it whole). That length, with one more for "contains it".
  static std::uint32_t MatchState(const std::string& path) {
    const std::string_view folder = pf::kDiscPackageFolder;
    if (path.find(folder) != std::string::npos) return std::uint32_t(folder.size()) + 1;
    for (std::size_t k = std::min(path.size(), folder.size()); k > 0; --k) {
      if (std::string_view(path).substr(path.size() - k) == folder.substr(0, k)) return std::uint32_t(k);
    }
    return 0;
  }

  void Enter(Item& item) {
    if (item.depth > pf::kDiscMaxDepth || item.size == 0 || item.size > pf::kDiscMaxDirectoryBytes)
      return;
    if (directories_++ >= pf::kDiscMaxDirectories) return;
    // A directory is walked again only when it can lead somewhere new: reached with a path that
    // can still match differently, or less deep than before. A directory that contains itself is
    // not.
    const WalkKey key{item.sector, item.size, MatchState(item.path)};
    const auto [walked, first] = walked_.try_emplace(key, item.depth);
    if (!first) {
      if (walked->second <= item.depth) return;
      walked->second = item.depth;
    }
    const std::uint64_t offset = base_ + std::uint64_t(item.sector) * pf::kSectorSize;
    if (offset > length_ || item.size > length_ - offset) Fail(import_text::kDamaged);
    Frame frame;
    frame.bytes.resize(item.size);
    if (!ReadAt(in_, offset, frame.bytes.data(), item.size)) Fail(import_text::kDamaged);
    frame.visited.assign(item.size / 4 + 1, false);
    frame.path = std::move(item.path);
    frame.depth = item.depth;
    frames_.push_back(std::move(frame));
    work_.push_back({Item::kLeave, 0, 0, 0, {}, 0});
    work_.push_back({Item::kVisit, 0, 0, 0, {}, 0});
  }

  void Visit(std::uint32_t o) {
    Frame& f = frames_.back();
    const std::uint64_t size = f.bytes.size();
    if (std::uint64_t(o) + 14 > size || f.visited[o / 4]) return;
    f.visited[o / 4] = true;
    const std::uint8_t* e = f.bytes.data() + o;
    const std::uint32_t left = Le16(e), right = Le16(e + 2);
    if (left == 0xFFFF && right == 0xFFFF) return;
    if (std::uint64_t(o) + 14 + e[13] > size) return;
    if (right != 0) work_.push_back({Item::kVisit, right * 4, 0, 0, {}, 0});
    work_.push_back({Item::kProcess, o, 0, 0, {}, 0});
    if (left != 0) work_.push_back({Item::kVisit, left * 4, 0, 0, {}, 0});
  }

  void Process(std::uint32_t o) {
    const Frame& f = frames_.back();
    const std::uint8_t* e = f.bytes.data() + o;
    std::string name(reinterpret_cast<const char*>(e + 14), e[13]);
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    std::string full = f.path + "/" + name;
    const std::uint32_t sector = Le32(e + 4), size = Le32(e + 8);
    if (e[12] & 0x10) {
      work_.push_back({Item::kEnter, 0, sector, size, std::move(full), f.depth + 1});
    } else if (full.find(pf::kDiscPackageFolder) != std::string::npos &&
               size >= pf::kDiscMinPackageBytes) {
      found_ = std::make_pair(sector, size);
    }
  }

  std::istream& in_;
  std::uint64_t base_;
  std::uint64_t length_;
  std::vector<Item> work_;
  std::vector<Frame> frames_;
  std::unordered_map<WalkKey, std::uint32_t, WalkKeyHash> walked_;  // least depth walked
  std::uint32_t directories_ = 0;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> found_;
};

}  // namespace

// ---- BcryptHash: the platform digest over libcrypto ------------------------------------------

BcryptHash::BcryptHash(std::wstring_view algorithm) {
  if (algorithm == L"SHA256") {
    md_ = EVP_sha256();
  } else if (algorithm == L"SHA1") {
    md_ = EVP_sha1();
  }
  if (md_ == nullptr) HashFailed();
  ctx_ = EVP_MD_CTX_new();
  if (ctx_ == nullptr) HashFailed();
  const int size = EVP_MD_get_size(md_);
  if (size <= 0) {
    EVP_MD_CTX_free(ctx_);
    HashFailed();
  }
  digest_size_ = static_cast<std::size_t>(size);
  try {
    Start();
  } catch (...) {
    EVP_MD_CTX_free(ctx_);
    throw;
  }
}

BcryptHash::~BcryptHash() { EVP_MD_CTX_free(ctx_); }

void BcryptHash::Start() {
  if (EVP_DigestInit_ex(ctx_, md_, nullptr) != 1) HashFailed();
}

void BcryptHash::Update(const void* bytes, std::size_t length) {
  if (EVP_DigestUpdate(ctx_, bytes, length) != 1) HashFailed();
}

std::vector<std::uint8_t> BcryptHash::Finish() {
  std::vector<std::uint8_t> digest(digest_size_);
  unsigned int written = 0;
  if (EVP_DigestFinal_ex(ctx_, digest.data(), &written) != 1 || written != digest_size_)
    HashFailed();
  Start();
  return digest;
}

std::string BcryptHash::FinishHex() { return ToHex(Finish()); }

std::string BcryptHash::ToHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 15]);
  }
  return text;
}

// ---- reader ------------------------------------------------------------------------------------

bool IsUnsafeEntryName(std::string_view name) {
  if (name.empty() || name.size() > kMaxPackageNameLength || name == "." || name == "..")
    return true;
  if (name.find_first_of(std::string_view("\\/:\0", 4)) != std::string_view::npos) return true;
  return IsReservedDeviceName(name);
}

LoadedPackage LoadPackageBytes(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) Fail(import_text::kCannotOpen);
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) Fail(import_text::kCannotOpen);
  if (auto disc = ReadDiscPackage(in)) {
    return LoadedPackage{std::move(*disc)};
  }
  const std::uint64_t length = StreamLength(in);
  CoreLog().info("{}reading the chosen file as a package ({} bytes)", kImportLogPrefix, length);
  return LoadedPackage{ReadCheckedPackage(in, 0, length, false)};
}

std::optional<std::vector<std::uint8_t>> ReadDiscPackage(std::istream& in) {
  const std::uint64_t length = StreamLength(in);
  std::optional<std::uint64_t> base;
  for (std::uint64_t probe : pf::kDiscPartitionBases) {
    char magic[20];
    if (ReadAt(in, probe + pf::kVolumeDescriptorOffset, magic, sizeof magic) &&
        std::string_view(magic, sizeof magic) == pf::kDiscMagic) {
      base = probe;
      break;
    }
  }
  if (!base) return std::nullopt;
  CoreLog().info("{}disc image, game partition at {:#x}", kImportLogPrefix, *base);

  std::uint8_t root[8];
  if (!ReadAt(in, *base + pf::kVolumeDescriptorOffset + 20, root, sizeof root))
    Fail(import_text::kDamaged);
  DiscWalk walk(in, *base, length);
  const auto found = walk.Find(Le32(root), Le32(root + 4));
  if (!found) Fail(import_text::kDiscWithoutTitle);

  const std::uint64_t offset = *base + std::uint64_t(found->first) * pf::kSectorSize;
  const std::uint64_t size = found->second;
  if (offset > length || size > length - offset) Fail(import_text::kDamaged);
  CoreLog().info("{}package of {} bytes found on the disc", kImportLogPrefix, size);
  return ReadCheckedPackage(in, offset, size, true);
}

std::pair<std::span<const std::uint8_t>, std::uint32_t> ReadPackageBlock(
    std::span<const std::uint8_t> bytes, std::uint64_t first_data_offset,
    std::uint32_t allocated_blocks, std::uint32_t block, BcryptHash& sha1) {
  if (block >= allocated_blocks) Fail(import_text::kDamaged);
  const std::uint64_t b = block;
  std::uint64_t physical = b + (b + pf::kBlocksPerHashTable) / pf::kBlocksPerHashTable;
  if (b >= pf::kBlocksPerHashTable)
    physical += (b + pf::kMaxAllocatedBlocks) / pf::kMaxAllocatedBlocks;
  const std::uint64_t data_offset = first_data_offset + physical * pf::kBlockSize;
  const std::uint64_t table_offset =
      b < pf::kBlocksPerHashTable
          ? first_data_offset
          : first_data_offset +
                ((b / pf::kBlocksPerHashTable) * (pf::kBlocksPerHashTable + 1) + 1) *
                    pf::kBlockSize;
  const std::uint64_t entry_offset =
      table_offset + (b % pf::kBlocksPerHashTable) * pf::kHashEntrySize;
  const std::uint64_t size = bytes.size();
  if (data_offset > size || size - data_offset < pf::kBlockSize) Fail(import_text::kDamaged);
  if (entry_offset > size || size - entry_offset < pf::kHashEntrySize) Fail(import_text::kDamaged);

  const auto data = bytes.subspan(data_offset, pf::kBlockSize);
  const std::uint8_t* entry = bytes.data() + entry_offset;
  sha1.Update(data.data(), data.size());
  const auto digest = sha1.Finish();
  if (digest.size() != 20 || std::memcmp(digest.data(), entry, 20) != 0)
    Fail(import_text::kDamaged);
  return {data, Be24(entry + 21)};
}

std::vector<PackageEntry> ReadPackageEntries(std::span<const std::uint8_t> bytes,
                                             const PackageEntryStep& step) {
  if (bytes.size() < pf::kHeaderFieldsEnd) Fail(import_text::kDamaged);
  const std::uint8_t* h = bytes.data();
  const std::uint32_t allocated = Be32(h + pf::kAllocatedBlocksOffset);
  if (Be32(h + pf::kDescriptorTypeOffset) != 0 || h[pf::kDescriptorSizeOffset] != 0x24 ||
      (h[pf::kVolumeFlagsOffset] & 1) == 0 || allocated > pf::kMaxAllocatedBlocks) {
    Fail(import_text::kUnsupportedType);
  }
  const std::uint64_t first_data_offset =
      (std::uint64_t(Be32(h + pf::kHeaderSizeOffset)) + pf::kBlockSize - 1) &
      ~std::uint64_t(pf::kBlockSize - 1);
  const std::uint32_t table_blocks = Le16(h + pf::kFileTableCountOffset);
  BcryptHash sha1(L"SHA1");

  // The file table: a chain of blocks of 64 entries each.
  std::vector<std::array<std::uint8_t, pf::kEntrySize>> raw;
  {
    std::vector<bool> visited(allocated, false);
    std::uint32_t block = Le24(h + pf::kFileTableFirstOffset);
    for (std::uint32_t i = 0; i < table_blocks; ++i) {
      if (block >= allocated || visited[block]) Fail(import_text::kDamaged);
      visited[block] = true;
      const auto [data, next] = ReadPackageBlock(bytes, first_data_offset, allocated, block, sha1);
      for (std::uint32_t e = 0; e < pf::kEntriesPerBlock; ++e) {
        const std::uint8_t* entry = data.data() + e * pf::kEntrySize;
        if (entry[0] == 0) break;
        auto& copy = raw.emplace_back();
        std::memcpy(copy.data(), entry, pf::kEntrySize);
      }
      block = next;
    }
  }

  // Files never hold more bytes than the package has blocks; a table that lets many entries share
  // one chain cannot blow the import up beyond that.
  const std::uint64_t byte_budget = std::uint64_t(allocated) * pf::kBlockSize;
  std::uint64_t total_bytes = 0;
  std::uint64_t path_bytes = 0;
  std::vector<std::uint32_t> visited_by(allocated, 0);  // entry index + 1 of the last visitor
  std::vector<PackageEntry> entries;
  entries.reserve(raw.size());
  for (std::uint32_t index = 0; index < raw.size(); ++index) {
    const std::uint8_t* e = raw[index].data();
    const std::uint32_t name_length = e[0x28] & 0x3F;
    const std::string_view name(reinterpret_cast<const char*>(e), name_length);
    if (IsUnsafeEntryName(name)) Fail(import_text::kDamaged);

    PackageEntry entry;
    entry.is_directory = (e[0x28] & 0x80) != 0;
    const std::uint32_t parent = Be16(e + 0x32);
    if (parent == pf::kRootParent) {
      entry.relative_path = std::string(name);
    } else {
      if (parent >= index) Fail(import_text::kDamaged);
      const std::string& above = entries[parent].relative_path;
      entry.relative_path.reserve(above.size() + 1 + name.size());
      entry.relative_path.append(above).append(1, '/').append(name);
    }

    path_bytes += entry.relative_path.size();
    if (path_bytes > kMaxPackagePathBytes) Fail(import_text::kDamaged);

    if (!entry.is_directory) {
      const std::uint32_t size = Be32(e + 0x34);
      total_bytes += size;
      if (total_bytes > byte_budget) Fail(import_text::kDamaged);
      entry.data.reserve(size);
      std::uint32_t block = Le24(e + 0x2F);
      std::uint32_t remaining = size;
      while (remaining > 0) {
        if (block >= allocated || visited_by[block] == index + 1) Fail(import_text::kDamaged);
        visited_by[block] = index + 1;
        const auto [data, next] = ReadPackageBlock(bytes, first_data_offset, allocated, block, sha1);
        const std::uint32_t take = std::min<std::uint32_t>(remaining, pf::kBlockSize);
        entry.data.insert(entry.data.end(), data.begin(), data.begin() + take);
        remaining -= take;
        block = next;
      }
    }
    entries.push_back(std::move(entry));
    if (step) step(entries.back());
  }
  return entries;
}

}  // namespace vesk
