// The render device: every draw through the graphics processor. The layout is partial: the fields
// other parts read by offset; the size is the class's.
#pragma once

#include <cstdint>

#include "rex/containers/map.h"
#include "rex/containers/vector.h"
#include "rex/gfx/device.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {

using rex::be;
using rex::GuestPtr;
using rex::Pad;

struct MemoryImage;

struct RenderDevice {
  Pad<8> pad0;
  be<int32_t> displayWidth;
  be<int32_t> displayHeight;
  be<int32_t> targetWidth;
  be<int32_t> targetHeight;
  Pad<72> pad24;
  GuestPtr<rex::gfx::Device> device;  // the graphics runtime's device
  Pad<5> pad100;
  uint8_t drawStateReady;
  Pad<1> pad106;
  uint8_t targetOverride;
  // Keyed by the image; the value's layout is not known here yet, so the map stays untyped until its
  // owner declares the node.
  rex::stl::StlMap imagesWithDeviceData;
  // Of 3x3 matrices, the current one last. No matrix layout is declared yet; the stack's owner types
  // it (and settles whether transformCount is the container's own count word).
  rex::stl::StlVector transformStack;
  be<int32_t> transformCount;
};
GUEST_FIELD(RenderDevice, displayWidth, 8);
GUEST_FIELD(RenderDevice, displayHeight, 12);
GUEST_FIELD(RenderDevice, targetWidth, 16);
GUEST_FIELD(RenderDevice, targetHeight, 20);
GUEST_FIELD(RenderDevice, device, 96);
GUEST_FIELD(RenderDevice, drawStateReady, 105);
GUEST_FIELD(RenderDevice, targetOverride, 107);
GUEST_FIELD(RenderDevice, imagesWithDeviceData, 108);
GUEST_FIELD(RenderDevice, transformStack, 140);
GUEST_FIELD(RenderDevice, transformCount, 164);
GUEST_SIZE(RenderDevice, 168);

// (device, image, pixels, width, height): the image's textures made from the pixels.
TITLE_IMPORT(0x837FE424, void, RenderDeviceSetupImageTexture,
             (GuestPtr<RenderDevice> device, GuestPtr<MemoryImage> image, GuestPtr<be<uint32_t>> pixels,
              int32_t width, int32_t height));
// Marks the device's draw states as no longer current.
TITLE_IMPORT(0x837FE120, void, RendererInvalidateStates, ());

}  // namespace title::framework
