// The versus set-up menu: two players join, choose sides and start a match. The layout is partial:
// the fields other parts read by offset.
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::app {
struct AppBase;
}

namespace title::screens {

using rex::be;
using rex::GuestPtr;
using rex::Pad;

struct VSSetupMenu {
  be<uint32_t> vtable;
  Pad<268> pad4;
  GuestPtr<app::AppBase> app;
  be<int32_t> phase;  // 1 while the players join
  Pad<36> pad280;
};
GUEST_FIELD(VSSetupMenu, vtable, 0);
GUEST_FIELD(VSSetupMenu, app, 272);
GUEST_FIELD(VSSetupMenu, phase, 276);
GUEST_SIZE(VSSetupMenu, 316);

inline constexpr uint32_t kVSSetupMenuVtable = 0x820CC2EC;
// VSSetupMenu::phase while the players join.
inline constexpr int32_t kVSSetupJoinPhase = 1;

// (menu, button code, user, flags): the menu's pad-button handler.
TITLE_IMPORT(0x8228B5C0, void, VSSetupMenuHandlePadButton,
             (GuestPtr<VSSetupMenu> menu, int32_t button, int32_t user, int32_t flags));

}  // namespace title::screens
