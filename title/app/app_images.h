// The application's image services: pixel operations on memory images, colour conversion, direct
// texture loading (PNG, JPEG, GIF, packed textures), the image loading entry point, memory image
// removal, and the small services that sit beside them (user identity, pad relay, locale separator,
// log file, network state relay, fixed texts).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/app_base.h"
#include "framework/graphics/color.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {
struct GamepadListener;
struct TextureImage;
}

namespace title::app {

using framework::Color;
using framework::TextureImage;

// The network listener's state-change operation.
inline constexpr uint32_t kNetworkListenerStateSlot = 0;

// ---- Image transformation operations
TITLE_FUNCTION_AUTO(GuestPtr<TextureImage>, AppBaseBlendImages,
                    (GuestPtr<AppBase> app, GuestPtr<Image> first, GuestPtr<Rect> firstRect, GuestPtr<Image> second,
                     GuestPtr<Rect> secondRect, double factor));
TITLE_FUNCTION_AUTO(void, AppBaseTintImage, (GuestPtr<AppBase> app, GuestPtr<Image> image, GuestPtr<Color> colour));
TITLE_FUNCTION_AUTO(GuestPtr<TextureImage>, AppBaseMakeTintedImage,
                    (GuestPtr<AppBase> app, GuestPtr<Image> image, GuestPtr<Color> colour));
TITLE_FUNCTION_AUTO(GuestPtr<TextureImage>, AppBaseExtractImageRegion,
                    (GuestPtr<AppBase> app, GuestPtr<Image> image, GuestPtr<Rect> rect));
TITLE_FUNCTION_AUTO(void, AppBaseMirrorImageHorizontally, (GuestPtr<AppBase> app, GuestPtr<Image> image));
TITLE_FUNCTION_AUTO(void, AppBaseMirrorImageVertically, (GuestPtr<AppBase> app, GuestPtr<Image> image));
TITLE_FUNCTION_AUTO(void, AppBaseShiftImageHue, (GuestPtr<AppBase> app, GuestPtr<Image> image, int32_t delta));

// ---- Colour conversion (packed HSL: alpha, lightness, saturation, hue from the top byte down)
TITLE_FUNCTION_AUTO(uint32_t, AppBaseRgbToHsl, (GuestPtr<AppBase> app, int32_t r, int32_t g, int32_t b));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseHslToRgb, (GuestPtr<AppBase> app, int32_t h, int32_t s, int32_t l));
TITLE_FUNCTION_AUTO(void, AppBaseRgbToHslArray,
                    (GuestPtr<AppBase> app, GuestPtr<be<uint32_t>> source, GuestPtr<be<uint32_t>> destination, int32_t count));
TITLE_FUNCTION_AUTO(void, AppBaseHslToRgbArray,
                    (GuestPtr<AppBase> app, GuestPtr<be<uint32_t>> source, GuestPtr<be<uint32_t>> destination, int32_t count));
// Host forms of the two conversions (the title functions answer with these).
uint32_t RgbToHsl(int32_t r, int32_t g, int32_t b);
uint32_t HslToRgb(int32_t h, int32_t s, int32_t l);

// ---- User identity, pads, locale, log file, small answers
TITLE_FUNCTION_AUTO(uint32_t, AppBaseGetUserXuid, (GuestPtr<AppBase> app, GuestPtr<be<uint64_t>> out, int32_t userIndex));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseCheckSigninState, (GuestPtr<AppBase> app, int32_t userIndex));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseIsPadActive, (GuestPtr<AppBase> app, int32_t index));
// Pad listener part: `listener` is the application + 8.
TITLE_FUNCTION_AUTO(void, AppBasePadButtonDown,
                    (GuestPtr<framework::GamepadListener> listener, uint32_t a, uint32_t b, uint32_t c));
TITLE_FUNCTION_AUTO(void, AppBasePadButtonUp,
                    (GuestPtr<framework::GamepadListener> listener, uint32_t a, uint32_t b, uint32_t c));
TITLE_FUNCTION_AUTO(void, AppBasePadAxisEvent,
                    (GuestPtr<framework::GamepadListener> listener, uint32_t pad, uint32_t first, uint32_t second));
TITLE_FUNCTION_AUTO(void, AppBaseApplyLocaleSeparator, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(void, AppBaseWriteLogLine, (GuestPtr<AppBase> app, GuestPtr<StlString> text));
TITLE_FUNCTION_AUTO(SharedImageRef, AppBaseGetEmptySharedImage, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseReturnArgument, (GuestPtr<AppBase> app, uint32_t value));
// The title-wide pointer to the digit-group separator (a one-character wide text).
uint32_t DigitGroupSeparatorAddress();
// The four separators chosen by locale 3..6, and the default.
uint32_t LocaleSeparatorText(int index);
uint32_t DefaultSeparatorText();
// The byte that makes the next log line start the file afresh.
uint32_t LogFirstLineAddress();
// Start-up initialiser: the separator at its default, the log's first-line byte set.
TITLE_FUNCTION_AUTO(void, AppImagesInitGlobals, ());

// ---- Image memory report (a diagnostic reached through the vtable only)
TITLE_FUNCTION_AUTO(void, AppBaseDumpImageMemoryReport, (GuestPtr<AppBase> app));

// ---- Direct texture loading (the second argument is not used)
TITLE_FUNCTION_AUTO(GuestPtr<TextureImage>, AppBaseLoadPngTexture,
                    (GuestPtr<AppBase> app, GuestPtr<StlString> path, uint32_t unused));
TITLE_FUNCTION_AUTO(GuestPtr<TextureImage>, AppBaseLoadJpegTexture,
                    (GuestPtr<AppBase> app, GuestPtr<StlString> path, uint32_t unused));
TITLE_FUNCTION_AUTO(GuestPtr<TextureImage>, AppBaseLoadGifTexture,
                    (GuestPtr<AppBase> app, GuestPtr<StlString> path, uint32_t unused));
TITLE_FUNCTION_AUTO(GuestPtr<TextureImage>, AppBaseLoadPackedTexture,
                    (GuestPtr<AppBase> app, GuestPtr<StlString> path, uint32_t unused));
// The image loading entry point: a new texture image for the path, or null.
TITLE_FUNCTION_AUTO(GuestPtr<TextureImage>, AppBaseGetImage,
                    (GuestPtr<AppBase> app, GuestPtr<StlString> path, uint32_t keepPixels));

// ---- Network state relay, clipboard, fixed texts
// Network callback part: `callback` is the application + 12.
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkState, (uint32_t callback, uint32_t a, uint32_t b, uint32_t c));
TITLE_FUNCTION_AUTO(StlString, AppBaseGetClipboard, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(StlString, AppBaseGetFixedTextA, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(StlString, AppBaseGetFixedTextB, (GuestPtr<AppBase> app));

namespace detail {
// A new texture image on the application's display, sized by MemoryImageCreate; null when the heap is
// exhausted.
GuestPtr<TextureImage> NewTextureImage(GuestPtr<AppBase> app, int32_t width, int32_t height);
// The path without its extension: the text before the last full stop when that full stop comes after
// the last separator ('\\' or '/'); otherwise the whole path.
std::string BaseName(std::string_view path);
// The hue shift of one pixel (alpha kept).
uint32_t ShiftPixelHue(uint32_t pixel, int32_t delta);
}  // namespace detail

}  // namespace title::app
