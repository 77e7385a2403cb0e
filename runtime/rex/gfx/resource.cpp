#include "rex/gfx/resource.h"

#include <cstring>
#include <optional>

#include "rex/atomic.h"
#include "rex/gfx/runtime_state.h"
#include "rex/heaps/physical_heap.h"
#include "rex/log.h"

namespace rex::gfx {
namespace {

using detail::FindResource;
using detail::FormatInfo;
using detail::HostResource;
using detail::RuntimeState;
using detail::State;

constexpr uint32_t KindWord(ResourceKind kind) { return kResourceMarker | static_cast<uint32_t>(kind); }

// The format and size of a new image, or nothing (logged).
std::optional<FormatInfo> CheckImage(const char* what, uint32_t width, uint32_t height, uint32_t format) {
  const auto info = detail::LookUpFormat(format);
  if (!info) {
    RuntimeLog().error("{}: unknown texel format {:08X}", what, format);
    return std::nullopt;
  }
  if (width == 0 || height == 0 || width > kMaxTextureSide || height > kMaxTextureSide) {
    RuntimeLog().error("{}: a side of {} x {} lies outside 1..{}", what, width, height, kMaxTextureSide);
    return std::nullopt;
  }
  return info;
}

// A header of the system heap, registered with its host record.
GuestPtr<Resource> NewHeader(ResourceKind kind, const char* what) {
  const uint32_t address = SystemHeapAlloc(kTextureHeaderSize);
  if (address == 0) {
    RuntimeLog().error("{}: no memory for a resource header", what);
    return nullptr;
  }
  const GuestPtr<Resource> header(address);
  std::memset(header.get(), 0, kTextureHeaderSize);
  header->kind = KindWord(kind);
  header->reference_count = 1;
  header->levels = 1;
  HostResource host;
  host.kind = kind;
  State().resources[address] = std::move(host);
  return header;
}

// A texture or surface with texels of its own.
GuestPtr<Resource> NewImage(ResourceKind kind, const char* what, uint32_t width, uint32_t height, uint32_t format,
                            uint32_t usage) {
  const auto info = CheckImage(what, width, height, format);
  if (!info) return nullptr;
  const uint32_t pitch = detail::DefaultPitch(*info, width);
  uint32_t size = pitch * detail::StoredRows(*info, height);
  if (kind == ResourceKind::kSurface) size = (size + kSurfaceTileBytes - 1) / kSurfaceTileBytes * kSurfaceTileBytes;
  std::lock_guard lock(State().mutex);
  const uint32_t texels = PhysicalHeap().Allocate(size, kPhysicalDefaultAlignment);
  if (texels == 0) {
    RuntimeLog().error("{}: no physical memory for {} bytes of texels", what, size);
    return nullptr;
  }
  std::memset(GuestToHost(texels), 0, size);
  const GuestPtr<Resource> header = NewHeader(kind, what);
  if (!header) {
    PhysicalHeap().Free(texels);
    return nullptr;
  }
  header->format = format;
  header->width = width;
  header->height = height;
  header->pitch = pitch;
  header->texels = GuestPtr<uint8_t>(texels);
  header->usage = usage;
  header->size = size;
  header->flags = kResourceOwnsTexels;
  return header;
}

void Destroy(GuestPtr<Resource> header) {
  RuntimeState& state = State();
  const uint32_t address = header.address();
  auto it = state.resources.find(address);
  const bool title_header = it != state.resources.end() && it->second.title_header;
  if (it != state.resources.end()) state.resources.erase(it);
  if (header->flags.get() & kResourceOwnsTexels) PhysicalHeap().Free(header->texels.address());
  const uint32_t source = header->source.get();
  const bool level_surface = header->kind.get() == KindWord(ResourceKind::kSurface) && source != 0;
  header->kind = 0;
  if (!title_header) SystemHeapFree(address);
  if (level_surface) GfxResourceRelease(GuestPtr<Resource>(source));
}

// A texture or surface for the level queries (level 0 only), or null (logged).
GuestPtr<Resource> LevelOf(const char* what, GuestPtr<Resource> resource, uint32_t level) {
  const HostResource* host = FindResource(resource.address());
  if (!host || (host->kind != ResourceKind::kTexture && host->kind != ResourceKind::kSurface)) {
    RuntimeLog().error("{}: {:08X} is not a texture or surface", what, resource.address());
    return nullptr;
  }
  if (level != 0) {
    RuntimeLog().error("{}: level {} of a one-level resource", what, level);
    return nullptr;
  }
  return resource;
}

void Describe(GuestPtr<Resource> resource, GuestPtr<LevelDescription> out) {
  std::memset(out.get(), 0, sizeof(LevelDescription));
  out->format = resource->format.get();
  out->width = resource->width.get();
  out->height = resource->height.get();
  out->pitch = resource->pitch.get();
  out->size = resource->size.get();
  out->kind = resource->kind.get() & 0xFFFF;
}

uint32_t Lock(const char* what, GuestPtr<Resource> resource, uint32_t level, GuestPtr<LockedLevel> out) {
  std::lock_guard lock(State().mutex);
  if (!LevelOf(what, resource, level) || !out) return 1;
  if (!resource->texels) {
    RuntimeLog().error("{}: {:08X} has no texels", what, resource.address());
    return 1;
  }
  out->pitch = static_cast<int32_t>(resource->pitch.get());
  out->bits = resource->texels;
  resource->lock_count = 1;
  return 0;
}

void Unlock(GuestPtr<Resource> resource) {
  std::lock_guard lock(State().mutex);
  HostResource* host = FindResource(resource.address());
  if (!host) {
    RuntimeLog().error("unlock of {:08X}, which is not a texture or surface", resource.address());
    return;
  }
  resource->lock_count = 0;
  host->decoded.clear();  // the texels may have changed
}

struct ShaderRow {
  uint32_t microcode;
  PixelShaderRole role;
};
// The pixel shaders of the display set-up, by microcode address.
constexpr ShaderRow kPixelShaders[] = {
    {0x8206D320, PixelShaderRole::kTexturedTimesColour},
    {0x8206D460, PixelShaderRole::kUntextured},
    {0x8206D508, PixelShaderRole::kAdjusted},
    {0x8206D6C8, PixelShaderRole::kTexturedFallback},
    {0x8206D8A0, PixelShaderRole::kTexturedFallback},
    {0x8206DEF0, PixelShaderRole::kReduction16},
    {0x8206DA28, PixelShaderRole::kBlur},
    {0x8206DD28, PixelShaderRole::kOffset},
    {0x8206E298, PixelShaderRole::kSmooth},
    {0x8206E598, PixelShaderRole::kTexturedFallback},
    {0x8206E708, PixelShaderRole::kTexturedFallback},
    {0x8206E878, PixelShaderRole::kTexturedFallback},
    {0x8206E960, PixelShaderRole::kTinted},
};
constexpr uint32_t kScreenPixelsVertexShader = 0x8206D0C0;
constexpr uint32_t kFullScreenVertexShader = 0x8206D208;

}  // namespace

PixelShaderRole PixelShaderRoleOf(uint32_t microcode) {
  for (const ShaderRow& row : kPixelShaders) {
    if (row.microcode == microcode) return row.role;
  }
  return PixelShaderRole::kTexturedFallback;
}

VertexShaderRole VertexShaderRoleOf(uint32_t microcode) {
  if (microcode == kFullScreenVertexShader) return VertexShaderRole::kFullScreen;
  return VertexShaderRole::kScreenPixels;
}

GuestPtr<Texture> GfxCreateTextureBody(uint32_t width, uint32_t height, uint32_t, uint32_t, uint32_t usage,
                                       uint32_t format, uint32_t, uint32_t) {
  return NewImage(ResourceKind::kTexture, "GfxCreateTexture", width, height, format, usage).cast<Texture>();
}
TITLE_ENTRY(GfxCreateTexture);

GuestPtr<Surface> GfxCreateSurfaceOrTargetBody(uint32_t width, uint32_t height, uint32_t format, uint32_t,
                                               GuestPtr<SurfaceParameters>) {
  return NewImage(ResourceKind::kSurface, "GfxCreateSurfaceOrTarget", width, height, format, 0).cast<Surface>();
}
TITLE_ENTRY(GfxCreateSurfaceOrTarget);

GuestPtr<Surface> GfxCreateObject7468Body(GuestPtr<Texture> texture, uint32_t level) {
  std::lock_guard lock(State().mutex);
  if (!FindResource(texture.address(), ResourceKind::kTexture)) {
    RuntimeLog().error("GfxCreateObject7468: {:08X} is not a texture", texture.address());
    return nullptr;
  }
  if (level != 0) {
    RuntimeLog().error("GfxCreateObject7468: level {} of a one-level texture", level);
    return nullptr;
  }
  const GuestPtr<Resource> surface = NewHeader(ResourceKind::kSurface, "GfxCreateObject7468");
  if (!surface) return nullptr;
  const Resource& source = texture->header;
  surface->format = source.format.get();
  surface->width = source.width.get();
  surface->height = source.height.get();
  surface->pitch = source.pitch.get();
  surface->texels = source.texels;
  surface->size = source.size.get();
  surface->source = texture.address();
  GfxResourceAddRef(texture);
  return surface.cast<Surface>();
}
TITLE_ENTRY(GfxCreateObject7468);

GuestPtr<Resource> GfxCreateVertexDeclarationBody(GuestPtr<VertexElementRecord> elements) {
  std::vector<VertexElement> decoded;
  bool ended = false;
  for (uint32_t i = 0; elements && i <= kMaxVertexElements; ++i) {
    const VertexElementRecord& record = elements[i];
    if (record.stream.get() == kVertexElementEndStream) {
      ended = true;
      break;
    }
    decoded.push_back(VertexElement{record.stream.get(), record.offset.get(), record.type.get(), record.method,
                                    record.usage, record.usage_index});
  }
  if (!ended) {
    RuntimeLog().error("GfxCreateVertexDeclaration: no end marker within {} elements", kMaxVertexElements);
    return nullptr;
  }
  std::lock_guard lock(State().mutex);
  const GuestPtr<Resource> header = NewHeader(ResourceKind::kVertexDeclaration, "GfxCreateVertexDeclaration");
  if (!header) return nullptr;
  header->source = static_cast<uint32_t>(decoded.size());
  State().resources[header.address()].elements = std::move(decoded);
  return header;
}
TITLE_ENTRY(GfxCreateVertexDeclaration);

GuestPtr<Resource> GfxCreateResourceABody(GuestPtr<uint8_t> microcode) {
  if (!microcode) {
    RuntimeLog().error("GfxCreateResourceA: no microcode");
    return nullptr;
  }
  const PixelShaderRole role = PixelShaderRoleOf(microcode.address());
  if ((role == PixelShaderRole::kTexturedFallback || role == PixelShaderRole::kTinted) &&
      detail::FirstTime(fmt::format("pixel shader {:08X}", microcode.address()))) {
    RuntimeLog().warn("pixel shader at {:08X} has no role of its own: drawn {}", microcode.address(),
                      role == PixelShaderRole::kTinted ? "tinted by pixel constant 0" : "textured times colour");
  }
  std::lock_guard lock(State().mutex);
  const GuestPtr<Resource> header = NewHeader(ResourceKind::kPixelShader, "GfxCreateResourceA");
  if (!header) return nullptr;
  header->texels = microcode;
  State().resources[header.address()].pixel_role = role;
  return header;
}
TITLE_ENTRY(GfxCreateResourceA);

GuestPtr<Resource> GfxCreateResourceB2Body(GuestPtr<uint8_t> microcode) {
  if (!microcode) {
    RuntimeLog().error("GfxCreateResourceB2: no microcode");
    return nullptr;
  }
  const uint32_t address = microcode.address();
  if (address != kScreenPixelsVertexShader && address != kFullScreenVertexShader &&
      detail::FirstTime(fmt::format("vertex shader {:08X}", address))) {
    RuntimeLog().warn("vertex shader at {:08X} has no role of its own: positions read as screen pixels", address);
  }
  std::lock_guard lock(State().mutex);
  const GuestPtr<Resource> header = NewHeader(ResourceKind::kVertexShader, "GfxCreateResourceB2");
  if (!header) return nullptr;
  header->texels = microcode;
  State().resources[header.address()].vertex_role = VertexShaderRoleOf(address);
  return header;
}
TITLE_ENTRY(GfxCreateResourceB2);

uint32_t GfxResourceAddRefBody(GuestPtr<Resource> resource) {
  std::lock_guard lock(State().mutex);
  if (!FindResource(resource.address())) {
    RuntimeLog().error("GfxResourceAddRef: {:08X} is not a live resource", resource.address());
    return 0;
  }
  return AtomicIncrementBE(resource->reference_count);
}
TITLE_ENTRY(GfxResourceAddRef);

uint32_t GfxResourceReleaseBody(GuestPtr<Resource> resource) {
  std::lock_guard lock(State().mutex);
  const HostResource* host = FindResource(resource.address());
  if (!host) {
    RuntimeLog().error("GfxResourceRelease: {:08X} is not a live resource", resource.address());
    return 0;
  }
  const uint32_t previous = AtomicUpdateBE(resource->reference_count, [](uint32_t v) { return v ? v - 1 : 0; });
  if (previous == 0) {
    RuntimeLog().error("GfxResourceRelease: {:08X} has no reference left", resource.address());
    return 0;
  }
  if (previous == 1) {
    // Destroy forgets the entry, so nothing of it is read afterwards.
    const bool title_header = host->title_header;
    const bool cleaned_up = host->cleaned_up;
    if (!title_header) {
      Destroy(resource);
    } else if (cleaned_up) {
      // A title header whose clean-up ran while it was bound: the title has freed it, so it is only forgotten.
      State().resources.erase(resource.address());
    }
  }
  return previous - 1;
}
TITLE_ENTRY(GfxResourceRelease);

void GfxDeviceHelper4e30Body(GuestPtr<Resource> resource) {
  std::lock_guard lock(State().mutex);
  HostResource* host = FindResource(resource.address());
  if (!host) return;
  host->decoded.clear();
  if (!host->title_header) return;
  // The title frees a header it set up itself right after this; nothing of it may stay. A header still
  // bound (a texture drawn earlier in the frame stays on its sampler) is forgotten when it is unbound.
  if (resource->reference_count.get() == 0) {
    State().resources.erase(resource.address());
    resource->kind = 0;
  } else {
    host->cleaned_up = true;
  }
}
TITLE_ENTRY(GfxDeviceHelper4e30);

void GfxResourceHelperAliasBody(GuestPtr<Resource> resource, uint32_t level, GuestPtr<LevelDescription> out) {
  std::lock_guard lock(State().mutex);
  if (LevelOf("GfxResourceHelperAlias", resource, level) && out) Describe(resource, out);
}
TITLE_ENTRY(GfxResourceHelperAlias);

void GfxTextureHeaderHelperBody(GuestPtr<Resource> resource, uint32_t level, GuestPtr<LevelDescription> out) {
  std::lock_guard lock(State().mutex);
  if (LevelOf("GfxTextureHeaderHelper", resource, level) && out) Describe(resource, out);
}
TITLE_ENTRY(GfxTextureHeaderHelper);

void GfxTextureLayoutQueryBody(GuestPtr<Resource> resource, GuestPtr<TextureLayout> out) {
  std::lock_guard lock(State().mutex);
  if (!LevelOf("GfxTextureLayoutQuery", resource, 0) || !out) return;
  out->format = resource->format.get();
  out->size = resource->size.get();
  out->pitch = resource->pitch.get();
  out->texels = resource->texels;
  out->levels = resource->levels.get();
  out->usage = resource->usage.get();
  out->width = resource->width.get();
  out->height = resource->height.get();
}
TITLE_ENTRY(GfxTextureLayoutQuery);

uint32_t GfxTextureHeaderInitBody(GuestPtr<Resource> resource, uint32_t level, GuestPtr<LockedLevel> out,
                                  GuestPtr<void>, uint32_t) {
  return Lock("GfxTextureHeaderInit", resource, level, out);
}
TITLE_ENTRY(GfxTextureHeaderInit);

uint32_t GfxTextureHeaderInitBBody(GuestPtr<Resource> resource, GuestPtr<LockedLevel> out, GuestPtr<void>,
                                   uint32_t) {
  return Lock("GfxTextureHeaderInitB", resource, 0, out);
}
TITLE_ENTRY(GfxTextureHeaderInitB);

void GfxTextureHeaderSetAddressBody(GuestPtr<Resource> resource, uint32_t) { Unlock(resource); }
TITLE_ENTRY(GfxTextureHeaderSetAddress);

void GfxTextureHeaderSetAddressBBody(GuestPtr<Resource> resource) { Unlock(resource); }
TITLE_ENTRY(GfxTextureHeaderSetAddressB);

void GfxBlockOnResourceBody(GuestPtr<Resource>) {}
TITLE_ENTRY(GfxBlockOnResource);

uint32_t GfxRelocateResourceHeaderBBody(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                        uint32_t format, uint32_t, uint32_t, uint32_t, uint32_t pitch,
                                        GuestPtr<Texture> header, uint32_t, uint32_t) {
  constexpr const char* kWhat = "GfxRelocateResourceHeaderB";
  if (!header) {
    RuntimeLog().error("{}: no header", kWhat);
    return 0;
  }
  const auto info = CheckImage(kWhat, width, height, format);
  if (!info) return 0;
  const uint32_t minimum = detail::DefaultPitch(FormatInfo{info->pixel, info->bytes_per_texel, info->block}, width);
  const uint32_t row_bytes = (info->block ? (width + 3) / 4 : width) * info->bytes_per_texel;
  if (pitch == 0) pitch = minimum;
  if (pitch < row_bytes) {
    RuntimeLog().error("{}: pitch {} is shorter than a row of {} bytes", kWhat, pitch, row_bytes);
    return 0;
  }
  const uint64_t size = uint64_t{pitch} * detail::StoredRows(*info, height);
  if (size > UINT32_MAX) {
    RuntimeLog().error("{}: pitch {} gives {} bytes, more than the guest space holds", kWhat, pitch, size);
    return 0;
  }
  std::lock_guard lock(State().mutex);
  Resource& resource = header->header;
  std::memset(&resource, 0, kTextureHeaderSize);
  resource.kind = KindWord(ResourceKind::kTexture);
  resource.format = format;
  resource.width = width;
  resource.height = height;
  resource.pitch = pitch;
  resource.levels = levels;
  resource.usage = usage;
  resource.size = static_cast<uint32_t>(size);
  resource.flags = kResourceTitleHeader;
  HostResource host;
  host.kind = ResourceKind::kTexture;
  host.title_header = true;
  State().resources[header.address()] = std::move(host);
  return resource.size.get();
}
TITLE_ENTRY(GfxRelocateResourceHeaderB);

void GfxRelocateResourceHeaderBody(GuestPtr<Texture> header, GuestPtr<uint8_t> texels) {
  std::lock_guard lock(State().mutex);
  HostResource* host = FindResource(header.address(), ResourceKind::kTexture);
  if (!host) {
    RuntimeLog().error("GfxRelocateResourceHeader: {:08X} is not a texture header", header.address());
    return;
  }
  if (!detail::FitsGuestSpace(texels.address(), header->header.size.get())) {
    RuntimeLog().error("GfxRelocateResourceHeader: {} bytes at {:08X} run past the end of guest memory",
                       header->header.size.get(), texels.address());
    return;
  }
  header->header.texels = texels;
  host->decoded.clear();
}
TITLE_ENTRY(GfxRelocateResourceHeader);

}  // namespace rex::gfx
