#include "rex/heaps/physical_heap.h"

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

uint32_t XPhysicalAllocBody(uint32_t size, uint32_t /*highest_address*/, uint32_t alignment, uint32_t /*protection*/) {
  return PhysicalHeap().Allocate(size, alignment == 0 ? kPhysicalDefaultAlignment : alignment);
}
TITLE_ENTRY(XPhysicalAlloc);

void XPhysicalFreeBody(uint32_t address) {
  if (address != 0 && !PhysicalHeap().Free(address)) {
    RuntimeLog().error("XPhysicalFree of {:08X}, which is not a live physical block", address);
  }
}
TITLE_ENTRY(XPhysicalFree);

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
  PhysicalHeap().Reset();
  SystemHeap().Reset();
}

}  // namespace rex
