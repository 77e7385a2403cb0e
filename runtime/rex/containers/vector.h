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
#include <vector>

#include "rex/containers/element.h"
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

// ---- Typed vectors --------------------------------------------------------------------------------
//
// GuestVector<T> is the 24-byte vector above holding elements T (see element.h). Growing moves the
// elements bytewise, as the title's vector does.
//
//   GuestVector<be<int32_t>> scores;                      // a field of a layout
//   scores.Construct();
//   scores.PushBack(be<int32_t>(7));
//   int32_t first = *scores.at(0);
//   for (GuestPtr<be<int32_t>> score : scores) Use(*score);
//   scores.Destroy();                                     // every element destroyed, storage freed
//
// A GuestPtr<GuestVector<T>> converts to GuestPtr<StlVector> for the untyped operations.
template <typename T>
struct GuestVector {
  static_assert(GuestElementType<T>);
  using GuestBase = StlVector;
  using Element = T;

  StlVector untyped;

  class Iterator {
   public:
    explicit Iterator(uint32_t at) : at_(at) {}
    GuestPtr<T> operator*() const { return GuestPtr<T>(at_); }
    Iterator& operator++() {
      at_ += sizeof(T);
      return *this;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }

   private:
    uint32_t at_;
  };

  // The empty vector with its bookkeeping block.
  void Construct() { VectorConstruct(Untyped()); }
  // Destroys every element and frees the storage and the bookkeeping block. Safe to repeat.
  void Destroy() {
    DestroyElements();
    VectorDestroy(Untyped());
  }
  // Destroys every element; the storage stays.
  void Clear() {
    DestroyElements();
    VectorClear(Untyped());
  }

  uint32_t size() const { return VectorSize(Untyped(), sizeof(T)); }
  bool empty() const { return untyped.first == untyped.last; }
  // Element i (no range check: i < size()).
  GuestPtr<T> at(uint32_t i) const { return GuestPtr<T>(VectorAt(Untyped(), sizeof(T), i)); }

  // A new last element, constructed empty; returns it.
  GuestPtr<T> PushBack() {
    const std::vector<uint8_t> zero(sizeof(T));
    GuestPtr<T> element(VectorPushBack(Untyped(), sizeof(T), zero.data()));
    try {
      GuestElement<T>::Construct(element);
    } catch (...) {
      untyped.last = untyped.last - sizeof(T);
      throw;
    }
    return element;
  }
  // A new last element copied from `value` (elements that own nothing; value may lie in the vector).
  GuestPtr<T> PushBack(const T& value)
    requires GuestPlainElement<T>
  {
    return GuestPtr<T>(VectorPushBack(Untyped(), sizeof(T), &value));
  }

  Iterator begin() const { return Iterator(untyped.first); }
  Iterator end() const { return Iterator(untyped.last); }

  GuestPtr<StlVector> Untyped() const { return GuestPtr<StlVector>::FromHost(&untyped); }

 private:
  void DestroyElements() {
    if constexpr (!GuestPlainElement<T>) {
      for (GuestPtr<T> element : *this) GuestElement<T>::Destroy(element);
    }
  }
};

}  // namespace rex::stl
