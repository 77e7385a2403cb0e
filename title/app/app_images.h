// The application's image services: pixel operations on memory images (and the whole-image copy),
// colour conversion, the image memory report, direct texture loading (PNG, JPEG, GIF, packed textures)
// and the image loading entry point; with the layout facts of the image classes they read and write.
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
struct TextureImage;
}

namespace title::app {

using framework::Color;
using framework::TextureImage;

// ---- Image transformation operations
TITLE_FUNCTION_AUTO(GuestPtr<TextureImage>, AppBaseBlendImages,
                    (GuestPtr<AppBase> app, GuestPtr<Image> first, GuestPtr<Rect> firstRect, GuestPtr<Image> second,
                     GuestPtr<Rect> secondRect, double factor));
TITLE_FUNCTION_AUTO(void, AppBaseTintImage, (GuestPtr<AppBase> app, GuestPtr<Image> image, GuestPtr<Color> colour));
TITLE_FUNCTION_AUTO(GuestPtr<TextureImage>, AppBaseMakeTintedImage,
                    (GuestPtr<AppBase> app, GuestPtr<Image> image, GuestPtr<Color> colour));
TITLE_FUNCTION(0x82476958, GuestPtr<TextureImage>, AppBaseExtractImageRegion,
               (GuestPtr<AppBase> app, GuestPtr<Image> image, GuestPtr<Rect> rect));
TITLE_FUNCTION_AUTO(void, AppBaseMirrorImageHorizontally, (GuestPtr<AppBase> app, GuestPtr<Image> image));
TITLE_FUNCTION_AUTO(void, AppBaseMirrorImageVertically, (GuestPtr<AppBase> app, GuestPtr<Image> image));
TITLE_FUNCTION_AUTO(void, AppBaseShiftImageHue, (GuestPtr<AppBase> app, GuestPtr<Image> image, int32_t delta));
// A new image holding the whole of the given one.
TITLE_FUNCTION(0x82478410, GuestPtr<TextureImage>, AppBaseCopyImage, (GuestPtr<AppBase> app, GuestPtr<Image> image));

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

// ---- Direct texture loading (the second argument is not used)
TITLE_FUNCTION_AUTO(GuestPtr<TextureImage>, AppBaseLoadPngTexture,
                    (GuestPtr<AppBase> app, GuestPtr<StlString> path, uint32_t unused));
TITLE_FUNCTION(0x8247DE10, GuestPtr<TextureImage>, AppBaseLoadJpegTexture,
               (GuestPtr<AppBase> app, GuestPtr<StlString> path, uint32_t unused));
TITLE_FUNCTION(0x8247E638, GuestPtr<TextureImage>, AppBaseLoadGifTexture,
               (GuestPtr<AppBase> app, GuestPtr<StlString> path, uint32_t unused));
TITLE_FUNCTION(0x82480430, GuestPtr<TextureImage>, AppBaseLoadPackedTexture,
               (GuestPtr<AppBase> app, GuestPtr<StlString> path, uint32_t unused));
// (The image loading entry point, AppBaseGetImage, is declared with the application's vtable in
// app_base.h.)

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
