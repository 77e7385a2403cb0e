#include "vesk_app/mouse_queue.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "input_replay/replay_start.h"
#include "rex/cvar/cvar.h"
#include "rex/gfx/presenter.h"
#include "startup_video/intro_skip.h"
#include "vesk_app/host_services.h"

namespace vesk {

// Registered in this order.
rex::cvar::Var<bool> vesk_mouse_cursor("vesk_mouse_cursor", false, "Vesk",
                                       "Experimental absolute mouse control for player 1");
rex::cvar::Var<std::string> vesk_cursor_mode("vesk_cursor_mode", "pc", "Vesk", "Mouse cursor behavior: pc or console");
rex::cvar::Var<double> vesk_mouse_canvas_width("vesk_mouse_canvas_width", 800, "Vesk", "Mouse coordinate canvas width");
rex::cvar::Var<double> vesk_mouse_canvas_height("vesk_mouse_canvas_height", 600, "Vesk",
                                                "Mouse coordinate canvas height");
rex::cvar::Var<bool> vesk_input_trace("vesk_input_trace", false, "Diagnostics",
                                      "Log mouse dispatch and WidgetManager dimensions");
rex::cvar::Var<bool> vesk_input_auto_switch("vesk_input_auto_switch", true, "Vesk",
                                            "Switch mouse/controller behavior on physical player 1 input");

namespace {

const bool cursor_mode_allowed = (vesk_cursor_mode.allowed({"pc", "console"}), true);
// vesk_input_trace is also kept as a byte that trace code reads without a lock.
std::atomic<uint8_t> input_trace_byte{0};
const bool input_trace_mirrored =
    (vesk_input_trace.on_change([] { input_trace_byte = vesk_input_trace.Get() ? 1 : 0; }), true);

struct Queue {
  std::mutex mutex;
  std::deque<MouseEvent> events;
  CanvasPoint last;
  bool pc_mode = true;
  bool mode_recorded = false;
  uint64_t serial = 0;
  uint64_t generation = 0;
  bool focus_lost = false;
  DispatchState dispatch;
};

Queue& GetQueue() {
  static Queue queue;
  return queue;
}

std::atomic<bool> mouse_owns_pointer{false};
std::atomic<bool> board_shows_pointer{false};
std::atomic<bool> service_shows_pointer{false};

bool Finite(const CanvasPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool ValidClick(int32_t click) { return click == 1 || click == -1 || click == 2; }
bool MouseDrivesNobody() { return LocalPlayersStarted() && LocalMouseUser() < 0; }

void ResetLocked(Queue& q, int32_t reason) {
  ++q.generation;
  std::deque<MouseEvent>().swap(q.events);
  if (reason == kResetPointerGone || reason == kResetFocusLost || reason == kResetMouseControlOff) q.last.valid = false;
  if (reason == kResetFocusLost) q.focus_lost = true;
  MouseEvent e;
  e.kind = MouseEventKind::kReset;
  e.point = q.last;
  e.cancel = reason;
  e.serial = ++q.serial;
  e.generation = q.generation;
  q.events.push_back(e);
}

// Returns false when the queue was full and has been reset instead.
bool QueueLocked(Queue& q, MouseEvent e) {
  if (q.events.size() >= kMouseQueueCapacity) {
    ResetLocked(q, kResetOverflow);
    return false;
  }
  e.serial = ++q.serial;
  e.generation = q.generation;
  q.events.push_back(e);
  return true;
}

void CheckCursorModeLocked(Queue& q) {
  bool pc = vesk_cursor_mode.Get() == "pc";
  if (q.mode_recorded && pc != q.pc_mode) ResetLocked(q, kResetCursorModeChanged);
  q.pc_mode = pc;
  q.mode_recorded = true;
}

// Each returns false when the queue overflowed (and was reset) on this event.
bool PositionLocked(Queue& q, const CanvasPoint& point) {
  if (!point.valid) {
    ResetLocked(q, kResetPointerGone);
    return true;
  }
  if (!Finite(point)) return true;
  if (q.last.valid && q.last.x == point.x && q.last.y == point.y) {
    q.last = point;
    return true;
  }
  q.last = point;
  MouseEvent e;
  e.kind = MouseEventKind::kPointer;
  e.point = point;
  bool queued = QueueLocked(q, e);
  mouse_owns_pointer = true;
  return queued;
}

bool ButtonLocked(Queue& q, const CanvasPoint& point, int32_t click, bool down) {
  if (!Finite(point) || !ValidClick(click)) return true;
  q.last = {point.x, point.y, true};
  MouseEvent e;
  e.kind = MouseEventKind::kButton;
  e.point = q.last;
  e.click = click;
  e.down = down;
  return QueueLocked(q, e);
}

bool WheelLocked(Queue& q, const CanvasPoint& point, int32_t delta) {
  if (!Finite(point) || delta == 0) return true;
  q.last = {point.x, point.y, true};
  MouseEvent e;
  e.kind = MouseEventKind::kWheel;
  e.point = q.last;
  e.delta = std::clamp(delta, -1200, 1200);
  return QueueLocked(q, e);
}

}  // namespace

CanvasPoint MapWindowToCanvas(int32_t x, int32_t y, int32_t window_width, int32_t window_height, float cw, float ch,
                              bool letterbox) {
  if (!std::isfinite(cw) || !std::isfinite(ch) || !(cw > 0) || !(ch > 0) || window_width <= 0 || window_height <= 0) {
    return {};
  }
  const rex::gfx::PictureRectangle picture = rex::gfx::PictureRectangleOf(window_width, window_height, letterbox);
  const float ox = picture.x, oy = picture.y, pw = picture.width, ph = picture.height;
  const float px = float(x), py = float(y);
  if (!(px >= ox && px < ox + pw && py >= oy && py < oy + ph)) return {};
  return {(px - ox) * cw / pw, (py - oy) * ch / ph, true};
}

void SubmitMousePosition(const CanvasPoint& point) {
  if (MouseDrivesNobody()) return;
  Queue& q = GetQueue();
  std::lock_guard lock(q.mutex);
  if (!vesk_mouse_cursor.Get()) return;
  CheckCursorModeLocked(q);
  PositionLocked(q, point);
}

void SubmitMouseButton(const CanvasPoint& point, int32_t click, bool down) {
  if (!vesk_mouse_cursor.Get()) return;
  // A press during the start-up movie skips it and goes no further.
  if (down && IntroSkipButton(click) && TakeIntroSkipClick()) return;
  if (down) ObserveLocalMouse();
  if (MouseDrivesNobody()) return;
  Queue& q = GetQueue();
  std::lock_guard lock(q.mutex);
  CheckCursorModeLocked(q);
  if (down) mouse_owns_pointer = true;
  ButtonLocked(q, point, click, down);
}

void SubmitMouseWheel(const CanvasPoint& point, int32_t delta) {
  if (MouseDrivesNobody()) return;
  Queue& q = GetQueue();
  std::lock_guard lock(q.mutex);
  if (!vesk_mouse_cursor.Get()) return;
  CheckCursorModeLocked(q);
  if (delta != 0) mouse_owns_pointer = true;
  WheelLocked(q, point, delta);
}

void SubmitMouseBatch(const std::vector<MouseEvent>& events) {
  if (InputReplayPath().empty() || !vesk_mouse_cursor.Get()) return;
  if (std::any_of(events.begin(), events.end(),
                  [](const MouseEvent& e) { return e.kind == MouseEventKind::kButton && e.down; })) {
    ObserveLocalMouse();
  }
  if (MouseDrivesNobody()) return;
  Queue& q = GetQueue();
  std::lock_guard lock(q.mutex);
  CheckCursorModeLocked(q);
  // When the queue overflows inside a batch, the rest of the batch is dropped with the reset, so the
  // dispatcher never sees the tail of a batch without its head.
  bool queued = true;
  for (const MouseEvent& e : events) {
    if (!queued) break;
    switch (e.kind) {
      case MouseEventKind::kPointer:
        queued = PositionLocked(q, e.point);
        break;
      case MouseEventKind::kButton:
        if (!e.point.valid) break;
        if (e.down) mouse_owns_pointer = true;
        queued = ButtonLocked(q, e.point, e.click, e.down);
        break;
      case MouseEventKind::kWheel:
        if (!e.point.valid) break;
        if (e.delta != 0) mouse_owns_pointer = true;
        queued = WheelLocked(q, e.point, e.delta);
        break;
      case MouseEventKind::kReset:
        ResetLocked(q, e.cancel);
        break;
    }
  }
}

void SyncCursorModeSetting() {
  Queue& q = GetQueue();
  std::lock_guard lock(q.mutex);
  CheckCursorModeLocked(q);
}

void ResetMouseForFocusLoss() {
  Queue& q = GetQueue();
  std::lock_guard lock(q.mutex);
  ResetLocked(q, kResetFocusLost);
}

void ReleaseMouseToController() {
  if (LocalMouseJoined() || !vesk_mouse_cursor.Get() || !vesk_input_auto_switch.Get()) return;
  Queue& q = GetQueue();
  std::lock_guard lock(q.mutex);
  if (mouse_owns_pointer.exchange(false)) ResetLocked(q, kResetControllerTookOver);
}

std::vector<MouseEvent> TakeMouseEvents(size_t max) {
  Queue& q = GetQueue();
  std::lock_guard lock(q.mutex);
  size_t n = std::min(max, q.events.size());
  std::vector<MouseEvent> out(q.events.begin(), q.events.begin() + std::ptrdiff_t(n));
  q.events.erase(q.events.begin(), q.events.begin() + std::ptrdiff_t(n));
  return out;
}

bool TakeFocusLostMarker() {
  Queue& q = GetQueue();
  std::lock_guard lock(q.mutex);
  return std::exchange(q.focus_lost, false);
}

void ResetMouseQueue(int32_t reason) {
  Queue& q = GetQueue();
  std::lock_guard lock(q.mutex);
  ResetLocked(q, reason);
}

void PublishDispatchState(const DispatchState& state) {
  Queue& q = GetQueue();
  std::lock_guard lock(q.mutex);
  q.dispatch = state;
}

void SetBoardShowsPointer(bool shows) {
  if (board_shows_pointer.exchange(shows) != shows) RequestApplyHostSettings();
}

void SetServiceScreenShowsPointer(bool shows) {
  if (service_shows_pointer.exchange(shows) != shows) RequestApplyHostSettings();
}

const std::atomic<uint8_t>* MouseBridgeState() { return &input_trace_byte; }

bool MouseCursorActive() { return vesk_mouse_cursor.Get() && mouse_owns_pointer; }

bool MouseDrivesFirstPlayer() { return MouseCursorActive() && (!LocalPlayersStarted() || LocalMouseUser() == 0); }

bool SystemCursorWanted() {
  if (!vesk_mouse_cursor.Get()) return true;
  return mouse_owns_pointer && !board_shows_pointer && !service_shows_pointer;
}

bool SecondPlayerDialogOpen() {
  Queue& q = GetQueue();
  std::lock_guard lock(q.mutex);
  return q.dispatch.second_player_dialog_open;
}

bool MouseTopScreenIs(uint32_t vtable) {
  Queue& q = GetQueue();
  std::lock_guard lock(q.mutex);
  return q.dispatch.top_screen_vtable == vtable;
}

bool MouseInputIdle() {
  Queue& q = GetQueue();
  std::lock_guard lock(q.mutex);
  return q.events.empty() && q.dispatch.idle;
}

bool MouseScreenActive(bool board) {
  Queue& q = GetQueue();
  std::lock_guard lock(q.mutex);
  return board ? q.dispatch.board_active : q.dispatch.main_menu_active;
}

bool MouseTitleScreenActive() {
  Queue& q = GetQueue();
  std::lock_guard lock(q.mutex);
  return q.dispatch.title_screen_active;
}

void ResetMouseQueueForTesting() {
  Queue& q = GetQueue();
  std::lock_guard lock(q.mutex);
  q.events.clear();
  q.last = {};
  q.pc_mode = true;
  q.mode_recorded = false;
  q.serial = 0;
  q.generation = 0;
  q.focus_lost = false;
  q.dispatch = {};
  mouse_owns_pointer = false;
  board_shows_pointer = false;
  service_shows_pointer = false;
}

}  // namespace vesk
