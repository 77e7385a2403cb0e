// Skipping the start-up movie that the title's main function plays before it builds the application:
// always (setting), or at the next movie frame after a left or right mouse press.
#pragma once

#include <cstdint>
#include <functional>

namespace vesk {

// The return address of the title main function's call that creates the start-up movie player. Its
// render calls are recognised by the player that call created.
inline constexpr uint32_t kStartupMovieCreateReturn = 0x8219FE2C;

struct IntroSettings {
  bool skip_intro = false;  // vesk_skip_intro
};
using IntroSettingsSource = std::function<IntroSettings()>;

// Installs the overrides of the movie player's create and render calls (before the title starts).
bool InstallIntroSkip(IntroSettingsSource settings);

// For a mouse press: true when the start-up movie is playing, which turns the press into a skip
// request (the caller then drops the press). Only left and right presses skip (IntroSkipButton).
bool TakeIntroSkipClick();
// Whether a press of this button (1 left, -1 right, 2 middle) may skip the intro.
inline bool IntroSkipButton(int32_t click) { return click == 1 || click == -1; }

// True while the start-up movie plays.
bool IntroPlaying();

}  // namespace vesk
