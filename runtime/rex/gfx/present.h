// Presenting the guest's frames and the device calls that go with it.
//
// GfxPresent copies the pixels of the texture it is given into the presenter's mailbox (presenter.h)
// and returns at once; the UI thread shows the newest frame. A present of texture 0, of something that
// is not a texture, or of a texture nothing was ever written to keeps the picture shown: it counts as a
// present (the override that paces presents sees it like any other) and is logged once per texture.
// The title decides which texture carries the picture; the runtime shows what it is given.
#pragma once

#include <cstdint>
#include <thread>

#include "rex/gfx/device.h"
#include "rex/gfx/texture.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::gfx {

// Results of GfxPresent and GfxResolveAndPresent.
inline constexpr uint32_t kPresentDone = 0;
inline constexpr uint32_t kPresentNoDevice = 0x80070057;  // not a live device (logged; nothing changes)

// Submits the queued commands. Every operation here completes at its call, so nothing is left to submit.
TITLE_FUNCTION_AUTO(void, GfxKickoff, (GuestPtr<Device> device));
// (device, front texture, flags; flags are not used) -> status.
TITLE_FUNCTION_AUTO(uint32_t, GfxPresent, (GuestPtr<Device> device, GuestPtr<Texture> texture, uint32_t flags));
// Copies the device's back buffer into a front texture of the device's own (made at the first call,
// freed with the device) and presents it through GfxPresent, so that an override of GfxPresent sees
// these presents too.
TITLE_FUNCTION(0x822B2798, uint32_t, GfxResolveAndPresent, (GuestPtr<Device> device));
// Makes the calling thread the device's owner. Any thread may call any entry here, so the owner is only
// recorded (DeviceOwner).
TITLE_FUNCTION(0x822B2B28, void, GfxAcquireThreadOwnership, (GuestPtr<Device> device));

// Fields the display set-up writes once; both are stored and read by nothing.
inline constexpr uint32_t kPresentFieldShift = 23;  // +0x2EFC bits 23..29
inline constexpr uint32_t kPresentFieldMask = 0x7F;
TITLE_FUNCTION_AUTO(void, GfxSetDeviceWord35EC, (GuestPtr<Device> device, uint32_t value));
TITLE_FUNCTION_AUTO(void, GfxSetState2EFCBits23, (GuestPtr<Device> device, uint32_t value));

// The owner GfxAcquireThreadOwnership recorded (a default id before any call or for no live device).
std::thread::id DeviceOwner(GuestPtr<Device> device);
bool DeviceSuspended(GuestPtr<Device> device);
// The front texture of GfxResolveAndPresent (null before its first call).
GuestPtr<Texture> ResolveFrontTexture(GuestPtr<Device> device);

}  // namespace rex::gfx
