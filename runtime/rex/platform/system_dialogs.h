// The console's system dialogs as the title calls them: message box, keyboard, sign-in panel, player
// card and the storage device selector (rex/platform/content.h). One dialog is open at a time; a second call while one is open is refused with
// kDialogStatusBusy and touches nothing.
//
// With a drawer (SetSystemDialogDrawer) a dialog is an ImGui frame over the game and is answered by
// the player. Without one it is answered at once: by the next scripted answer, else by the settings
// system_dialog_button and system_dialog_keyboard_text (defaults: the focus button, cancel; the panel
// and the card simply close; the device selector takes its focus button, the device). Opening posts notification 9 with 1, closing posts it with 0.
#pragma once

#include <cstdint>
#include <string>

#include "rex/kernel/overlapped.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::ui {
class ImGuiDrawer;
}

namespace rex::platform {

inline constexpr uint32_t kDialogStatusBusy = 170;
inline constexpr uint32_t kDialogStatusCancelled = 1223;
// The user index that names no user in particular.
inline constexpr uint32_t kDialogAnyUser = 255;
inline constexpr uint32_t kDialogMaxButtons = 3;
// Characters read at most from a title, a text or a button label.
inline constexpr uint32_t kDialogTextBound = 1024;

// The system message box: (user index, title, text (wide characters), button count, button labels (an
// array of guest addresses of wide characters), focus button, flags, pressed-button result,
// overlapped request) -> 997, completing with 0 and the pressed button in *result, or 1223 when
// cancelled.
TITLE_FUNCTION(0x822CA148, uint32_t, XShowMessageBoxUI,
               (uint32_t user, GuestPtr<char16_t> title, GuestPtr<char16_t> text, uint32_t buttonCount,
                GuestPtr<GuestPtr<char16_t>> buttons, uint32_t focusButton, uint32_t flags,
                GuestPtr<be<uint32_t>> result, GuestPtr<kernel::XOverlapped> overlapped));
// The on-screen keyboard: (user index, flags, default text, title, description, result buffer, its
// capacity in characters with the terminator, overlapped request) -> 997, completing with 0 (length:
// the characters written before the terminator) or 1223 when cancelled (the buffer untouched). The
// player types at most kDialogTextBound characters.
TITLE_FUNCTION_AUTO(uint32_t, XShowKeyboardUI,
                    (uint32_t user, uint32_t flags, GuestPtr<char16_t> defaultText, GuestPtr<char16_t> title,
                     GuestPtr<char16_t> description, GuestPtr<char16_t> result, uint32_t capacity,
                     GuestPtr<kernel::XOverlapped> overlapped));
// The sign-in panel: (panes, flags) -> 0 once shown. The local profile stays signed in.
TITLE_FUNCTION_AUTO(uint32_t, XShowSigninUI, (uint32_t panes, uint32_t flags));
// A player's card: (user index, the player's id) -> 0 once shown.
TITLE_FUNCTION_AUTO(uint32_t, XShowGamerCardUI, (uint32_t user, uint64_t xuid));

// The device selector's dialog, for the content services: a text with the device and its free space
// and, when the device can be chosen, a button that chooses it (the focus) beside Cancel; otherwise a
// Close button only. Choosing writes device into *device_id and completes the record with 0; anything
// else completes it with 1223 and leaves *device_id as it was. Returns 997 (or kDialogStatusBusy).
uint32_t ShowDeviceSelectorDialog(std::string title, std::string text, bool choosable, uint32_t device,
                                  GuestPtr<be<uint32_t>> device_id, GuestPtr<kernel::XOverlapped> overlapped);

// A headless answer: a button index, or cancel; the keyboard takes text (UTF-8) as its answer.
struct ScriptedDialogAnswer {
  bool cancel = false;
  uint32_t button = 0;
  std::string text;
};

// Host side. The drawer that shows the dialogs (on the UI thread), or null for headless answers; taking
// the drawer away cancels an open dialog.
void SetSystemDialogDrawer(ui::ImGuiDrawer* drawer);
// Headless answers, used in order before the settings.
void QueueDialogAnswer(ScriptedDialogAnswer answer);
void ClearDialogAnswers();
bool SystemDialogOpen();

}  // namespace rex::platform
