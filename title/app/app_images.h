// The application's image services: pixel operations on memory images (and the whole-image copy),
// colour conversion, the image memory report, direct texture loading (PNG, JPEG, GIF, packed textures)
// and the image loading entry point; with the layout facts of the image classes they read and write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/app_base.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::app {

// red, green, blue, alpha (0..255 each, wider values allowed where an operation says so).
struct Colour {
  be<int32_t> red;
  be<int32_t> green;
  be<int32_t> blue;
  be<int32_t> alpha;
};
GUEST_SIZE(Colour, 16);

// ---- Layout facts of the image classes that these services read and write
// Image: path text +8 (narrow string), width +36, height +40 (kImageWidth, kImageHeight).
inline constexpr uint32_t kImagePath = 8;
// MemoryImage.
inline constexpr uint32_t kMemoryImageBits = 56;         // 32-bit pixels, width words per row
inline constexpr uint32_t kMemoryImageTextureData = 68;  // the render device's TextureData
inline constexpr uint32_t kMemoryImageFlags = 72;        // flag word; its first byte 32 = indexed colour
inline constexpr uint8_t kIndexedColourFlag = 32;
inline constexpr uint32_t kMemoryImageColourTable = 76;    // 256 words
inline constexpr uint32_t kMemoryImageColourIndices = 80;  // one byte per pixel
inline constexpr uint32_t kMemoryImageTransparencyFixed = 84;  // byte: the two flags below are set, not computed
inline constexpr uint32_t kMemoryImageHasTransparent = 85;     // byte: some pixel has alpha 0
inline constexpr uint32_t kMemoryImageHasTranslucent = 86;     // byte: some pixel has alpha 1..254
inline constexpr uint32_t kMemoryImageBlitHint = 87;           // byte
inline constexpr uint32_t kMemoryImageDevicePixels = 92;       // the pixels in the display's format
inline constexpr uint32_t kMemoryImageAlphaRunTable = 96;      // one byte per pixel
inline constexpr uint32_t kMemoryImageColourRunTable = 100;    // one byte per pixel
inline constexpr uint32_t kColourTableEntries = 256;
// TextureImage.
inline constexpr uint32_t kTextureImageTexture = 116;      // graphics texture, 0 when none
inline constexpr uint32_t kTextureImageTextureOnly = 121;  // byte: no pixels in memory
// TextureData (the render device's record of an image's texture pieces).
inline constexpr uint32_t kTextureDataSize = 72;
inline constexpr uint32_t kTextureDataPieces = 0;  // vector of TexturePiece
inline constexpr uint32_t kTextureDataWidth = 24;
inline constexpr uint32_t kTextureDataHeight = 28;
inline constexpr uint32_t kTextureDataPiecesAcross = 32;
inline constexpr uint32_t kTextureDataPiecesDown = 36;
inline constexpr uint32_t kTextureDataPieceWidth = 40;
inline constexpr uint32_t kTextureDataPieceHeight = 44;
inline constexpr uint32_t kTextureDataChangeCount = 48;
inline constexpr uint32_t kTextureDataBytes = 52;
inline constexpr uint32_t kTextureDataMaxU = 56;  // float: image width / piece width
inline constexpr uint32_t kTextureDataMaxV = 60;  // float: image height / piece height
inline constexpr uint32_t kTextureDataFormat = 64;
inline constexpr uint32_t kTextureDataImageFlags = 68;
struct TexturePiece {
  be<uint32_t> texture;  // graphics texture header
  be<int32_t> width;
  be<int32_t> height;
  uint8_t inUse;
  Pad<3> pad13;
};
GUEST_SIZE(TexturePiece, 16);
// The graphics runtime's texture header.
inline constexpr uint32_t kTextureHeaderSize = 52;
inline constexpr uint32_t kTextureFormatDxt5 = 0x1A200054;
// A locked texture level: row pitch in bytes and the address of the first pixel.
struct LockedLevel {
  be<int32_t> pitch;
  be<uint32_t> bits;
};
GUEST_SIZE(LockedLevel, 8);
// DecodedImage: width, height and its 32-bit pixels; deleted through slot 0.
inline constexpr uint32_t kDecodedImageWidth = 4;
inline constexpr uint32_t kDecodedImageHeight = 8;
inline constexpr uint32_t kDecodedImageBits = 12;
// Virtual slots of images.
inline constexpr uint32_t kImagePrepareSlot = 4;       // () before the image is drawn from
inline constexpr uint32_t kImageSetPixelsSlot = 140;   // (pixels, width, height, keep)

// ---- Neighbours
TITLE_IMPORT(0x824D5C60, void, MemoryImageCreate, (uint32_t image, int32_t width, int32_t height));
TITLE_IMPORT(0x824D5CC8, uint32_t, MemoryImageGetBits, (uint32_t image));
TITLE_IMPORT(0x824D36D0, void, MemoryImageBitsChanged, (uint32_t image));
TITLE_IMPORT(0x824A3598, uint32_t, TextureDataConstruct, (uint32_t record));
TITLE_IMPORT(0x824A3BE0, void, TextureDataCreateTextures, (uint32_t record, uint32_t image));
// (registry, name (C text), out data, out size) -> whether the name is registered.
TITLE_IMPORT(0x824B2D20, uint32_t, FileRegistryFindFile,
             (uint32_t registry, uint32_t name, GuestPtr<be<uint32_t>> data, GuestPtr<be<uint32_t>> size));
// (path, flag) -> DecodedImage or 0.
TITLE_IMPORT(0x824ED2D8, uint32_t, DecodeImageFile, (GuestPtr<StlString> path, uint32_t flag));
// (file, width, height, pixels, pitch, mode): mode 1 one index byte per pixel, 0 the alpha bytes of 32-bit pixels.
TITLE_IMPORT(0x824EABA8, uint32_t, LoadGifFile,
             (uint32_t file, int32_t width, int32_t height, uint32_t pixels, int32_t pitch, uint32_t mode));
TITLE_IMPORT(0x824D35B8, void, MemoryImageDestruct, (uint32_t image));
TITLE_IMPORT(0x824EA7C8, uint32_t, DecodedImageConstruct, (uint32_t record));
// The number with the digit-group separator between groups of three digits.
TITLE_IMPORT(0x824959F0, StlWString, CommaSeparate, (int32_t value));
// Addresses not known to us yet.
// The run-time type test: the image as a memory image, or 0.
TITLE_IMPORT(0x837FE400, uint32_t, ImageAsMemoryImage, (uint32_t image));
TITLE_IMPORT(0x837FE404, void, ImageCopyAttributes, (uint32_t image, uint32_t source));
// (texture, level, out) -> 0 on success.
TITLE_IMPORT(0x837FE408, uint32_t, GfxLockTextureLevel, (uint32_t texture, uint32_t level, GuestPtr<LockedLevel> out));
TITLE_IMPORT(0x837FE40C, void, GfxUnlockTextureLevel, (uint32_t texture, uint32_t level));
TITLE_IMPORT(0x837FE410, void, GfxBlockOnResource, (uint32_t resource));
// The graphics runtime's texture-header set-up.
TITLE_IMPORT(0x837FE414, uint32_t, GfxSetUpTextureHeader,
             (uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format, uint32_t a,
              uint32_t b, uint32_t c, uint32_t pitch, uint32_t header, uint32_t d, uint32_t e));
TITLE_IMPORT(0x837FE418, void, GfxRelocateResourceHeader, (uint32_t header, uint32_t base));
// (file, out width, out height) -> whether the file has a GIF signature.
TITLE_IMPORT(0x837FE41C, uint32_t, GifReadSize, (uint32_t file, GuestPtr<be<int32_t>> width, GuestPtr<be<int32_t>> height));
// (file, width, height, pixels, pitch): the PNG's alpha into the alpha bytes of 32-bit pixels.
TITLE_IMPORT(0x837FE420, uint32_t, PngReadAlpha, (uint32_t file, int32_t width, int32_t height, uint32_t pixels, int32_t pitch));
// (render device, image, pixels, width, height).
TITLE_IMPORT(0x837FE424, void, RenderDeviceSetupImageTexture,
             (uint32_t device, uint32_t image, uint32_t pixels, int32_t width, int32_t height));
// The memory image copy constructor (image, source) -> image.
TITLE_IMPORT(0x837FE434, uint32_t, MemoryImageCopyConstruct, (uint32_t image, uint32_t source));
// The run-time type test: the image as a texture image, or 0.
TITLE_IMPORT(0x837FE438, uint32_t, ImageAsTextureImage, (uint32_t image));
TITLE_IMPORT(0x837FE43C, void, DeleteFolderRecursive, (GuestPtr<StlString> path));
// (path, decoded image) and (path, decoded image, quality): the result is not used.
TITLE_IMPORT(0x837FE440, uint32_t, WritePngImage, (GuestPtr<StlString> path, uint32_t decoded));
TITLE_IMPORT(0x837FE444, uint32_t, WriteJpegImage, (GuestPtr<StlString> path, uint32_t decoded, int32_t quality));
inline constexpr uint32_t kMemoryImageSize = 112;
inline constexpr uint32_t kDecodedImageSize = 16;

// ---- Image transformation operations
TITLE_FUNCTION_AUTO(uint32_t, AppBaseBlendImages,
                    (GuestPtr<AppBase> app, uint32_t first, GuestPtr<Rect> firstRect, uint32_t second,
                     GuestPtr<Rect> secondRect, double factor));
TITLE_FUNCTION_AUTO(void, AppBaseTintImage, (GuestPtr<AppBase> app, uint32_t image, GuestPtr<Colour> colour));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseMakeTintedImage, (GuestPtr<AppBase> app, uint32_t image, GuestPtr<Colour> colour));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseExtractImageRegion, (GuestPtr<AppBase> app, uint32_t image, GuestPtr<Rect> rect));
TITLE_FUNCTION_AUTO(void, AppBaseMirrorImageHorizontally, (GuestPtr<AppBase> app, uint32_t image));
TITLE_FUNCTION_AUTO(void, AppBaseMirrorImageVertically, (GuestPtr<AppBase> app, uint32_t image));
TITLE_FUNCTION_AUTO(void, AppBaseShiftImageHue, (GuestPtr<AppBase> app, uint32_t image, int32_t delta));
// A new image holding the whole of the given one.
TITLE_FUNCTION_AUTO(uint32_t, AppBaseCopyImage, (GuestPtr<AppBase> app, uint32_t image));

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

// ---- Image memory report (a diagnostic reached through the vtable only)
TITLE_FUNCTION_AUTO(void, AppBaseDumpImageMemoryReport, (GuestPtr<AppBase> app));

// ---- Direct texture loading (the second argument is not used)
TITLE_FUNCTION_AUTO(uint32_t, AppBaseLoadPngTexture, (GuestPtr<AppBase> app, GuestPtr<StlString> path, uint32_t unused));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseLoadJpegTexture, (GuestPtr<AppBase> app, GuestPtr<StlString> path, uint32_t unused));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseLoadGifTexture, (GuestPtr<AppBase> app, GuestPtr<StlString> path, uint32_t unused));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseLoadPackedTexture, (GuestPtr<AppBase> app, GuestPtr<StlString> path, uint32_t unused));
// The image loading entry point: a new texture image for the path, or 0.
TITLE_FUNCTION_AUTO(uint32_t, AppBaseGetImage, (GuestPtr<AppBase> app, GuestPtr<StlString> path, uint32_t keepPixels));

namespace detail {
// A new texture image on the application's display, sized by MemoryImage::Create; 0 when the heap is
// exhausted.
uint32_t NewTextureImage(GuestPtr<AppBase> app, int32_t width, int32_t height);
// The path without its extension: the text before the last full stop when that full stop comes after
// the last separator ('\\' or '/'); otherwise the whole path.
std::string BaseName(std::string_view path);
// The hue shift of one pixel (alpha kept).
uint32_t ShiftPixelHue(uint32_t pixel, int32_t delta);
}  // namespace detail

}  // namespace title::app
