#include "fixture_writer.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace vesk::fixtures {
namespace {

namespace fs = std::filesystem;

void PutBe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 8);
  p[1] = std::uint8_t(v);
}
void PutBe24(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 16);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v);
}
void PutBe32(std::uint8_t* p, std::uint32_t v) {
  PutBe16(p, v >> 16);
  PutBe16(p + 2, v);
}
void PutLe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
void PutLe24(std::uint8_t* p, std::uint32_t v) {
  PutLe16(p, v);
  p[2] = std::uint8_t(v >> 16);
}
void PutLe32(std::uint8_t* p, std::uint32_t v) {
  PutLe16(p, v);
  PutLe16(p + 2, v >> 16);
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return s;
}

}  // namespace

std::uint64_t BlockOffset(std::uint64_t first_data_offset, std::uint32_t block) {
  const std::uint64_t group = block / 170, index = block % 170;
  const std::uint64_t physical = group == 0 ? 1 + index : group * 171 + 2 + index;
  return first_data_offset + physical * kBlock;
}

std::uint64_t HashEntryOffset(std::uint64_t first_data_offset, std::uint32_t block) {
  const std::uint64_t group = block / 170, index = block % 170;
  const std::uint64_t table = group == 0 ? 0 : group * 171 + 1;
  return first_data_offset + table * kBlock + index * 24;
}

void SetNextBlock(std::vector<std::uint8_t>& package, std::uint64_t first_data_offset,
                  std::uint32_t block, std::uint32_t next) {
  PutBe24(package.data() + HashEntryOffset(first_data_offset, block) + 21, next);
}

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = std::uint8_t(x >> 24);
  }
  return bytes;
}

std::string Sha256Hex(const std::vector<std::uint8_t>& bytes) {
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(bytes.data(), bytes.size(), digest);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t b : digest) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 15]);
  }
  return hex;
}

// ---- packages ----------------------------------------------------------------------------------

std::uint16_t PackageWriter::Add(FixtureEntry entry) {
  entries_.push_back(std::move(entry));
  return std::uint16_t(entries_.size() - 1);
}

std::uint16_t PackageWriter::AddDirectory(std::string name, std::uint16_t parent) {
  FixtureEntry e;
  e.name = std::move(name);
  e.is_directory = true;
  e.parent = parent;
  return Add(std::move(e));
}

std::uint16_t PackageWriter::AddFile(std::string name, std::vector<std::uint8_t> data,
                                     std::uint16_t parent) {
  FixtureEntry e;
  e.name = std::move(name);
  e.parent = parent;
  e.data = std::move(data);
  return Add(std::move(e));
}

std::uint32_t PackageWriter::FirstDataOffset() const {
  return (options_.header_size + kBlock - 1) & ~(kBlock - 1);
}

std::vector<std::uint8_t> PackageWriter::Build() {
  table_blocks_ = std::max<std::uint32_t>(1, std::uint32_t((entries_.size() + 63) / 64));
  // Block contents in logical order; each chain is consecutive.
  std::vector<std::vector<std::uint8_t>> blocks(table_blocks_,
                                                std::vector<std::uint8_t>(kBlock, 0));
  std::vector<std::uint32_t> next;
  for (std::uint32_t i = 0; i < table_blocks_; ++i) next.push_back(i + 1);
  next.back() = 0xFFFFFF;
  first_blocks_.assign(entries_.size(), 0);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const auto& data = entries_[i].data;
    if (entries_[i].is_directory || data.empty()) continue;
    first_blocks_[i] = std::uint32_t(blocks.size());
    for (std::size_t at = 0; at < data.size(); at += kBlock) {
      std::vector<std::uint8_t> block(kBlock, 0);
      std::memcpy(block.data(), data.data() + at, std::min<std::size_t>(kBlock, data.size() - at));
      blocks.push_back(std::move(block));
      next.push_back(at + kBlock < data.size() ? std::uint32_t(blocks.size()) : 0xFFFFFF);
    }
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const FixtureEntry& e = entries_[i];
    std::uint8_t* p = blocks[i / 64].data() + (i % 64) * 64;
    std::memcpy(p, e.name.data(), std::min<std::size_t>(e.name.size(), 40));
    const std::uint8_t length = e.name_length.value_or(std::uint8_t(e.name.size()));
    p[0x28] = std::uint8_t((length & 0x3F) | (e.is_directory ? 0x80 : 0) | 0x40);
    PutLe24(p + 0x29, 0);
    PutLe24(p + 0x2F, e.first_block.value_or(first_blocks_[i]));
    PutBe16(p + 0x32, e.parent);
    PutBe32(p + 0x34, e.size.value_or(e.is_directory ? 0 : std::uint32_t(e.data.size())));
  }

  const std::uint32_t count = std::uint32_t(blocks.size());
  allocated_ = options_.allocated_blocks.value_or(count);
  const std::uint64_t first = FirstDataOffset();
  std::uint64_t size = std::max<std::uint64_t>(first, 40960);
  for (std::uint32_t b = 0; b < count; ++b) size = std::max(size, BlockOffset(first, b) + kBlock);
  std::vector<std::uint8_t> out(size, 0);

  std::memcpy(out.data(), options_.magic.data(), std::min<std::size_t>(4, options_.magic.size()));
  PutBe32(&out[0x340], options_.header_size);
  std::memcpy(&out[0x360], options_.title_id.data(), 4);
  out[0x379] = options_.descriptor_size;
  out[0x37B] = options_.volume_flags;
  PutLe16(&out[0x37C], options_.table_blocks.value_or(std::uint16_t(table_blocks_)));
  PutLe24(&out[0x37E], 0);
  PutBe32(&out[0x395], allocated_);
  PutBe32(&out[0x3A9], options_.descriptor_type);

  for (std::uint32_t b = 0; b < count; ++b) {
    std::memcpy(&out[BlockOffset(first, b)], blocks[b].data(), kBlock);
    std::uint8_t* hash = &out[HashEntryOffset(first, b)];
    SHA1(blocks[b].data(), kBlock, hash);
    PutBe24(hash + 21, next[b]);
  }
  return out;
}

// ---- disc images -------------------------------------------------------------------------------

DiscNode DiscDir(std::string name, std::vector<DiscNode> children) {
  DiscNode n;
  n.name = std::move(name);
  n.is_directory = true;
  n.children = std::move(children);
  return n;
}

DiscNode DiscFile(std::string name, std::vector<std::uint8_t> data) {
  DiscNode n;
  n.name = std::move(name);
  n.data = std::move(data);
  return n;
}

DiscNode DiscWithPackage(std::vector<std::uint8_t> package, std::string name) {
  return DiscDir("", {DiscDir("Content",
                              {DiscDir("0000000000000000",
                                       {DiscDir("7E3D2A10",
                                                {DiscDir("000D0000",
                                                         {DiscFile(std::move(name),
                                                                   std::move(package))})})})}),
                      DiscFile("default.xex", Pattern(3000, 1))});
}

std::vector<std::uint8_t> DirEntry(std::uint16_t left, std::uint16_t right, std::uint32_t sector,
                                   std::uint32_t size, std::uint8_t attributes,
                                   const std::string& name) {
  std::vector<std::uint8_t> e((14 + name.size() + 3) & ~std::size_t(3), 0xFF);
  PutLe16(&e[0], left);
  PutLe16(&e[2], right);
  PutLe32(&e[4], sector);
  PutLe32(&e[8], size);
  e[12] = attributes;
  e[13] = std::uint8_t(name.size());
  std::memcpy(&e[14], name.data(), name.size());
  return e;
}

std::uint32_t DiscImageWriter::Allocate(std::uint64_t bytes) {
  const std::uint32_t sector = next_sector_;
  next_sector_ += std::max<std::uint32_t>(1, std::uint32_t((bytes + kSector - 1) / kSector));
  return sector;
}

void DiscImageWriter::Put(std::uint32_t sector, std::vector<std::uint8_t> bytes) {
  chunks_.emplace_back(base_ + std::uint64_t(sector) * kSector, std::move(bytes));
}

void DiscImageWriter::SetRoot(std::uint32_t sector, std::uint32_t size) {
  root_sector_ = sector;
  root_size_ = size;
}

void DiscImageWriter::SetTree(const DiscNode& root) {
  const auto [sector, size] = Layout(root);
  SetRoot(sector, size);
}

std::pair<std::uint32_t, std::uint32_t> DiscImageWriter::Layout(const DiscNode& dir) {
  std::vector<const DiscNode*> sorted;
  for (const DiscNode& c : dir.children) sorted.push_back(&c);
  std::sort(sorted.begin(), sorted.end(),
            [](const DiscNode* a, const DiscNode* b) { return Upper(a->name) < Upper(b->name); });
  std::vector<std::pair<std::uint32_t, std::uint32_t>> placed;
  for (const DiscNode* c : sorted) {
    if (c->is_directory) {
      placed.push_back(Layout(*c));
    } else {
      const std::uint32_t sector = Allocate(c->data.size());
      Put(sector, c->data);
      placed.emplace_back(sector, c->size.value_or(std::uint32_t(c->data.size())));
    }
  }
  std::vector<std::uint8_t> buffer;
  // Pre-order emission of a balanced search tree, so that the root entry lies at offset 0.
  auto emit = [&](auto&& self, std::size_t lo, std::size_t hi) -> std::uint16_t {
    if (lo >= hi) return 0;
    const std::size_t mid = (lo + hi) / 2;
    const std::size_t at = buffer.size();
    const DiscNode& n = *sorted[mid];
    auto entry = DirEntry(0, 0, placed[mid].first, placed[mid].second,
                          n.is_directory ? 0x10 : 0x80, n.name);
    buffer.insert(buffer.end(), entry.begin(), entry.end());
    const std::uint16_t left = self(self, lo, mid);
    const std::uint16_t right = self(self, mid + 1, hi);
    PutLe16(&buffer[at], left);
    PutLe16(&buffer[at + 2], right);
    return std::uint16_t(at / 4);
  };
  emit(emit, 0, sorted.size());
  if (buffer.empty()) buffer.assign(kSector, 0xFF);
  buffer.resize((buffer.size() + kSector - 1) / kSector * kSector, 0xFF);
  const std::uint32_t sector = Allocate(buffer.size());
  const std::uint32_t size = std::uint32_t(buffer.size());
  Put(sector, std::move(buffer));
  return {sector, size};
}

void DiscImageWriter::Write(const fs::path& path, std::uint64_t min_size, bool dense) const {
  auto chunks = chunks_;
  std::vector<std::uint8_t> descriptor(kSector, 0);
  std::memcpy(descriptor.data(), "MICROSOFT*XBOX*MEDIA", 20);
  PutLe32(&descriptor[20], root_sector_);
  PutLe32(&descriptor[24], root_size_);
  chunks.emplace_back(base_ + 0x10000, std::move(descriptor));
  std::sort(chunks.begin(), chunks.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  const std::vector<std::uint8_t> filler = dense ? Pattern(1 << 20, 99) : std::vector<std::uint8_t>();
  std::uint64_t at = 0;
  auto fill_to = [&](std::uint64_t end) {
    while (at < end) {
      const std::uint64_t n = std::min<std::uint64_t>(end - at, filler.size());
      out.write(reinterpret_cast<const char*>(filler.data()), std::streamsize(n));
      at += n;
    }
  };
  for (const auto& [offset, bytes] : chunks) {
    if (dense) fill_to(offset);
    out.seekp(std::streamoff(offset));
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    at = std::max(at, offset + bytes.size());
  }
  if (dense) fill_to(min_size);
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
  if (fs::file_size(path) < min_size) fs::resize_file(path, min_size);
}

// ---- files -------------------------------------------------------------------------------------

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "vesk-import-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace vesk::fixtures
