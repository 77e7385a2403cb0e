// The mouse event queue: canvas-space pointer, button, wheel and reset events from the window (UI
// thread) and the input replay, taken by the input bridge's dispatcher on the title's thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rex/cvar/cvar.h"

namespace vesk {

// Settings of the mouse bridge: mouse control of player 1, the cursor behaviour ("pc" or "console"),
// the canvas that pointer positions are mapped onto, the input trace and the automatic switch between
// mouse and controller.
extern rex::cvar::Var<bool> vesk_mouse_cursor;
extern rex::cvar::Var<std::string> vesk_cursor_mode;
extern rex::cvar::Var<double> vesk_mouse_canvas_width;
extern rex::cvar::Var<double> vesk_mouse_canvas_height;
extern rex::cvar::Var<bool> vesk_input_trace;
extern rex::cvar::Var<bool> vesk_input_auto_switch;

struct CanvasPoint {
  float x = 0;
  float y = 0;
  bool valid = false;
};

enum class MouseEventKind : uint32_t { kPointer = 0, kButton = 1, kWheel = 2, kReset = 3 };

enum ResetReason : int32_t {
  kResetPointerGone = 0,
  kResetFocusLost = 1,
  kResetControllerTookOver = 2,
  kResetCursorModeChanged = 3,
  kResetMouseControlOff = 4,
  kResetOverflow = 5,
};

struct MouseEvent {
  MouseEventKind kind = MouseEventKind::kPointer;
  CanvasPoint point;
  int32_t click = 0;  // 1 left, -1 right, 2 middle
  bool down = false;
  int32_t delta = 0;   // 1/120 notch, -1200..1200
  int32_t cancel = 0;  // reset reason
  uint64_t serial = 0;
  uint64_t generation = 0;
};

inline constexpr size_t kMouseQueueCapacity = 256;

// Where a window position lands on the canvas: the picture is the whole window, or with letterbox a
// centred 16:9 rectangle. Invalid outside the picture or for an unusable size.
CanvasPoint MapWindowToCanvas(int32_t x, int32_t y, int32_t window_width, int32_t window_height, float canvas_width,
                              float canvas_height, bool letterbox);

void SubmitMousePosition(const CanvasPoint& point);
void SubmitMouseButton(const CanvasPoint& point, int32_t click, bool down);
void SubmitMouseWheel(const CanvasPoint& point, int32_t delta);
void SubmitMouseBatch(const std::vector<MouseEvent>& events);
void SyncCursorModeSetting();
// Resets the queue with the focus-lost reason (the window lost focus, or the replay says so).
void ResetMouseForFocusLoss();
// Physical player-1 controller input: the controller takes the pointer over from the mouse (a reset)
// unless the mouse plays as a local player or the automatic switch is off.
void ReleaseMouseToController();

// Consumer side (the dispatcher): takes up to max events in order, and the focus-lost marker.
std::vector<MouseEvent> TakeMouseEvents(size_t max = kMouseQueueCapacity);
bool TakeFocusLostMarker();
// Forces a reset from the consumer (the dispatcher's mouse-control-off reset).
void ResetMouseQueue(int32_t reason);

// What the dispatcher found at its last dispatch.
struct DispatchState {
  uint32_t top_screen_vtable = 0;
  bool second_player_dialog_open = false;
  bool main_menu_active = false;
  bool board_active = false;
  bool title_screen_active = false;
  bool idle = true;
};
void PublishDispatchState(const DispatchState& state);
void SetBoardShowsPointer(bool shows);
void SetServiceScreenShowsPointer(bool shows);

// The vesk_input_trace setting as a byte (1 when on), for trace code that must not lock.
const std::atomic<uint8_t>* MouseBridgeState();

bool MouseCursorActive();
bool MouseDrivesFirstPlayer();
bool SecondPlayerDialogOpen();
bool SystemCursorWanted();
// The screen on top at the last dispatch has this guest vtable address.
bool MouseTopScreenIs(uint32_t vtable);
// No event is queued and the dispatcher found no input at its last dispatch.
bool MouseInputIdle();
// board true: the Board was the active screen at the last dispatch; false: the main menu was.
bool MouseScreenActive(bool board);
// The title screen was active at the last dispatch.
bool MouseTitleScreenActive();

// Empties the queue and forgets every counter and flag (tests).
void ResetMouseQueueForTesting();

}  // namespace vesk
