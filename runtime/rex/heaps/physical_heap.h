// Physical allocations and the system heap: two deterministic heaps over separate parts of the guest
// range 0xA0000000-0xBFFFFFFF.
//
//   0xA0000000-0xB7FFFFFF  physical memory (XPhysicalAlloc): graphics resources, packs, sound banks
//   0xB8000000-0xBFFFFFFF  the system heap: guest memory that the runtime and the host allocate
//
// Blocks are placed at the host address GuestBase() + guest address, as everywhere in the guest space.
#pragma once

#include <cstdint>

#include "rex/heap.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex {

namespace guest_map {
inline constexpr uint32_t kPhysicalHeapBase = kPhysicalBase;
inline constexpr uint32_t kPhysicalHeapEnd = 0xB8000000;
inline constexpr uint32_t kSystemHeapBase = kPhysicalHeapEnd;
inline constexpr uint32_t kSystemHeapEnd = kPhysicalEnd;
}  // namespace guest_map

// Alignment of a physical block when the caller asks for the default (0).
inline constexpr uint32_t kPhysicalDefaultAlignment = 4096;
// Alignment of a system-heap block when the caller names none.
inline constexpr uint32_t kSystemHeapDefaultAlignment = 16;

GuestHeap& PhysicalHeap();
GuestHeap& SystemHeap();

// The title's physical memory entries. XPhysicalAlloc gives a block of size bytes aligned to
// alignment (0: 4096), 0 when none is left. The highest acceptable address is met by every block
// (the whole range lies below the highest address callers pass) and every block starts read-write, so
// neither argument changes the placement. XPhysicalFree accepts 0.
TITLE_FUNCTION(0x822CB398, uint32_t, XPhysicalAlloc,
               (uint32_t size, uint32_t highest_address, uint32_t alignment, uint32_t protection));
TITLE_FUNCTION(0x822CB438, void, XPhysicalFree, (uint32_t address));
// Protections of physical blocks, as XPhysicalAlloc and XPhysicalProtect take them.
inline constexpr uint32_t kPhysicalReadOnly = 2;
inline constexpr uint32_t kPhysicalReadWrite = 4;
// Changes the protection of size bytes from the start of a live physical block (size at most the
// block's): with kPhysicalReadOnly the pages wholly inside the range become read-only, so a stray
// write faults and reports its guest address; kPhysicalReadWrite makes them writable again. A freed
// block is writable again. 1 when done; 0 (logged, nothing changed) for an address that is not a live
// block, a range past its end or another protection.
TITLE_FUNCTION_AUTO(uint32_t, XPhysicalProtect, (uint32_t address, uint32_t size, uint32_t protection));
// The size of a live physical block; 0 for any other address.
TITLE_FUNCTION_AUTO(uint32_t, XPhysicalSize, (uint32_t address));

// Guest memory for the runtime and the host: a block of size bytes aligned to alignment (a power of
// two), 0 when the heap is exhausted. SystemHeapFree accepts 0; freeing anything else that is not a
// live block logs an error and changes nothing.
uint32_t SystemHeapAlloc(uint32_t size, uint32_t alignment = kSystemHeapDefaultAlignment);
void SystemHeapFree(uint32_t address);

// The heap whose range holds a guest address (the C-runtime, physical or system heap), null for an
// address outside all of them. Every heap's blocks lie at GuestBase() + address.
GuestHeap* LookupHeap(uint32_t address);

// Forgets every block of the physical and system heaps (tests; the guest memory is reset separately).
void ResetPhysicalHeaps();

}  // namespace rex
