// Compile-time checks of guest layouts: every offset and size that anything relies on is stated next
// to the struct, e.g. GUEST_FIELD(Board, paused, 473); GUEST_SIZE(Rotling, 388);
#pragma once

#include <cstddef>
#include <type_traits>

#include "rex/be.h"
#include "rex/memory.h"

#define GUEST_FIELD(Type, member, offset)                                           \
  static_assert(offsetof(Type, member) == (offset), #Type "::" #member " must be at " #offset)

#define GUEST_SIZE(Type, size)                                                       \
  static_assert(std::is_standard_layout_v<Type>, #Type " must be standard-layout");  \
  static_assert(sizeof(Type) == (size), "sizeof(" #Type ") must be " #size)

namespace rex {
// An unnamed gap in a layout.
template <size_t N>
using Pad = std::byte[N];
}  // namespace rex
