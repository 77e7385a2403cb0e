// How the typed guest containers (GuestMap, GuestList, GuestVector) place, construct and destroy
// their elements.
//
// An element type is one of:
//  - a scalar: be<...>, GuestPtr<...>, a one-byte number or enum (uint8_t, bool). Constructed as
//    zero bytes; destroying it does nothing (a GuestPtr element owns nothing).
//  - a guest string, StlString or StlWString: constructed empty, destroyed (its buffer freed).
//  - a container or a record that owns something: a layout struct with member functions
//    `void Construct()` (on zeroed bytes) and `void Destroy()` (releases what it holds). The typed
//    containers are such elements themselves, so a map can hold lists.
//  - a record that owns nothing: a layout struct that says so with
//      static constexpr bool kGuestPlainData = true;
//    Constructed as zero bytes, copied bytewise, destroyed by doing nothing.
// Anything else does not compile as an element: a record that holds a string must say how it is
// destroyed, so that nothing leaks silently.
//
// A record is 4-aligned in the guest unless it says otherwise (`static constexpr uint32_t kGuestAlign
// = 8;` for one holding 8-byte values).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "rex/containers/string.h"
#include "rex/memory.h"

namespace rex::stl {

// (Wider host-order numbers are no guest data: they are be<...> in guest memory.)
template <typename T>
concept GuestScalarElement =
    IsBe<T>::value || IsGuestPtr<T>::value || ((std::is_arithmetic_v<T> || std::is_enum_v<T>) && sizeof(T) == 1);
template <typename T>
concept GuestStringElement = std::is_same_v<T, StlString> || std::is_same_v<T, StlWString>;
template <typename T>
concept GuestOwningElement = std::is_class_v<T> && !GuestStringElement<T> && requires(T& element) {
  element.Construct();
  element.Destroy();
};
template <typename T>
concept GuestPlainRecord = std::is_class_v<T> && !GuestScalarElement<T> && requires {
  requires T::kGuestPlainData;
};
// Elements that are copied bytewise and need no destruction.
template <typename T>
concept GuestPlainElement = GuestScalarElement<T> || GuestPlainRecord<T>;
template <typename T>
concept GuestElementType = GuestPlainElement<T> || GuestStringElement<T> || GuestOwningElement<T>;

// Guest alignment of a layout type: its value size for be<...> and other scalars, 4 for guest
// pointers, and for records 4 or what they declare as kGuestAlign.
template <typename T>
struct GuestAlignOf : std::integral_constant<uint32_t, 4> {};
template <typename T>
  requires requires { T::kGuestAlign; }
struct GuestAlignOf<T> : std::integral_constant<uint32_t, T::kGuestAlign> {};
template <typename T>
struct GuestAlignOf<be<T>> : std::integral_constant<uint32_t, sizeof(T)> {};
template <typename T>
struct GuestAlignOf<GuestPtr<T>> : std::integral_constant<uint32_t, 4> {};
template <typename T>
  requires(std::is_arithmetic_v<T> || std::is_enum_v<T>)
struct GuestAlignOf<T> : std::integral_constant<uint32_t, sizeof(T)> {};

template <typename T>
struct GuestElement {
  static_assert(GuestElementType<T>,
                "a container element is a scalar, a guest string, a container, or a record that has "
                "Construct() and Destroy() members or declares kGuestPlainData");

  // Makes the element at `at`, whose bytes are zero, a valid empty element.
  static void Construct(GuestPtr<T> at) {
    if constexpr (GuestStringElement<T>) {
      stl::Construct(at);
    } else if constexpr (GuestOwningElement<T>) {
      at->Construct();
    }
  }
  // Releases what the element holds.
  static void Destroy(GuestPtr<T> at) {
    if constexpr (GuestStringElement<T>) {
      stl::Destroy(at);
    } else if constexpr (GuestOwningElement<T>) {
      at->Destroy();
    }
  }
};

}  // namespace rex::stl
