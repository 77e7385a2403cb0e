// The drawing context: construction, copies, the state stack, accessors, translation, scale, clipping,
// rectangles and lines.
#include <cstring>
#include <utility>

#include "framework/graphics/graphics_internal.h"
#include "framework/images/texture_image.h"
#include "rex/crt.h"
#include "rex/image.h"

namespace title::framework {

namespace {

using detail::ClipOf;
using detail::ColorOf;
using detail::Scratch;
using detail::Translated;

const rex::image::SyntheticVtable kGraphicsVtable{"Graphics", GraphicsVt::Image()};

void SetRect(Rect& r, int32_t x, int32_t y, int32_t width, int32_t height) {
  r.x = x;
  r.y = y;
  r.width = width;
  r.height = height;
}

// The empty state stack, scratch fields cleared.
void BuildFrame(GuestPtr<Graphics> g) {
  g->vtable = kGraphicsVtable.address();
  GraphicsStateConstruct(StateOf(g));
  g->polyEdges = nullptr;
  g->polyEdgeCount = 0;
  g->polyVertexCount = 0;
  g->stateStack.Construct();
}

}  // namespace

// ---- Construction, copying and lifetime ------------------------------------------------------------------

GuestPtr<GraphicsState> GraphicsStateConstructBody(GuestPtr<GraphicsState> state) {
  SetRect(state->clipRect, 0, 0, 0, 0);
  SetRect(state->clipBaseRect, 0, 0, 0, 0);
  SetRect(state->parentClipRect, 0, 0, 0, 0);
  ColorDefault(GuestPtr<Color>(state.address() + offsetof(GraphicsState, color)));
  return state;
}
TITLE_ENTRY(GraphicsStateConstruct);

void GraphicsStateCopyStateFromBody(GuestPtr<GraphicsState> state, GuestPtr<GraphicsState> source) {
  const Rect clip = source->clipRect;
  std::memmove(state.get(), source.get(), sizeof(GraphicsState));
  state->parentClipRect = clip;
}
TITLE_ENTRY(GraphicsStateCopyStateFrom);

GuestPtr<Graphics> GraphicsForImageBody(GuestPtr<Graphics> g, GuestPtr<Image> image) {
  BuildFrame(g);
  g->destImage = image;
  g->font = nullptr;
  g->drawMode = 0;
  g->colorizeImages = 0;
  g->fastStretch = 0;
  g->linearBlend = 0;
  g->useClipBase = 0;
  g->colorCodes = 1;
  g->transX = 0.0f;
  g->transY = 0.0f;
  g->scaleX = 1.0f;
  g->scaleY = 1.0f;
  g->scaleOrigX = 0.0f;
  g->scaleOrigY = 0.0f;
  if (image) {
    g->gpuDestination = ImageIsGpuDrawn(image) ? 1 : 0;
  } else {
    g->gpuDestination = 0;
    g->destImage = SharedEmptyImage();
  }
  const int32_t width = ImageGetWidth(g->destImage);
  const int32_t height = ImageGetHeight(g->destImage);
  SetRect(g->clipRect, 0, 0, width, height);
  SetRect(g->parentClipRect, 0, 0, width, height);
  return g;
}
TITLE_ENTRY(GraphicsForImage);

GuestPtr<Graphics> GraphicsCopyBody(GuestPtr<Graphics> g, GuestPtr<Graphics> other) {
  BuildFrame(g);
  GraphicsStateCopyStateFrom(StateOf(g), StateOf(other));
  return g;
}
TITLE_ENTRY(GraphicsCopy);

GuestPtr<Graphics> GraphicsCreateBody(GuestPtr<Graphics> g) {
  const GuestPtr<Graphics> copy(rex::crt::OperatorNew(sizeof(Graphics)));
  if (!copy) return copy;
  return GraphicsCopy(copy, g);
}
TITLE_ENTRY(GraphicsCreate);

void GraphicsDestructBody(GuestPtr<Graphics> g) { g->stateStack.Destroy(); }
TITLE_ENTRY(GraphicsDestruct);

GuestPtr<Graphics> GraphicsDeletingDestructorBody(GuestPtr<Graphics> g, uint32_t flags) {
  GraphicsDestruct(g);
  if (flags & 1) rex::crt::OperatorDelete(g.address());
  return g;
}
TITLE_ENTRY(GraphicsDeletingDestructor);

// ---- State stack and accessors ---------------------------------------------------------------------------

void GraphicsPushStateBody(GuestPtr<Graphics> g) {
  const GuestPtr<GraphicsState> entry = g->stateStack.PushBack();
  GraphicsStateConstruct(entry);
  GraphicsStateCopyStateFrom(entry, StateOf(g));
}
TITLE_ENTRY(GraphicsPushState);

void GraphicsPopStateBody(GuestPtr<Graphics> g) {
  if (g->stateStack.empty()) return;
  const GuestPtr<rex::stl::StlList> list = g->stateStack.Untyped();
  const uint32_t last = rex::stl::ListLast(list);
  GraphicsStateCopyStateFrom(StateOf(g), rex::stl::ListValueOf<GraphicsState>(last));
  rex::stl::ListErase(list, last);
}
TITLE_ENTRY(GraphicsPopState);

GuestPtr<Font> GraphicsGetFontBody(GuestPtr<Graphics> g) { return g->font; }
TITLE_ENTRY(GraphicsGetFont);
void GraphicsSetFontBody(GuestPtr<Graphics> g, GuestPtr<Font> font) { g->font = font; }
TITLE_ENTRY(GraphicsSetFont);
GuestPtr<Color> GraphicsGetColorBody(GuestPtr<Graphics> g) { return ColorOf(g); }
TITLE_ENTRY(GraphicsGetColor);
void GraphicsSetColorBody(GuestPtr<Graphics> g, GuestPtr<Color> color) { g->color = *color; }
TITLE_ENTRY(GraphicsSetColor);
int32_t GraphicsGetDrawModeBody(GuestPtr<Graphics> g) { return g->drawMode; }
TITLE_ENTRY(GraphicsGetDrawMode);
void GraphicsSetDrawModeBody(GuestPtr<Graphics> g, int32_t mode) { g->drawMode = mode; }
TITLE_ENTRY(GraphicsSetDrawMode);
bool GraphicsGetColorizeImagesBody(GuestPtr<Graphics> g) { return g->colorizeImages != 0; }
TITLE_ENTRY(GraphicsGetColorizeImages);
void GraphicsSetColorizeImagesBody(GuestPtr<Graphics> g, bool on) { g->colorizeImages = on; }
TITLE_ENTRY(GraphicsSetColorizeImages);
bool GraphicsGetFastStretchBody(GuestPtr<Graphics> g) { return g->fastStretch != 0; }
TITLE_ENTRY(GraphicsGetFastStretch);
void GraphicsSetFastStretchBody(GuestPtr<Graphics> g, bool on) { g->fastStretch = on; }
TITLE_ENTRY(GraphicsSetFastStretch);
bool GraphicsGetLinearBlendBody(GuestPtr<Graphics> g) { return g->linearBlend != 0; }
TITLE_ENTRY(GraphicsGetLinearBlend);
void GraphicsSetLinearBlendBody(GuestPtr<Graphics> g, bool on) { g->linearBlend = on; }
TITLE_ENTRY(GraphicsSetLinearBlend);

// ---- Translation, scale and clip -------------------------------------------------------------------------

void GraphicsTranslateBody(GuestPtr<Graphics> g, int32_t dx, int32_t dy) {
  g->transX = static_cast<float>(g->transX + static_cast<float>(dx));
  g->transY = static_cast<float>(g->transY + static_cast<float>(dy));
}
TITLE_ENTRY(GraphicsTranslate);

void GraphicsTranslateFBody(GuestPtr<Graphics> g, float dx, float dy) {
  g->transX = static_cast<float>(g->transX + dx);
  g->transY = static_cast<float>(g->transY + dy);
}
TITLE_ENTRY(GraphicsTranslateF);

void GraphicsSetScaleBody(GuestPtr<Graphics> g, float sx, float sy, float ox, float oy) {
  g->scaleX = sx;
  g->scaleY = sy;
  g->scaleOrigX = static_cast<float>(g->transX + ox);
  g->scaleOrigY = static_cast<float>(g->transY + oy);
}
TITLE_ENTRY(GraphicsSetScale);

void GraphicsClearClipRectBody(GuestPtr<Graphics> g) {
  if (g->useClipBase) {
    g->clipRect = g->clipBaseRect;
    return;
  }
  const int32_t width = ImageGetWidth(g->destImage);
  const int32_t height = ImageGetHeight(g->destImage);
  SetRect(g->clipRect, 0, 0, width, height);
}
TITLE_ENTRY(GraphicsClearClipRect);

void GraphicsClipRectBody(GuestPtr<Graphics> g, int32_t x, int32_t y, int32_t width, int32_t height) {
  Scratch scratch;
  const GuestPtr<Rect> r = scratch.NewRect(Translated(x, g->transX), Translated(y, g->transY), width, height);
  g->clipRect = *scratch.Clipped(g, r);
}
TITLE_ENTRY(GraphicsClipRect);

void GraphicsClipRectRBody(GuestPtr<Graphics> g, GuestPtr<Rect> rect) {
  GraphicsClipRect(g, rect->x, rect->y, rect->width, rect->height);
}
TITLE_ENTRY(GraphicsClipRectR);

void GraphicsSetClipRectBody(GuestPtr<Graphics> g, int32_t x, int32_t y, int32_t width, int32_t height) {
  GraphicsClearClipRect(g);
  GraphicsClipRect(g, x, y, width, height);
}
TITLE_ENTRY(GraphicsSetClipRect);

void GraphicsSetClipRectRBody(GuestPtr<Graphics> g, GuestPtr<Rect> rect) {
  GraphicsSetClipRect(g, rect->x, rect->y, rect->width, rect->height);
}
TITLE_ENTRY(GraphicsSetClipRectR);

void GraphicsSetClipRectDirectBody(GuestPtr<Graphics> g, int32_t x, int32_t y, int32_t width, int32_t height) {
  SetRect(g->clipRect, x, y, width, height);
}
TITLE_ENTRY(GraphicsSetClipRectDirect);

void GraphicsRestoreParentClipRectBody(GuestPtr<Graphics> g) { g->clipRect = g->parentClipRect; }
TITLE_ENTRY(GraphicsRestoreParentClipRect);

int32_t GraphicsStringWidthBody(GuestPtr<Graphics> g, GuestPtr<rex::stl::StlWString> text) {
  return FontVt::StringWidth(g->font, text);
}
TITLE_ENTRY(GraphicsStringWidth);

void GraphicsClearRectBody(GuestPtr<Graphics> g, int32_t x, int32_t y, int32_t width, int32_t height) {
  Scratch scratch;
  const GuestPtr<Rect> r = scratch.NewRect(Translated(x, g->transX), Translated(y, g->transY), width, height);
  ImageVt::ClearRect(g->destImage, scratch.Clipped(g, r));
}
TITLE_ENTRY(GraphicsClearRect);

void GraphicsClearRectRBody(GuestPtr<Graphics> g, GuestPtr<Rect> rect) {
  GraphicsClearRect(g, rect->x, rect->y, rect->width, rect->height);
}
TITLE_ENTRY(GraphicsClearRectR);

bool RectEqualsBody(GuestPtr<Rect> a, GuestPtr<Rect> b) {
  return a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height;
}
TITLE_ENTRY(RectEquals);

// ---- Rectangles and lines --------------------------------------------------------------------------------

void GraphicsFillRectBody(GuestPtr<Graphics> g, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (g->color.alpha == 0) return;
  Scratch scratch;
  const GuestPtr<Rect> r = scratch.NewRect(Translated(x, g->transX), Translated(y, g->transY), width, height);
  ImageVt::FillRect(g->destImage, scratch.Clipped(g, r), ColorOf(g), g->drawMode);
}
TITLE_ENTRY(GraphicsFillRect);

void GraphicsFillRectRBody(GuestPtr<Graphics> g, GuestPtr<Rect> rect) {
  GraphicsFillRect(g, rect->x, rect->y, rect->width, rect->height);
}
TITLE_ENTRY(GraphicsFillRectR);

void GraphicsDrawRectBody(GuestPtr<Graphics> g, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (g->color.alpha == 0) return;
  {
    Scratch scratch;
    const int32_t tx = Translated(x, g->transX);
    const int32_t ty = Translated(y, g->transY);
    const GuestPtr<Rect> outline = scratch.NewRect(tx, ty, width + 1, height + 1);
    if (RectEquals(scratch.Clipped(g, outline), outline)) {
      ImageVt::DrawRect(g->destImage, scratch.NewRect(tx, ty, width, height), ColorOf(g), g->drawMode);
      return;
    }
  }
  GraphicsFillRect(g, x, y, width + 1, 1);
  GraphicsFillRect(g, x, y + height, width + 1, 1);
  GraphicsFillRect(g, x, y + 1, 1, height - 1);
  GraphicsFillRect(g, x + width, y + 1, 1, height - 1);
}
TITLE_ENTRY(GraphicsDrawRect);

void GraphicsDrawRectRBody(GuestPtr<Graphics> g, GuestPtr<Rect> rect) {
  GraphicsDrawRect(g, rect->x, rect->y, rect->width, rect->height);
}
TITLE_ENTRY(GraphicsDrawRectR);

namespace {

template <typename Draw>
void DrawLineWith(GuestPtr<Graphics> g, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const Draw& draw) {
  Scratch scratch;
  GuestPtr<be<double>> ends[4];
  const float tx = g->transX;
  const float ty = g->transY;
  const float values[4] = {static_cast<float>(static_cast<float>(x1) + tx), static_cast<float>(static_cast<float>(y1) + ty),
                           static_cast<float>(static_cast<float>(x2) + tx), static_cast<float>(static_cast<float>(y2) + ty)};
  for (int i = 0; i < 4; ++i) {
    ends[i] = scratch.New<be<double>>();
    *ends[i] = static_cast<double>(values[i]);
  }
  if (!GraphicsClipLine(g, ends[0], ends[1], ends[2], ends[3])) return;
  draw(g->destImage, *ends[0], *ends[1], *ends[2], *ends[3], ColorOf(g), g->drawMode);
}

}  // namespace

void GraphicsDrawLineBody(GuestPtr<Graphics> g, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  DrawLineWith(g, x1, y1, x2, y2, ImageVt::DrawLine);
}
TITLE_ENTRY(GraphicsDrawLine);

void GraphicsDrawLineAltBody(GuestPtr<Graphics> g, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  DrawLineWith(g, x1, y1, x2, y2, ImageVt::DrawLineAlt);
}
TITLE_ENTRY(GraphicsDrawLineAlt);

bool GraphicsClipLineBody(GuestPtr<Graphics> g, GuestPtr<be<double>> px1, GuestPtr<be<double>> py1,
                          GuestPtr<be<double>> px2, GuestPtr<be<double>> py2) {
  double x1 = *px1, y1 = *py1, x2 = *px2, y2 = *py2;
  const Rect clip = g->clipRect;
  const double left = static_cast<int32_t>(clip.x);
  const double right = static_cast<double>(clip.x) + static_cast<double>(clip.width);
  const double top = static_cast<int32_t>(clip.y);
  const double bottom = static_cast<double>(clip.y) + static_cast<double>(clip.height);

  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (x1 < left) {
    if (x2 < left) return false;
    y1 = y1 + (left - x1) * (y2 - y1) / (x2 - x1);
    x1 = left;
  }
  if (x2 >= right) {
    if (x1 >= right) return false;
    y2 = y2 + ((right - 1) - x2) * (y2 - y1) / (x2 - x1);
    x2 = right - 1;
  }
  if (y1 > y2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (y1 < top) {
    if (y2 < top) return false;
    x1 = x1 + (top - y1) * (x2 - x1) / (y2 - y1);
    y1 = top;
  }
  if (y2 >= bottom) {
    if (y1 >= bottom) return false;
    x2 = x2 + ((bottom - 1) - y2) * (x2 - x1) / (y2 - y1);
    y2 = bottom - 1;
  }
  *px1 = x1;
  *py1 = y1;
  *px2 = x2;
  *py2 = y2;
  return true;
}
TITLE_ENTRY(GraphicsClipLine);

}  // namespace title::framework
