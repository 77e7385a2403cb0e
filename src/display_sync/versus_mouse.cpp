#include "display_sync/versus_mouse.h"

#include "rex/override.h"

namespace vesk {

bool InstallVersusMouseDown(bool (*local_players_started)()) {
  using title::screens::VSSetupMenu;
  return rex::InstallOverride(
      title::framework::WidgetMouseDownCount,
      [local_players_started](rex::PPCContext& ctx, uint8_t* base, const rex::Original& original) {
        const rex::GuestPtr<VSSetupMenu> menu(static_cast<uint32_t>(ctx.r[3]));
        if (local_players_started && local_players_started() && menu &&
            menu->vtable == title::screens::kVSSetupMenuVtable && menu->phase == title::screens::kVSSetupJoinPhase) {
          // Same registers: the menu, x as the button, y as the player, then the click count.
          rex::CallGuest(title::screens::VSSetupMenuHandlePadButton.address(), ctx, base);
          return;
        }
        original(ctx, base);
      });
}

}  // namespace vesk
