// Helpers shared by the application base's sources.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/app_base.h"
#include "rex/calls.h"

namespace title::app::detail {

// A guest pointer to a field of a guest object.
template <typename T>
inline GuestPtr<T> PointerTo(T& field) {
  return GuestPtr<T>::FromHost(&field);
}

// Deletes an object through the deleting destructor of its class's interface (flag 1: the memory
// goes too); nothing for null.
template <typename Interface, typename T>
inline void DeleteObject(GuestPtr<T> object) {
  if (object) Interface::DeletingDestructor(object, 1);
}

// The application of one of its parts (each lies at a fixed offset of the object).
inline GuestPtr<AppBase> AppOfPart(GuestPtr<framework::DialogListener> part) {
  return GuestPtr<AppBase>(part.address() - offsetof(AppBase, dialogListener));
}
inline GuestPtr<AppBase> AppOfPart(GuestPtr<framework::GamepadListener> part) {
  return GuestPtr<AppBase>(part.address() - offsetof(AppBase, padListener));
}
inline GuestPtr<AppBase> AppOfPart(GuestPtr<rex::platform::NetworkCallback> part) {
  return GuestPtr<AppBase>(part.address() - offsetof(AppBase, networkCallback));
}

// Bytes that another thread writes.
// (The address goes through an empty asm so that the compiler does not reason about the object
// behind a guest address, which it gets wrong for atomics.)
inline uint8_t LoadShared(const uint8_t& byte) {
  const uint8_t* p = &byte;
  asm("" : "+r"(p));
  return __atomic_load_n(p, __ATOMIC_ACQUIRE);
}
inline void StoreShared(uint8_t& byte, uint8_t value) {
  uint8_t* p = &byte;
  asm("" : "+r"(p));
  __atomic_store_n(p, value, __ATOMIC_RELEASE);
}

// The guest address of size new bytes; 0 when the heap is exhausted.
uint32_t TryAllocateBytes(uint32_t size);
// Room for a new T of size bytes (the class's size unless its owner gives another); null when the heap is
// exhausted.
template <typename T>
inline GuestPtr<T> TryAllocate(uint32_t size = sizeof(T)) {
  return GuestPtr<T>(TryAllocateBytes(size));
}

void InstallVtables(GuestPtr<AppBase> app);

}  // namespace title::app::detail
