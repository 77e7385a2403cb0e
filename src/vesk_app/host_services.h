// Host-wide hooks shared by the PC settings, the host menus and the input code: the apply-host-settings
// and open-host-menu callbacks, the host-menu flags, the cheat exchange with the title thread, the
// local-player state of the input backend and the settings these own.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rex/cvar/cvar.h"

namespace rex {
class Runtime;
namespace input {
class InputSystem;
}
}  // namespace rex

namespace vesk {

// Settings of the PC settings: vertical synchronisation, the frame limit without it, the start-up intro
// skip and the display mode. A setting's variable carries the setting's name, so one name finds its
// definition and every reader.
extern rex::cvar::Var<bool> vesk_vsync;
extern rex::cvar::Var<int32_t> vesk_frame_limit;
extern rex::cvar::Var<bool> vesk_skip_intro;
extern rex::cvar::Var<std::string> vesk_display_mode;

// Host menu pages.
enum class HostMenu : int32_t { kAchievements = 0, kCheats = 1, kQuit = 2 };

// Registers a host setting from its definition; the registration unregisters it when destroyed and
// holds no name when the definition was refused (a duplicate name, say).
using HostCvarRegistration = std::unique_ptr<rex::cvar::FlagRegistrar>;
HostCvarRegistration HostCvarRegister(rex::cvar::FlagEntry entry);
// Limits a registered text setting to a list of values.
void HostCvarApply(const HostCvarRegistration& registration, std::vector<std::string> allowed);

// Reads the PC settings stored in the settings file into the settings, unless the start-up already read
// that file as the configuration (one read, so each of its warnings is given once); then applies the
// host settings.
void ConfigureGameSettings(const std::filesystem::path& settings_file, rex::Runtime* runtime,
                           bool already_read = false);

void SetApplyHostSettingsCallback(std::function<void()> callback);
void RequestApplyHostSettings();
void SetOpenHostMenuCallback(std::function<void(HostMenu)> callback);
void OpenHostMenu(HostMenu page);

// Host-menu input flags.
inline constexpr uint32_t kHostMenuUp = 1u << 0;
inline constexpr uint32_t kHostMenuDown = 1u << 1;
inline constexpr uint32_t kHostMenuBack = (1u << 5) | (1u << 7);
inline constexpr uint32_t kHostMenuAccept = 1u << 6;

// Sets the host-menu-open flag and clears the pending host-menu input.
void SetHostMenuOpen(bool open);
bool IsHostMenuOpen();
// Adds input flags while the host menu is open (the PC input code).
void PostHostMenuInput(uint32_t flags);
uint32_t TakeHostMenuInput();

inline constexpr int kCheatCount = 7;
struct CheatState {
  bool valid = false;
  std::array<bool, kCheatCount> active{};
  std::array<bool, kCheatCount> available{};
};
CheatState CheatSnapshot();
// The title thread publishes the cheats' state and takes the queued cheats.
void PublishCheatSnapshot(const CheatState& state);
void QueueCheat(int index);
std::vector<int> TakeQueuedCheats();

// Local players of the input backend.
void BeginLocalPlayers(int mouse_user);
void EndLocalPlayers();
bool LocalPlayersStarted();
int LocalMouseUser();
bool LocalMouseJoined();
void ObserveLocalMouse();

// The runtime's input system with the host's input drivers.
std::unique_ptr<rex::input::InputSystem> CreateInputSystem(bool headless);

}  // namespace vesk
