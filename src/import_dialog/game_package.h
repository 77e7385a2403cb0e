// Reader of the game's download package (blocks of 4096 bytes with SHA-1 hash tables and a file
// table) and of the disc images that carry it. Everything is read into memory; nothing is written.
// Every failure is a PackageFailure carrying the text the user is shown.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

typedef struct evp_md_ctx_st EVP_MD_CTX;
typedef struct evp_md_st EVP_MD;

namespace vesk {

// The texts the user sees when a chosen file is refused.
namespace import_text {
inline constexpr char kCannotOpen[] = "This file cannot be opened.";
inline constexpr char kCannotRead[] = "This file cannot be read.";
inline constexpr char kNotPackage[] =
    "This file is not an Xbox LIVE Arcade game package or an Xbox 360 disc image.";
inline constexpr char kDamaged[] = "This game package is damaged.";
inline constexpr char kNotTitle[] = "This package is not Veskfall.";
inline constexpr char kDiscWithoutTitle[] = "This disc does not contain Veskfall.";
inline constexpr char kUnsupportedType[] = "This package type is not supported.";
inline constexpr char kNoGame[] = "This package does not contain the game.";
inline constexpr char kUnsupportedVersion[] = "This version of Veskfall is not supported.";
inline constexpr char kFolderNotCreated[] = "The game folder cannot be created.";
inline constexpr char kCannotWrite[] = "The game files cannot be written to the game folder.";
}  // namespace import_text

// Fixed values of the package and disc formats.
namespace package_format {
inline constexpr std::uint32_t kBlockSize = 4096;
inline constexpr std::uint64_t kMinPackageBytes = 40960;
inline constexpr std::uint32_t kMaxAllocatedBlocks = 28900;
inline constexpr std::uint32_t kBlocksPerHashTable = 170;
inline constexpr std::uint32_t kHashEntrySize = 24;
inline constexpr std::uint32_t kEntrySize = 64;
inline constexpr std::uint32_t kEntriesPerBlock = kBlockSize / kEntrySize;
inline constexpr std::uint16_t kRootParent = 0xFFFF;
inline constexpr std::string_view kTitleId = "7E3D2A10";

inline constexpr std::uint32_t kHeaderSizeOffset = 0x340;
inline constexpr std::uint32_t kTitleIdOffset = 0x360;
inline constexpr std::uint32_t kDescriptorSizeOffset = 0x379;
inline constexpr std::uint32_t kVolumeFlagsOffset = 0x37B;
inline constexpr std::uint32_t kFileTableCountOffset = 0x37C;
inline constexpr std::uint32_t kFileTableFirstOffset = 0x37E;
inline constexpr std::uint32_t kAllocatedBlocksOffset = 0x395;
inline constexpr std::uint32_t kDescriptorTypeOffset = 0x3A9;
inline constexpr std::uint32_t kHeaderFieldsEnd = 0x3AD;

inline constexpr std::uint32_t kSectorSize = 2048;
inline constexpr std::array<std::uint64_t, 4> kDiscPartitionBases = {0x2080000, 0xFD90000,
                                                                     0x18300000, 0};
inline constexpr std::uint64_t kVolumeDescriptorOffset = 0x10000;
inline constexpr std::string_view kDiscMagic = "MICROSOFT*XBOX*MEDIA";
inline constexpr std::uint32_t kDiscMaxDepth = 8;
inline constexpr std::uint32_t kDiscMaxDirectoryBytes = 0x100000;
inline constexpr std::uint32_t kDiscMaxDirectories = 4096;
inline constexpr std::uint32_t kDiscMinPackageBytes = 0xA000;
inline constexpr std::string_view kDiscPackageFolder = "/7E3D2A10/000D0000/";
}  // namespace package_format

// The import's exception: one user-facing text.
class PackageFailure : public std::runtime_error {
 public:
  explicit PackageFailure(const char* text) : std::runtime_error(text) {}
  explicit PackageFailure(const std::string& text) : std::runtime_error(text) {}
};

// SHA-256 or SHA-1 digest object (algorithm id "SHA256" or "SHA1"). One object is reused for many
// digests: Finish hands out the digest and makes the object ready for the next one. A failing
// digest call throws std::runtime_error("hash initialization failed").
class BcryptHash {
 public:
  explicit BcryptHash(std::wstring_view algorithm);
  ~BcryptHash();
  BcryptHash(const BcryptHash&) = delete;
  BcryptHash& operator=(const BcryptHash&) = delete;

  void Update(const void* bytes, std::size_t length);
  std::vector<std::uint8_t> Finish();
  std::string FinishHex();
  std::size_t DigestSize() const { return digest_size_; }

  static std::string ToHex(std::span<const std::uint8_t> bytes);

 private:
  void Start();

  const EVP_MD* md_ = nullptr;
  EVP_MD_CTX* ctx_ = nullptr;
  std::size_t digest_size_ = 0;
};

struct LoadedPackage {
  std::vector<std::uint8_t> bytes;
};

// One entry of the package's file table. The relative path joins the components with '/'; it is a
// plain string, so that a deeply nested entry costs its bytes and nothing per component.
struct PackageEntry {
  std::string relative_path;
  bool is_directory = false;
  std::vector<std::uint8_t> data;
};

using PackageEntryStep = std::function<void(const PackageEntry&)>;

// Opens the chosen file and returns the package bytes, found either in the file itself or inside a
// disc image. Magic, size and title id are checked before the package is read whole.
LoadedPackage LoadPackageBytes(const std::filesystem::path& path);

// No value when the stream holds no disc image; the package bytes when it does. Reads by seeking:
// only the probe bytes, the directories visited and the package itself.
std::optional<std::vector<std::uint8_t>> ReadDiscPackage(std::istream& in);

// The entries of the package's file table, in table order, each file with its content. The step,
// when given, sees each entry as soon as it is complete.
std::vector<PackageEntry> ReadPackageEntries(std::span<const std::uint8_t> bytes,
                                             const PackageEntryStep& step = {});

// One data block, checked against its level-0 hash entry, and the next block number of its chain.
// The SHA-1 object is reused from call to call.
std::pair<std::span<const std::uint8_t>, std::uint32_t> ReadPackageBlock(
    std::span<const std::uint8_t> bytes, std::uint64_t first_data_offset,
    std::uint32_t allocated_blocks, std::uint32_t block, BcryptHash& sha1);

// Whether a file-table name would be refused (empty, ".", "..", a separator, a colon, a zero byte,
// longer than the name field, or a device name that Windows reserves).
bool IsUnsafeEntryName(std::string_view name);

}  // namespace vesk
