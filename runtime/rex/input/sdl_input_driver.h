// Game controllers through SDL. SDL's events are pumped on the UI thread, where the driver follows
// controllers coming and going and caches each one's state; title threads read the cache. A change of
// controllers marks the input system's device list for rebuilding and posts the input-devices
// notification.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "rex/input/input_driver.h"

union SDL_Event;
struct _SDL_GameController;

namespace rex::input {

// Ids of SDL controllers: this base plus the joystick's instance id plus 1.
inline constexpr DeviceId kSdlDeviceIdBase = 0x5344'4C00'0000'0000ull;
// A vibration is sent for this long and renewed while it is set.
inline constexpr uint32_t kRumbleDurationMs = 1000;

// The console's pad values of SDL's controller inputs.
uint16_t SdlButtonMask(int sdl_button);  // 0 for a button the pad lacks
uint8_t SdlTriggerToPad(int16_t value);  // 0..32767 to 0..255
int16_t SdlStickYToPad(int16_t value);   // inverted, -32768 giving 32767

class SDLInputDriver : public InputDriver {
 public:
  SDLInputDriver(ui::Window* window, int32_t z_order);
  ~SDLInputDriver() override;

  uint32_t Setup() override;
  void EnumerateDevices(std::vector<DeviceInfo>& devices) override;
  uint32_t GetDeviceState(DeviceId device, X_INPUT_STATE* state) override;
  uint32_t GetDeviceCapabilities(DeviceId device, uint32_t flags, X_INPUT_CAPABILITIES* caps) override;
  uint32_t SetDeviceVibration(DeviceId device, const X_INPUT_VIBRATION* vibration) override;
  uint32_t GetDeviceKeystroke(DeviceId device, uint32_t flags, X_INPUT_KEYSTROKE* keystroke) override;
  std::string name() const override { return "sdl"; }

  // One SDL event on the thread that pumps them (the driver watches SDL's event queue).
  void HandleEvent(const SDL_Event& event);

 private:
  struct Pad;
  static int EventWatch(void* self, SDL_Event* event);
  void Open(int device_index);
  void Close(int32_t instance);
  void Refresh(Pad& pad);
  Pad* Find(DeviceId device);
  // Sends (or renews) a pad's vibration; SDL's joystick lock is held, then mutex_.
  void Rumble(Pad& pad, uint64_t now_ms);

  bool set_up_ = false;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Pad>> pads_;
};

// The same driver under the name the input_backend setting "xinput" selects.
class XinputInputDriver final : public SDLInputDriver {
 public:
  using SDLInputDriver::SDLInputDriver;
  std::string name() const override { return "xinput"; }
};

}  // namespace rex::input
