// The console's pad entries as the title calls them. Each asks the active input system for the
// user's devices. A user index of 4 or more (-1 included) gives kInputBadUser, a null record
// kInputInvalidParameter, and nothing is written then; a user without a device that answers gives
// kInputNotConnected.
#pragma once

#include <cstdint>

#include "rex/input/input_records.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::input {

// (user, state) -> a result; the merged state of the user's devices.
TITLE_FUNCTION_AUTO(uint32_t, XInputGetState, (uint32_t user, GuestPtr<X_INPUT_STATE> state));
// (user, vibration) -> a result; the motor speeds go to every device of the user.
TITLE_FUNCTION_AUTO(uint32_t, XInputSetState, (uint32_t user, GuestPtr<X_INPUT_VIBRATION> vibration));
// (user, flags, capabilities) -> a result.
TITLE_FUNCTION_AUTO(uint32_t, XInputGetCapabilities,
                    (uint32_t user, uint32_t flags, GuestPtr<X_INPUT_CAPABILITIES> caps));
// (user, flags, keystroke) -> a result; kInputEmpty when no keystroke is pending.
TITLE_FUNCTION_AUTO(uint32_t, XInputGetKeystroke,
                    (uint32_t user, uint32_t flags, GuestPtr<X_INPUT_KEYSTROKE> keystroke));

}  // namespace rex::input
