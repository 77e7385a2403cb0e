#include "display_sync/versus_mouse.h"

#include "rex/override.h"

namespace vesk {

bool InstallVersusMouseDown(bool (*local_players_started)()) {
  return rex::InstallOverride(
      WidgetMouseDown, [local_players_started](rex::PPCContext& ctx, uint8_t* base, const rex::Original& original) {
        uint32_t widget = static_cast<uint32_t>(ctx.r[3]);
        if (local_players_started && local_players_started() && widget != 0 &&
            rex::Load<uint32_t>(widget) == kVersusSetupMenuVtable &&
            rex::Load<int32_t>(widget + kVersusSetupJoinStateOffset) == 1) {
          // Same registers: the menu, x as the button, y as the player, then the click count.
          rex::CallGuest(VSSetupMenuHandlePadButton.address(), ctx, base);
          return;
        }
        original(ctx, base);
      });
}

}  // namespace vesk
