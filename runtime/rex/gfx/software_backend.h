// The software RGBA back end: clears, draws and resolves on the CPU into the views the runtime hands it.
//
// Conventions it keeps (chosen here, the same for every caller):
// - Clear flags: kClearColour fills the colour view, kClearDepth and kClearStencil the depth view's depth
//   and stencil parts; other bits are ignored (0x31 and 0x3F both clear colour, depth and stencil).
//   Depth words are big-endian: depth × 0xFFFFFF in the top 24 bits, stencil in the low 8.
// - Pixel centres: with DrawState::half_pixel_state clear, pixel (x, y) is sampled at position (x, y),
//   so a quad placed half a pixel up and left covers whole pixels and samples texel centres; with it
//   set, at (x + 0.5, y + 0.5), so a quad from 0 to the target's size does the same.
// - Coverage: a top-left rule on positions snapped to 1/256 pixel; culling is off (both windings
//   draw). Line strips draw one-pixel lines, each segment without its last pixel.
// - Draws are clipped to the target and, when it has a size, to the viewport.
// - Attributes interpolate linearly in screen space (no perspective correction).
// - Colours are stored rounded to 8 bits; blending saturates at 1. Textured × colour draws between
//   32-bit images run on 8-bit channels (bilinear weights of 1/256 texel), every other role in floats.
// - Adjusted role: pixel constant 1 = (brightness, contrast, saturation, unused): the textured colour is
//   mixed with its luminance by saturation, pushed from mid-grey by contrast, then scaled by brightness.
// - Offset role: the pixel at p shows the texture at p minus pixel constant 0 (the copy moves by it).
// - Smooth role: bilinear whatever the sampler's filter, coordinates held inside pixel constants 66..67.
// - Tinted role: texture × vertex colour × pixel constant 0.
#pragma once

#include <memory>

#include "rex/gfx/backend.h"

namespace rex::gfx {

class SoftwareBackend final : public Backend {
 public:
  const char* name() const override { return "software"; }
  void Clear(const ClearRequest& request) override;
  void Draw(const DrawState& state, PrimitiveType type, uint32_t count, uint32_t stride,
            std::span<const uint8_t> vertices) override;
  void Resolve(const ImageView& source, const ImageView& destination) override;
};

}  // namespace rex::gfx
