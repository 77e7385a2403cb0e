#include "rex/gfx/runtime_state.h"

#include <algorithm>

#include "rex/gfx/resource.h"
#include "rex/log.h"

namespace rex::gfx::detail {

RuntimeState& State() {
  static RuntimeState state;
  return state;
}

bool FirstTime(const std::string& key) {
  RuntimeState& state = State();
  std::lock_guard lock(state.mutex);
  return state.logged_once.insert(key).second;
}

HostResource* FindResource(uint32_t address, std::optional<ResourceKind> kind) {
  if (address == 0) return nullptr;
  RuntimeState& state = State();
  auto it = state.resources.find(address);
  if (it == state.resources.end()) return nullptr;
  if (kind && it->second.kind != *kind) return nullptr;
  // A header freed and reused behind the runtime's back no longer carries its kind.
  const GuestPtr<Resource> header(address);
  if (header->kind.get() != (kResourceMarker | static_cast<uint32_t>(it->second.kind))) return nullptr;
  return &it->second;
}

std::optional<FormatInfo> LookUpFormat(uint32_t code) {
  switch (code) {
    case kTextureFormatArgb8888:
    case kTextureFormatArgb8888 | kTextureFormatTiled:
    case kTextureFormatFrameArgb:
    case kTextureFormatExtraArgb:
      return FormatInfo{PixelFormat::kArgb8888, 4, false};
    case kTextureFormatAlpha8:
    case kTextureFormatAlpha8 | kTextureFormatTiled:
      return FormatInfo{PixelFormat::kAlpha8, 1, false};
    case kTextureFormatDepth:
    case kTextureFormatDepthStencil:
      return FormatInfo{PixelFormat::kDepth, 4, false};
    case kTextureFormatDxt5:
      return FormatInfo{PixelFormat::kHostArgb, 16, true};
    default:
      return std::nullopt;
  }
}

uint32_t DefaultPitch(const FormatInfo& format, uint32_t width) {
  const uint32_t units = format.block ? (width + 3) / 4 : width;
  const uint32_t bytes = units * format.bytes_per_texel;
  return (bytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
}

uint32_t StoredRows(const FormatInfo& format, uint32_t height) { return format.block ? (height + 3) / 4 : height; }

namespace {

uint32_t Expand565(uint16_t colour) {
  const uint32_t r = (colour >> 11) & 31, g = (colour >> 5) & 63, b = colour & 31;
  return ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}

uint32_t Mix(uint32_t a, uint32_t b, uint32_t weight_a, uint32_t weight_b, uint32_t divisor) {
  uint32_t out = 0;
  for (uint32_t shift = 0; shift < 24; shift += 8) {
    const uint32_t value = (((a >> shift) & 255) * weight_a + ((b >> shift) & 255) * weight_b) / divisor;
    out |= value << shift;
  }
  return out;
}

}  // namespace

void DecodeDxt5(const uint8_t* blocks, uint32_t pitch, uint32_t width, uint32_t height, uint32_t* out) {
  const uint32_t columns = (width + 3) / 4, rows = (height + 3) / 4;
  for (uint32_t by = 0; by < rows; ++by) {
    for (uint32_t bx = 0; bx < columns; ++bx) {
      const uint8_t* block = blocks + static_cast<size_t>(by) * pitch + bx * 16u;
      uint16_t w[8];
      for (int i = 0; i < 8; ++i) w[i] = static_cast<uint16_t>(block[2 * i] << 8 | block[2 * i + 1]);
      uint32_t alpha[8];
      alpha[0] = w[0] & 0xFF;
      alpha[1] = w[0] >> 8;
      if (alpha[0] > alpha[1]) {
        for (uint32_t i = 1; i < 7; ++i) alpha[i + 1] = ((7 - i) * alpha[0] + i * alpha[1]) / 7;
      } else {
        for (uint32_t i = 1; i < 5; ++i) alpha[i + 1] = ((5 - i) * alpha[0] + i * alpha[1]) / 5;
        alpha[6] = 0;
        alpha[7] = 255;
      }
      const uint64_t alpha_bits = uint64_t{w[1]} | uint64_t{w[2]} << 16 | uint64_t{w[3]} << 32;
      uint32_t colour[4];
      colour[0] = Expand565(w[4]);
      colour[1] = Expand565(w[5]);
      colour[2] = Mix(colour[0], colour[1], 2, 1, 3);
      colour[3] = Mix(colour[0], colour[1], 1, 2, 3);
      const uint32_t colour_bits = uint32_t{w[6]} | uint32_t{w[7]} << 16;
      for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
        if (x >= width || y >= height) continue;
        const uint32_t a = alpha[(alpha_bits >> (3 * i)) & 7];
        out[static_cast<size_t>(y) * width + x] = a << 24 | colour[(colour_bits >> (2 * i)) & 3];
      }
    }
  }
}

ImageView ViewOf(uint32_t address) {
  RuntimeState& state = State();
  std::lock_guard lock(state.mutex);
  HostResource* host = FindResource(address);
  if (!host || (host->kind != ResourceKind::kTexture && host->kind != ResourceKind::kSurface)) return {};
  const GuestPtr<Resource> header(address);
  const auto format = LookUpFormat(header->format.get());
  if (!format || !header->texels) return {};
  // The header lies in guest memory: texels that its own sizes would carry past the end of the guest
  // space are not read.
  const uint64_t bytes = uint64_t{header->pitch.get()} * StoredRows(*format, header->height.get());
  if (!FitsGuestSpace(header->texels.address(), bytes)) {
    if (FirstTime(fmt::format("texels past the end {:08X}", address))) {
      RuntimeLog().error("resource {:08X}: {} bytes of texels at {:08X} run past the end of guest memory", address,
                         bytes, header->texels.address());
    }
    return {};
  }
  ImageView view;
  view.width = header->width.get();
  view.height = header->height.get();
  if (format->block) {
    if (host->decoded.empty()) {
      host->decoded.resize(static_cast<size_t>(view.width) * view.height);
      DecodeDxt5(header->texels.get(), header->pitch.get(), view.width, view.height, host->decoded.data());
    }
    view.texels = reinterpret_cast<uint8_t*>(host->decoded.data());
    view.pitch = view.width * 4;
    view.format = PixelFormat::kHostArgb;
    return view;
  }
  view.texels = header->texels.get();
  view.pitch = header->pitch.get();
  view.format = format->pixel;
  return view;
}

void RebindWord(be<uint32_t>& slot, uint32_t resource) {
  const uint32_t previous = slot.get();
  if (previous == resource) return;
  // A refused reference (not a live resource, logged) binds nothing.
  if (resource && GfxResourceAddRef(GuestPtr<Resource>(resource)) == 0) resource = 0;
  slot = resource;
  // Only a title header can die while bound: the title frees it after its clean-up, and its memory may
  // already hold something else. Such a binding is dropped without touching that memory.
  if (previous && FindResource(previous)) GfxResourceRelease(GuestPtr<Resource>(previous));
  else if (previous) State().resources.erase(previous);
}

}  // namespace rex::gfx::detail
