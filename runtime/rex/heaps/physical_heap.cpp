#include "rex/heaps/physical_heap.h"

#include <map>
#include <mutex>

#include "rex/crt.h"
#include "rex/log.h"

namespace rex {

GuestHeap& PhysicalHeap() {
  static auto* heap = new GuestHeap("physical", guest_map::kPhysicalHeapBase, guest_map::kPhysicalHeapEnd);
  return *heap;
}

GuestHeap& SystemHeap() {
  static auto* heap = new GuestHeap("system", guest_map::kSystemHeapBase, guest_map::kSystemHeapEnd);
  return *heap;
}

namespace {

// The physical blocks whose protection was changed, with their sizes: their pages are made writable
// again when they are freed.
struct ProtectedBlocks {
  std::mutex mutex;
  std::map<uint32_t, uint32_t> blocks;
};
ProtectedBlocks& Protected() {
  static auto* blocks = new ProtectedBlocks();
  return *blocks;
}

void MakeWritableAgain(uint32_t address) {
  auto& book = Protected();
  std::lock_guard guard(book.mutex);
  auto it = book.blocks.find(address);
  if (it == book.blocks.end()) return;
  GuestMemory::Get().Protect(it->first, it->second, true);
  book.blocks.erase(it);
}

}  // namespace

uint32_t XPhysicalAllocBody(uint32_t size, uint32_t /*highest_address*/, uint32_t alignment, uint32_t /*protection*/) {
  return PhysicalHeap().Allocate(size, alignment == 0 ? kPhysicalDefaultAlignment : alignment);
}
TITLE_ENTRY(XPhysicalAlloc);

void XPhysicalFreeBody(uint32_t address) {
  if (address == 0) return;
  if (PhysicalHeap().SizeOf(address) != 0) MakeWritableAgain(address);
  if (!PhysicalHeap().Free(address)) {
    RuntimeLog().error("XPhysicalFree of {:08X}, which is not a live physical block", address);
  }
}
TITLE_ENTRY(XPhysicalFree);

uint32_t XPhysicalProtectBody(uint32_t address, uint32_t size, uint32_t protection) {
  const uint32_t block_size = PhysicalHeap().SizeOf(address);
  if (block_size == 0) {
    RuntimeLog().error("XPhysicalProtect of {:08X}, which is not a live physical block", address);
    return 0;
  }
  if (size > block_size) {
    RuntimeLog().error("XPhysicalProtect of {:X} bytes at {:08X}, past the end of its {:X}-byte block", size,
                       address, block_size);
    return 0;
  }
  if (protection != kPhysicalReadOnly && protection != kPhysicalReadWrite) {
    RuntimeLog().error("XPhysicalProtect of {:08X} with protection {:X}, which is not read-only or read-write",
                       address, protection);
    return 0;
  }
  auto& book = Protected();
  std::lock_guard guard(book.mutex);
  if (!GuestMemory::Get().Protect(address, size, protection == kPhysicalReadWrite)) return 0;
  book.blocks[address] = block_size;
  return 1;
}
TITLE_ENTRY(XPhysicalProtect);

uint32_t XPhysicalSizeBody(uint32_t address) { return address == 0 ? 0 : PhysicalHeap().SizeOf(address); }
TITLE_ENTRY(XPhysicalSize);

uint32_t SystemHeapAlloc(uint32_t size, uint32_t alignment) { return SystemHeap().Allocate(size, alignment); }

void SystemHeapFree(uint32_t address) {
  if (address != 0 && !SystemHeap().Free(address)) {
    RuntimeLog().error("SystemHeapFree of {:08X}, which is not a live system-heap block", address);
  }
}

GuestHeap* LookupHeap(uint32_t address) {
  for (GuestHeap* heap : {&crt::CrtHeap(), &PhysicalHeap(), &SystemHeap()}) {
    if (heap->Owns(address)) return heap;
  }
  return nullptr;
}

void ResetPhysicalHeaps() {
  {
    auto& book = Protected();
    std::lock_guard guard(book.mutex);
    for (const auto& [address, size] : book.blocks) GuestMemory::Get().Protect(address, size, true);
    book.blocks.clear();
  }
  PhysicalHeap().Reset();
  SystemHeap().Reset();
}

}  // namespace rex
