// Where a vertex's position, colour and texture coordinate lie, read from a vertex declaration. Both
// back ends and the recording accessors read vertices through it.
#pragma once

#include <cstdint>
#include <vector>

#include "rex/gfx/backend.h"

namespace rex::gfx {

// Element types and usages of the title's declarations.
inline constexpr uint32_t kElementFloat4 = 0x1A23A6;
inline constexpr uint32_t kElementPackedArgb = 0x182886;
inline constexpr uint32_t kElementFloat2 = 0x2A23B9;
inline constexpr uint8_t kUsagePosition = 0;
inline constexpr uint8_t kUsageTexcoord = 5;
inline constexpr uint8_t kUsageColour = 10;

struct VertexLayout {
  int position = -1;  // byte offsets in a vertex, -1 when absent
  int position_components = 0;  // 4 or 2 floats
  int colour = -1;
  int texcoord = -1;
  uint32_t ignored_elements = 0;  // elements of another stream, an unknown type or past the stride

  bool has_position() const { return position >= 0; }
};

// Bytes an element type takes, 0 for a type the back ends do not read.
inline uint32_t VertexElementSize(uint32_t type) {
  switch (type) {
    case kElementFloat4: return 16;
    case kElementFloat2: return 8;
    case kElementPackedArgb: return 4;
    default: return 0;
  }
}

// Usage index 0 of each usage counts; a later element of the same usage replaces an earlier one.
inline VertexLayout DecodeVertexLayout(const std::vector<VertexElement>& declaration, uint32_t stride) {
  VertexLayout layout;
  for (const VertexElement& e : declaration) {
    const uint32_t size = VertexElementSize(e.type);
    if (e.stream != 0 || size == 0 || uint32_t{e.offset} + size > stride) {
      ++layout.ignored_elements;
      continue;
    }
    if (e.usage_index != 0) continue;
    const bool floats = e.type != kElementPackedArgb;
    if (e.usage == kUsagePosition && floats) {
      layout.position = e.offset;
      layout.position_components = e.type == kElementFloat4 ? 4 : 2;
    } else if (e.usage == kUsageColour && !floats) {
      layout.colour = e.offset;
    } else if (e.usage == kUsageTexcoord && floats) {
      layout.texcoord = e.offset;
    }
  }
  return layout;
}

}  // namespace rex::gfx
