// The texture image: a memory image drawn by the graphics device, into its memory pixels or into its
// locked texture. The layout is complete.
#pragma once

#include <cstdint>

#include "framework/images/memory_image.h"
#include "rex/gfx/texture.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::app {
struct PlatformDisplay;
}

namespace title::framework {

struct TextureImage {
  using GuestBase = MemoryImage;
  MemoryImage memoryImage;
  GuestPtr<app::PlatformDisplay> display;  // gives the render device and the graphics device
  GuestPtr<rex::gfx::Texture> texture;     // reference counted, or null
  uint8_t attached;                        // the texture came from outside: the image is a view of it
  uint8_t noMemoryAccess;                  // the pixels cannot be read into memory
  uint8_t readBackMark;
  uint8_t transparencyKept;
  uint8_t dropWithoutKeeping;
  uint8_t memoryDrawing;  // forces the memory path
  uint8_t renderTarget;
  Pad<1> pad127;
  be<int32_t> lockCount;
  Pad<32> levelDescription;        // of the locked texture level
  be<int32_t> pitch;               // bytes between rows of the locked texture
  GuestPtr<uint8_t> lockedPixels;  // first pixel of the locked texture
};
GUEST_FIELD(TextureImage, memoryImage, 0);
GUEST_FIELD(TextureImage, display, 112);
GUEST_FIELD(TextureImage, texture, 116);
GUEST_FIELD(TextureImage, attached, 120);
GUEST_FIELD(TextureImage, noMemoryAccess, 121);
GUEST_FIELD(TextureImage, readBackMark, 122);
GUEST_FIELD(TextureImage, transparencyKept, 123);
GUEST_FIELD(TextureImage, dropWithoutKeeping, 124);
GUEST_FIELD(TextureImage, memoryDrawing, 125);
GUEST_FIELD(TextureImage, renderTarget, 126);
GUEST_FIELD(TextureImage, lockCount, 128);
GUEST_FIELD(TextureImage, levelDescription, 132);
GUEST_FIELD(TextureImage, pitch, 164);
GUEST_FIELD(TextureImage, lockedPixels, 168);
GUEST_SIZE(TextureImage, 172);

inline constexpr uint32_t kTextureImageVtable = 0x82068DE4;

// (image, display) -> image.
// Whether the image is drawn by the graphics processor (a texture image its device draws in hardware).
TITLE_IMPORT(0x824CB6B8, bool, ImageIsGpuDrawn, (GuestPtr<Image> image));
TITLE_IMPORT(0x824CB5C8, GuestPtr<TextureImage>, TextureImageConstruct,
             (GuestPtr<TextureImage> image, GuestPtr<app::PlatformDisplay> display));

}  // namespace title::framework
