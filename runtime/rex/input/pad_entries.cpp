#include "rex/input/pad_entries.h"

#include "rex/input/input_system.h"

namespace rex::input {
namespace {

// The checks every entry makes first: kInputSuccess when the call may go on.
uint32_t CheckCall(uint32_t user, bool has_record) {
  if (user >= kUserCount) return kInputBadUser;
  if (!has_record) return kInputInvalidParameter;
  return kInputSuccess;
}

}  // namespace

uint32_t XInputGetStateBody(uint32_t user, GuestPtr<X_INPUT_STATE> state) {
  if (uint32_t bad = CheckCall(user, static_cast<bool>(state))) return bad;
  InputSystem* system = ActiveInputSystem();
  return system ? system->GetState(user, state.get()) : kInputNotConnected;
}
TITLE_ENTRY(XInputGetState);

uint32_t XInputSetStateBody(uint32_t user, GuestPtr<X_INPUT_VIBRATION> vibration) {
  if (uint32_t bad = CheckCall(user, static_cast<bool>(vibration))) return bad;
  InputSystem* system = ActiveInputSystem();
  return system ? system->SetVibration(user, vibration.get()) : kInputNotConnected;
}
TITLE_ENTRY(XInputSetState);

uint32_t XInputGetCapabilitiesBody(uint32_t user, uint32_t flags, GuestPtr<X_INPUT_CAPABILITIES> caps) {
  if (uint32_t bad = CheckCall(user, static_cast<bool>(caps))) return bad;
  InputSystem* system = ActiveInputSystem();
  return system ? system->GetCapabilities(user, flags, caps.get()) : kInputNotConnected;
}
TITLE_ENTRY(XInputGetCapabilities);

uint32_t XInputGetKeystrokeBody(uint32_t user, uint32_t flags, GuestPtr<X_INPUT_KEYSTROKE> keystroke) {
  if (uint32_t bad = CheckCall(user, static_cast<bool>(keystroke))) return bad;
  InputSystem* system = ActiveInputSystem();
  return system ? system->GetKeystroke(user, flags, keystroke.get()) : kInputNotConnected;
}
TITLE_ENTRY(XInputGetKeystroke);

}  // namespace rex::input
