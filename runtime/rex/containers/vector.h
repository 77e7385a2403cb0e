// The title's vector as a guest layout, with its operations on guest memory.
//
// 24 bytes: +0 the guest address of the vector's 4-byte bookkeeping block (whose only word points
// back at the vector), +4 and +8 two words the title does not use here (kept 0), +12 the first
// element, +16 the end of the elements, +20 the end of the storage. Elements are plain guest bytes of
// a fixed size: growing moves them bytewise, and removing elements does not destroy them (the caller
// destroys what needs destroying first). Storage and the bookkeeping block come from
// crt::OperatorNew and go back through crt::OperatorDelete.
#pragma once

#include <cstdint>
#include <cstring>

#include "rex/layout.h"
#include "rex/memory.h"

namespace rex::stl {

struct StlVector {
  be<uint32_t> proxy;  // bookkeeping block
  Pad<8> reserved;
  be<uint32_t> first;
  be<uint32_t> last;
  be<uint32_t> end;
};
GUEST_FIELD(StlVector, proxy, 0);
GUEST_FIELD(StlVector, first, 12);
GUEST_FIELD(StlVector, last, 16);
GUEST_FIELD(StlVector, end, 20);
GUEST_SIZE(StlVector, 24);

// The empty vector with its bookkeeping block.
void VectorConstruct(GuestPtr<StlVector> v);
inline uint32_t VectorSize(GuestPtr<StlVector> v, uint32_t element_size) {
  return (v->last - v->first) / element_size;
}
inline uint32_t VectorCapacity(GuestPtr<StlVector> v, uint32_t element_size) {
  return (v->end - v->first) / element_size;
}
// Guest address of element i (no range check).
inline uint32_t VectorAt(GuestPtr<StlVector> v, uint32_t element_size, uint32_t i) {
  return v->first + i * element_size;
}
// Makes room for count elements in all.
void VectorReserve(GuestPtr<StlVector> v, uint32_t element_size, uint32_t count);
// Appends one element copied from the host bytes at value (which may lie in the vector itself);
// returns its guest address. Storage grows by half again when full.
uint32_t VectorPushBack(GuestPtr<StlVector> v, uint32_t element_size, const void* value);
// Removes count elements from index first_index on, moving the later ones down; returns the guest
// address of the element now at first_index. A range past the end is clamped to it.
uint32_t VectorErase(GuestPtr<StlVector> v, uint32_t element_size, uint32_t first_index, uint32_t count = 1);
// No elements; the storage stays.
void VectorClear(GuestPtr<StlVector> v);
// Frees the storage and the bookkeeping block and leaves every pointer 0. Safe to repeat.
void VectorDestroy(GuestPtr<StlVector> v);

// Typed forms for element layouts T (be<...>, GuestPtr<...> or layout structs).
template <typename T>
uint32_t VectorSize(GuestPtr<StlVector> v) {
  return VectorSize(v, sizeof(T));
}
template <typename T>
GuestPtr<T> VectorAt(GuestPtr<StlVector> v, uint32_t i) {
  return GuestPtr<T>(VectorAt(v, sizeof(T), i));
}
template <typename T>
GuestPtr<T> VectorPushBack(GuestPtr<StlVector> v, const T& value) {
  return GuestPtr<T>(VectorPushBack(v, sizeof(T), &value));
}

}  // namespace rex::stl
