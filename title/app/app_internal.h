// Helpers shared by the application base's sources.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "app/app_base.h"
#include "rex/calls.h"

namespace title::app::detail {

// The guest address of a field of a guest object.
template <typename T>
inline uint32_t AddressOf(const T& field) {
  return rex::HostToGuest(&field);
}

// A guest pointer to a field of a guest object.
template <typename T>
inline GuestPtr<T> PointerTo(T& field) {
  return GuestPtr<T>::FromHost(&field);
}

// A virtual call on the application.
template <typename R = void, typename... Args>
inline R Virtual(GuestPtr<AppBase> app, uint32_t slot_offset, Args... args) {
  return rex::CallVirtual<R>(app.address(), slot_offset, args...);
}

// Deletes an object through its deleting destructor (slot 0, flag 1).
template <typename T>
inline void DeleteObject(GuestPtr<T> object) {
  if (object) rex::CallVirtual(object.address(), 0, uint32_t{1});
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

// A new guest object of size bytes; 0 when the heap is exhausted.
uint32_t TryAllocate(uint32_t size);

void InstallVtables(GuestPtr<AppBase> app);

}  // namespace title::app::detail
