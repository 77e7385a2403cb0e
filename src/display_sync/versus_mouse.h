// Mouse presses on the versus set-up menu while two players play at one PC: in the menu's joining
// phase a press acts as that menu's pad button, so the mouse player can join like a pad player.
#pragma once

#include "framework/widgets/widget.h"
#include "screens/vs_setup_menu.h"

namespace vesk {

// Installs the override of the widget's click-count mouse press (title::framework::WidgetMouseDownCount);
// local_players_started tells whether two local players have been started (read at every press).
bool InstallVersusMouseDown(bool (*local_players_started)());

}  // namespace vesk
