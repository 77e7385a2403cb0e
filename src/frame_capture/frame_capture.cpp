#include "frame_capture/frame_capture.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <vector>

#include "frame_capture/png_writer.h"
#include "rex/log.h"

namespace vesk {
namespace {

rex::Logger Log() {
  static const rex::Logger logger = rex::LogCategory("core");
  return logger;
}

constexpr uint32_t kMaxDelaySeconds = 180;
constexpr uint32_t kMaxCount = 16;
constexpr uint32_t kMaxIntervalSeconds = 180;
constexpr uint64_t kSecond = 1'000'000'000;
constexpr std::chrono::milliseconds kPollPause(20);
constexpr std::chrono::milliseconds kRequestPause(50);

std::atomic<bool> g_screenshot_request{false};
std::atomic<uint32_t> g_capture_requests{0};

}  // namespace

FrameCaptureSettings ClampFrameCaptureSettings(FrameCaptureSettings settings) {
  settings.capture_delay = std::min(settings.capture_delay, kMaxDelaySeconds);
  settings.capture_count = std::clamp(settings.capture_count, 1u, kMaxCount);
  settings.capture_interval = std::clamp(settings.capture_interval, 1u, kMaxIntervalSeconds);
  return settings;
}

void RequestScreenshot() { g_screenshot_request.store(true); }

uint32_t RequestGuestFrameCapture(uint32_t count) {
  uint32_t added = std::min(count, kMaxCaptureRequest);
  g_capture_requests.fetch_add(added);
  return added;
}

bool CaptureGuestFrame(rex::platform::FrameSource* source, rex::platform::GuestFrameImage& image) {
  bool ok = source && source->CaptureLastFrame(image) && image.width != 0 && image.height != 0 &&
            image.stride >= uint64_t{image.width} * 4 &&
            image.pixels.size() >= image.stride * (image.height - 1) + uint64_t{image.width} * 4;
  if (!ok) Log().warn("Guest frame capture unavailable");
  return ok;
}

void WriteGuestFramePpm(rex::platform::FrameSource* source, const std::filesystem::path& path,
                        const std::string& suffix) {
  rex::platform::GuestFrameImage image;
  if (!CaptureGuestFrame(source, image)) return;
  std::filesystem::path target = path;
  if (!suffix.empty()) {
    target.replace_filename(path.stem().string() + suffix + path.extension().string());
  }
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) return;
  out << "P6\n" << image.width << ' ' << image.height << "\n255\n";
  std::vector<uint8_t> row(uint64_t{image.width} * 3);
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* pixel = image.pixels.data() + y * image.stride;
    for (uint32_t x = 0; x < image.width; ++x, pixel += 4) {
      row[x * 3] = pixel[0];
      row[x * 3 + 1] = pixel[1];
      row[x * 3 + 2] = pixel[2];
    }
    out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
  }
  out.flush();
  if (out) Log().info("Captured guest frame {}x{} to {}", image.width, image.height, target.string());
}

std::filesystem::path ScreenshotFolder(const std::filesystem::path& user_data_root) {
  return user_data_root / "screenshots";
}

std::string ScreenshotFileName(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  auto ticks = duration_cast<duration<int64_t, std::ratio<1, 10'000'000>>>(when.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(ticks / 10'000'000);
  int64_t millisecond = ticks / 10'000 - static_cast<int64_t>(seconds) * 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char name[64];
  std::snprintf(name, sizeof(name), "vesk-%04d%02d%02d-%02d%02d%02d-%03d.png", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millisecond));
  return name;
}

bool SaveScreenshot(rex::platform::FrameSource* source, const std::filesystem::path& folder) {
  rex::platform::GuestFrameImage image;
  if (!CaptureGuestFrame(source, image)) return false;
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  std::filesystem::path file = std::filesystem::absolute(folder / ScreenshotFileName(std::chrono::system_clock::now()),
                                                         ignored);
  std::vector<uint8_t> rgb(uint64_t{image.width} * image.height * 3);
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* pixel = image.pixels.data() + y * image.stride;
    uint8_t* out = rgb.data() + uint64_t{y} * image.width * 3;
    for (uint32_t x = 0; x < image.width; ++x, pixel += 4, out += 3) {
      out[0] = pixel[0];
      out[1] = pixel[1];
      out[2] = pixel[2];
    }
  }
  if (!WritePngRgb(file, image.width, image.height, rgb)) {
    Log().warn("Vesk screenshot could not be saved to {}", file.string());
    return false;
  }
  Log().info("Vesk screenshot {}x{} saved to {}", image.width, image.height, file.string());
  return true;
}

FrameCaptureWorker::FrameCaptureWorker(std::shared_ptr<rex::platform::FrameSource> source,
                                       const FrameCaptureSettings& settings, rex::kernel::Clock& clock,
                                       std::filesystem::path screenshot_folder)
    : source_(std::move(source)),
      settings_(ClampFrameCaptureSettings(settings)),
      clock_(clock),
      screenshot_folder_(std::move(screenshot_folder)),
      next_due_ns_(clock.Nanoseconds() + uint64_t{settings_.capture_delay} * kSecond) {}

std::chrono::milliseconds FrameCaptureWorker::Pass() {
  if (settings_.screenshots && g_screenshot_request.exchange(false)) SaveScreenshot(source_.get(), screenshot_folder_);
  if (settings_.capture_frame.empty()) return kPollPause;
  if (timed_made_ < settings_.capture_count && clock_.Nanoseconds() >= next_due_ns_) {
    ++timed_made_;
    std::string suffix = settings_.capture_count == 1 ? "" : "-" + std::to_string(timed_made_);
    WriteGuestFramePpm(source_.get(), settings_.capture_frame, suffix);
    next_due_ns_ = clock_.Nanoseconds() + uint64_t{settings_.capture_interval} * kSecond;
  }
  uint32_t pending = g_capture_requests.load();
  while (pending != 0 && !g_capture_requests.compare_exchange_weak(pending, pending - 1)) {
  }
  if (pending != 0) {
    ++requests_made_;
    WriteGuestFramePpm(source_.get(), settings_.capture_frame, "-r" + std::to_string(requests_made_));
    return kRequestPause;
  }
  return kPollPause;
}

std::jthread StartFrameCapture(std::shared_ptr<rex::platform::FrameSource> source,
                               const FrameCaptureSettings& settings, std::filesystem::path screenshot_folder) {
  if (settings.capture_frame.empty() && !settings.screenshots) return {};
  return std::jthread([source = std::move(source), settings,
                       folder = std::move(screenshot_folder)](std::stop_token stop) {
    FrameCaptureWorker worker(source, settings, rex::kernel::CurrentClock(), folder);
    while (!stop.stop_requested()) std::this_thread::sleep_for(worker.Pass());
  });
}

}  // namespace vesk
