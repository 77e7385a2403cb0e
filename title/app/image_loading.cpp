// The image loading entry point: the direct loaders in a fixed order, then the generic decoders; and
// packed textures, used in place from the file registry's memory.
#include <cstring>
#include <string>

#include "app/app_base.h"
#include "app/app_files.h"
#include "app/app_images.h"
#include "app/app_internal.h"
#include "app/image_data.h"
#include "app/platform_display.h"
#include "framework/images/decoded_image.h"
#include "framework/images/file_registry.h"
#include "framework/images/image_codecs.h"
#include "framework/images/memory_image.h"
#include "framework/images/texture_image.h"
#include "framework/renderer/render_device.h"
#include "framework/renderer/texture_data.h"
#include "rex/calls.h"
#include "rex/containers/frame_text.h"
#include "rex/containers/string.h"
#include "rex/containers/vector.h"
#include "rex/crt.h"
#include "rex/gfx/texture.h"
#include "rex/log.h"

namespace title::app {

using namespace framework;
using detail::PointerTo;

namespace {


// A packed texture's footer, checked against the bytes it describes.
struct Footer {
  int32_t width;
  int32_t height;
  uint32_t pitch;
};

bool ReadFooter(GuestPtr<uint8_t> data, uint32_t size, Footer& footer) {
  if (size < data::kPackedFooterSize) return false;
  const uint8_t* at = data.get() + (size - data::kPackedFooterSize);
  footer = Footer{rex::LoadBE<int32_t>(at), rex::LoadBE<int32_t>(at + 4), rex::LoadBE<uint32_t>(at + 8)};
  if (footer.width <= 0 || footer.height <= 0 || footer.width > data::kMaxTextureSide ||
      footer.height > data::kMaxTextureSide) {
    return false;
  }
  // Compressed rows of 4 × 4 blocks: a row of blocks needs at least the blocks across, and the texture
  // bytes before the footer must hold every row of blocks.
  const uint64_t blocks_across = (static_cast<uint64_t>(footer.width) + 3) / 4;
  const uint64_t block_rows = (static_cast<uint64_t>(footer.height) + 3) / 4;
  return footer.pitch >= blocks_across * data::kPackedBlockBytes &&
         uint64_t{footer.pitch} * block_rows <= size - data::kPackedFooterSize;
}

}  // namespace

GuestPtr<TextureImage> AppBaseLoadPackedTextureBody(GuestPtr<AppBase> app, GuestPtr<StlString> path, uint32_t) {
  const std::string requested = rex::stl::Read(path);
  const std::string name = detail::BaseName(requested) + std::string(data::kPackedExtension);
  const GuestPtr<FileRegistry> registry = GlobalFileRegistry();
  if (!registry) return nullptr;
  GuestPtr<uint8_t> data = nullptr;
  uint32_t size = 0;
  {
    rex::GuestFrame frame(rex::CallingContext());
    const GuestPtr<char> text = rex::stl::FrameCText(frame, name);
    const auto data_out = frame.Allocate<GuestPtr<uint8_t>>();
    const auto size_out = frame.Allocate<be<uint32_t>>();
    if (!FileRegistryFindFile(registry, text, data_out, size_out)) return nullptr;
    data = *data_out;
    size = *size_out;
  }
  Footer footer{};
  if (!ReadFooter(data, size, footer)) {
    rex::LogCategory("app").warn("packed texture {} refused: its footer does not fit its {} bytes", name, size);
    return nullptr;
  }
  GuestPtr<TextureImage> image = detail::TryAllocate<TextureImage>();
  if (!image) return nullptr;
  image = TextureImageConstruct(image, app->display);
  MemoryImage& memory = image->memoryImage;
  rex::stl::Assign(PointerTo(memory.image.path), requested);
  memory.image.width = footer.width;
  memory.image.height = footer.height;
  memory.bits = nullptr;
  image->noMemoryAccess = 1;

  GuestPtr<TextureData> record = detail::TryAllocate<TextureData>();
  const GuestPtr<rex::gfx::Texture> header = detail::TryAllocate<rex::gfx::Texture>();
  if (!record || !header) {
    if (record) rex::crt::OperatorDelete(record.address());
    if (header) rex::crt::OperatorDelete(header.address());
    detail::DeleteObject<ImageVt>(image);
    return nullptr;
  }
  record = TextureDataConstruct(record);
  record->builtWidth = footer.width;
  record->builtHeight = footer.height;
  record->columns = 1;
  record->rows = 1;
  record->pieceWidth = footer.width;
  record->pieceHeight = footer.height;
  record->format = kTextureFormatArgb8888;
  record->textureBytes = 0;
  record->maxU = data::kPackedTextureMaxCoordinate;
  record->maxV = data::kPackedTextureMaxCoordinate;
  record->builtFlags = memory.imageFlags.get();
  memory.textureData = record;

  std::memset(header.get(), 0, rex::gfx::kTextureHeaderSize);
  TexturePiece piece{};
  piece.texture = header;
  piece.width = footer.width;
  piece.height = footer.height;
  piece.ownsHeader = 1;
  rex::stl::VectorPushBack(PointerTo(record->pieces), piece);
  rex::gfx::GfxBlockOnResource(header);
  rex::gfx::GfxRelocateResourceHeaderB(static_cast<uint32_t>(footer.width), static_cast<uint32_t>(footer.height), 1,
                                       4, rex::gfx::kTextureFormatDxt5, 0, 0, 0xFFFFFFFFu, footer.pitch, header, 0, 0);
  // The texture's bytes stay where the registry holds them.
  rex::gfx::GfxRelocateResourceHeader(header, data);
  return image;
}
TITLE_ENTRY(AppBaseLoadPackedTexture);

GuestPtr<TextureImage> AppBaseGetImageBody(GuestPtr<AppBase> app, GuestPtr<StlString> path, uint32_t keepPixels) {
  if (GuestPtr<TextureImage> image = AppBaseLoadPackedTexture(app, path, keepPixels)) return image;
  if (GuestPtr<TextureImage> image = AppBaseLoadPngTexture(app, path, keepPixels)) return image;
  if (GuestPtr<TextureImage> image = AppBaseLoadJpegTexture(app, path, keepPixels)) return image;
  if (GuestPtr<TextureImage> image = AppBaseLoadGifTexture(app, path, keepPixels)) return image;
  const GuestPtr<DecodedImage> decoded = DecodeImageFile(path, 1);
  if (!decoded) return nullptr;
  const int32_t width = decoded->width;
  const int32_t height = decoded->height;
  const GuestPtr<be<uint32_t>> decoded_bits = decoded->bits;
  GuestPtr<TextureImage> image = detail::TryAllocate<TextureImage>();
  if (!image) {
    detail::DeleteObject<DecodedImageVt>(decoded);
    return nullptr;
  }
  image = TextureImageConstruct(image, app->display);
  rex::stl::Assign(PointerTo(image->memoryImage.image.path), rex::stl::Read(path));
  GuestPtr<be<uint32_t>> source = decoded_bits;
  if (keepPixels) {
    MemoryImageVt::SetPixels(image, decoded_bits, width, height, keepPixels);
    source = MemoryImageGetBits(image);
  }
  RenderDeviceSetupImageTexture(app->display->renderDevice, image, source, width, height);
  detail::DeleteObject<DecodedImageVt>(decoded);
  // Without keep-pixels the decoded pixels are gone: the image keeps only its texture.
  if (!keepPixels) image->memoryImage.bits = nullptr;
  return image;
}
TITLE_ENTRY(AppBaseGetImage);

}  // namespace title::app
