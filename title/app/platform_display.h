// The platform layer's display object: the graphics device set-up, the screen image the widgets draw
// into, frame presentation, and the critical section that also guards the application's image
// registries. The layout is partial: the fields other parts read by offset.
#pragma once

#include <cstdint>

#include "framework/widgets/rect.h"
#include "rex/containers/map.h"
#include "rex/containers/string.h"
#include "rex/gfx/device.h"
#include "rex/kernel/critical_section.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"
#include "rex/virtual.h"

namespace title::framework {
struct Image;
struct RenderDevice;
struct TextureImage;
}  // namespace title::framework

namespace title::app {

using rex::be;
using rex::GuestPtr;
using rex::Pad;

struct AppBase;

// The display's pixel format: for red, green and blue their masks, bit counts and bit positions
// (alpha always in bits 24..31).
struct PixelFormat {
  be<uint32_t> redMask;
  be<uint32_t> greenMask;
  be<uint32_t> blueMask;
  be<uint32_t> redBits;
  be<uint32_t> greenBits;
  be<uint32_t> blueBits;
  be<uint32_t> redShift;
  be<uint32_t> greenShift;
  be<uint32_t> blueShift;
};
GUEST_SIZE(PixelFormat, 36);

struct PlatformDisplay {
  be<uint32_t> vtable;
  Pad<4> pad4;
  PixelFormat pixelFormat;
  GuestPtr<AppBase> app;
  GuestPtr<framework::RenderDevice> renderDevice;
  Pad<4> pad52;
  uint8_t gpuRendering;  // 1: drawing goes through the graphics processor
  Pad<3> pad57;
  rex::kernel::CriticalSection lock;  // also guards the application's image registries
  Pad<8> pad88;
  GuestPtr<rex::gfx::Device> device;  // the graphics runtime's device
  Pad<112> pad100;
  be<int32_t> renderWidth;
  be<int32_t> renderHeight;
  Pad<24> pad220;
  uint8_t widescreen;  // the display is wide-screen or high-definition
  Pad<3> pad245;
  be<int32_t> outputWidth;
  be<int32_t> outputHeight;
  be<int32_t> refreshRate;  // Hz
  Pad<4> pad260;
  framework::Rect outputRect;  // the presentation rectangle
  be<int32_t> colorDepth;      // the application's, copied at set-up
  Pad<12> pad284;
  // The channel clamp tables: 32-bit words indexed by a channel sum (owned arrays).
  GuestPtr<be<uint32_t>> redClampTable;
  GuestPtr<be<uint32_t>> greenClampTable;
  GuestPtr<be<uint32_t>> blueClampTable;
  Pad<3084> pad308;
  GuestPtr<framework::TextureImage> screenImage;  // the image the widgets draw into
  rex::stl::GuestSet<GuestPtr<framework::TextureImage>> textureImages;  // every live texture image
  Pad<48> pad3428;
  rex::stl::StlString errorText;  // filled by a failed set-up
  Pad<4> pad3504;
};
GUEST_FIELD(PlatformDisplay, vtable, 0);
GUEST_FIELD(PlatformDisplay, pixelFormat, 8);
GUEST_FIELD(PlatformDisplay, pixelFormat.redBits, 20);
GUEST_FIELD(PlatformDisplay, pixelFormat.redShift, 32);
GUEST_FIELD(PlatformDisplay, app, 44);
GUEST_FIELD(PlatformDisplay, renderDevice, 48);
GUEST_FIELD(PlatformDisplay, gpuRendering, 56);
GUEST_FIELD(PlatformDisplay, lock, 60);
GUEST_FIELD(PlatformDisplay, device, 96);
GUEST_FIELD(PlatformDisplay, renderWidth, 212);
GUEST_FIELD(PlatformDisplay, renderHeight, 216);
GUEST_FIELD(PlatformDisplay, widescreen, 244);
GUEST_FIELD(PlatformDisplay, outputWidth, 248);
GUEST_FIELD(PlatformDisplay, outputHeight, 252);
GUEST_FIELD(PlatformDisplay, refreshRate, 256);
GUEST_FIELD(PlatformDisplay, outputRect, 264);
GUEST_FIELD(PlatformDisplay, colorDepth, 280);
GUEST_FIELD(PlatformDisplay, redClampTable, 296);
GUEST_FIELD(PlatformDisplay, greenClampTable, 300);
GUEST_FIELD(PlatformDisplay, blueClampTable, 304);
GUEST_FIELD(PlatformDisplay, screenImage, 3392);
GUEST_FIELD(PlatformDisplay, textureImages, 3396);
GUEST_FIELD(PlatformDisplay, errorText, 3476);
GUEST_SIZE(PlatformDisplay, 3508);

inline constexpr uint32_t kPlatformDisplayVtable = 0x8206EF44;

// The display's virtual interface as far as it is used: the deleting destructor (flags bit 0 frees the
// memory). The table's length is not known; the interface ends at its last known slot.
#define PLATFORM_DISPLAY_VIRTUALS(X) \
  X(0, DeletingDestructor, GuestPtr<PlatformDisplay>, (GuestPtr<PlatformDisplay> display, uint32_t flags), REX_NO_BASE)
REX_VIRTUAL_INTERFACE(PlatformDisplayVt, 1, PLATFORM_DISPLAY_VIRTUALS);

// (display, owner) -> display.
TITLE_IMPORT(0x837FE144, GuestPtr<PlatformDisplay>, PlatformDisplayConstruct,
             (GuestPtr<PlatformDisplay> display, GuestPtr<AppBase> app));
// (display, display-mode value, windowed) -> 0, or 7 when drawing through the graphics processor could
// not be set up.
TITLE_IMPORT(0x837FE100, int32_t, AppSetupDisplay,
             (GuestPtr<PlatformDisplay> display, int32_t displayModeArg, uint32_t windowed));
// Shows the screen image: false when the display is not set up.
TITLE_IMPORT(0x837FE104, uint32_t, PlatformDisplayPresentFrame, (GuestPtr<PlatformDisplay> display));
TITLE_IMPORT(0x837FE108, int32_t, PlatformDisplayMinimumPresentInterval, (GuestPtr<PlatformDisplay> display));
// Narrow text naming a set-up result: its characters.
TITLE_IMPORT(0x837FE10C, GuestPtr<char>, DisplayResultText, (GuestPtr<PlatformDisplay> display, int32_t code));
TITLE_IMPORT(0x837FE110, void, PlatformDisplayReleaseImageData,
             (GuestPtr<PlatformDisplay> display, GuestPtr<framework::Image> image));
// The display's cursor image (or null): whether the display changed its cursor.
TITLE_IMPORT(0x837FE0C0, uint32_t, PlatformDisplaySetCursorImage,
             (GuestPtr<PlatformDisplay> display, GuestPtr<framework::Image> image));

}  // namespace title::app
