// Saving the picture the title last presented: screenshots (PNG in the "screenshots" folder under the
// user data folder, made when the first one is saved; on F12 or a replay's request) and diagnostic guest frames (PPM to a set path, timed after start-up or on
// request), all on one worker thread that polls the requests.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "rex/kernel/clock.h"
#include "rex/platform/frame_source.h"

namespace vesk {

struct FrameCaptureSettings {
  std::string capture_frame;      // vesk_capture_frame: PPM path; empty = no guest captures
  uint32_t capture_delay = 8;     // vesk_capture_delay: seconds before the first timed capture (<= 180)
  uint32_t capture_count = 1;     // vesk_capture_count: timed captures (1..16)
  uint32_t capture_interval = 4;  // vesk_capture_interval: seconds between timed captures (1..180)
  bool screenshots = true;        // vesk_screenshots: F12 saves a PNG
};
// The settings as the worker uses them: delay at most 180, count 1..16, interval 1..180.
FrameCaptureSettings ClampFrameCaptureSettings(FrameCaptureSettings settings);

inline constexpr uint32_t kMaxCaptureRequest = 32;

// Asks the worker for a screenshot.
void RequestScreenshot();
// Asks the worker for count guest frame captures (at most 32 per call); returns the number added.
uint32_t RequestGuestFrameCapture(uint32_t count);

// Copies the last guest frame; false (with a warning) when there is none.
bool CaptureGuestFrame(rex::platform::FrameSource* source, rex::platform::GuestFrameImage& image);
// Writes the last guest frame as a binary PPM to path, with suffix put before the extension.
void WriteGuestFramePpm(rex::platform::FrameSource* source, const std::filesystem::path& path,
                        const std::string& suffix);
// Where screenshots go: the "screenshots" folder under the user data folder.
std::filesystem::path ScreenshotFolder(const std::filesystem::path& user_data_root);
// "vesk-YYYYMMDD-HHMMSS-mmm.png" in local time.
std::string ScreenshotFileName(std::chrono::system_clock::time_point when);
// Saves the last guest frame as a PNG in folder (made when missing); false when nothing was saved.
bool SaveScreenshot(rex::platform::FrameSource* source, const std::filesystem::path& folder);

// The worker's passes, one at a time.
class FrameCaptureWorker {
 public:
  FrameCaptureWorker(std::shared_ptr<rex::platform::FrameSource> source, const FrameCaptureSettings& settings,
                     rex::kernel::Clock& clock, std::filesystem::path screenshot_folder);
  // One pass; returns the pause before the next.
  std::chrono::milliseconds Pass();

 private:
  std::shared_ptr<rex::platform::FrameSource> source_;
  FrameCaptureSettings settings_;
  rex::kernel::Clock& clock_;
  std::filesystem::path screenshot_folder_;
  uint64_t next_due_ns_;
  uint32_t timed_made_ = 0;
  uint32_t requests_made_ = 0;
};

// Starts the worker with the settings as they are now, saving screenshots in screenshot_folder; an
// empty thread when both screenshots and guest captures are off. Destroying the thread stops and joins
// the worker.
std::jthread StartFrameCapture(std::shared_ptr<rex::platform::FrameSource> source,
                               const FrameCaptureSettings& settings, std::filesystem::path screenshot_folder);

}  // namespace vesk
