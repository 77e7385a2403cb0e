// The image codecs' entries: decoding image files, reading GIF and PNG data into pixels, writing PNG
// and JPEG files.
#pragma once

#include <cstdint>

#include "framework/images/decoded_image.h"
#include "framework/images/file_registry.h"
#include "rex/containers/string.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {

// (path, flag) -> a new decoded image, or null.
TITLE_IMPORT(0x824ED2D8, GuestPtr<DecodedImage>, DecodeImageFile, (GuestPtr<rex::stl::StlString> path, uint32_t flag));
// (file, width, height, pixels, pitch, mode): mode 1 one index byte per pixel, 0 the alpha bytes of
// 32-bit pixels.
TITLE_IMPORT(0x824EABA8, uint32_t, LoadGifFile,
             (GuestPtr<RegistryFile> file, int32_t width, int32_t height, GuestPtr<uint8_t> pixels, int32_t pitch,
              uint32_t mode));
// (file, out width, out height) -> whether the file has a GIF signature.
TITLE_IMPORT(0x824EA8E0, uint32_t, GifReadSize,
             (GuestPtr<RegistryFile> file, GuestPtr<be<int32_t>> width, GuestPtr<be<int32_t>> height));
// (file, width, height, pixels, pitch): the PNG's alpha into the alpha bytes of 32-bit pixels.
TITLE_IMPORT(0x837FE420, uint32_t, PngReadAlpha,
             (GuestPtr<RegistryFile> file, int32_t width, int32_t height, GuestPtr<uint8_t> pixels, int32_t pitch));
// (path, image) and (path, image, quality): the result is not used.
TITLE_IMPORT(0x837FE440, uint32_t, WritePngImage, (GuestPtr<rex::stl::StlString> path, GuestPtr<DecodedImage> image));
TITLE_IMPORT(0x837FE444, uint32_t, WriteJpegImage,
             (GuestPtr<rex::stl::StlString> path, GuestPtr<DecodedImage> image, int32_t quality));

}  // namespace title::framework
