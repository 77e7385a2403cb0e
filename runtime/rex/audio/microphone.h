// The microphone library: one device per controller slot, identified as kMicrophoneDeviceBase + slot.
// This machine has no microphone: the device query answers kMicrophoneNoDevice for every device, and so
// do open, capture and close; no request is ever left pending.
#pragma once

#include <cstdint>

#include "rex/kernel/overlapped.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::audio {

inline constexpr uint32_t kMicrophoneDeviceBase = 0x04000000;
inline constexpr uint32_t kMicrophoneDeviceCount = 4;
// Results: 0 success, 997 a request is pending; these two are the failures this library gives.
inline constexpr uint32_t kMicrophoneNoDevice = 1167;  // the device is not connected
inline constexpr uint32_t kMicrophoneInvalidArgument = 0x80070057;

// What the device query reports of a device.
struct MicrophoneInfo {
  be<uint32_t> flags;            // bit 0: the device runs at 32000 Hz (else 48000 Hz)
  be<uint16_t> format_tag;       // 1 integer PCM, 3 floating point
  be<uint16_t> channels;
  be<uint16_t> bits_per_sample;
  Pad<2> reserved;
};
GUEST_FIELD(MicrophoneInfo, flags, 0);
GUEST_FIELD(MicrophoneInfo, format_tag, 4);
GUEST_FIELD(MicrophoneInfo, channels, 6);
GUEST_FIELD(MicrophoneInfo, bits_per_sample, 8);
GUEST_SIZE(MicrophoneInfo, 12);

// What the library fills in for each capture.
struct MicrophoneCompletion {
  be<uint32_t> status;
  be<uint32_t> bytes;
  be<uint32_t> packets;
  be<uint32_t> reserved;
};
GUEST_SIZE(MicrophoneCompletion, 16);

TITLE_FUNCTION_AUTO(uint32_t, MicDeviceQuery, (uint32_t device, GuestPtr<MicrophoneInfo> out_info));
// (device, packet size request, out packet bytes, request record): 997 once the open is under way.
TITLE_FUNCTION_AUTO(uint32_t, MicDeviceOpen,
                    (uint32_t device, uint32_t packet_size, GuestPtr<be<uint32_t>> out_packet_bytes,
                     GuestPtr<kernel::XOverlapped> request));
// (device, packets, buffer, request record, completion record): 997 while the capture is under way.
TITLE_FUNCTION_AUTO(uint32_t, MicDeviceCapture,
                    (uint32_t device, uint32_t packets, GuestPtr<uint8_t> buffer,
                     GuestPtr<kernel::XOverlapped> request, GuestPtr<MicrophoneCompletion> completion));
TITLE_FUNCTION_AUTO(uint32_t, MicDeviceClose, (uint32_t device, GuestPtr<kernel::XOverlapped> request));

}  // namespace rex::audio
