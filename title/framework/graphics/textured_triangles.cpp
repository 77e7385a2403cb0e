#include "framework/graphics/textured_triangles.h"

#include <cstring>

#include "rex/calls.h"

namespace title::framework {

void GraphicsDrawTrianglesTexBody(GuestPtr<Graphics> graphics, GuestPtr<Image> texture, GuestPtr<TriVertex> triangles,
                                  int32_t count) {
  Graphics* context = graphics.get();
  const GuestPtr<Color> tint =
      context->colorizeImages ? GuestPtr<Color>::FromHost(&context->color) : GuestPtr<Color>(kColorWhiteAddress);
  ImageVt::BltTrianglesTex(context->destImage, texture, triangles, count, GuestPtr<Rect>::FromHost(&context->clipRect),
                           tint, context->drawMode.get(), context->transX.get(), context->transY.get(),
                           context->linearBlend != 0);
}
TITLE_ENTRY(GraphicsDrawTrianglesTex);

void GraphicsDrawTriangleTexBody(GuestPtr<Graphics> graphics, GuestPtr<Image> texture, GuestPtr<TriVertex> first,
                                 GuestPtr<TriVertex> second, GuestPtr<TriVertex> third) {
  rex::GuestFrame frame(rex::CallingContext());
  const GuestPtr<TriVertex> triangle(frame.Allocate(3 * sizeof(TriVertex), 8));
  std::memcpy(triangle.get(), first.get(), sizeof(TriVertex));
  std::memcpy(triangle.get() + 1, second.get(), sizeof(TriVertex));
  std::memcpy(triangle.get() + 2, third.get(), sizeof(TriVertex));
  GraphicsDrawTrianglesTex(graphics, texture, triangle, 1);
}
TITLE_ENTRY(GraphicsDrawTriangleTex);

}  // namespace title::framework
