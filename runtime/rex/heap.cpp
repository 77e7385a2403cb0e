#include "rex/heap.h"

#include "rex/log.h"
#include "rex/memory.h"

namespace rex {
namespace {
constexpr uint32_t kGranule = 16;  // every span is a multiple of this
uint64_t RoundUp(uint64_t v, uint64_t a) { return (v + a - 1) & ~(a - 1); }
}  // namespace

GuestHeap::GuestHeap(std::string name, uint32_t base, uint32_t limit, uint32_t commit_step)
    : name_(std::move(name)), base_(base), limit_(limit), commit_step_(commit_step), top_(base), committed_(base) {}

bool GuestHeap::Grow(uint32_t end) {
  if (end <= committed_) return true;
  uint64_t want = RoundUp(end, commit_step_);
  if (want > limit_) want = limit_;
  if (want < end) return false;
  if (!GuestMemory::Get().Commit(committed_, static_cast<uint32_t>(want - committed_))) return false;
  committed_ = static_cast<uint32_t>(want);
  return true;
}

void GuestHeap::InsertFree(uint32_t start, uint32_t span) {
  free_by_address_[start] = span;
  free_by_size_.insert({span, start});
}

void GuestHeap::EraseFree(uint32_t start, uint32_t span) {
  free_by_address_.erase(start);
  free_by_size_.erase({span, start});
}

uint32_t GuestHeap::Allocate(uint32_t size, uint32_t align) {
  if (align < 8 || (align & (align - 1))) align = align < 8 ? 8 : uint32_t{1} << (32 - __builtin_clz(align));
  std::lock_guard lock(mutex_);
  uint64_t need = RoundUp(size == 0 ? 1 : uint64_t{size}, kGranule);
  // Best fit among free spans that can hold the block at its alignment; ties go to the lowest address.
  for (auto it = free_by_size_.lower_bound({static_cast<uint32_t>(need > UINT32_MAX ? UINT32_MAX : need), 0});
       it != free_by_size_.end(); ++it) {
    auto [span, start] = *it;
    uint64_t address = RoundUp(start, align);
    if (address + need > uint64_t{start} + span) continue;
    EraseFree(start, span);
    uint32_t used_end = static_cast<uint32_t>(address + need);
    uint32_t span_end = start + span;
    if (span_end - used_end >= kGranule) {
      InsertFree(used_end, span_end - used_end);
      span_end = used_end;
    }
    live_[static_cast<uint32_t>(address)] = Block{start, span_end - start, size};
    in_use_ += size;
    return static_cast<uint32_t>(address);
  }
  // Nothing free fits: extend the top.
  uint64_t address = RoundUp(top_, align);
  uint64_t end = address + need;
  if (end > limit_ || !Grow(static_cast<uint32_t>(end))) {
    RuntimeLog().warn("guest heap {} exhausted: {} bytes requested", name_, size);
    return 0;
  }
  if (address - top_ >= kGranule) InsertFree(top_, static_cast<uint32_t>(address - top_));
  uint32_t start = address - top_ >= kGranule ? static_cast<uint32_t>(address) : top_;
  live_[static_cast<uint32_t>(address)] = Block{start, static_cast<uint32_t>(end - start), size};
  top_ = static_cast<uint32_t>(end);
  in_use_ += size;
  return static_cast<uint32_t>(address);
}

bool GuestHeap::Free(uint32_t address) {
  std::lock_guard lock(mutex_);
  auto it = live_.find(address);
  if (it == live_.end()) return false;
  Block block = it->second;
  live_.erase(it);
  in_use_ -= block.size;
  uint32_t start = block.start;
  uint32_t end = block.start + block.span;
  // Merge with the free neighbours on both sides.
  auto next = free_by_address_.lower_bound(end);
  if (next != free_by_address_.end() && next->first == end) {
    uint32_t next_span = next->second;
    EraseFree(end, next_span);
    end += next_span;
  }
  auto prev = free_by_address_.lower_bound(start);
  if (prev != free_by_address_.begin()) {
    --prev;
    if (prev->first + prev->second == start) {
      uint32_t prev_start = prev->first;
      EraseFree(prev_start, prev->second);
      start = prev_start;
    }
  }
  if (end == top_) {
    top_ = start;  // the topmost span returns to the top
  } else {
    InsertFree(start, end - start);
  }
  return true;
}

uint32_t GuestHeap::SizeOf(uint32_t address) const {
  std::lock_guard lock(mutex_);
  auto it = live_.find(address);
  return it == live_.end() ? 0 : it->second.size;
}

bool GuestHeap::Committed(uint32_t address, uint32_t size) const {
  std::lock_guard lock(mutex_);
  return address >= base_ && uint64_t{address} + size <= committed_;
}

size_t GuestHeap::live_blocks() const {
  std::lock_guard lock(mutex_);
  return live_.size();
}

uint64_t GuestHeap::bytes_in_use() const {
  std::lock_guard lock(mutex_);
  return in_use_;
}

void GuestHeap::Reset() {
  std::lock_guard lock(mutex_);
  free_by_address_.clear();
  free_by_size_.clear();
  live_.clear();
  in_use_ = 0;
  top_ = base_;
  committed_ = base_;
}

}  // namespace rex
