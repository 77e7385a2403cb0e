#include "rex/platform/graphics_present.h"

namespace rex::platform {

uint32_t GfxPresentBody(uint32_t device, uint32_t texture, uint32_t flags) {
  (void)device;
  (void)texture;
  (void)flags;
  return 0;
}
TITLE_ENTRY(GfxPresent);

}  // namespace rex::platform
