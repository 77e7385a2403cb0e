// The diagnostic overlays: two small text images kept up to date while a frame is drawn. The
// statistics image shows the frame rate or the mouse position, the clock image the time left in a demo
// that is played back. The routines only refresh the images; the frame draw puts them on the screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/app_base.h"
#include "rex/title_function.h"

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

// Title-wide overlay state, by address.
uint32_t OverlayFrameRateCountAddress();      // word
uint32_t OverlayFrameRateValueAddress();      // word
uint32_t OverlayFrameRateFirstCallAddress();  // byte, initially set
uint32_t OverlayFrameRateTimerAddress();      // stopwatch
uint32_t OverlayLastClockTickAddress();       // word
// The overlay fonts: 0 until made.
uint32_t OverlayFrameRateFont();
uint32_t OverlayMousePositionFont();
uint32_t OverlayClockFont();

// ---- Widget manager fields used here and by the frame draw
inline constexpr uint32_t kWidgetManagerScreenImage = 116;  // image the widgets are drawn into
inline constexpr uint32_t kWidgetManagerMouseX = 268;       // last pointer position
inline constexpr uint32_t kWidgetManagerMouseY = 272;

// ---- Fonts
// (font storage, application, face name (narrow string), point size, three style flags) -> font.
TITLE_IMPORT(0x824DD5E0, uint32_t, SystemFontConstruct,
             (uint32_t font, uint32_t app, uint32_t faceName, int32_t size, uint32_t styleA, uint32_t styleB,
              uint32_t styleC));
inline constexpr uint32_t kSystemFontSize = 32;
inline constexpr uint32_t kFontAscentSlot = 4;
inline constexpr uint32_t kFontHeightSlot = 16;

// ---- Drawing context operations (the context comes from GraphicsForImage)
TITLE_IMPORT(0x8249A0B8, void, GraphicsSetFont, (uint32_t graphics, uint32_t font));
TITLE_IMPORT(0x8249A0C0, void, GraphicsSetColor, (uint32_t graphics, uint32_t color));
TITLE_IMPORT(0x8249B650, void, GraphicsFillRect, (uint32_t graphics, int32_t x, int32_t y, int32_t width, int32_t height));
// Draws a wide text (by address) with its baseline at y.
TITLE_IMPORT(0x8249B1A0, void, GraphicsDrawString, (uint32_t graphics, uint32_t text, int32_t x, int32_t y));
// printf-style formatting of a wide format into a new wide string built at result (the caller
// destroys it); the overlays pass up to three integers.
TITLE_IMPORT(0x82495C10, void, WStrFormat, (uint32_t result, uint32_t format, int32_t a, int32_t b, int32_t c));

// ---- Images (sized with MemoryImageCreate of app_images.h)
inline constexpr uint32_t kMemoryImageChangeCounter = 60;

// ---- Stopwatch (milliseconds)
TITLE_IMPORT(0x824B7CB0, uint32_t, PerfTimerConstruct, (uint32_t timer));
TITLE_IMPORT(0x824B7D38, void, PerfTimerStart, (uint32_t timer));
TITLE_IMPORT(0x824B7D48, void, PerfTimerStop, (uint32_t timer));
TITLE_IMPORT(0x824B7D88, double, PerfTimerGetDuration, (uint32_t timer));
inline constexpr uint32_t kPerfTimerSize = 24;

}  // namespace title::app
