// The guest address space: one 4 GiB reservation per process, committed region by region.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <type_traits>

#include "rex/be.h"

namespace rex {

// The map of the guest address space.
namespace guest_map {
inline constexpr uint32_t kNullGuardEnd = 0x00010000;   // [0, 64 KiB) is never mapped
inline constexpr uint32_t kHeapBase = 0x40000000;       // C-runtime heap
inline constexpr uint32_t kHeapEnd = 0x70000000;
inline constexpr uint32_t kStackBase = 0x70000000;      // guest thread stacks, with guard pages
inline constexpr uint32_t kStackEnd = 0x80000000;
inline constexpr uint32_t kImageBase = 0x82000000;      // the title image
inline constexpr uint32_t kImageEnd = 0x82DC0000;
inline constexpr uint32_t kCodeBase = 0x82120000;       // its code
inline constexpr uint32_t kCodeEnd = 0x827B8A18;
inline constexpr uint32_t kSyntheticBase = 0x83000000;  // title functions and tables with no fixed address
inline constexpr uint32_t kSyntheticTrapBase = 0x837C0000;     // unknown vtable slots (title image)
inline constexpr uint32_t kSyntheticStateTrapBase = 0x837DF000;  // unused graphics setter-table entries
inline constexpr uint32_t kSyntheticTestBase = 0x837E0000;     // functions that tests declare
inline constexpr uint32_t kSyntheticImportBase = 0x837FE000;   // placeholder addresses of imports
inline constexpr uint32_t kSyntheticFunctionEnd = 0x83800000;  // functions below, data from here up
inline constexpr uint32_t kSyntheticEnd = 0x84000000;
inline constexpr uint32_t kPhysicalBase = 0xA0000000;   // physical allocations and the system heap
inline constexpr uint32_t kPhysicalEnd = 0xC0000000;
}  // namespace guest_map

class GuestMemory {
 public:
  static constexpr uint64_t kSize = uint64_t{1} << 32;
  static constexpr uint32_t kPageSize = 4096;

  // The process's guest space, reserved on first use.
  static GuestMemory& Get();

  uint8_t* base() const { return base_; }

  // Makes [address, address + size) readable and writable (page granular, zero filled when new).
  // Refuses the null guard and ranges that wrap. Returns false when refused.
  bool Commit(uint32_t address, uint32_t size);
  // Returns the pages to the system and makes them inaccessible again.
  void Decommit(uint32_t address, uint32_t size);
  // Makes the committed pages that lie wholly inside [address, address + size) read-only, or readable
  // and writable again; pages that the range only partly covers keep their protection. Returns false
  // when the system refuses.
  bool Protect(uint32_t address, uint32_t size, bool writable);
  // Decommits everything: a fresh guest space (tests).
  void Reset();

  // A fault on a guest address reports that address ("guest access violation at XXXXXXXX") and ends
  // the process; faults elsewhere go to the handler installed before.
  static void InstallFaultHandler();

  // True when a host pointer lies in the reservation.
  bool Contains(const void* p) const {
    auto a = reinterpret_cast<uintptr_t>(p);
    auto b = reinterpret_cast<uintptr_t>(base_);
    return a >= b && a - b < kSize;
  }
  uint32_t ToGuest(const void* p) const {
    return static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(p) - base_);
  }

  GuestMemory(const GuestMemory&) = delete;
  GuestMemory& operator=(const GuestMemory&) = delete;

 private:
  GuestMemory();
  uint8_t* base_ = nullptr;
  std::mutex mutex_;  // commits and decommits come from several threads
  // One bit per 64 KiB granule that has ever been committed (for Reset).
  uint64_t committed_granules_[(kSize >> 16) / 64] = {};
};

namespace detail {
// The base of the guest space, set when the space is reserved, which happens before any other static
// initialiser runs (memory.cpp). Constant-initialised, so a guest access reads it without a guard.
extern constinit uint8_t* g_guest_base;
}  // namespace detail

// Base of the guest space of this process.
inline uint8_t* GuestBase() { return detail::g_guest_base; }

template <typename T = uint8_t>
inline T* GuestToHost(uint32_t address) {
  return reinterpret_cast<T*>(GuestBase() + address);
}
inline uint32_t HostToGuest(const void* p) {
  return static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(p) - GuestBase());
}

// Big-endian accessors by guest address.
template <GuestScalar T>
inline T Load(uint32_t address) {
  return LoadBE<T>(GuestBase() + address);
}
template <GuestScalar T>
inline void Store(uint32_t address, T value) {
  StoreBE<T>(GuestBase() + address, value);
}

// Construction of a GuestPtr from an integer address is explicit: an object crosses every boundary
// typed, so a raw word passed where a GuestPtr<Widget> is expected does not compile.

template <typename T>
struct GuestPtr;

namespace detail {
template <typename Derived, typename Base>
constexpr bool GuestDerivesFrom() {
  if constexpr (std::is_same_v<Derived, Base>) {
    return true;
  } else if constexpr (requires { typename Derived::GuestBase; }) {
    return GuestDerivesFrom<typename Derived::GuestBase, Base>();
  } else {
    return false;
  }
}
}  // namespace detail

// True when Derived is Base, or its layout embeds Base as its first member and says so with
// `using GuestBase = Base;` (followed transitively). Such a layout is a Base at the same address.
// (Derived must be a complete type where this is asked: an incomplete one derives from nothing.)
template <typename Derived, typename Base>
inline constexpr bool kGuestDerivesFrom =
    detail::GuestDerivesFrom<std::remove_cv_t<Derived>, std::remove_cv_t<Base>>();

// A 32-bit big-endian guest address of a T; 0 for none.
//
// Converts implicitly only from nullptr and upward: a GuestPtr<Derived> is a GuestPtr<Base> when
// kGuestDerivesFrom<Derived, Base> (see GuestBase above). Every other change of pointee is cast<U>().
template <typename T>
struct GuestPtr {
  be<uint32_t> addr;

  GuestPtr() = default;
  explicit GuestPtr(uint32_t address) { addr.set(address); }
  GuestPtr(std::nullptr_t) { addr.set(0); }                                // NOLINT
  template <typename Derived>
    requires(!std::is_same_v<Derived, T> && kGuestDerivesFrom<Derived, T>)
  GuestPtr(GuestPtr<Derived> derived) {  // NOLINT: an upcast keeps the address
    addr.set(derived.address());
  }
  static GuestPtr FromHost(const T* p) { return GuestPtr(p ? HostToGuest(p) : 0); }

  uint32_t address() const { return addr.get(); }
  T* get() const {
    uint32_t a = addr.get();
    return a ? reinterpret_cast<T*>(GuestBase() + a) : nullptr;
  }
  T* operator->() const { return get(); }
  template <typename U = T>
    requires(!std::is_void_v<U>)
  U& operator*() const { return *get(); }
  template <typename U = T>
    requires(!std::is_void_v<U>)
  U& operator[](size_t i) const { return get()[i]; }
  explicit operator bool() const { return addr.get() != 0; }

  // Pointer arithmetic in elements of T's guest size.
  template <typename U = T>
    requires(!std::is_void_v<U>)
  GuestPtr operator+(int32_t n) const { return GuestPtr(addr.get() + static_cast<uint32_t>(n * int32_t(sizeof(U)))); }

  template <typename U>
  GuestPtr<U> cast() const { return GuestPtr<U>(addr.get()); }

  friend bool operator==(const GuestPtr& a, const GuestPtr& b) { return a.address() == b.address(); }
};

static_assert(sizeof(GuestPtr<int>) == 4 && std::is_trivially_copyable_v<GuestPtr<int>>);

template <typename T>
struct IsGuestPtr : std::false_type {};
template <typename T>
struct IsGuestPtr<GuestPtr<T>> : std::true_type {};

}  // namespace rex
