// Pixel operations on memory images: blending two regions, tinting, cutting out a region (and the
// whole-image copy), mirroring and shifting the hue.
#include <cstdint>
#include <cstring>
#include <utility>

#include "app/app_base.h"
#include "app/app_images.h"
#include "app/app_internal.h"
#include "app/image_data.h"
#include "app/platform_display.h"
#include "framework/graphics/graphics.h"
#include "framework/images/memory_image.h"
#include "framework/images/texture_image.h"
#include "rex/calls.h"
#include "rex/crt.h"
#include "rex/numeric.h"

namespace title::app {

using namespace framework;

namespace {

int32_t Width(GuestPtr<MemoryImage> image) { return image->image.width; }
int32_t Height(GuestPtr<MemoryImage> image) { return image->image.height; }
be<uint32_t>* Pixels(GuestPtr<be<uint32_t>> pixels) { return pixels.get(); }
int64_t Area(GuestPtr<MemoryImage> image) {
  const int64_t area = int64_t{Width(image)} * Height(image);
  return area > 0 ? area : 0;
}

// The rectangle lies inside the image (sums taken wide, so no overflow lets a rectangle through).
bool Inside(const Rect& rect, GuestPtr<MemoryImage> image) {
  return rect.x >= 0 && rect.y >= 0 && int64_t{rect.x} + rect.width <= Width(image) &&
         int64_t{rect.y} + rect.height <= Height(image);
}

// One colour word tinted by the colour's components.
uint32_t Tint(uint32_t c, const Color& colour) {
  const int32_t comp[4] = {colour.alpha, colour.red, colour.green, colour.blue};
  const int shift[4] = {24, 16, 8, 0};
  const bool small = comp[0] <= 255 && comp[1] <= 255 && comp[2] <= 255 && comp[3] <= 255;
  uint32_t result = 0;
  for (int i = 0; i < 4; ++i) {
    const int32_t channel = static_cast<int32_t>(c >> shift[i] & 0xFF);
    int32_t value;
    if (small) {
      value = (channel * comp[i]) >> 8;
    } else {
      value = (channel * comp[i]) / 255;
      if (value > 255) value = 255;
    }
    result |= (static_cast<uint32_t>(value) & 0xFF) << shift[i];
  }
  return result;
}

}  // namespace

namespace detail {
GuestPtr<TextureImage> NewTextureImage(GuestPtr<AppBase> app, int32_t width, int32_t height) {
  GuestPtr<TextureImage> image = TryAllocate<TextureImage>();
  if (!image) return nullptr;
  image = TextureImageConstruct(image, app->display);
  MemoryImageCreate(image, width, height);
  return image;
}
}  // namespace detail

GuestPtr<TextureImage> AppBaseBlendImagesBody(GuestPtr<AppBase> app, GuestPtr<Image> first, GuestPtr<Rect> firstRect,
                                              GuestPtr<Image> second, GuestPtr<Rect> secondRect, double factor) {
  const GuestPtr<MemoryImage> m1 = ImageAsMemoryImage(first);
  const GuestPtr<MemoryImage> m2 = ImageAsMemoryImage(second);
  if (!m1 || !m2) return nullptr;
  const Rect r1 = *firstRect;
  const Rect r2 = *secondRect;
  if (!Inside(r1, m1) || !Inside(r2, m2)) return nullptr;
  const int32_t w = r1.width, h = r1.height;
  const GuestPtr<TextureImage> image = detail::NewTextureImage(app, w, h);
  if (!image) return nullptr;
  const uint32_t a = static_cast<uint32_t>(rex::TruncateToInt32(data::kBlendScale * factor));
  const uint32_t b = 256u - a;
  const be<uint32_t>* p1 = Pixels(MemoryImageGetBits(m1));
  const be<uint32_t>* p2 = Pixels(MemoryImageGetBits(m2));
  be<uint32_t>* out = Pixels(MemoryImageGetBits(image));
  const int64_t stride1 = Width(m1), stride2 = Width(m2);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t c1 = p1[(r1.y + y) * stride1 + r1.x + x];
      const uint32_t c2 = p2[(r2.y + y) * stride2 + r2.x + x];
      const uint32_t alpha = (((c2 >> 24) * a + (c1 >> 24) * b) * 65536u) & 0xFF000000u;
      const uint32_t red = (((c2 & 0xFF0000u) * a + (c1 & 0xFF0000u) * b) >> 8) & 0xFF0000u;
      const uint32_t green = (((c2 & 0xFF00u) * a + (c1 & 0xFF00u) * b) >> 8) & 0xFF00u;
      const uint32_t blue = (((c2 & 0xFFu) * a + (c1 & 0xFFu) * b) >> 8) & 0xFFu;
      out[int64_t{y} * w + x] = alpha | red | green | blue;
    }
  }
  MemoryImageBitsChanged(image);
  return image;
}
TITLE_ENTRY(AppBaseBlendImages);

void AppBaseTintImageBody(GuestPtr<AppBase>, GuestPtr<Image> image, GuestPtr<Color> colour) {
  const GuestPtr<MemoryImage> m = ImageAsMemoryImage(image);
  if (!m) return;
  const Color c = *colour;
  const GuestPtr<be<uint32_t>> table = m->colorTable;
  be<uint32_t>* targets = Pixels(table ? table : MemoryImageGetBits(m));
  const int64_t count = table ? kColorTableEntries : Area(m);
  for (int64_t i = 0; i < count; ++i) targets[i] = Tint(targets[i], c);
  MemoryImageBitsChanged(m);
}
TITLE_ENTRY(AppBaseTintImage);

GuestPtr<TextureImage> AppBaseMakeTintedImageBody(GuestPtr<AppBase> app, GuestPtr<Image> image,
                                                  GuestPtr<Color> colour) {
  const GuestPtr<MemoryImage> m = ImageAsMemoryImage(image);
  if (!m) return nullptr;
  const Color c = *colour;
  const int32_t w = Width(m), h = Height(m);
  const GuestPtr<TextureImage> tinted = detail::NewTextureImage(app, w, h);
  if (!tinted) return nullptr;
  const GuestPtr<MemoryImage> target = tinted;
  const GuestPtr<be<uint32_t>> table = m->colorTable;
  if (table) {
    const uint32_t area = static_cast<uint32_t>(Area(m));
    const GuestPtr<be<uint32_t>> new_table(rex::crt::OperatorNewArray(kColorTableEntries * 4));
    const GuestPtr<uint8_t> indices(rex::crt::OperatorNewArray(area));
    target->colorTable = new_table;
    target->colorIndices = indices;
    std::memcpy(indices.get(), m->colorIndices.get(), area);
    const be<uint32_t>* from = Pixels(table);
    be<uint32_t>* to = Pixels(new_table);
    for (uint32_t i = 0; i < kColorTableEntries; ++i) to[i] = Tint(from[i], c);
  } else {
    const be<uint32_t>* from = Pixels(MemoryImageGetBits(m));
    be<uint32_t>* to = Pixels(MemoryImageGetBits(target));
    const int64_t area = Area(m);
    for (int64_t i = 0; i < area; ++i) to[i] = Tint(from[i], c);
  }
  MemoryImageBitsChanged(target);
  return tinted;
}
TITLE_ENTRY(AppBaseMakeTintedImage);

GuestPtr<TextureImage> AppBaseExtractImageRegionBody(GuestPtr<AppBase> app, GuestPtr<Image> image,
                                                     GuestPtr<Rect> rect) {
  ImageVt::Prepare(image);
  const Rect r = *rect;
  const GuestPtr<TextureImage> region = detail::NewTextureImage(app, r.width, r.height);
  if (!region) return nullptr;
  rex::GuestFrame frame(rex::CallingContext());
  const GuestPtr<Graphics> graphics = GraphicsForImage(frame.Allocate<Graphics>(), region);
  GraphicsDrawImage(graphics, image, -r.x, -r.y);
  GraphicsDestruct(graphics);
  ImageCopyAttributes(region, image);
  return region;
}
TITLE_ENTRY(AppBaseExtractImageRegion);

void AppBaseMirrorImageHorizontallyBody(GuestPtr<AppBase>, GuestPtr<Image> image) {
  const GuestPtr<MemoryImage> m = ImageAsMemoryImage(image);
  if (!m) return;
  const int32_t w = Width(m), h = Height(m);
  be<uint32_t>* bits = Pixels(MemoryImageGetBits(m));
  for (int32_t y = 0; y < h; ++y) {
    be<uint32_t>* row = bits + int64_t{y} * w;
    for (int32_t x = 0; x < w / 2; ++x) std::swap(row[x], row[w - 1 - x]);
  }
  MemoryImageBitsChanged(m);
}
TITLE_ENTRY(AppBaseMirrorImageHorizontally);

void AppBaseMirrorImageVerticallyBody(GuestPtr<AppBase>, GuestPtr<Image> image) {
  const GuestPtr<MemoryImage> m = ImageAsMemoryImage(image);
  if (!m) return;
  const int32_t w = Width(m), h = Height(m);
  be<uint32_t>* bits = Pixels(MemoryImageGetBits(m));
  for (int32_t x = 0; x < w; ++x) {
    for (int32_t y = 0; y < h / 2; ++y) std::swap(bits[int64_t{y} * w + x], bits[int64_t{h - 1 - y} * w + x]);
  }
  MemoryImageBitsChanged(m);
}
TITLE_ENTRY(AppBaseMirrorImageVertically);

void AppBaseShiftImageHueBody(GuestPtr<AppBase>, GuestPtr<Image> image, int32_t delta) {
  const GuestPtr<MemoryImage> m = ImageAsMemoryImage(image);
  if (!m) return;
  int64_t shift = delta;
  if (shift < 0) shift += 256 * ((-shift + 255) / 256);
  be<uint32_t>* bits = Pixels(MemoryImageGetBits(m));
  const int64_t area = Area(m);
  for (int64_t i = 0; i < area; ++i) bits[i] = detail::ShiftPixelHue(bits[i], static_cast<int32_t>(shift));
  MemoryImageBitsChanged(m);
}
TITLE_ENTRY(AppBaseShiftImageHue);

GuestPtr<TextureImage> AppBaseCopyImageBody(GuestPtr<AppBase> app, GuestPtr<Image> image) {
  rex::GuestFrame frame(rex::CallingContext());
  GuestPtr<Rect> whole = frame.Allocate<Rect>();
  whole->x = 0;
  whole->y = 0;
  whole->width = image->width;
  whole->height = image->height;
  return AppBaseExtractImageRegion(app, image, whole);
}
TITLE_ENTRY(AppBaseCopyImage);

}  // namespace title::app
