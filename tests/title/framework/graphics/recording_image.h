// A recording destination image for the drawing context's tests: each drawing operation the context
// reaches is written down as one line of text, with its geometry, source rectangle, clip, tint and mode.
// The neighbours the context asks (sizes, GPU drawing, the shared empty image, rectangle overlap, the
// transform's matrix, animation cels) are doubled.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "framework/graphics/graphics.h"
#include "support/guest_test.h"

namespace title::framework::test {

class DrawingTest : public rex::test::GuestTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A recording image of that size and cel grid.
  GuestPtr<Image> NewImage(int32_t width, int32_t height, int32_t rows = 1, int32_t columns = 1);
  // A context on a new 640 x 480 recording image (or on the image given), in guest heap storage.
  GuestPtr<Graphics> NewContext(GuestPtr<Image> image = nullptr, bool null_image = false);
  GuestPtr<Rect> NewRect(int32_t x, int32_t y, int32_t width, int32_t height);
  void MarkGpuDrawn(GuestPtr<Image> image) { gpu_images_.insert(image.address()); }
  // The operations recorded since the last Take(), and clears them.
  std::vector<std::string> Take();
  // The name a recording image is written with ("dest", "img", ...).
  void Name(GuestPtr<Image> image, const std::string& name);

  std::vector<uint32_t> allocations_;

 private:
  std::set<uint32_t> gpu_images_;
};

}  // namespace title::framework::test
