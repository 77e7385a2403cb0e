#include "rex/containers/vector.h"

#include <vector>

#include "rex/crt.h"

namespace rex::stl {
namespace {

uint32_t StorageBytes(uint32_t element_size, uint64_t count) {
  uint64_t bytes = count * element_size;
  if (bytes > UINT32_MAX) throw crt::GuestBadAlloc();
  return static_cast<uint32_t>(bytes);
}

void Reallocate(GuestPtr<StlVector> v, uint32_t element_size, uint64_t count) {
  uint32_t bytes = StorageBytes(element_size, count);
  uint32_t used = v->last - v->first;
  uint32_t storage = crt::OperatorNew(bytes);
  if (used) std::memcpy(GuestToHost(storage), GuestToHost(v->first), used);
  crt::OperatorDelete(v->first);
  v->first = storage;
  v->last = storage + used;
  v->end = storage + bytes;
}

}  // namespace

void VectorConstruct(GuestPtr<StlVector> v) {
  std::memset(v.get(), 0, sizeof(StlVector));
  uint32_t proxy = crt::OperatorNew(4);
  Store<uint32_t>(proxy, v.address());
  v->proxy = proxy;
}

void VectorReserve(GuestPtr<StlVector> v, uint32_t element_size, uint32_t count) {
  if (count > VectorCapacity(v, element_size)) Reallocate(v, element_size, count);
}

uint32_t VectorPushBack(GuestPtr<StlVector> v, uint32_t element_size, const void* value) {
  // Copied first: the value may be an element of this vector, which growing frees.
  std::vector<uint8_t> copy(static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + element_size);
  if (v->last == v->end) {
    uint64_t capacity = VectorCapacity(v, element_size);
    uint64_t grown = capacity + capacity / 2;
    if (grown < capacity + 1) grown = capacity + 1;
    Reallocate(v, element_size, grown);
  }
  uint32_t at = v->last;
  std::memcpy(GuestToHost(at), copy.data(), element_size);
  v->last = at + element_size;
  return at;
}

uint32_t VectorErase(GuestPtr<StlVector> v, uint32_t element_size, uint32_t first_index, uint32_t count) {
  uint32_t size = VectorSize(v, element_size);
  if (first_index > size) first_index = size;
  if (count > size - first_index) count = size - first_index;
  uint32_t at = v->first + first_index * element_size;
  uint32_t from = at + count * element_size;
  uint32_t tail = v->last - from;
  if (count && tail) std::memmove(GuestToHost(at), GuestToHost(from), tail);
  v->last = v->last - count * element_size;
  return at;
}

void VectorClear(GuestPtr<StlVector> v) { v->last = v->first.get(); }

void VectorDestroy(GuestPtr<StlVector> v) {
  crt::OperatorDelete(v->first);
  v->first = 0;
  v->last = 0;
  v->end = 0;
  crt::OperatorDelete(v->proxy);
  v->proxy = 0;
}

}  // namespace rex::stl
