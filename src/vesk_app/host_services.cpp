#include "vesk_app/host_services.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <system_error>
#include <vector>

#include "frame_pacing/frame_pacing.h"
#include "rex/app/runtime.h"
#include "rex/cvar/cvar.h"
#include "startup_video/intro_skip.h"

namespace vesk {
namespace {

std::mutex callback_mutex;
std::function<void()> apply_callback;
std::mutex menu_callback_mutex;
std::function<void(HostMenu)> menu_callback;

std::atomic<bool> host_menu_open{false};
std::atomic<uint32_t> host_menu_input{0};

std::mutex cheat_mutex;
CheatState cheat_state;
std::vector<int> cheat_queue;

std::mutex players_mutex;
bool players_started = false;
int mouse_user = 0;

}  // namespace

// The frame limit and the intro skip take their defaults from the records their modules read.
rex::cvar::Var<bool> vesk_vsync("vesk_vsync", true, "Vesk",
                                "Synchronize host presentation without guest GPU wait throttling");
rex::cvar::Var<int32_t> vesk_frame_limit("vesk_frame_limit", FramePacingSettings{}.frame_limit, "Vesk",
                                         "Frames per second without VSync; with VSync the display refresh paces "
                                         "frames (simulation keeps its native clock)");
rex::cvar::Var<bool> vesk_skip_intro("vesk_skip_intro", IntroSettings{}.skip_intro, "Vesk",
                                     "Skip startup intro videos (restart to replay)");
rex::cvar::Var<std::string> vesk_display_mode("vesk_display_mode", "windowed", "Vesk", "Display mode");

namespace {
const bool frame_limit_ranged = (vesk_frame_limit.range(kMinFrameLimit, kMaxFrameLimit), true);
const bool display_mode_allowed = (vesk_display_mode.allowed({"windowed", "fullscreen", "borderless"}), true);
}  // namespace

HostCvarRegistration HostCvarRegister(rex::cvar::FlagEntry entry) {
  return std::make_unique<rex::cvar::FlagRegistrar>(std::move(entry));
}

void HostCvarApply(const HostCvarRegistration& registration, std::vector<std::string> allowed) {
  if (registration) registration->allowed(std::move(allowed));
}

void ConfigureGameSettings(const std::filesystem::path& settings_file, rex::Runtime*, bool already_read) {
  std::error_code ec;
  if (!already_read && std::filesystem::exists(settings_file, ec)) rex::cvar::LoadConfig(settings_file);
  RequestApplyHostSettings();
}

void SetApplyHostSettingsCallback(std::function<void()> callback) {
  std::lock_guard lock(callback_mutex);
  apply_callback = std::move(callback);
}

void RequestApplyHostSettings() {
  std::lock_guard lock(callback_mutex);
  if (apply_callback) apply_callback();
}

void SetOpenHostMenuCallback(std::function<void(HostMenu)> callback) {
  std::lock_guard lock(menu_callback_mutex);
  menu_callback = std::move(callback);
}

void OpenHostMenu(HostMenu page) {
  std::lock_guard lock(menu_callback_mutex);
  if (menu_callback) menu_callback(page);
}

void SetHostMenuOpen(bool open) {
  host_menu_open = open;
  host_menu_input = 0;
}

bool IsHostMenuOpen() { return host_menu_open; }

void PostHostMenuInput(uint32_t flags) {
  if (host_menu_open) host_menu_input.fetch_or(flags);
}

uint32_t TakeHostMenuInput() { return host_menu_input.exchange(0); }

CheatState CheatSnapshot() {
  std::lock_guard lock(cheat_mutex);
  return cheat_state;
}

void PublishCheatSnapshot(const CheatState& state) {
  std::lock_guard lock(cheat_mutex);
  cheat_state = state;
}

void QueueCheat(int index) {
  if (index < 0 || index >= kCheatCount) return;
  std::lock_guard lock(cheat_mutex);
  cheat_queue.push_back(index);
}

std::vector<int> TakeQueuedCheats() {
  std::lock_guard lock(cheat_mutex);
  return std::exchange(cheat_queue, {});
}

void BeginLocalPlayers(int user) {
  std::lock_guard lock(players_mutex);
  players_started = true;
  mouse_user = user;
}

void EndLocalPlayers() {
  std::lock_guard lock(players_mutex);
  players_started = false;
  mouse_user = 0;
}

bool LocalPlayersStarted() {
  std::lock_guard lock(players_mutex);
  return players_started;
}

int LocalMouseUser() {
  std::lock_guard lock(players_mutex);
  return mouse_user;
}

bool LocalMouseJoined() {
  std::lock_guard lock(players_mutex);
  return players_started && mouse_user >= 0;
}

void ObserveLocalMouse() {}

std::unique_ptr<rex::input::InputSystem> CreateInputSystem(bool headless) {
  return rex::input::CreateDefaultInputSystem(headless);
}

}  // namespace vesk
