#include "rex/gfx/present.h"

#include <cstring>

#include "rex/gfx/presenter.h"
#include "rex/gfx/resource.h"
#include "rex/gfx/runtime_state.h"
#include "rex/log.h"

namespace rex::gfx {
namespace {

using detail::FirstTime;
using detail::HostResource;
using detail::PresentState;
using detail::RuntimeState;
using detail::State;
using detail::ViewOf;

// The present state of a live device, or null (logged) for anything else. Callers hold the mutex.
PresentState* LivePresentState(const char* what, GuestPtr<Device> device) {
  RuntimeState& state = State();
  if (!device || !state.devices.contains(device.address())) {
    RuntimeLog().error("{}: {:08X} is not a live device", what, device.address());
    return nullptr;
  }
  return &state.present[device.address()];
}

bool AnyNonZero(const ImageView& view) {
  const uint32_t row_bytes = view.width * (view.format == PixelFormat::kAlpha8 ? 1 : 4);
  for (uint32_t y = 0; y < view.height; ++y) {
    const uint8_t* row = view.texels + static_cast<size_t>(y) * view.pitch;
    for (uint32_t x = 0; x < row_bytes; ++x) {
      if (row[x] != 0) return true;
    }
  }
  return false;
}

// The texels as red, green, blue, alpha bytes; false for a format that holds no picture.
bool ToFrame(const ImageView& view, platform::GuestFrameImage& frame) {
  if (view.format == PixelFormat::kDepth) return false;
  frame.width = view.width;
  frame.height = view.height;
  frame.stride = uint64_t{view.width} * 4;
  frame.pixels.resize(frame.stride * view.height);
  for (uint32_t y = 0; y < view.height; ++y) {
    const uint8_t* in = view.texels + static_cast<size_t>(y) * view.pitch;
    uint8_t* out = frame.pixels.data() + frame.stride * y;
    for (uint32_t x = 0; x < view.width; ++x, out += 4) {
      switch (view.format) {
        case PixelFormat::kArgb8888:
          out[0] = in[4 * x + 1];
          out[1] = in[4 * x + 2];
          out[2] = in[4 * x + 3];
          out[3] = in[4 * x];
          break;
        case PixelFormat::kHostArgb: {
          uint32_t texel;
          std::memcpy(&texel, in + 4 * x, 4);
          out[0] = static_cast<uint8_t>(texel >> 16);
          out[1] = static_cast<uint8_t>(texel >> 8);
          out[2] = static_cast<uint8_t>(texel);
          out[3] = static_cast<uint8_t>(texel >> 24);
          break;
        }
        default:  // alpha only: white with that alpha
          out[0] = out[1] = out[2] = 0xFF;
          out[3] = in[x];
          break;
      }
    }
  }
  return true;
}

}  // namespace

void GfxKickoffBody(GuestPtr<Device> device) {
  std::lock_guard lock(State().mutex);
  LivePresentState("GfxKickoff", device);
}
TITLE_ENTRY(GfxKickoff);

uint32_t GfxPresentBody(GuestPtr<Device> device, GuestPtr<Texture> texture, uint32_t) {
  platform::GuestFrameImage frame;
  {
    RuntimeState& state = State();
    std::lock_guard lock(state.mutex);
    const PresentState* present = LivePresentState("GfxPresent", device);
    if (!present) return kPresentNoDevice;
    if (present->suspended) return kPresentDone;
    HostResource* host = detail::FindResource(texture.address(), ResourceKind::kTexture);
    const ImageView view = host ? ViewOf(texture.address()) : ImageView{};
    bool shown = false;
    if (!view.empty()) {
      if (!host->written && AnyNonZero(view)) host->written = true;
      shown = host->written && ToFrame(view, frame);
    }
    if (!shown) {
      if (FirstTime(fmt::format("GfxPresent keeps the picture {:08X}", texture.address()))) {
        RuntimeLog().warn("GfxPresent: {:08X} {}; the picture shown stays", texture.address(),
                          !texture ? "is no texture"
                          : view.empty() ? "is not a texture with texels"
                                         : "holds no picture (nothing was written to it)");
      }
      return kPresentDone;
    }
  }
  GuestPresenter()->HandOver(std::move(frame));
  return kPresentDone;
}
TITLE_ENTRY(GfxPresent);

uint32_t GfxResolveAndPresentBody(GuestPtr<Device> device) {
  GuestPtr<Texture> front = nullptr;
  {
    RuntimeState& state = State();
    std::lock_guard lock(state.mutex);
    PresentState* present = LivePresentState("GfxResolveAndPresent", device);
    if (!present) return kPresentNoDevice;
    const GuestPtr<Surface> back_buffer = device->back_buffer;
    if (!present->front_texture) {
      const GuestPtr<Texture> made =
          GfxCreateTexture(back_buffer->header.width.get(), back_buffer->header.height.get(), 1, 1, 0,
                           kTextureFormatArgb8888, 0, 0);
      if (!made) {
        RuntimeLog().error("GfxResolveAndPresent: no front texture can be made for device {:08X}", device.address());
        return kPresentDone;
      }
      present->front_texture = made.address();
    }
    front = GuestPtr<Texture>(present->front_texture);
    const ImageView destination = ViewOf(front.address());
    BackendOf(device)->Resolve(ViewOf(back_buffer.address()), destination);
    if (HostResource* host = detail::FindResource(front.address())) host->written = true;
  }
  // Through the function table when GfxPresent is overridden (the lock is not held: the override paces).
  return GfxPresent(device, front, 0);
}
TITLE_ENTRY(GfxResolveAndPresent);

void GfxAcquireThreadOwnershipBody(GuestPtr<Device> device) {
  std::lock_guard lock(State().mutex);
  if (PresentState* present = LivePresentState("GfxAcquireThreadOwnership", device)) {
    present->owner = std::this_thread::get_id();
  }
}
TITLE_ENTRY(GfxAcquireThreadOwnership);

void GfxDeviceSuspendBody(GuestPtr<Device> device) {
  std::lock_guard lock(State().mutex);
  if (PresentState* present = LivePresentState("GfxDeviceSuspend", device)) present->suspended = true;
}
TITLE_ENTRY(GfxDeviceSuspend);

void GfxDeviceResumeBody(GuestPtr<Device> device) {
  std::lock_guard lock(State().mutex);
  if (PresentState* present = LivePresentState("GfxDeviceResume", device)) present->suspended = false;
}
TITLE_ENTRY(GfxDeviceResume);

void GfxSetDeviceWord35ECBody(GuestPtr<Device> device, uint32_t value) {
  std::lock_guard lock(State().mutex);
  if (LivePresentState("GfxSetDeviceWord35EC", device)) device->present_word = value;
}
TITLE_ENTRY(GfxSetDeviceWord35EC);

void GfxSetState2EFCBits23Body(GuestPtr<Device> device, uint32_t value) {
  std::lock_guard lock(State().mutex);
  if (!LivePresentState("GfxSetState2EFCBits23", device)) return;
  be<uint32_t>& word = device->blend_enable_control;
  word = (word.get() & ~(kPresentFieldMask << kPresentFieldShift)) |
         ((value & kPresentFieldMask) << kPresentFieldShift);
}
TITLE_ENTRY(GfxSetState2EFCBits23);

std::thread::id DeviceOwner(GuestPtr<Device> device) {
  RuntimeState& state = State();
  std::lock_guard lock(state.mutex);
  auto it = state.present.find(device.address());
  return it == state.present.end() ? std::thread::id{} : it->second.owner;
}

bool DeviceSuspended(GuestPtr<Device> device) {
  RuntimeState& state = State();
  std::lock_guard lock(state.mutex);
  auto it = state.present.find(device.address());
  return it != state.present.end() && it->second.suspended;
}

GuestPtr<Texture> ResolveFrontTexture(GuestPtr<Device> device) {
  RuntimeState& state = State();
  std::lock_guard lock(state.mutex);
  auto it = state.present.find(device.address());
  return GuestPtr<Texture>(it == state.present.end() ? 0 : it->second.front_texture);
}

}  // namespace rex::gfx
