#include "graphics/recording_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <map>

#include "framework/images/texture_image.h"
#include "rex/crt.h"
#include "rex/override.h"

namespace title::framework::test {

namespace {

std::vector<std::string> g_log;
std::map<uint32_t, std::string> g_names;

std::string NameOf(ImagePtr image) {
  auto it = g_names.find(image.address());
  return it == g_names.end() ? "?" : it->second;
}
std::string Num(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}
std::string R(RectPtr r) {
  if (!r) return "null";
  return std::to_string(int32_t{r->x}) + "," + std::to_string(int32_t{r->y}) + "," + std::to_string(int32_t{r->width}) +
         "," + std::to_string(int32_t{r->height});
}
std::string F(GuestPtr<FRect> r) { return Num(r->x) + "," + Num(r->y) + "," + Num(r->width) + "," + Num(r->height); }
std::string C(ColorPtr c) {
  if (c.address() == kColorWhiteAddress) return "white";
  return std::to_string(int32_t{c->red}) + "," + std::to_string(int32_t{c->green}) + "," +
         std::to_string(int32_t{c->blue}) + "," + std::to_string(int32_t{c->alpha});
}
void Log(std::string line) { g_log.push_back(std::move(line)); }

}  // namespace

// The recording image's operations (its vtable's slots).
TITLE_FUNCTION(0x837E7000, void, RecordFillRect, (ImagePtr image, RectPtr rect, ColorPtr color, int32_t mode));
void RecordFillRectBody(ImagePtr, RectPtr rect, ColorPtr color, int32_t mode) {
  Log("FillRect " + R(rect) + " " + C(color) + " m" + std::to_string(mode));
}
TITLE_ENTRY(RecordFillRect);
TITLE_FUNCTION(0x837E7004, void, RecordDrawRect, (ImagePtr image, RectPtr rect, ColorPtr color, int32_t mode));
void RecordDrawRectBody(ImagePtr, RectPtr rect, ColorPtr color, int32_t mode) {
  Log("DrawRect " + R(rect) + " " + C(color) + " m" + std::to_string(mode));
}
TITLE_ENTRY(RecordDrawRect);
TITLE_FUNCTION(0x837E7008, void, RecordClearRect, (ImagePtr image, RectPtr rect));
void RecordClearRectBody(ImagePtr, RectPtr rect) { Log("ClearRect " + R(rect)); }
TITLE_ENTRY(RecordClearRect);
TITLE_FUNCTION(0x837E700C, void, RecordDrawLine,
               (ImagePtr image, double x1, double y1, double x2, double y2, ColorPtr color, int32_t mode));
void RecordDrawLineBody(ImagePtr, double x1, double y1, double x2, double y2, ColorPtr color, int32_t mode) {
  Log("DrawLine " + Num(x1) + "," + Num(y1) + " " + Num(x2) + "," + Num(y2) + " " + C(color) + " m" +
      std::to_string(mode));
}
TITLE_ENTRY(RecordDrawLine);
TITLE_FUNCTION(0x837E7010, void, RecordDrawLineAlt,
               (ImagePtr image, double x1, double y1, double x2, double y2, ColorPtr color, int32_t mode));
void RecordDrawLineAltBody(ImagePtr, double x1, double y1, double x2, double y2, ColorPtr, int32_t) {
  Log("DrawLineAlt " + Num(x1) + "," + Num(y1) + " " + Num(x2) + "," + Num(y2));
}
TITLE_ENTRY(RecordDrawLineAlt);
TITLE_FUNCTION(0x837E7014, void, RecordBlt,
               (ImagePtr image, ImagePtr source, int32_t x, int32_t y, RectPtr src, ColorPtr color, int32_t mode));
void RecordBltBody(ImagePtr, ImagePtr source, int32_t x, int32_t y, RectPtr src, ColorPtr color, int32_t mode) {
  Log("Blt " + NameOf(source) + " " + std::to_string(x) + "," + std::to_string(y) + " src " + R(src) + " " + C(color) +
      " m" + std::to_string(mode));
}
TITLE_ENTRY(RecordBlt);
TITLE_FUNCTION(0x837E7018, void, RecordBltF,
               (ImagePtr image, ImagePtr source, float x, float y, RectPtr src, RectPtr clip, ColorPtr color,
                int32_t mode));
void RecordBltFBody(ImagePtr, ImagePtr source, float x, float y, RectPtr src, RectPtr clip, ColorPtr color, int32_t) {
  Log("BltF " + NameOf(source) + " " + Num(x) + "," + Num(y) + " src " + R(src) + " clip " + R(clip) + " " + C(color));
}
TITLE_ENTRY(RecordBltF);
TITLE_FUNCTION(0x837E701C, void, RecordBltRotated,
               (ImagePtr image, ImagePtr source, float x, float y, RectPtr src, RectPtr clip, ColorPtr color,
                int32_t mode, double angle, float centreX, float centreY));
void RecordBltRotatedBody(ImagePtr, ImagePtr source, float x, float y, RectPtr src, RectPtr, ColorPtr, int32_t,
                          double angle, float centreX, float centreY) {
  Log("BltRotated " + NameOf(source) + " " + Num(x) + "," + Num(y) + " src " + R(src) + " angle " + Num(angle) +
      " about " + Num(centreX) + "," + Num(centreY));
}
TITLE_ENTRY(RecordBltRotated);
TITLE_FUNCTION(0x837E7020, void, RecordStretchBlt,
               (ImagePtr image, ImagePtr source, GuestPtr<FRect> dest, RectPtr src, RectPtr clip, ColorPtr color,
                int32_t mode, bool fastStretch));
void RecordStretchBltBody(ImagePtr, ImagePtr source, GuestPtr<FRect> dest, RectPtr src, RectPtr clip, ColorPtr color,
                          int32_t, bool fast) {
  Log("StretchBlt " + NameOf(source) + " " + F(dest) + " src " + R(src) + " clip " + R(clip) + " " + C(color) +
      (fast ? " fast" : ""));
}
TITLE_ENTRY(RecordStretchBlt);
TITLE_FUNCTION(0x837E7024, void, RecordBltMatrix,
               (ImagePtr image, ImagePtr source, float x, float y, MatrixPtr matrix, RectPtr clip, ColorPtr color,
                int32_t mode, RectPtr src, bool smoothing, bool blend));
void RecordBltMatrixBody(ImagePtr, ImagePtr source, float x, float y, MatrixPtr matrix, RectPtr, ColorPtr, int32_t,
                         RectPtr src, bool smoothing, bool blend) {
  Log("BltMatrix " + NameOf(source) + " " + Num(x) + "," + Num(y) + " m02=" + Num(matrix->m[2]) + " src " + R(src) +
      (smoothing ? " smooth" : "") + (blend ? " flag" : ""));
}
TITLE_ENTRY(RecordBltMatrix);
TITLE_FUNCTION(0x837E7028, void, RecordStretchBltMatrixPiece,
               (ImagePtr image, ImagePtr source, float x, float y, float width, float height, MatrixPtr matrix,
                RectPtr clip, ColorPtr color, int32_t mode, RectPtr src, bool smoothing, bool blend));
void RecordStretchBltMatrixPieceBody(ImagePtr, ImagePtr, float x, float y, float width, float height, MatrixPtr,
                                     RectPtr, ColorPtr, int32_t, RectPtr src, bool, bool blend) {
  Log("StretchPiece " + Num(x) + "," + Num(y) + "," + Num(width) + "," + Num(height) + " src " + R(src) +
      (blend ? " flag" : ""));
}
TITLE_ENTRY(RecordStretchBltMatrixPiece);
TITLE_FUNCTION(0x837E702C, void, RecordBltMatrixPiece,
               (ImagePtr image, ImagePtr source, float x, float y, MatrixPtr matrix, RectPtr clip, ColorPtr color,
                int32_t mode, RectPtr src, bool smoothing, bool blend));
void RecordBltMatrixPieceBody(ImagePtr, ImagePtr, float x, float y, MatrixPtr, RectPtr, ColorPtr, int32_t, RectPtr src,
                              bool, bool blend) {
  Log("Piece " + Num(x) + "," + Num(y) + " src " + R(src) + (blend ? " flag" : ""));
}
TITLE_ENTRY(RecordBltMatrixPiece);
TITLE_FUNCTION(0x837E7030, void, RecordBltMirror,
               (ImagePtr image, ImagePtr source, int32_t x, int32_t y, RectPtr src, ColorPtr color, int32_t mode));
void RecordBltMirrorBody(ImagePtr, ImagePtr source, int32_t x, int32_t y, RectPtr src, ColorPtr color, int32_t) {
  Log("BltMirror " + NameOf(source) + " " + std::to_string(x) + "," + std::to_string(y) + " src " + R(src) + " " +
      C(color));
}
TITLE_ENTRY(RecordBltMirror);
TITLE_FUNCTION(0x837E7034, void, RecordStretchBltMirror,
               (ImagePtr image, ImagePtr source, GuestPtr<FRect> dest, RectPtr src, RectPtr clip, ColorPtr color,
                int32_t mode, bool fastStretch));
void RecordStretchBltMirrorBody(ImagePtr, ImagePtr source, GuestPtr<FRect> dest, RectPtr src, RectPtr, ColorPtr,
                                int32_t, bool) {
  Log("StretchBltMirror " + NameOf(source) + " " + F(dest) + " src " + R(src));
}
TITLE_ENTRY(RecordStretchBltMirror);

void DrawingTest::SetUp() {
  GuestTest::SetUp();
  g_log.clear();
  g_names.clear();
  Register(RecordFillRect);
  Register(RecordDrawRect);
  Register(RecordClearRect);
  Register(RecordDrawLine);
  Register(RecordDrawLineAlt);
  Register(RecordBlt);
  Register(RecordBltF);
  Register(RecordBltRotated);
  Register(RecordStretchBlt);
  Register(RecordBltMatrix);
  Register(RecordStretchBltMatrixPiece);
  Register(RecordBltMatrixPiece);
  Register(RecordBltMirror);
  Register(RecordStretchBltMirror);
  Register(ColorDefault);

  rex::Override<&ImageGetWidth>([](auto, GuestPtr<Image> image) -> int32_t { return image->width; });
  rex::Override<&ImageGetHeight>([](auto, GuestPtr<Image> image) -> int32_t { return image->height; });
  rex::Override<&ImageGetAnimCel>([](auto, GuestPtr<Image>, int32_t time) -> int32_t { return time / 10; });
  rex::Override<&ImageIsGpuDrawn>(
      [this](auto, GuestPtr<Image> image) -> bool { return gpu_images_.count(image.address()) != 0; });
  const GuestPtr<Image> empty = NewImage(0, 0);
  Name(empty, "empty");
  rex::Override<&SharedEmptyImage>([empty](auto) -> GuestPtr<Image> { return empty; });
  rex::Override<&RectIntersect>([](auto, GuestPtr<Rect> out, GuestPtr<Rect> a, GuestPtr<Rect> b) -> GuestPtr<Rect> {
    const int32_t left = std::max<int32_t>(a->x, b->x);
    const int32_t top = std::max<int32_t>(a->y, b->y);
    // Sums wrap as the title's integer arithmetic does.
    const auto wrapping_sum = [](int32_t x, int32_t y) {
      return static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(y));
    };
    const auto wrapping_difference = [](int32_t x, int32_t y) {
      return static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(y));
    };
    const int32_t right = std::min<int32_t>(wrapping_sum(a->x, a->width), wrapping_sum(b->x, b->width));
    const int32_t bottom = std::min<int32_t>(wrapping_sum(a->y, a->height), wrapping_sum(b->y, b->height));
    if (int64_t{right} - left < 0 || int64_t{bottom} - top < 0) {
      *out = Rect{0, 0, 0, 0};
    } else {
      *out = Rect{left, top, wrapping_difference(right, left), wrapping_difference(bottom, top)};
    }
    return out;
  });
  rex::Override<&ImageTransformGetMatrix>([](auto, GuestPtr<ImageTransform> t) -> GuestPtr<Matrix3> {
    return GuestPtr<Matrix3>(t.address());
  });
}

void DrawingTest::TearDown() {
  g_log.clear();
  g_names.clear();
  GuestTest::TearDown();
}

GuestPtr<Image> DrawingTest::NewImage(int32_t width, int32_t height, int32_t rows, int32_t columns) {
  static constexpr uint32_t kSlots = ImageVt::kSlotCount;
  const uint32_t vtable = rex::crt::OperatorNew(4 * kSlots);
  for (uint32_t i = 0; i < kSlots; ++i) rex::Store<uint32_t>(vtable + 4 * i, 0);
  const auto slot = [&](uint32_t offset, uint32_t fn) { rex::Store<uint32_t>(vtable + offset, fn); };
  slot(ImageVt::kFillRect, RecordFillRect.address());
  slot(ImageVt::kDrawRect, RecordDrawRect.address());
  slot(ImageVt::kClearRect, RecordClearRect.address());
  slot(ImageVt::kDrawLine, RecordDrawLine.address());
  slot(ImageVt::kDrawLineAlt, RecordDrawLineAlt.address());
  slot(ImageVt::kBlt, RecordBlt.address());
  slot(ImageVt::kBltF, RecordBltF.address());
  slot(ImageVt::kBltRotated, RecordBltRotated.address());
  slot(ImageVt::kStretchBlt, RecordStretchBlt.address());
  slot(ImageVt::kBltMatrix, RecordBltMatrix.address());
  slot(ImageVt::kStretchBltMatrixPiece, RecordStretchBltMatrixPiece.address());
  slot(ImageVt::kBltMatrixPiece, RecordBltMatrixPiece.address());
  slot(ImageVt::kBltMirror, RecordBltMirror.address());
  slot(ImageVt::kStretchBltMirror, RecordStretchBltMirror.address());
  const GuestPtr<Image> image(rex::crt::OperatorNew(sizeof(Image)));
  for (uint32_t i = 0; i < sizeof(Image); i += 4) rex::Store<uint32_t>(image.address() + i, 0);
  image->vtable = vtable;
  image->width = width;
  image->height = height;
  image->celRows = rows;
  image->celColumns = columns;
  g_names[image.address()] = "img";
  return image;
}

void DrawingTest::Name(GuestPtr<Image> image, const std::string& name) { g_names[image.address()] = name; }

GuestPtr<Graphics> DrawingTest::NewContext(GuestPtr<Image> image, bool null_image) {
  if (!image && !null_image) {
    image = NewImage(640, 480);
    Name(image, "dest");
  }
  const GuestPtr<Graphics> g(rex::crt::OperatorNew(sizeof(Graphics)));
  return GraphicsForImage(g, image);
}

GuestPtr<Rect> DrawingTest::NewRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  const GuestPtr<Rect> r(rex::crt::OperatorNew(sizeof(Rect)));
  *r = Rect{x, y, width, height};
  return r;
}

std::vector<std::string> DrawingTest::Take() {
  std::vector<std::string> out;
  out.swap(g_log);
  return out;
}

}  // namespace title::framework::test
