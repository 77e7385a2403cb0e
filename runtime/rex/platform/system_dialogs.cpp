#include "rex/platform/system_dialogs.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "rex/containers/string.h"
#include "rex/cvar/cvar.h"
#include "rex/kernel/errors.h"
#include "rex/log.h"
#include "rex/platform/notifications.h"
#include "rex/platform/users.h"
#include "rex/ui/dialog_frame.h"
#include "rex/ui/imgui_drawer.h"

namespace rex::platform {

cvar::Var<int32_t> system_dialog_button("system_dialog_button", -1, "System",
                                        "Button that a message box presses when no window shows it; -1: its "
                                        "focus button");
cvar::Var<std::string> system_dialog_keyboard_text("system_dialog_keyboard_text", "", "System",
                                                   "Text that the keyboard answers when no window shows it; "
                                                   "empty: cancel");

namespace {

enum class DialogKind { kMessageBox, kKeyboard, kSignin, kPlayerCard, kDeviceSelector };

struct OpenDialog {
  DialogKind kind;
  uint32_t focus = 0;
  uint32_t button_count = 0;
  GuestPtr<kernel::XOverlapped> overlapped;
  GuestPtr<be<uint32_t>> button_result;
  GuestPtr<char16_t> text_result;
  uint32_t capacity = 0;
  std::unique_ptr<ui::DialogFrame> frame;  // with a drawer
  bool choosable = false;  // the device selector: whether its first button chooses the device
  uint32_t device = 0;
};

// The text at p, up to its terminator or bound characters.
std::u16string ReadWide(GuestPtr<char16_t> p, uint32_t bound = kDialogTextBound) {
  std::u16string text;
  if (!p) return text;
  const be<uint16_t>* chars = reinterpret_cast<const be<uint16_t>*>(p.get());
  for (uint32_t i = 0; i < bound; ++i) {
    char16_t c = static_cast<char16_t>(chars[i].get());
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

std::string ReadUtf8(GuestPtr<char16_t> p) { return stl::Utf16ToUtf8(ReadWide(p)); }

// Writes text cut to capacity - 1 characters (never between the halves of a pair) and a terminator;
// returns the characters written before the terminator.
// How many characters of text WriteWide writes before the terminator.
uint32_t WideLength(uint32_t capacity, const std::u16string& text) {
  size_t length = std::min<size_t>(text.size(), capacity - 1);
  if (length > 0 && length < text.size() && text[length - 1] >= 0xD800 && text[length - 1] < 0xDC00) --length;
  return static_cast<uint32_t>(length);
}

uint32_t WriteWide(GuestPtr<char16_t> p, uint32_t capacity, const std::u16string& text) {
  const size_t length = WideLength(capacity, text);
  be<uint16_t>* chars = reinterpret_cast<be<uint16_t>*>(p.get());
  for (size_t i = 0; i < length; ++i) chars[i].set(text[i]);
  chars[length].set(0);
  return static_cast<uint32_t>(length);
}

class DialogHost;

struct DialogState {
  std::mutex mutex;
  std::optional<OpenDialog> open;
  std::deque<ScriptedDialogAnswer> script;
  ui::ImGuiDrawer* drawer = nullptr;
  std::unique_ptr<DialogHost> host;
};

DialogState& State() {
  static DialogState* state = new DialogState;
  return *state;
}

// Completes the open dialog with the answer (a button, cancel or text) and closes it. Called with the
// state's lock held.
void Answer(DialogState& state, const ScriptedDialogAnswer& answer) {
  OpenDialog& dialog = *state.open;
  kernel::RequestResult result;
  // The answer's outputs are written only while the title still waits for them (not after it cancelled).
  std::function<void()> outputs;
  if (answer.cancel) {
    result.status = kDialogStatusCancelled;
    result.extended_error = kDialogStatusCancelled;
  } else if (dialog.kind == DialogKind::kMessageBox) {
    uint32_t button = answer.button < dialog.button_count ? answer.button : dialog.focus;
    outputs = [to = dialog.button_result, button] { to->set(button); };
  } else if (dialog.kind == DialogKind::kKeyboard) {
    std::u16string text = stl::Utf8ToUtf16(answer.text);
    result.length = WideLength(dialog.capacity, text);
    outputs = [to = dialog.text_result, capacity = dialog.capacity, text = std::move(text)] {
      WriteWide(to, capacity, text);
    };
  } else if (dialog.kind == DialogKind::kDeviceSelector) {
    if (dialog.choosable && answer.button == 0) {
      outputs = [to = dialog.button_result, device = dialog.device] { to->set(device); };
    } else {
      result.status = kDialogStatusCancelled;
      result.extended_error = kDialogStatusCancelled;
    }
  }
  GuestPtr<kernel::XOverlapped> overlapped = dialog.overlapped;
  state.open.reset();
  if (overlapped) {
    kernel::CompleteRequest(overlapped, result, outputs);
  } else if (outputs) {
    outputs();
  }
  PostNotification(kNotifySystemUi, 0);
}

// The answer of a headless dialog: the next scripted one, else the settings.
ScriptedDialogAnswer HeadlessAnswer(DialogState& state) {
  if (!state.script.empty()) {
    ScriptedDialogAnswer answer = std::move(state.script.front());
    state.script.pop_front();
    return answer;
  }
  ScriptedDialogAnswer answer;
  const OpenDialog& dialog = *state.open;
  if (dialog.kind == DialogKind::kMessageBox || dialog.kind == DialogKind::kDeviceSelector) {
    int32_t button = system_dialog_button.Get();
    answer.button = button >= 0 && uint32_t(button) < dialog.button_count ? uint32_t(button) : dialog.focus;
  } else if (dialog.kind == DialogKind::kKeyboard) {
    answer.text = system_dialog_keyboard_text.Get();
    answer.cancel = answer.text.empty();
  } else {
    answer.cancel = true;
  }
  return answer;
}

// Draws the open dialog on the UI thread and answers it from the player's input.
class DialogHost : public ui::ImGuiDialog {
 public:
  using ImGuiDialog::ImGuiDialog;
  void OnDraw(ImGuiIO& io) override {
    DialogState& state = State();
    std::lock_guard guard(state.mutex);
    if (!state.open || !state.open->frame) return;
    std::optional<int> pressed = state.open->frame->Draw(io);
    if (!pressed) return;
    ScriptedDialogAnswer answer;
    if (*pressed == ui::DialogFrame::kCancelled) {
      answer.cancel = true;
    } else if (state.open->kind == DialogKind::kKeyboard) {
      answer.cancel = *pressed != 0;  // OK, Cancel
      answer.text = state.open->frame->text_field();
    } else {
      answer.button = static_cast<uint32_t>(*pressed);
    }
    Answer(state, answer);
  }
};

// Opens a dialog: refused while another is open. Headless, it is answered before this returns.
uint32_t Open(OpenDialog dialog, std::unique_ptr<ui::DialogFrame> frame, uint32_t opened_status) {
  DialogState& state = State();
  std::lock_guard guard(state.mutex);
  if (state.open) return kDialogStatusBusy;
  if (dialog.overlapped) kernel::BeginRequest(dialog.overlapped);
  if (state.drawer) dialog.frame = std::move(frame);
  state.open = std::move(dialog);
  PostNotification(kNotifySystemUi, 1);
  if (!state.drawer) Answer(state, HeadlessAnswer(state));
  return opened_status;
}

// 0 for a user the dialogs accept, else the status that refuses it.
uint32_t CheckUser(uint32_t user) {
  if (user == 0 || user == kDialogAnyUser) return 0;
  return user <= 3 ? 0x525 : kernel::kErrorInvalidParameter;
}

}  // namespace

uint32_t XShowMessageBoxUIBody(uint32_t user, GuestPtr<char16_t> title, GuestPtr<char16_t> text,
                               uint32_t buttonCount, GuestPtr<GuestPtr<char16_t>> buttons, uint32_t focusButton,
                               uint32_t flags, GuestPtr<be<uint32_t>> result,
                               GuestPtr<kernel::XOverlapped> overlapped) {
  (void)flags;
  if (uint32_t refused = CheckUser(user)) return refused;
  if (buttonCount == 0 || buttonCount > kDialogMaxButtons || !buttons || focusButton >= buttonCount || !result ||
      !overlapped) {
    return kernel::kErrorInvalidParameter;
  }
  std::vector<std::string> labels;
  for (uint32_t i = 0; i < buttonCount; ++i) labels.push_back(ReadUtf8(buttons.get()[i]));
  OpenDialog dialog{DialogKind::kMessageBox, focusButton, buttonCount, overlapped, result, nullptr, 0, nullptr};
  return Open(std::move(dialog),
              std::make_unique<ui::DialogFrame>(ReadUtf8(title), ReadUtf8(text), std::move(labels), focusButton),
              kernel::kErrorIoPending);
}
TITLE_ENTRY(XShowMessageBoxUI);

uint32_t XShowKeyboardUIBody(uint32_t user, uint32_t flags, GuestPtr<char16_t> defaultText, GuestPtr<char16_t> title,
                             GuestPtr<char16_t> description, GuestPtr<char16_t> result, uint32_t capacity,
                             GuestPtr<kernel::XOverlapped> overlapped) {
  (void)flags;
  if (uint32_t refused = CheckUser(user)) return refused;
  if (!result || capacity == 0 || !overlapped) return kernel::kErrorInvalidParameter;
  auto frame = std::make_unique<ui::DialogFrame>(ReadUtf8(title), ReadUtf8(description),
                                                 std::vector<std::string>{"OK", "Cancel"});
  // The player types at most the text bound, however large the caller's buffer.
  frame->EnableTextField(ReadUtf8(defaultText), std::min(capacity - 1, kDialogTextBound));
  OpenDialog dialog{DialogKind::kKeyboard, 0, 2, overlapped, nullptr, result, capacity, nullptr};
  return Open(std::move(dialog), std::move(frame), kernel::kErrorIoPending);
}
TITLE_ENTRY(XShowKeyboardUI);

uint32_t XShowSigninUIBody(uint32_t panes, uint32_t flags) {
  (void)flags;
  if (panes == 0 || panes > 4) return kernel::kErrorInvalidParameter;
  auto frame = std::make_unique<ui::DialogFrame>("Sign in", "Signed in on this computer as " + LocalProfileName() + ".",
                                                 std::vector<std::string>{"Close"});
  return Open(OpenDialog{DialogKind::kSignin}, std::move(frame), kernel::kErrorSuccess);
}
TITLE_ENTRY(XShowSigninUI);

uint32_t XShowGamerCardUIBody(uint32_t user, uint64_t xuid) {
  if (uint32_t refused = CheckUser(user)) return refused;
  auto frame = std::make_unique<ui::DialogFrame>(
      "Player card", fmt::format("Player {:016X}: cards cannot be shown offline.", xuid),
      std::vector<std::string>{"Close"});
  return Open(OpenDialog{DialogKind::kPlayerCard}, std::move(frame), kernel::kErrorSuccess);
}
TITLE_ENTRY(XShowGamerCardUI);

uint32_t ShowDeviceSelectorDialog(std::string title, std::string text, bool choosable, uint32_t device,
                                  GuestPtr<be<uint32_t>> device_id, GuestPtr<kernel::XOverlapped> overlapped) {
  std::vector<std::string> buttons =
      choosable ? std::vector<std::string>{"Use this device", "Cancel"} : std::vector<std::string>{"Close"};
  OpenDialog dialog{DialogKind::kDeviceSelector};
  dialog.button_count = static_cast<uint32_t>(buttons.size());
  dialog.overlapped = overlapped;
  dialog.button_result = device_id;
  dialog.choosable = choosable;
  dialog.device = device;
  return Open(std::move(dialog),
              std::make_unique<ui::DialogFrame>(std::move(title), std::move(text), std::move(buttons)),
              kernel::kErrorIoPending);
}

void SetSystemDialogDrawer(ui::ImGuiDrawer* drawer) {
  DialogState& state = State();
  std::unique_ptr<DialogHost> old_host;
  {
    std::lock_guard guard(state.mutex);
    if (state.drawer == drawer) return;
    if (state.open && state.drawer) Answer(state, ScriptedDialogAnswer{.cancel = true});
    state.drawer = drawer;
    old_host = std::move(state.host);
  }
  old_host.reset();  // removes itself from the old drawer, outside the lock its drawing takes
  if (drawer) {
    auto host = std::make_unique<DialogHost>(drawer);
    std::lock_guard guard(state.mutex);
    state.host = std::move(host);
  }
}

void QueueDialogAnswer(ScriptedDialogAnswer answer) {
  DialogState& state = State();
  std::lock_guard guard(state.mutex);
  state.script.push_back(std::move(answer));
}

void ClearDialogAnswers() {
  DialogState& state = State();
  std::lock_guard guard(state.mutex);
  state.script.clear();
}

bool SystemDialogOpen() {
  DialogState& state = State();
  std::lock_guard guard(state.mutex);
  return state.open.has_value();
}

}  // namespace rex::platform
