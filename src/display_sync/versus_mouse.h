// Mouse presses on the versus set-up menu while two players play at one PC: in the menu's joining
// phase a press acts as that menu's pad button, so the mouse player can join like a pad player.
#pragma once

#include <cstdint>

#include "rex/title_function.h"

namespace vesk {

// The versus set-up menu's guest vtable and its join state (a 32-bit word at +276).
inline constexpr uint32_t kVersusSetupMenuVtable = 0x820CC2EC;
inline constexpr uint32_t kVersusSetupJoinStateOffset = 276;

// (widget, x, y, click count): the framework's click-count form of a widget's mouse press.
TITLE_IMPORT(0x82473000, void, WidgetMouseDown, (uint32_t widget, int32_t x, int32_t y, int32_t click_count));
// (menu, button code, user, 0): the versus set-up menu's pad-button handler.
TITLE_IMPORT(0x8228B5C0, void, VSSetupMenuHandlePadButton, (uint32_t menu, int32_t button, int32_t user, int32_t extra));

// Installs the override of WidgetMouseDown; local_players_started tells whether two local players
// have been started (read at every press).
bool InstallVersusMouseDown(bool (*local_players_started)());

}  // namespace vesk
