// The drawing context's image drawing: plain, by source rectangle, by cel, at float positions,
// stretched, mirrored, through matrices, as nine-grid boxes and placed by transforms.
#include <cstdint>

#include "framework/framework_data.h"
#include "framework/graphics/graphics_internal.h"
#include "framework/images/texture_image.h"

namespace title::framework {

namespace {

using detail::ClipOf;
using detail::Scratch;
using detail::TintOf;
using detail::Translated;

bool UnitScale(GuestPtr<Graphics> g) { return g->scaleX == 1.0f && g->scaleY == 1.0f; }

int32_t Trunc(float value) { return rex::TruncateToInt32(value); }

// The source rectangle fits the image on the right and at the bottom.
bool SourceFits(GuestPtr<Image> image, const Rect& src) {
  return int64_t{src.x} + src.width <= image->width && int64_t{src.y} + src.height <= image->height;
}

// A source rectangle reaching left of or above the image is cut to it, the destination moved by the
// same amount (only the destination's x stays for a mirrored draw, whose cut columns lie at the right
// end); false when nothing is left.
bool CutToImage(Rect& src, int32_t& px, int32_t& py, bool mirrored) {
  if (src.x < 0) {
    const int64_t cut = -int64_t{src.x};
    if (!mirrored) px = static_cast<int32_t>(px + cut);
    src.width = static_cast<int32_t>(src.width - cut);
    src.x = 0;
  }
  if (src.y < 0) {
    const int64_t cut = -int64_t{src.y};
    py = static_cast<int32_t>(py + cut);
    src.height = static_cast<int32_t>(src.height - cut);
    src.y = 0;
  }
  return src.width > 0 && src.height > 0;
}

GuestPtr<Rect> WholeImage(Scratch& scratch, GuestPtr<Image> image) {
  return scratch.NewRect(0, 0, image->width, image->height);
}

}  // namespace

// ---- Plain, source rectangle and float positions ---------------------------------------------------------

void GraphicsDrawImageBody(GuestPtr<Graphics> g, GuestPtr<Image> image, int32_t x, int32_t y) {
  if (!image) return;
  Scratch scratch;
  const GuestPtr<Rect> whole = WholeImage(scratch, image);
  if (!UnitScale(g)) {
    GraphicsDrawImageSrc(g, image, x, y, whole);
    return;
  }
  const int32_t px = Translated(x, g->transX);
  const int32_t py = Translated(y, g->transY);
  const GuestPtr<Rect> r = scratch.Clipped(g, scratch.NewRect(px, py, whole->width, whole->height));
  if (r->width < 1 || r->height < 1) return;
  const GuestPtr<Rect> s = scratch.NewRect(r->x - px, r->y - py, r->width, r->height);
  ImageVt::Blt(g->destImage, image, r->x, r->y, s, TintOf(g), g->drawMode);
}
TITLE_ENTRY(GraphicsDrawImage);

void GraphicsDrawImageSrcBody(GuestPtr<Graphics> g, GuestPtr<Image> image, int32_t x, int32_t y, GuestPtr<Rect> source) {
  if (!image || !source) return;
  Rect src = *source;
  if (!SourceFits(image, src)) return;
  int32_t px = Translated(x, g->transX);
  int32_t py = Translated(y, g->transY);
  if (!CutToImage(src, px, py, false)) return;
  Scratch scratch;
  if (UnitScale(g)) {
    const GuestPtr<Rect> r = scratch.Clipped(g, scratch.NewRect(px, py, src.width, src.height));
    if (r->width < 1 || r->height < 1) return;
    const GuestPtr<Rect> s = scratch.NewRect(r->x + (src.x - px), r->y + (src.y - py), r->width, r->height);
    ImageVt::Blt(g->destImage, image, r->x, r->y, s, TintOf(g), g->drawMode);
    return;
  }
  const float sx = g->scaleX, sy = g->scaleY, ox = g->scaleOrigX, oy = g->scaleOrigY;
  const GuestPtr<FRect> dest = scratch.NewFRect(
      ox + sx * (static_cast<float>(px) - ox), oy + sy * (static_cast<float>(py) - oy),
      sx * static_cast<float>(src.width), sy * static_cast<float>(src.height));
  const GuestPtr<Rect> s = scratch.NewRect(src.x, src.y, src.width, src.height);
  ImageVt::StretchBlt(g->destImage, image, dest, s, ClipOf(g), TintOf(g), g->drawMode, g->fastStretch != 0);
}
TITLE_ENTRY(GraphicsDrawImageSrc);

void GraphicsDrawImageFBody(GuestPtr<Graphics> g, GuestPtr<Image> image, float x, float y) {
  if (!image) return;
  Scratch scratch;
  const GuestPtr<Rect> whole = WholeImage(scratch, image);
  if (!UnitScale(g)) {
    GraphicsDrawImageFSrc(g, image, x, y, whole);
    return;
  }
  ImageVt::BltF(g->destImage, image, x + g->transX, y + g->transY, whole, ClipOf(g), TintOf(g), g->drawMode);
}
TITLE_ENTRY(GraphicsDrawImageF);

void GraphicsDrawImageFSrcBody(GuestPtr<Graphics> g, GuestPtr<Image> image, float x, float y, GuestPtr<Rect> src) {
  if (!image || !src) return;
  const float fx = x + g->transX;
  const float fy = y + g->transY;
  if (UnitScale(g)) {
    ImageVt::BltF(g->destImage, image, fx, fy, src, ClipOf(g), TintOf(g), g->drawMode);
    return;
  }
  Scratch scratch;
  const float sx = g->scaleX, sy = g->scaleY, ox = g->scaleOrigX, oy = g->scaleOrigY;
  const GuestPtr<FRect> dest = scratch.NewFRect(ox + sx * (fx - ox), oy + sy * (fy - oy),
                                                static_cast<float>(src->width) * sx,
                                                sy * static_cast<float>(src->height));
  ImageVt::StretchBlt(g->destImage, image, dest, src, ClipOf(g), TintOf(g), g->drawMode, g->fastStretch != 0);
}
TITLE_ENTRY(GraphicsDrawImageFSrc);

// ---- Stretched and mirrored ------------------------------------------------------------------------------

namespace {

void StretchInto(GuestPtr<Graphics> g, GuestPtr<Image> image, const Rect& dest, GuestPtr<Rect> src, bool mirror) {
  Scratch scratch;
  const GuestPtr<FRect> d = scratch.NewFRect(static_cast<float>(dest.x) + g->transX, static_cast<float>(dest.y) + g->transY,
                                             static_cast<float>(dest.width), static_cast<float>(dest.height));
  if (mirror) {
    ImageVt::StretchBltMirror(g->destImage, image, d, src, ClipOf(g), TintOf(g), g->drawMode, g->fastStretch != 0);
  } else {
    ImageVt::StretchBlt(g->destImage, image, d, src, ClipOf(g), TintOf(g), g->drawMode, g->fastStretch != 0);
  }
}

}  // namespace

void GraphicsDrawImageStretchBody(GuestPtr<Graphics> g, GuestPtr<Image> image, int32_t x, int32_t y, int32_t width,
                                  int32_t height) {
  if (!image) return;
  Scratch scratch;
  StretchInto(g, image, Rect{x, y, width, height}, WholeImage(scratch, image), false);
}
TITLE_ENTRY(GraphicsDrawImageStretch);

void GraphicsDrawImageDestSrcBody(GuestPtr<Graphics> g, GuestPtr<Image> image, GuestPtr<Rect> dest, GuestPtr<Rect> src) {
  if (!image || !dest || !src) return;
  StretchInto(g, image, *dest, src, false);
}
TITLE_ENTRY(GraphicsDrawImageDestSrc);

void GraphicsDrawImageMirrorBody(GuestPtr<Graphics> g, GuestPtr<Image> image, int32_t x, int32_t y, bool mirror) {
  if (!image) return;
  Scratch scratch;
  GraphicsDrawImageMirrorSrc(g, image, x, y, WholeImage(scratch, image), mirror);
}
TITLE_ENTRY(GraphicsDrawImageMirror);

void GraphicsDrawImageMirrorSrcBody(GuestPtr<Graphics> g, GuestPtr<Image> image, int32_t x, int32_t y,
                                    GuestPtr<Rect> source, bool mirror) {
  if (!mirror) {
    GraphicsDrawImageSrc(g, image, x, y, source);
    return;
  }
  if (!image || !source) return;
  Rect src = *source;
  if (!SourceFits(image, src)) return;
  int32_t px = Translated(x, g->transX);
  int32_t py = Translated(y, g->transY);
  if (!CutToImage(src, px, py, true)) return;
  Scratch scratch;
  const GuestPtr<Rect> r = scratch.Clipped(g, scratch.NewRect(px, py, src.width, src.height));
  if (r->width < 1 || r->height < 1) return;
  const GuestPtr<Rect> s =
      scratch.NewRect(src.x + src.width - (r->x - px) - r->width, src.y + (r->y - py), r->width, r->height);
  ImageVt::BltMirror(g->destImage, image, r->x, r->y, s, TintOf(g), g->drawMode);
}
TITLE_ENTRY(GraphicsDrawImageMirrorSrc);

void GraphicsDrawImageMirrorDestSrcBody(GuestPtr<Graphics> g, GuestPtr<Image> image, GuestPtr<Rect> dest,
                                        GuestPtr<Rect> src, bool mirror) {
  if (!image || !dest || !src) return;
  StretchInto(g, image, *dest, src, mirror);
}
TITLE_ENTRY(GraphicsDrawImageMirrorDestSrc);

void GraphicsDrawImageMatrixBody(GuestPtr<Graphics> g, GuestPtr<Image> image, GuestPtr<Matrix3> matrix, float x, float y) {
  if (!image || !matrix) return;
  Scratch scratch;
  ImageVt::BltMatrix(g->destImage, image, x + g->transX, y + g->transY, matrix, ClipOf(g), TintOf(g), g->drawMode,
                     WholeImage(scratch, image), g->linearBlend != 0, true);
}
TITLE_ENTRY(GraphicsDrawImageMatrix);

// ---- Cels ------------------------------------------------------------------------------------------------

namespace {

// The cel's source rectangle; false when the column or row lies outside the grid.
bool CelRect(GuestPtr<Image> image, int32_t column, int32_t row, Rect& cel) {
  const int32_t rows = image->celRows;
  const int32_t columns = image->celColumns;
  if (row < 0 || column < 0 || row >= rows || column >= columns) return false;
  const int32_t width = image->width / columns;
  const int32_t height = image->height / rows;
  cel = Rect{column * width, row * height, width, height};
  return true;
}

// Column and row of a cel number; false for an image without cel columns.
bool SplitCel(GuestPtr<Image> image, int32_t cel, int32_t& column, int32_t& row) {
  const int32_t columns = image->celColumns;
  if (columns <= 0) return false;
  row = cel / columns;
  column = cel - row * columns;
  return true;
}

}  // namespace

void GraphicsDrawImageCelBody(GuestPtr<Graphics> g, GuestPtr<Image> image, int32_t x, int32_t y, int32_t column,
                              int32_t row) {
  Rect cel;
  if (!image || !CelRect(image, column, row, cel)) return;
  Scratch scratch;
  GraphicsDrawImageSrc(g, image, x, y, scratch.NewRect(cel.x, cel.y, cel.width, cel.height));
}
TITLE_ENTRY(GraphicsDrawImageCel);

void GraphicsDrawImageCelDestBody(GuestPtr<Graphics> g, GuestPtr<Image> image, GuestPtr<Rect> dest, int32_t column,
                                  int32_t row) {
  Rect cel;
  if (!image || !CelRect(image, column, row, cel)) return;
  Scratch scratch;
  GraphicsDrawImageDestSrc(g, image, dest, scratch.NewRect(cel.x, cel.y, cel.width, cel.height));
}
TITLE_ENTRY(GraphicsDrawImageCelDest);

void GraphicsDrawImageCelIndexBody(GuestPtr<Graphics> g, GuestPtr<Image> image, int32_t x, int32_t y, int32_t cel) {
  int32_t column, row;
  if (!image || !SplitCel(image, cel, column, row)) return;
  GraphicsDrawImageCel(g, image, x, y, column, row);
}
TITLE_ENTRY(GraphicsDrawImageCelIndex);

void GraphicsDrawImageCelIndexDestBody(GuestPtr<Graphics> g, GuestPtr<Image> image, GuestPtr<Rect> dest, int32_t cel) {
  int32_t column, row;
  if (!image || !SplitCel(image, cel, column, row)) return;
  GraphicsDrawImageCelDest(g, image, dest, column, row);
}
TITLE_ENTRY(GraphicsDrawImageCelIndexDest);

void GraphicsDrawImageAnimBody(GuestPtr<Graphics> g, GuestPtr<Image> image, int32_t x, int32_t y, int32_t time) {
  if (!image) return;
  GraphicsDrawImageCelIndex(g, image, x, y, ImageGetAnimCel(image, time));
}
TITLE_ENTRY(GraphicsDrawImageAnim);

// ---- Nine-grid boxes ---------------------------------------------------------------------------------------

namespace {

struct Grid {
  int32_t cw, ch, mw, mh;       // corner and middle sizes
  int32_t middleX, rightX;      // source columns
  int32_t middleY, bottomY;     // source rows
};

Grid GridOf(const Rect& src) {
  Grid grid;
  grid.cw = src.width / 3;
  grid.ch = src.height / 3;
  grid.mw = src.width - 2 * grid.cw;
  grid.mh = src.height - 2 * grid.ch;
  grid.middleX = src.x + grid.cw;
  grid.rightX = src.x + grid.cw + grid.mw;
  grid.middleY = src.y + grid.ch;
  grid.bottomY = src.y + grid.ch + grid.mh;
  return grid;
}

// A copy of a context on the guest stack, destroyed on every way out.
class ContextCopy {
 public:
  ContextCopy(Scratch& scratch, GuestPtr<Graphics> g) : copy_(scratch.New<Graphics>()) { GraphicsCopy(copy_, g); }
  ~ContextCopy() { GraphicsDestruct(copy_); }
  ContextCopy(const ContextCopy&) = delete;
  ContextCopy& operator=(const ContextCopy&) = delete;
  GuestPtr<Graphics> get() const { return copy_; }

 private:
  GuestPtr<Graphics> copy_;
};

// Draws the nine pieces with a corner drawer (piece at a point) and a stretcher (piece into a rectangle).
template <typename Corner, typename Stretch>
void DrawStretchedBox(const Rect& src, const Rect& dest, const Corner& corner, const Stretch& stretch) {
  if (src.width <= 0 || src.height <= 0) return;
  const Grid k = GridOf(src);
  const int32_t right = dest.x + dest.width - k.cw;
  const int32_t bottom = dest.y + dest.height - k.ch;
  corner(Rect{src.x, src.y, k.cw, k.ch}, dest.x, dest.y);
  corner(Rect{k.rightX, src.y, k.cw, k.ch}, right, dest.y);
  corner(Rect{src.x, k.bottomY, k.cw, k.ch}, dest.x, bottom);
  corner(Rect{k.rightX, k.bottomY, k.cw, k.ch}, right, bottom);
  const int32_t middleWidth = dest.width - 2 * k.cw;
  const int32_t middleHeight = dest.height - 2 * k.ch;
  if (static_cast<float>(middleWidth) > 0.0f) {
    stretch(Rect{k.middleX, src.y, k.mw, k.ch}, Rect{dest.x + k.cw, dest.y, middleWidth, k.ch});
    stretch(Rect{k.middleX, k.bottomY, k.mw, k.ch}, Rect{dest.x + k.cw, bottom, middleWidth, k.ch});
  }
  if (static_cast<float>(middleHeight) > 0.0f) {
    stretch(Rect{src.x, k.middleY, k.cw, k.mh}, Rect{dest.x, dest.y + k.ch, k.cw, middleHeight});
    stretch(Rect{k.rightX, k.middleY, k.cw, k.mh}, Rect{right, dest.y + k.ch, k.cw, middleHeight});
  }
  if (static_cast<float>(middleWidth) > 0.0f && static_cast<float>(middleHeight) > 0.0f) {
    stretch(Rect{k.middleX, k.middleY, k.mw, k.mh}, Rect{dest.x + k.cw, dest.y + k.ch, middleWidth, middleHeight});
  }
}

GuestPtr<Rect> NewRect(Scratch& scratch, const Rect& r) { return scratch.NewRect(r.x, r.y, r.width, r.height); }

}  // namespace

void GraphicsDrawImageBoxBody(GuestPtr<Graphics> g, GuestPtr<Rect> destination, GuestPtr<Image> image,
                              GuestPtr<Rect> source) {
  if (!destination || !image || !source) return;
  const Rect src = *source;
  const Rect dest = *destination;
  if (src.width <= 0 || src.height <= 0) return;
  const Grid k = GridOf(src);
  Scratch scratch;
  // One source record serves every tile (the draw reads it before it returns), so the guest stack
  // does not grow with the number of tiles.
  const GuestPtr<Rect> tile = scratch.NewRect(0, 0, 0, 0);
  const auto piece = [&](GuestPtr<Graphics> through, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t x, int32_t y) {
    *tile = Rect{sx, sy, w, h};
    GraphicsDrawImageSrc(through, image, x, y, tile);
  };
  piece(g, src.x, src.y, k.cw, k.ch, dest.x, dest.y);
  piece(g, k.rightX, src.y, k.cw, k.ch, dest.x + dest.width - k.cw, dest.y);
  piece(g, src.x, k.bottomY, k.cw, k.ch, dest.x, dest.y + dest.height - k.ch);
  piece(g, k.rightX, k.bottomY, k.cw, k.ch, dest.x + dest.width - k.cw, dest.y + dest.height - k.ch);

  const int32_t columns = (dest.width - 2 * k.cw + k.mw - 1) / k.mw;
  const int32_t rows = (dest.height - 2 * k.ch + k.mh - 1) / k.mh;

  ContextCopy edges(scratch, g);
  GraphicsClipRect(edges.get(), dest.x + k.cw, dest.y, dest.width - 2 * k.cw, dest.height);
  for (int32_t i = 0; i < columns; ++i) {
    const int32_t x = dest.x + k.cw + i * k.mw;
    piece(edges.get(), k.middleX, src.y, k.mw, k.ch, x, dest.y);
    piece(edges.get(), k.middleX, k.bottomY, k.mw, k.ch, x, dest.y + dest.height - k.ch);
  }
  ContextCopy sides(scratch, g);
  GraphicsClipRect(sides.get(), dest.x, dest.y + k.ch, dest.width, dest.height - 2 * k.ch);
  for (int32_t j = 0; j < rows; ++j) {
    const int32_t y = dest.y + k.ch + j * k.mh;
    piece(sides.get(), src.x, k.middleY, k.cw, k.mh, dest.x, y);
    piece(sides.get(), k.rightX, k.middleY, k.cw, k.mh, dest.x + dest.width - k.cw, y);
  }
  ContextCopy centre(scratch, g);
  GraphicsClipRect(centre.get(), dest.x + k.cw, dest.y + k.ch, dest.width - 2 * k.cw, dest.height - 2 * k.ch);
  for (int32_t i = 0; i < columns; ++i) {
    for (int32_t j = 0; j < rows; ++j) {
      piece(centre.get(), k.middleX, k.middleY, k.mw, k.mh, dest.x + k.cw + i * k.mw, dest.y + k.ch + j * k.mh);
    }
  }
}
TITLE_ENTRY(GraphicsDrawImageBox);

void GraphicsDrawImageBoxWholeBody(GuestPtr<Graphics> g, GuestPtr<Rect> dest, GuestPtr<Image> image) {
  if (!image) return;
  Scratch scratch;
  GraphicsDrawImageBox(g, dest, image, WholeImage(scratch, image));
}
TITLE_ENTRY(GraphicsDrawImageBoxWhole);

void GraphicsDrawImageBoxStretchBody(GuestPtr<Graphics> g, GuestPtr<Rect> dest, GuestPtr<Image> image,
                                     GuestPtr<Rect> src) {
  if (!dest || !image || !src) return;
  Scratch scratch;
  DrawStretchedBox(
      *src, *dest,
      [&](const Rect& piece, int32_t x, int32_t y) { GraphicsDrawImageSrc(g, image, x, y, NewRect(scratch, piece)); },
      [&](const Rect& piece, const Rect& into) {
        GraphicsDrawImageDestSrc(g, image, NewRect(scratch, into), NewRect(scratch, piece));
      });
}
TITLE_ENTRY(GraphicsDrawImageBoxStretch);

void GraphicsDrawImageBoxMatrixBody(GuestPtr<Graphics> g, GuestPtr<Rect> dest, GuestPtr<Image> image,
                                    GuestPtr<Rect> src, GuestPtr<Matrix3> matrix) {
  if (!dest || !image || !src || !matrix) return;
  Scratch scratch;
  DrawStretchedBox(
      *src, *dest,
      [&](const Rect& piece, int32_t x, int32_t y) {
        GraphicsDrawImageMatrixPiece(g, image, matrix, static_cast<float>(x), static_cast<float>(y),
                                     NewRect(scratch, piece));
      },
      [&](const Rect& piece, const Rect& into) {
        GraphicsDrawImageMatrixPieceStretched(g, image, matrix, static_cast<float>(into.x), static_cast<float>(into.y),
                                              static_cast<float>(into.width), static_cast<float>(into.height),
                                              NewRect(scratch, piece));
      });
}
TITLE_ENTRY(GraphicsDrawImageBoxMatrix);

void GraphicsDrawImageMatrixPieceBody(GuestPtr<Graphics> g, GuestPtr<Image> image, GuestPtr<Matrix3> matrix, float x,
                                      float y, GuestPtr<Rect> src) {
  if (!image || !matrix || !src) return;
  ImageVt::BltMatrixPiece(g->destImage, image, x, y, matrix, ClipOf(g), TintOf(g), g->drawMode, src,
                          g->linearBlend != 0, false);
}
TITLE_ENTRY(GraphicsDrawImageMatrixPiece);

void GraphicsDrawImageMatrixPieceStretchedBody(GuestPtr<Graphics> g, GuestPtr<Image> image, GuestPtr<Matrix3> matrix,
                                               float x, float y, float width, float height, GuestPtr<Rect> src) {
  if (!image || !matrix || !src) return;
  ImageVt::StretchBltMatrixPiece(g->destImage, image, x, y, width, height, matrix, ClipOf(g), TintOf(g), g->drawMode,
                                 src, g->linearBlend != 0, false);
}
TITLE_ENTRY(GraphicsDrawImageMatrixPieceStretched);

// ---- Rotated, matrix and transformed ------------------------------------------------------------------------

void GraphicsDrawImageRotatedFAboutBody(GuestPtr<Graphics> g, GuestPtr<Image> image, float x, float y, double angle,
                                        float centreX, float centreY, GuestPtr<Rect> src) {
  if (!image) return;
  Scratch scratch;
  const GuestPtr<Rect> source = src ? src : WholeImage(scratch, image);
  ImageVt::BltRotated(g->destImage, image, x + g->transX, y + g->transY, source, ClipOf(g), TintOf(g), g->drawMode,
                      angle, centreX, centreY);
}
TITLE_ENTRY(GraphicsDrawImageRotatedFAbout);

void GraphicsDrawImageRotatedFBody(GuestPtr<Graphics> g, GuestPtr<Image> image, float x, float y, double angle,
                                   GuestPtr<Rect> src) {
  if (!image) return;
  const int32_t width = src ? int32_t{src->width} : ImageGetWidth(image);
  const int32_t height = src ? int32_t{src->height} : ImageGetHeight(image);
  GraphicsDrawImageRotatedFAbout(g, image, x, y, angle, static_cast<float>(width) * data::kGraphicsHalf,
                                 static_cast<float>(height) * data::kGraphicsHalf, src);
}
TITLE_ENTRY(GraphicsDrawImageRotatedF);

void GraphicsDrawImageRotatedBody(GuestPtr<Graphics> g, GuestPtr<Image> image, int32_t x, int32_t y, double angle,
                                  GuestPtr<Rect> src) {
  if (!image) return;
  const int32_t width = src ? int32_t{src->width} : ImageGetWidth(image);
  const int32_t height = src ? int32_t{src->height} : ImageGetHeight(image);
  GraphicsDrawImageRotatedFAbout(g, image, static_cast<float>(x), static_cast<float>(y), angle,
                                 static_cast<float>(width / 2), static_cast<float>(height / 2), src);
}
TITLE_ENTRY(GraphicsDrawImageRotated);

void GraphicsDrawImageRotatedAboutBody(GuestPtr<Graphics> g, GuestPtr<Image> image, int32_t x, int32_t y, double angle,
                                       int32_t centreX, int32_t centreY, GuestPtr<Rect> src) {
  GraphicsDrawImageRotatedFAbout(g, image, static_cast<float>(x), static_cast<float>(y), angle,
                                 static_cast<float>(centreX), static_cast<float>(centreY), src);
}
TITLE_ENTRY(GraphicsDrawImageRotatedAbout);

void GraphicsDrawImageMatrixSrcBody(GuestPtr<Graphics> g, GuestPtr<Image> image, GuestPtr<Matrix3> matrix,
                                    GuestPtr<Rect> src, float x, float y) {
  if (!image || !matrix || !src) return;
  ImageVt::BltMatrix(g->destImage, image, x + g->transX, y + g->transY, matrix, ClipOf(g), TintOf(g), g->drawMode, src,
                     g->linearBlend != 0, true);
}
TITLE_ENTRY(GraphicsDrawImageMatrixSrc);

void GraphicsDrawImageTransformCoreBody(GuestPtr<Graphics> g, GuestPtr<Image> image, GuestPtr<ImageTransform> transform,
                                        GuestPtr<Rect> src, float x, float y, bool useFloat) {
  if (!image || !transform || !src) return;
  const ImageTransform& t = *transform;
  if (t.complex || (useFloat && ImageIsGpuDrawn(g->destImage))) {
    GraphicsDrawImageMatrixSrc(g, image, ImageTransformGetMatrix(transform), src, x, y);
    return;
  }
  constexpr float kHalf = data::kGraphicsHalf;
  const float w2 = static_cast<float>(src->width) * kHalf;
  const float h2 = static_cast<float>(src->height) * kHalf;
  const float preX = t.preTransX, preY = t.preTransY, postX = t.postTransX, postY = t.postTransY;
  if (t.hasRotation) {
    const float rx = w2 - preX;
    const float ry = h2 - preY;
    const float px = ((x + postX) - rx) + kHalf;
    const float py = ((y + postY) - ry) + kHalf;
    const float angle = t.angle;
    if (useFloat) {
      GraphicsDrawImageRotatedFAbout(g, image, px, py, static_cast<double>(angle), rx, ry, src);
    } else {
      GraphicsDrawImageRotatedAbout(g, image, Trunc(px), Trunc(py), static_cast<double>(angle), Trunc(rx), Trunc(ry), src);
    }
    return;
  }
  if (t.hasScale) {
    const float scaleX = t.scaleX, scaleY = t.scaleY;
    if (scaleX == data::kGraphicsMirror && scaleY == 1.0f) {
      const float px = (((x + preX) + postX) - w2) + kHalf;
      const float py = (((y + preY) + postY) - h2) + kHalf;
      GraphicsDrawImageMirrorSrc(g, image, Trunc(px), Trunc(py), src, true);
      return;
    }
    const bool mirror = scaleX == data::kGraphicsMirror;
    const float sw = w2 * scaleX;
    const float sh = h2 * scaleY;
    Scratch scratch;
    const GuestPtr<Rect> dest = scratch.NewRect(Trunc((x + postX) - sw), Trunc((y + postY) - sh),
                                                Trunc(sw * data::kGraphicsTwo), Trunc(sh * data::kGraphicsTwo));
    GraphicsDrawImageMirrorDestSrc(g, image, dest, src, mirror);
    return;
  }
  const float px = (((x + preX) + postX) - w2) + kHalf;
  const float py = (((y + preY) + postY) - h2) + kHalf;
  if (useFloat) {
    GraphicsDrawImageFSrc(g, image, px, py, src);
  } else {
    GraphicsDrawImageSrc(g, image, Trunc(px), Trunc(py), src);
  }
}
TITLE_ENTRY(GraphicsDrawImageTransformCore);

void GraphicsDrawImageTransformBody(GuestPtr<Graphics> g, GuestPtr<Image> image, GuestPtr<ImageTransform> transform,
                                    float x, float y) {
  if (!image) return;
  Scratch scratch;
  GraphicsDrawImageTransformCore(g, image, transform, WholeImage(scratch, image), x, y, false);
}
TITLE_ENTRY(GraphicsDrawImageTransform);

void GraphicsDrawImageTransformFBody(GuestPtr<Graphics> g, GuestPtr<Image> image, GuestPtr<ImageTransform> transform,
                                     float x, float y) {
  if (!image) return;
  Scratch scratch;
  GraphicsDrawImageTransformCore(g, image, transform, WholeImage(scratch, image), x, y, true);
}
TITLE_ENTRY(GraphicsDrawImageTransformF);

void GraphicsDrawImageTransformSrcBody(GuestPtr<Graphics> g, GuestPtr<Image> image, GuestPtr<ImageTransform> transform,
                                       GuestPtr<Rect> src, float x, float y) {
  GraphicsDrawImageTransformCore(g, image, transform, src, x, y, false);
}
TITLE_ENTRY(GraphicsDrawImageTransformSrc);

void GraphicsDrawImageTransformSrcFBody(GuestPtr<Graphics> g, GuestPtr<Image> image, GuestPtr<ImageTransform> transform,
                                        GuestPtr<Rect> src, float x, float y) {
  GraphicsDrawImageTransformCore(g, image, transform, src, x, y, true);
}
TITLE_ENTRY(GraphicsDrawImageTransformSrcF);

}  // namespace title::framework
