// The image loading entry point: the direct loaders in a fixed order, then the generic decoders; and
// packed textures, used in place from the file registry's memory.
#include <cstring>
#include <string>

#include "app/app_base.h"
#include "app/app_files.h"
#include "app/app_images.h"
#include "app/app_imports.h"
#include "app/app_internal.h"
#include "app/image_data.h"
#include "rex/calls.h"
#include "rex/containers/string.h"
#include "rex/containers/vector.h"
#include "rex/crt.h"
#include "rex/log.h"

namespace title::app {

namespace {


// A packed texture's footer, checked against the bytes it describes.
struct Footer {
  int32_t width;
  int32_t height;
  uint32_t pitch;
};

bool ReadFooter(uint32_t data, uint32_t size, Footer& footer) {
  if (size < data::kPackedFooterSize) return false;
  const uint32_t at = data + size - data::kPackedFooterSize;
  footer = Footer{rex::Load<int32_t>(at), rex::Load<int32_t>(at + 4), rex::Load<uint32_t>(at + 8)};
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

uint32_t AppBaseLoadPackedTextureBody(GuestPtr<AppBase> app, GuestPtr<StlString> path, uint32_t) {
  const std::string requested = rex::stl::Read(path);
  const std::string name = detail::BaseName(requested) + std::string(data::kPackedExtension);
  const uint32_t registry = rex::Load<uint32_t>(kFileRegistryAddress);
  if (!registry) return 0;
  uint32_t data = 0, size = 0;
  {
    rex::GuestFrame frame(rex::detail::CallingContext());
    const uint32_t text = frame.Allocate(static_cast<uint32_t>(name.size() + 1));
    std::memcpy(rex::GuestToHost(text), name.data(), name.size());
    const auto data_out = frame.Allocate<be<uint32_t>>();
    const auto size_out = frame.Allocate<be<uint32_t>>();
    if (!FileRegistryFindFile(registry, text, data_out, size_out)) return 0;
    data = *data_out;
    size = *size_out;
  }
  Footer footer{};
  if (!ReadFooter(data, size, footer)) {
    rex::GetLoggerRaw("app")->warn("packed texture {} refused: its footer does not fit its {} bytes", name, size);
    return 0;
  }
  uint32_t image = detail::TryAllocate(kTextureImageSize);
  if (!image) return 0;
  image = TextureImageConstruct(image, app->display.address());
  rex::stl::Assign(GuestPtr<StlString>(image + kImagePath), requested);
  rex::Store<int32_t>(image + kImageWidth, footer.width);
  rex::Store<int32_t>(image + kImageHeight, footer.height);
  rex::Store<uint32_t>(image + kMemoryImageBits, 0);
  rex::Store<uint8_t>(image + kTextureImageTextureOnly, 1);

  uint32_t record = detail::TryAllocate(kTextureDataSize);
  const uint32_t header = detail::TryAllocate(kTextureHeaderSize);
  if (!record || !header) {
    if (record) rex::crt::OperatorDelete(record);
    if (header) rex::crt::OperatorDelete(header);
    detail::DeleteObject(image);
    return 0;
  }
  record = TextureDataConstruct(record);
  rex::Store<int32_t>(record + kTextureDataWidth, footer.width);
  rex::Store<int32_t>(record + kTextureDataHeight, footer.height);
  rex::Store<int32_t>(record + kTextureDataPiecesAcross, 1);
  rex::Store<int32_t>(record + kTextureDataPiecesDown, 1);
  rex::Store<int32_t>(record + kTextureDataPieceWidth, footer.width);
  rex::Store<int32_t>(record + kTextureDataPieceHeight, footer.height);
  rex::Store<int32_t>(record + kTextureDataFormat, 1);
  rex::Store<int32_t>(record + kTextureDataBytes, 0);
  rex::Store<float>(record + kTextureDataMaxU, data::kPackedTextureMaxCoordinate);
  rex::Store<float>(record + kTextureDataMaxV, data::kPackedTextureMaxCoordinate);
  rex::Store<uint32_t>(record + kTextureDataImageFlags, rex::Load<uint32_t>(image + kMemoryImageFlags));
  rex::Store<uint32_t>(image + kMemoryImageTextureData, record);

  std::memset(rex::GuestToHost(header), 0, kTextureHeaderSize);
  TexturePiece piece{};
  piece.texture = header;
  piece.width = footer.width;
  piece.height = footer.height;
  piece.inUse = 1;
  rex::stl::VectorPushBack(GuestPtr<rex::stl::StlVector>(record + kTextureDataPieces), piece);
  GfxBlockOnResource(header);
  GfxSetUpTextureHeader(static_cast<uint32_t>(footer.width), static_cast<uint32_t>(footer.height), 1, 4,
                        kTextureFormatDxt5, 0, 0, 0xFFFFFFFFu, footer.pitch, header, 0, 0);
  // The texture's bytes stay where the registry holds them.
  GfxRelocateResourceHeader(header, data);
  return image;
}

uint32_t AppBaseGetImageBody(GuestPtr<AppBase> app, GuestPtr<StlString> path, uint32_t keepPixels) {
  if (uint32_t image = AppBaseLoadPackedTexture(app, path, keepPixels)) return image;
  if (uint32_t image = AppBaseLoadPngTexture(app, path, keepPixels)) return image;
  if (uint32_t image = AppBaseLoadJpegTexture(app, path, keepPixels)) return image;
  if (uint32_t image = AppBaseLoadGifTexture(app, path, keepPixels)) return image;
  const uint32_t decoded = DecodeImageFile(path, 1);
  if (!decoded) return 0;
  const int32_t width = rex::Load<int32_t>(decoded + kDecodedImageWidth);
  const int32_t height = rex::Load<int32_t>(decoded + kDecodedImageHeight);
  const uint32_t decoded_bits = rex::Load<uint32_t>(decoded + kDecodedImageBits);
  uint32_t image = detail::TryAllocate(kTextureImageSize);
  if (!image) {
    detail::DeleteObject(decoded);
    return 0;
  }
  image = TextureImageConstruct(image, app->display.address());
  rex::stl::Assign(GuestPtr<StlString>(image + kImagePath), rex::stl::Read(path));
  uint32_t source = decoded_bits;
  if (keepPixels) {
    rex::CallVirtual(image, kImageSetPixelsSlot, decoded_bits, width, height, keepPixels);
    source = MemoryImageGetBits(image);
  }
  const uint32_t device = rex::Load<uint32_t>(app->display.address() + kDisplayRenderDevice);
  RenderDeviceSetupImageTexture(device, image, source, width, height);
  detail::DeleteObject(decoded);
  // Without keep-pixels the decoded pixels are gone: the image keeps only its texture.
  if (!keepPixels) rex::Store<uint32_t>(image + kMemoryImageBits, 0);
  return image;
}

}  // namespace title::app
