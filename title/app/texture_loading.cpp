// Direct texture loading: PNG, JPEG (with an alpha companion) and GIF files decoded straight into the
// locked memory of a new texture, with no memory copy of the pixels.
//
// The PNG and JPEG decoders report errors through the C runtime's non-local exit: their error routines
// jump back to a recovery point around the decoding, which releases what the decoding left.
#include <cstddef>
#include <cstdio>
// (the JPEG library's headers need the C types above first)
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "app/app_base.h"
#include "app/app_data.h"
#include "app/app_files.h"
#include "app/app_images.h"
#include "app/app_internal.h"
#include "app/image_data.h"
#include "app/platform_display.h"
#include "framework/images/image_codecs.h"
#include "framework/images/memory_image.h"
#include "framework/images/texture_image.h"
#include "framework/renderer/texture_data.h"
#include "rex/calls.h"
#include "rex/containers/frame_text.h"
#include "rex/containers/string.h"
#include "rex/containers/vector.h"
#include "rex/crt.h"
#include "rex/crt/jump.h"
#include "rex/gfx/texture.h"
#include "rex/log.h"

namespace title::app {

using namespace framework;
using detail::PointerTo;
using rex::gfx::GfxTextureHeaderInit;
using rex::gfx::GfxTextureHeaderSetAddress;
using rex::gfx::LockedLevel;
using rex::crt::JumpBuffer;
using rex::gfx::Texture;

namespace detail {
std::string BaseName(std::string_view path) {
  const size_t dot = path.rfind('.');
  const size_t separator = path.find_last_of("\\/");
  if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator)) {
    return std::string(path);
  }
  return std::string(path.substr(0, dot));
}
}  // namespace detail

namespace {


rex::Logger Log() {
  static const rex::Logger logger = rex::LogCategory("app");
  return logger;
}

GuestPtr<RegistryFile> Open(std::string_view name) {
  rex::GuestFrame frame(rex::CallingContext());
  return FileLayerOpen(rex::stl::FrameCText(frame, name), rex::stl::FrameCText(frame, data::kReadMode));
}

bool Exists(std::string_view name) {
  const GuestPtr<RegistryFile> file = Open(name);
  if (file) FileLayerClose(file);
  return static_cast<bool>(file);
}

bool SaneSize(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= data::kMaxTextureSide && height <= data::kMaxTextureSide;
}

// A texture being filled: the image, its first texture and the locked level.
struct Target {
  GuestPtr<TextureImage> image;
  GuestPtr<Texture> texture;
  GuestPtr<uint8_t> bits;  // the first row
  int32_t pitch;
};

void DeleteImage(GuestPtr<TextureImage> image) { detail::DeleteObject<ImageVt>(image); }

// The texture image with its texture data, and level 0 of its first texture locked.
// A row must hold bytesPerPixel × width bytes; a texture whose rows are narrower is refused. Returns
// false (with nothing left behind) on failure.
bool CreateAndLock(GuestPtr<AppBase> app, GuestPtr<StlString> path, int32_t width, int32_t height, bool indexed,
                   Target& target) {
  GuestPtr<TextureImage> image = detail::TryAllocate<TextureImage>();
  if (!image) return false;
  image = TextureImageConstruct(image, app->display);
  MemoryImage& memory = image->memoryImage;
  rex::stl::Assign(PointerTo(memory.image.path), rex::stl::Read(path));
  memory.image.width = width;
  memory.image.height = height;
  memory.bits = nullptr;
  if (indexed) memory.imageFlags = memory.imageFlags | kImageFlagAlpha8Texture;
  GuestPtr<TextureData> record = detail::TryAllocate<TextureData>();
  if (!record) {
    DeleteImage(image);
    return false;
  }
  record = TextureDataConstruct(record);
  memory.textureData = record;
  TextureDataCreateTextures(record, image);
  const GuestPtr<Texture> texture = record->pieces.empty() ? GuestPtr<Texture>(nullptr) : record->pieces.at(0)->texture;
  if (!texture) {
    DeleteImage(image);
    return false;
  }
  rex::GuestFrame frame(rex::CallingContext());
  const auto level = frame.Allocate<LockedLevel>();
  if (GfxTextureHeaderInit(texture, 0, level, nullptr, 0) != 0) {
    DeleteImage(image);
    return false;
  }
  const int64_t row = int64_t{width} * (indexed ? 1 : 4);
  if (level->pitch < row || !level->bits) {
    Log().warn("texture for {} refused: rows of {} bytes for {} pixels", rex::stl::Read(path),
               static_cast<int32_t>(level->pitch), width);
    GfxTextureHeaderSetAddress(texture, 0);
    DeleteImage(image);
    return false;
  }
  target = Target{image, texture, level->bits, level->pitch};
  return true;
}

void Unlock(const Target& target) { GfxTextureHeaderSetAddress(target.texture, 0); }

// ---- PNG

// The PNG library's input: blocks read through the file layer into a guest buffer.
struct PngInput {
  GuestPtr<RegistryFile> file;
  GuestPtr<uint8_t> buffer;  // kCodecBlockSize bytes
};

void PngRead(png_structp png, png_bytep data, size_t length) {
  auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
  while (length > 0) {
    const int32_t want = static_cast<int32_t>(std::min<size_t>(length, data::kCodecBlockSize));
    if (FileLayerRead(input->buffer, 1, want, input->file) != want) png_error(png, data::kPngReadError.data());
    std::memcpy(data, input->buffer.get(), static_cast<size_t>(want));
    data += want;
    length -= static_cast<size_t>(want);
  }
}

// The PNG library's errors end the decoding at its recovery point; its warnings are logged.
void PngError(png_structp png, png_const_charp message) {
  Log().warn("PNG: {}", message);
  rex::crt::LongJumpTo(*static_cast<JumpBuffer*>(png_get_error_ptr(png)), 1);
}
void PngWarning(png_structp, png_const_charp message) { Log().warn("PNG: {}", message); }

// Decodes into a new texture; null on any failure.
GuestPtr<TextureImage> DecodePng(GuestPtr<AppBase> app, GuestPtr<StlString> path, PngInput* input) {
  JumpBuffer jump{};
  png_structp png = nullptr;
  png_infop info = nullptr;
  Target target{};  // what the recovery point releases
  bool decoded = false;
  const int32_t failed = rex::crt::SetJump(jump, [&] {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &jump, PngError, PngWarning);
    if (!png) return;
    info = png_create_info_struct(png);
    if (!info) return;
    png_set_read_fn(png, input, PngRead);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour_type = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour_type, &interlace, nullptr, nullptr);
    // Alpha, red, green, blue, eight bits each, for every colour type: palettes and small grey depths
    // expanded and transparency turned into alpha, 16-bit samples cut to 8, grey widened to RGB, an
    // opaque filler in front of images without alpha, and alpha moved in front of the colour.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    png_set_swap_alpha(png);
    png_set_gray_to_rgb(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const bool fits = SaneSize(width, height) && png_get_rowbytes(png, info) == size_t{width} * 4 &&
                      png_get_bit_depth(png, info) == 8 && png_get_channels(png, info) == 4;
    if (!fits || !CreateAndLock(app, path, static_cast<int32_t>(width), static_cast<int32_t>(height), false, target)) {
      return;
    }
    // Interlaced images: every pass adds its pixels to the rows already in the texture.
    for (int pass = 0; pass < passes; ++pass) {
      for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, target.bits.get() + size_t{y} * target.pitch, nullptr);
    }
    png_read_end(png, nullptr);
    decoded = true;
  });
  if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (failed || !decoded) {
    if (target.texture) Unlock(target);
    if (target.image) DeleteImage(target.image);
    return nullptr;
  }
  Unlock(target);
  target.image->memoryImage.hasTranslucent = 1;
  return target.image;
}

// ---- JPEG

struct JpegInput {
  jpeg_source_mgr manager;  // first: the library sees this record as its source
  GuestPtr<RegistryFile> file;
  GuestPtr<uint8_t> buffer;  // kCodecBlockSize bytes
  JOCTET block[data::kCodecBlockSize];
  bool start;
};

struct JpegErrors {
  jpeg_error_mgr manager;  // first: the library sees this record as its error manager
  JumpBuffer jump;         // the recovery point
};

void JpegErrorExit(j_common_ptr info) {
  (*info->err->output_message)(info);
  rex::crt::LongJumpTo(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void JpegOutputMessage(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  Log().warn("JPEG: {}", text);
}

void JpegInitSource(j_decompress_ptr info) { reinterpret_cast<JpegInput*>(info->src)->start = true; }

boolean JpegFillInput(j_decompress_ptr info) {
  auto* input = reinterpret_cast<JpegInput*>(info->src);
  int32_t n = FileLayerRead(input->buffer, 1, static_cast<int32_t>(data::kCodecBlockSize), input->file);
  if (n > 0) std::memcpy(input->block, input->buffer.get(), static_cast<size_t>(n));
  if (n <= 0) {
    if (input->start) {
      info->err->msg_code = JERR_INPUT_EMPTY;
      (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info));
    }
    info->err->msg_code = JWRN_JPEG_EOF;
    (*info->err->emit_message)(reinterpret_cast<j_common_ptr>(info), -1);
    input->block[0] = 0xFF;
    input->block[1] = JPEG_EOI;
    n = 2;
  }
  input->manager.next_input_byte = input->block;
  input->manager.bytes_in_buffer = static_cast<size_t>(n);
  input->start = false;
  return TRUE;
}

void JpegSkipInput(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  auto* input = reinterpret_cast<JpegInput*>(info->src);
  while (count > static_cast<long>(input->manager.bytes_in_buffer)) {
    count -= static_cast<long>(input->manager.bytes_in_buffer);
    JpegFillInput(info);
  }
  input->manager.next_input_byte += count;
  input->manager.bytes_in_buffer -= static_cast<size_t>(count);
}

void JpegTermSource(j_decompress_ptr) {}

// Decodes into a new texture (opaque pixels); null on any failure.
GuestPtr<TextureImage> DecodeJpeg(GuestPtr<AppBase> app, GuestPtr<StlString> path, JpegInput* input, Target* out) {
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegErrorExit;
  errors.manager.output_message = JpegOutputMessage;
  Target target{};  // what the recovery point releases
  bool decoded = false;
  const int32_t failed = rex::crt::SetJump(errors.jump, [&] {
    jpeg_create_decompress(&info);
    input->manager.init_source = JpegInitSource;
    input->manager.fill_input_buffer = JpegFillInput;
    input->manager.skip_input_data = JpegSkipInput;
    input->manager.resync_to_restart = jpeg_resync_to_restart;
    input->manager.term_source = JpegTermSource;
    input->manager.bytes_in_buffer = 0;
    input->manager.next_input_byte = nullptr;
    info.src = &input->manager;
    jpeg_read_header(&info, TRUE);
    // Red, green, blue samples: colour and grey files convert; other colour spaces (CMYK, YCCK) are
    // refused below because they do not decode to three components.
    if (info.jpeg_color_space == JCS_GRAYSCALE || info.jpeg_color_space == JCS_YCbCr) info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const int32_t width = static_cast<int32_t>(info.output_width);
    const int32_t height = static_cast<int32_t>(info.output_height);
    if (info.output_components != 3 || info.out_color_space != JCS_RGB ||
        !SaneSize(info.output_width, info.output_height)) {
      Log().warn("JPEG {} refused: {} components", rex::stl::Read(path), info.output_components);
      return;
    }
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                info.output_width * 3, 1);
    if (!CreateAndLock(app, path, width, height, false, target)) return;
    while (info.output_scanline < info.output_height) {
      uint8_t* out_row = target.bits.get() + size_t{info.output_scanline} * target.pitch;
      if (jpeg_read_scanlines(&info, row, 1) != 1) break;
      const JSAMPLE* in = row[0];
      for (int32_t x = 0; x < width; ++x) {
        out_row[4 * x] = 0xFF;
        out_row[4 * x + 1] = in[3 * x];
        out_row[4 * x + 2] = in[3 * x + 1];
        out_row[4 * x + 3] = in[3 * x + 2];
      }
    }
    jpeg_finish_decompress(&info);
    decoded = true;
  });
  jpeg_destroy_decompress(&info);
  if (failed || !decoded) {
    if (target.texture) Unlock(target);
    if (target.image) DeleteImage(target.image);
    return nullptr;
  }
  *out = target;
  return target.image;
}

}  // namespace

GuestPtr<TextureImage> AppBaseLoadPngTextureBody(GuestPtr<AppBase> app, GuestPtr<StlString> path, uint32_t) {
  const std::string base = detail::BaseName(rex::stl::Read(path));
  const GuestPtr<RegistryFile> file = Open(base + std::string(data::kPngSuffix));
  if (!file) return nullptr;
  PngInput input{file, GuestPtr<uint8_t>(rex::crt::Malloc(data::kCodecBlockSize))};
  const GuestPtr<TextureImage> image = input.buffer ? DecodePng(app, path, &input) : GuestPtr<TextureImage>(nullptr);
  if (input.buffer) rex::crt::Free(input.buffer.address());
  FileLayerClose(file);
  return image;
}
TITLE_ENTRY(AppBaseLoadPngTexture);

GuestPtr<TextureImage> AppBaseLoadJpegTextureBody(GuestPtr<AppBase> app, GuestPtr<StlString> path, uint32_t) {
  const std::string base = detail::BaseName(rex::stl::Read(path));
  if (Exists(base + std::string(data::kJpegOtherSuffix))) return nullptr;
  const GuestPtr<RegistryFile> file = Open(base + std::string(data::kJpegSuffix));
  if (!file) return nullptr;
  const GuestPtr<RegistryFile> gif_alpha = Open(base + std::string(data::kJpegGifAlphaSuffix));
  const GuestPtr<RegistryFile> png_alpha =
      gif_alpha ? GuestPtr<RegistryFile>(nullptr) : Open(base + std::string(data::kJpegPngAlphaSuffix));
  auto* input = new JpegInput{};
  input->file = file;
  input->buffer = GuestPtr<uint8_t>(rex::crt::Malloc(data::kCodecBlockSize));
  Target target{};
  const GuestPtr<TextureImage> image =
      input->buffer ? DecodeJpeg(app, path, input, &target) : GuestPtr<TextureImage>(nullptr);
  if (input->buffer) rex::crt::Free(input->buffer.address());
  delete input;
  FileLayerClose(file);
  if (image) {
    // Alpha from the companion; without one the pixels stay opaque.
    const int32_t width = image->memoryImage.image.width;
    const int32_t height = image->memoryImage.image.height;
    if (gif_alpha) {
      LoadGifFile(gif_alpha, width, height, target.bits, target.pitch, 0);
    } else if (png_alpha) {
      PngReadAlpha(png_alpha, width, height, target.bits, target.pitch);
    }
    Unlock(target);
    image->memoryImage.hasTranslucent = 1;
  }
  // Both companions are closed here, also when the JPEG itself failed.
  if (gif_alpha) FileLayerClose(gif_alpha);
  if (png_alpha) FileLayerClose(png_alpha);
  return image;
}
TITLE_ENTRY(AppBaseLoadJpegTexture);

GuestPtr<TextureImage> AppBaseLoadGifTextureBody(GuestPtr<AppBase> app, GuestPtr<StlString> path, uint32_t) {
  const std::string base = detail::BaseName(rex::stl::Read(path));
  for (std::string_view other : data::kGifOtherSuffixes) {
    if (Exists(base + std::string(other))) return nullptr;
  }
  const GuestPtr<RegistryFile> file = Open(base + std::string(data::kGifSuffix));
  if (!file) return nullptr;
  int32_t width = 0, height = 0;
  {
    rex::GuestFrame frame(rex::CallingContext());
    const auto w = frame.Allocate<be<int32_t>>();
    const auto h = frame.Allocate<be<int32_t>>();
    if (GifReadSize(file, w, h)) {
      width = *w;
      height = *h;
    }
  }
  Target target{};
  if (!SaneSize(width, height) || !CreateAndLock(app, path, width, height, true, target)) {
    FileLayerClose(file);
    return nullptr;
  }
  LoadGifFile(file, width, height, target.bits, target.pitch, 1);
  Unlock(target);
  FileLayerClose(file);
  return target.image;
}
TITLE_ENTRY(AppBaseLoadGifTexture);

}  // namespace title::app
