#include "rex/audio/microphone.h"

#include "rex/log.h"

namespace rex::audio {

uint32_t MicDeviceQueryBody(uint32_t device, GuestPtr<MicrophoneInfo> out_info) {
  if (!out_info) {
    RuntimeLog().error("MicDeviceQuery: no place for the answer (device {:08X})", device);
    return kMicrophoneInvalidArgument;
  }
  return kMicrophoneNoDevice;
}
TITLE_ENTRY(MicDeviceQuery);

uint32_t MicDeviceOpenBody(uint32_t device, uint32_t packet_size, GuestPtr<be<uint32_t>> out_packet_bytes,
                           GuestPtr<kernel::XOverlapped> request) {
  (void)packet_size;
  if (!out_packet_bytes || !request) {
    RuntimeLog().error("MicDeviceOpen: no place for the packet size or the request (device {:08X})", device);
    return kMicrophoneInvalidArgument;
  }
  return kMicrophoneNoDevice;
}
TITLE_ENTRY(MicDeviceOpen);

uint32_t MicDeviceCaptureBody(uint32_t device, uint32_t packets, GuestPtr<uint8_t> buffer,
                              GuestPtr<kernel::XOverlapped> request, GuestPtr<MicrophoneCompletion> completion) {
  (void)packets;
  if (!buffer || !request || !completion) {
    RuntimeLog().error("MicDeviceCapture: a buffer, request or completion record is missing (device {:08X})",
                       device);
    return kMicrophoneInvalidArgument;
  }
  return kMicrophoneNoDevice;
}
TITLE_ENTRY(MicDeviceCapture);

uint32_t MicDeviceCloseBody(uint32_t device, GuestPtr<kernel::XOverlapped> request) {
  if (!request) {
    RuntimeLog().error("MicDeviceClose: no request record (device {:08X})", device);
    return kMicrophoneInvalidArgument;
  }
  return kMicrophoneNoDevice;
}
TITLE_ENTRY(MicDeviceClose);

}  // namespace rex::audio
