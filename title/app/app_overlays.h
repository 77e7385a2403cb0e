// The diagnostic overlays: two small text images kept up to date while a frame is drawn. The
// statistics image shows the frame rate or the mouse position, the clock image the time left in a demo
// that is played back. The routines only refresh the images; the frame draw puts them on the screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/app_base.h"
#include "framework/images/perf_timer.h"
#include "rex/title_function.h"

namespace title::framework {
struct SystemFont;
}

namespace title::app {

namespace data {
// Overlay texts and sizes.
inline constexpr std::u16string_view kFrameRateFormat = u"FPS: %d";
inline constexpr std::u16string_view kMousePositionFormat = u"%d, %d";
inline constexpr std::u16string_view kPlaybackClockFormat = u"%d:%02d:%02d";
inline constexpr std::string_view kOverlayFontFace = "Sans";
inline constexpr int32_t kOverlayFontSize = 8;
inline constexpr int32_t kOverlayImageWidth = 50;
inline constexpr int32_t kOverlayImageExtraHeight = 4;  // added to the font's height
inline constexpr int32_t kOverlayTextX = 2;
inline constexpr double kFrameRateRounding = 0.5;
inline constexpr uint32_t kOverlayBackground = 0x000000;  // black (an alpha of 0 counts as opaque)
inline constexpr uint32_t kOverlayForeground = 0xFFFFFF;  // white
}  // namespace data

// ---- The overlay routines
TITLE_FUNCTION_AUTO(void, AppBaseUpdateFrameRateImage, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(void, AppBaseUpdateMousePositionImage, (GuestPtr<AppBase> app, int32_t x, int32_t y));
TITLE_FUNCTION_AUTO(void, AppBaseUpdatePlaybackClock, (GuestPtr<AppBase> app));

// ---- The screen-image option: a changed value makes the widgets draw into the display's screen
// image again, all of them.
TITLE_FUNCTION_AUTO(void, AppBaseSetScreenImageOption, (GuestPtr<AppBase> app, uint32_t value));

// Exit handlers of the overlay fonts (registered when each font is made).
TITLE_FUNCTION_AUTO(void, OverlayFrameRateFontExit, ());
TITLE_FUNCTION_AUTO(void, OverlayMousePositionFontExit, ());
TITLE_FUNCTION_AUTO(void, OverlayClockFontExit, ());

// Title-wide overlay state.
GuestPtr<be<int32_t>> OverlayFrameRateCountAddress();
GuestPtr<be<int32_t>> OverlayFrameRateValueAddress();
GuestPtr<uint8_t> OverlayFrameRateFirstCallAddress();  // initially set
GuestPtr<framework::PerfTimer> OverlayFrameRateTimerAddress();
GuestPtr<be<uint32_t>> OverlayLastClockTickAddress();
// The overlay fonts: null until made.
GuestPtr<framework::SystemFont> OverlayFrameRateFont();
GuestPtr<framework::SystemFont> OverlayMousePositionFont();
GuestPtr<framework::SystemFont> OverlayClockFont();

}  // namespace title::app
