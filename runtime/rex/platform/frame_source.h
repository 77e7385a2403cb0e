// The picture the presenter last showed for the guest, copied out for screenshots and captures.
#pragma once

#include <cstdint>
#include <vector>

namespace rex::platform {

// 4 bytes per pixel in the order red, green, blue, alpha; rows from the top, stride bytes apart.
struct GuestFrameImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t stride = 0;
  std::vector<uint8_t> pixels;
};

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // Copies the last guest frame shown; false when there is none.
  virtual bool CaptureLastFrame(GuestFrameImage& image) = 0;
};

}  // namespace rex::platform
