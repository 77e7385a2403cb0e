#include "display_sync/versus_mouse.h"

#include "rex/override.h"

namespace vesk {

bool InstallVersusMouseDown(bool (*local_players_started)()) {
  using title::framework::Widget;
  using title::screens::VSSetupMenu;
  return rex::Override<&title::framework::WidgetMouseDownCount>(
      [local_players_started](auto original, rex::GuestPtr<Widget> widget, int32_t x, int32_t y, int32_t clickCount) {
        const rex::GuestPtr<VSSetupMenu> menu = widget.cast<VSSetupMenu>();
        if (local_players_started && local_players_started() && menu &&
            menu->vtable == title::screens::kVSSetupMenuVtable && menu->phase == title::screens::kVSSetupJoinPhase) {
          // In place of the press, from the same call site: x as the button, y as the player, then the
          // click count.
          title::screens::VSSetupMenuHandlePadButton.From({original.return_address()}, menu, x, y, clickCount);
          return;
        }
        original(widget, x, y, clickCount);
      });
}

}  // namespace vesk
