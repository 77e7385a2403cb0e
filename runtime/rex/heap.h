// Deterministic guest heaps: blocks inside a guest range, bookkeeping on the host side. The same
// sequence of requests gives the same addresses in every run.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

namespace rex {

class GuestHeap {
 public:
  // Blocks are placed in [base, limit); memory is committed in steps of commit_step as the heap grows.
  GuestHeap(std::string name, uint32_t base, uint32_t limit, uint32_t commit_step = 0x100000);

  // A block of at least size bytes aligned to align (a power of two, at least 8); 0 when the heap is
  // exhausted. A zero-byte request gets a block of its own.
  uint32_t Allocate(uint32_t size, uint32_t align = 8);
  // Releases a live block; false (nothing changed) for an address that is not one.
  bool Free(uint32_t address);
  // The requested size of a live block, 0 for none.
  uint32_t SizeOf(uint32_t address) const;
  bool Owns(uint32_t address) const { return address >= base_ && address < limit_; }
  // True when [address, address + size) lies in the part of the heap's range that is committed.
  bool Committed(uint32_t address, uint32_t size) const;

  size_t live_blocks() const;
  uint64_t bytes_in_use() const;
  const std::string& name() const { return name_; }

  // Forgets every block (tests; the guest memory itself is reset separately).
  void Reset();

 private:
  struct Block {
    uint32_t start;  // start of the reserved span (may lie before the address for alignment)
    uint32_t span;   // bytes reserved
    uint32_t size;   // bytes requested
  };
  bool Grow(uint32_t end);
  void InsertFree(uint32_t start, uint32_t span);
  void EraseFree(uint32_t start, uint32_t span);

  std::string name_;
  uint32_t base_;
  uint32_t limit_;
  uint32_t commit_step_;
  mutable std::mutex mutex_;
  uint32_t top_;        // first never-used byte
  uint32_t committed_;  // first uncommitted byte
  std::map<uint32_t, uint32_t> free_by_address_;      // start -> span
  std::set<std::pair<uint32_t, uint32_t>> free_by_size_;  // (span, start): best fit, lowest address
  std::unordered_map<uint32_t, Block> live_;           // address -> block
  uint64_t in_use_ = 0;
};

}  // namespace rex
