#include "rex/platform/graphics_present.h"

namespace rex::platform {

uint32_t GfxPresentBody(GuestPtr<gfx::Device> device, GuestPtr<gfx::Texture> texture, uint32_t flags) {
  (void)device;
  (void)texture;
  (void)flags;
  return 0;
}
TITLE_ENTRY(GfxPresent);

}  // namespace rex::platform
