// The framework's object for one game controller: it polls the controller, keeps its state and hands
// button and axis events to a listener. The layout is partial: the state fields other parts read by
// offset; the size is the class's (see kGamepadAllocationSize).
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"
#include "rex/virtual.h"

namespace title::framework {

using rex::be;
using rex::GuestPtr;
using rex::Pad;

// The receiver of a pad's events.
struct GamepadListener {
  be<uint32_t> vtable;
};
GUEST_FIELD(GamepadListener, vtable, 0);

// The pad listener's virtual interface: button down and up (button code, user index, flags), and the
// axis notice (pad, and the notice's two words).
#define GAMEPAD_LISTENER_VIRTUALS(X)                                                                           \
  X(0, ButtonDown, void, (GuestPtr<GamepadListener> listener, uint32_t button, uint32_t user, uint32_t flags), \
    REX_NO_BASE)                                                                                               \
  X(4, ButtonUp, void, (GuestPtr<GamepadListener> listener, uint32_t button, uint32_t user, uint32_t flags),   \
    REX_NO_BASE)                                                                                               \
  X(8, AxisMoved, void, (GuestPtr<GamepadListener> listener, uint32_t pad, uint32_t first, uint32_t second),   \
    REX_NO_BASE)
REX_VIRTUAL_INTERFACE(GamepadListenerVt, 3, GAMEPAD_LISTENER_VIRTUALS);

// Button codes 0..19.
inline constexpr int32_t kGamepadButtonCodes = 20;

struct Gamepad {
  be<uint32_t> vtable;
  Pad<28> pad4;
  be<int32_t> rightStickX;  // raw stick units
  be<int32_t> rightStickY;
  uint8_t buttonDown[kGamepadButtonCodes];  // by button code
};
GUEST_FIELD(Gamepad, vtable, 0);
GUEST_FIELD(Gamepad, rightStickX, 32);
GUEST_FIELD(Gamepad, rightStickY, 36);
GUEST_FIELD(Gamepad, buttonDown, 40);

// The bytes the application base allocates for one pad (the class is larger; its owner settles the
// allocation with the layout).
inline constexpr uint32_t kGamepadAllocationSize = 96;

// (pad, controller number) -> pad.
TITLE_IMPORT(0x837FE000, GuestPtr<Gamepad>, GamepadConstruct, (GuestPtr<Gamepad> pad, int32_t padIndex));
TITLE_IMPORT(0x837FE004, void, GamepadSetListener, (GuestPtr<Gamepad> pad, GuestPtr<GamepadListener> listener));
// One poll with its events (the argument is not used).
TITLE_IMPORT(0x837FE008, void, GamepadUpdate, (GuestPtr<Gamepad> pad, float step));
TITLE_IMPORT(0x837FE428, uint32_t, GamepadIsConnected, (GuestPtr<Gamepad> pad));

}  // namespace title::framework
