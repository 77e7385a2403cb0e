// What each drawing member of the context hands the destination image: rectangles, lines, images,
// cels, nine-grid boxes and transformed images.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "framework/graphics/graphics.h"
#include "graphics/recording_image.h"
#include "rex/crt.h"

namespace title::framework::test {
namespace {

using Lines = std::vector<std::string>;

struct Case {
  const char* what;
  std::function<void()> draw;
  Lines expected;
};

class DrawTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    g_ = NewContext();
    image_ = NewImage(100, 50);
    const GuestPtr<Color> color(rex::crt::OperatorNew(sizeof(Color)));
    ColorRgba(color, 10, 20, 30, 255);
    GraphicsSetColor(g_, color);
  }
  // Each case from a fresh state set up by reset.
  void Check(std::initializer_list<Case> cases, const std::function<void()>& reset = {}) {
    for (const Case& c : cases) {
      if (reset) reset();
      Take();
      c.draw();
      EXPECT_EQ(Take(), c.expected) << c.what;
    }
  }
  GuestPtr<ImageTransform> NewTransform() {
    const GuestPtr<ImageTransform> t(rex::crt::OperatorNew(sizeof(ImageTransform)));
    std::memset(t.get(), 0, sizeof(ImageTransform));
    t->matrix.m[2] = 7.0f;  // marks the matrix in the record
    return t;
  }
  GuestPtr<Graphics> g_;
  GuestPtr<Image> image_;
};

TEST_F(DrawTest, RectanglesAndLines) {
  const auto reset = [&] {
    GraphicsSetClipRect(g_, 0, 0, 100, 100);
    g_->color.alpha = 255;
  };
  Check({
            {"fill", [&] { GraphicsFillRect(g_, 5, 6, 7, 8); }, {"FillRect 5,6,7,8 10,20,30,255 m0"}},
            {"fill by record", [&] { GraphicsFillRectR(g_, NewRect(1, 2, 3, 4)); }, {"FillRect 1,2,3,4 10,20,30,255 m0"}},
            {"fill outside still reaches the image", [&] { GraphicsFillRect(g_, 700, 0, 5, 5); },
             {"FillRect 0,0,0,0 10,20,30,255 m0"}},
            {"transparent fill", [&] { g_->color.alpha = 0, GraphicsFillRect(g_, 5, 6, 7, 8); }, {}},
            {"transparent outline", [&] { g_->color.alpha = 0, GraphicsDrawRect(g_, 5, 6, 7, 8); }, {}},
            {"transparent line still draws", [&] { g_->color.alpha = 0, GraphicsDrawLine(g_, 1, 1, 2, 2); },
             {"DrawLine 1,1 2,2 10,20,30,0 m0"}},
            {"single pixel outline", [&] { GraphicsDrawRect(g_, 10, 10, 0, 0); }, {"DrawRect 10,10,0,0 10,20,30,255 m0"}},
            {"outline sticking out: four strips",
             [&] { GraphicsDrawRectR(g_, NewRect(90, 10, 20, 5)); },
             {"FillRect 90,10,10,1 10,20,30,255 m0", "FillRect 90,15,10,1 10,20,30,255 m0",
              "FillRect 90,11,1,4 10,20,30,255 m0", "FillRect 0,0,0,0 10,20,30,255 m0"}},
            {"line ordered by y", [&] { GraphicsDrawLine(g_, 5, 3, 1, 7); }, {"DrawLine 5,3 1,7 10,20,30,255 m0"}},
            {"the same line backwards", [&] { GraphicsDrawLine(g_, 1, 7, 5, 3); }, {"DrawLine 5,3 1,7 10,20,30,255 m0"}},
            {"end on the right edge moves onto the last column", [&] { GraphicsDrawLine(g_, 50, 50, 100, 50); },
             {"DrawLine 50,50 99,50 10,20,30,255 m0"}},
            {"clipped on the left", [&] { GraphicsDrawLine(g_, -10, 0, 10, 20); }, {"DrawLine 0,10 10,20 10,20,30,255 m0"}},
            {"vertical line left of the clip", [&] { GraphicsDrawLine(g_, -5, 0, -5, 10); }, {}},
            {"horizontal line below the clip", [&] { GraphicsDrawLine(g_, 0, 100, 10, 100); }, {}},
            {"second line operation", [&] { GraphicsDrawLineAlt(g_, 1, 2, 3, 4); }, {"DrawLineAlt 1,2 3,4"}},
            {"translated line",
             [&] { GraphicsTranslateF(g_, 0.5f, 0), GraphicsDrawLine(g_, 1, 2, 3, 4), GraphicsTranslateF(g_, -0.5f, 0); },
             {"DrawLine 1.5,2 3.5,4 10,20,30,255 m0"}},
        },
        reset);
}

TEST_F(DrawTest, ClipLineEdges) {
  const auto d = [&](double v) {
    const GuestPtr<be<double>> p(rex::crt::OperatorNew(8));
    *p = v;
    return p;
  };
  struct LineCase {
    Rect clip;
    double x1, y1, x2, y2;
    bool inside;
    double ex1, ey1, ex2, ey2;
  };
  const LineCase cases[] = {
      {{0, 0, 100, 100}, 10, 10, 99.5, 10, true, 10, 10, 99.5, 10},   // right − 0.5 stays
      {{0, 0, 100, 100}, 10, 10, 100, 10, true, 10, 10, 99, 10},      // right moves to the last column
      {{0, 0, 100, 100}, 50, -50, 50, 150, true, 50, 0, 50, 99},       // through top and bottom
      {{0, 0, 0, 100}, 0, 10, 0, 20, false, 0, 0, 0, 0},                // no width
      {{10, 10, 10, 10}, 0, 0, 5, 5, false, 0, 0, 0, 0},                // wholly left
  };
  for (const LineCase& c : cases) {
    g_->clipRect = c.clip;
    const auto x1 = d(c.x1), y1 = d(c.y1), x2 = d(c.x2), y2 = d(c.y2);
    ASSERT_EQ(GraphicsClipLine(g_, x1, y1, x2, y2), c.inside) << c.x1 << "," << c.y1;
    if (!c.inside) continue;
    EXPECT_EQ((std::array<double, 4>{*x1, *y1, *x2, *y2}), (std::array<double, 4>{c.ex1, c.ey1, c.ex2, c.ey2}));
  }
}

TEST_F(DrawTest, Images) {
  const auto reset = [&] {
    GraphicsSetScale(g_, 1, 1, 0, 0);
    g_->transX = 0.0f;
    g_->transY = 0.0f;
    GraphicsClearClipRect(g_);
    GraphicsSetColorizeImages(g_, false);
    GraphicsSetFastStretch(g_, false);
  };
  const GuestPtr<Matrix3> matrix(rex::crt::OperatorNew(sizeof(Matrix3)));
  std::memset(matrix.get(), 0, sizeof(Matrix3));
  matrix->m[2] = 3.0f;
  Check({
            {"whole image", [&] { GraphicsDrawImage(g_, image_, 10, 20); }, {"Blt img 10,20 src 0,0,100,50 white m0"}},
            {"tinted", [&] { GraphicsSetColorizeImages(g_, true), GraphicsDrawImage(g_, image_, 0, 0); },
             {"Blt img 0,0 src 0,0,100,50 10,20,30,255 m0"}},
            {"mode passed on", [&] { GraphicsSetDrawMode(g_, 1), GraphicsDrawImage(g_, image_, 0, 0), GraphicsSetDrawMode(g_, 0); },
             {"Blt img 0,0 src 0,0,100,50 white m1"}},
            {"source to the right edge", [&] { GraphicsDrawImageSrc(g_, image_, 0, 0, NewRect(50, 0, 50, 50)); },
             {"Blt img 0,0 src 50,0,50,50 white m0"}},
            {"one past the right edge", [&] { GraphicsDrawImageSrc(g_, image_, 0, 0, NewRect(51, 0, 50, 50)); }, {}},
            {"one past the bottom edge", [&] { GraphicsDrawImageSrc(g_, image_, 0, 0, NewRect(0, 1, 10, 50)); }, {}},
            {"no source", [&] { GraphicsDrawImageSrc(g_, image_, 0, 0, nullptr); }, {}},
            {"no image", [&] { GraphicsDrawImage(g_, nullptr, 0, 0); }, {}},
            {"half translation, cut by the clip",
             [&] { g_->transX = 0.5f, GraphicsDrawImageSrc(g_, image_, -3, 0, NewRect(0, 0, 10, 10)); },
             {"Blt img 0,0 src 2,0,8,10 white m0"}},
            {"clip missed", [&] { GraphicsSetClipRect(g_, 0, 0, 5, 5), GraphicsDrawImage(g_, image_, 10, 10); }, {}},
            {"negative source origin cut to the image",
             [&] { GraphicsDrawImageSrc(g_, image_, 10, 10, NewRect(-5, -3, 20, 20)); },
             {"Blt img 15,13 src 0,0,15,17 white m0"}},
            {"scaled", [&] { GraphicsSetScale(g_, 2, 2, 10, 10), GraphicsDrawImageSrc(g_, image_, 20, 30, NewRect(0, 0, 16, 8)); },
             {"StretchBlt img 30,50,32,16 src 0,0,16,8 clip 0,0,640,480 white"}},
            {"one axis scaled is scaled",
             [&] { GraphicsSetScale(g_, 1, 2, 0, 0), GraphicsDrawImage(g_, image_, 0, 0); },
             {"StretchBlt img 0,0,100,100 src 0,0,100,50 clip 0,0,640,480 white"}},
            {"scaled past the clip is still handed on",
             [&] { GraphicsSetScale(g_, 2, 2, 0, 0), GraphicsSetClipRect(g_, 0, 0, 1, 1), GraphicsDrawImage(g_, image_, 300, 0); },
             {"StretchBlt img 600,0,200,100 src 0,0,100,50 clip 0,0,1,1 white"}},
            {"float position", [&] { g_->transX = 1.0f, GraphicsDrawImageF(g_, image_, 1.5f, 2.25f); },
             {"BltF img 2.5,2.25 src 0,0,100,50 clip 0,0,640,480 white"}},
            {"float position scaled",
             [&] { GraphicsSetScale(g_, 2, 2, 0, 0), GraphicsDrawImageF(g_, image_, 1.5f, 2.0f); },
             {"StretchBlt img 3,4,200,100 src 0,0,100,50 clip 0,0,640,480 white"}},
            {"stretch ignores the scale",
             [&] { GraphicsSetScale(g_, 2, 2, 0, 0), GraphicsSetFastStretch(g_, true), GraphicsDrawImageStretch(g_, image_, 1, 2, 30, 40); },
             {"StretchBlt img 1,2,30,40 src 0,0,100,50 clip 0,0,640,480 white fast"}},
            {"destination and source",
             [&] { g_->transY = 5.0f, GraphicsDrawImageDestSrc(g_, image_, NewRect(1, 2, -3, 4), NewRect(5, 6, 7, 8)); },
             {"StretchBlt img 1,7,-3,4 src 5,6,7,8 clip 0,0,640,480 white"}},
            {"mirrored, cut on the left", [&] { GraphicsDrawImageMirror(g_, image_, -10, 0, true); },
             {"BltMirror img 0,0 src 0,0,90,50 white"}},
            {"mirrored, cut on the right",
             [&] { GraphicsSetClipRect(g_, 0, 0, 90, 480), GraphicsDrawImageMirror(g_, image_, 0, 0, true); },
             {"BltMirror img 0,0 src 10,0,90,50 white"}},
            {"mirrored ignores the scale",
             [&] { GraphicsSetScale(g_, 2, 2, 0, 0), GraphicsDrawImageMirror(g_, image_, 5, 5, true); },
             {"BltMirror img 5,5 src 0,0,100,50 white"}},
            {"mirrored with a negative source origin",
             [&] { GraphicsDrawImageMirrorSrc(g_, image_, 10, 10, NewRect(-5, 0, 20, 10), true); },
             {"BltMirror img 10,10 src 0,0,15,10 white"}},
            {"mirror flag clear", [&] { GraphicsDrawImageMirror(g_, image_, 1, 1, false); },
             {"Blt img 1,1 src 0,0,100,50 white m0"}},
            {"mirrored stretch",
             [&] { GraphicsDrawImageMirrorDestSrc(g_, image_, NewRect(0, 0, 10, 10), NewRect(0, 0, 5, 5), true); },
             {"StretchBltMirror img 0,0,10,10 src 0,0,5,5"}},
            {"matrix ignores the scale",
             [&] { GraphicsSetScale(g_, 2, 2, 0, 0), g_->transX = 10.0f, GraphicsDrawImageMatrix(g_, image_, matrix, 3, 4); },
             {"BltMatrix img 13,4 m02=3 src 0,0,100,50 flag"}},
            {"no matrix", [&] { GraphicsDrawImageMatrix(g_, image_, nullptr, 3, 4); }, {}},
        },
        reset);
}

TEST_F(DrawTest, Cels) {
  const GuestPtr<Image> cels = NewImage(80, 20, 2, 4);  // cels of 20 x 10
  Check({
      {"cel 5 is column 1, row 1", [&] { GraphicsDrawImageCelIndex(g_, cels, 0, 0, 5); },
       {"Blt img 0,0 src 20,10,20,10 white m0"}},
      {"cel 8 is past the last row", [&] { GraphicsDrawImageCelIndex(g_, cels, 0, 0, 8); }, {}},
      {"cel -1 has column -1", [&] { GraphicsDrawImageCelIndex(g_, cels, 0, 0, -1); }, {}},
      {"column and row", [&] { GraphicsDrawImageCel(g_, cels, 1, 2, 3, 0); }, {"Blt img 1,2 src 60,0,20,10 white m0"}},
      {"column outside", [&] { GraphicsDrawImageCel(g_, cels, 1, 2, 4, 0); }, {}},
      {"into a rectangle", [&] { GraphicsDrawImageCelIndexDest(g_, cels, NewRect(0, 0, 40, 40), 1); },
       {"StretchBlt img 0,0,40,40 src 20,0,20,10 clip 0,0,640,480 white"}},
      {"animation cel", [&] { GraphicsDrawImageAnim(g_, cels, 0, 0, 30); }, {"Blt img 0,0 src 60,0,20,10 white m0"}},
  });
  const GuestPtr<Image> none = NewImage(80, 20, 1, 0);  // no columns: nothing to split by
  GraphicsDrawImageCelIndex(g_, none, 0, 0, 3);
  EXPECT_EQ(Take(), Lines{});
}

TEST_F(DrawTest, TiledBox) {
  const GuestPtr<Image> box = NewImage(30, 30);
  Name(box, "box");
  const Rect clip = g_->clipRect;
  GraphicsDrawImageBox(g_, NewRect(0, 0, 100, 50), box, NewRect(0, 0, 30, 30));
  const Lines lines = Take();
  ASSERT_EQ(lines.size(), 4u + 16u + 6u + 24u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 6),
            (Lines{"Blt box 0,0 src 0,0,10,10 white m0", "Blt box 90,0 src 20,0,10,10 white m0",
                   "Blt box 0,40 src 0,20,10,10 white m0", "Blt box 90,40 src 20,20,10,10 white m0",
                   "Blt box 10,0 src 10,0,10,10 white m0", "Blt box 10,40 src 10,20,10,10 white m0"}));
  EXPECT_EQ(lines[19], "Blt box 80,40 src 10,20,10,10 white m0");  // the eighth bottom tile
  EXPECT_EQ(lines[20], "Blt box 0,10 src 0,10,10,10 white m0");    // the first left tile
  EXPECT_EQ(lines.back(), "Blt box 80,30 src 10,10,10,10 white m0");
  EXPECT_EQ(g_->clipRect.width, clip.width);

  GraphicsDrawImageBoxWhole(g_, NewRect(0, 0, 100, 50), box);
  EXPECT_EQ(Take(), lines);

  // Corners of 3 and a middle of 4: the last top tile is cut at 17 by the band.
  const GuestPtr<Image> small = NewImage(10, 10);
  Name(small, "small");
  GraphicsTranslate(g_, 100, 100);
  GraphicsDrawImageBox(g_, NewRect(0, 0, 20, 10), small, NewRect(0, 0, 10, 10));
  Lines top;
  for (const std::string& line : Take()) {
    if (line.find(" src 3,0,") != std::string::npos) top.push_back(line);
  }
  EXPECT_EQ(top, (Lines{"Blt small 103,100 src 3,0,4,3 white m0", "Blt small 107,100 src 3,0,4,3 white m0",
                        "Blt small 111,100 src 3,0,4,3 white m0", "Blt small 115,100 src 3,0,2,3 white m0"}));

  GraphicsDrawImageBox(g_, NewRect(0, 0, 20, 20), box, NewRect(0, 0, 0, 30));
  GraphicsDrawImageBox(g_, NewRect(0, 0, 20, 20), box, nullptr);
  EXPECT_EQ(Take(), Lines{});
}

TEST_F(DrawTest, StretchedAndMatrixBoxes) {
  const GuestPtr<Image> box = NewImage(30, 30);
  Name(box, "box");
  const GuestPtr<Matrix3> matrix(rex::crt::OperatorNew(sizeof(Matrix3)));
  std::memset(matrix.get(), 0, sizeof(Matrix3));
  Check({
      {"stretched",
       [&] { GraphicsDrawImageBoxStretch(g_, NewRect(0, 0, 100, 40), box, NewRect(0, 0, 30, 30)); },
       {"Blt box 0,0 src 0,0,10,10 white m0", "Blt box 90,0 src 20,0,10,10 white m0",
        "Blt box 0,30 src 0,20,10,10 white m0", "Blt box 90,30 src 20,20,10,10 white m0",
        "StretchBlt box 10,0,80,10 src 10,0,10,10 clip 0,0,640,480 white",
        "StretchBlt box 10,30,80,10 src 10,20,10,10 clip 0,0,640,480 white",
        "StretchBlt box 0,10,10,20 src 0,10,10,10 clip 0,0,640,480 white",
        "StretchBlt box 90,10,10,20 src 20,10,10,10 clip 0,0,640,480 white",
        "StretchBlt box 10,10,80,20 src 10,10,10,10 clip 0,0,640,480 white"}},
      {"narrower than two corners: corners and side edges",
       [&] { GraphicsDrawImageBoxStretch(g_, NewRect(0, 0, 15, 40), box, NewRect(0, 0, 30, 30)); },
       {"Blt box 0,0 src 0,0,10,10 white m0", "Blt box 5,0 src 20,0,10,10 white m0",
        "Blt box 0,30 src 0,20,10,10 white m0", "Blt box 5,30 src 20,20,10,10 white m0",
        "StretchBlt box 0,10,10,20 src 0,10,10,10 clip 0,0,640,480 white",
        "StretchBlt box 5,10,10,20 src 20,10,10,10 clip 0,0,640,480 white"}},
      {"empty source", [&] { GraphicsDrawImageBoxStretch(g_, NewRect(0, 0, 100, 40), box, NewRect(0, 0, 30, 0)); }, {}},
      {"matrix pieces are not translated",
       [&] {
         GraphicsTranslate(g_, 50, 50);
         GraphicsDrawImageBoxMatrix(g_, NewRect(0, 0, 100, 40), box, NewRect(0, 0, 30, 30), matrix);
         GraphicsTranslate(g_, -50, -50);
       },
       {"Piece 0,0 src 0,0,10,10", "Piece 90,0 src 20,0,10,10", "Piece 0,30 src 0,20,10,10",
        "Piece 90,30 src 20,20,10,10", "StretchPiece 10,0,80,10 src 10,0,10,10",
        "StretchPiece 10,30,80,10 src 10,20,10,10", "StretchPiece 0,10,10,20 src 0,10,10,10",
        "StretchPiece 90,10,10,20 src 20,10,10,10", "StretchPiece 10,10,80,20 src 10,10,10,10"}},
      {"no matrix", [&] { GraphicsDrawImageBoxMatrix(g_, NewRect(0, 0, 100, 40), box, NewRect(0, 0, 30, 30), nullptr); },
       {}},
  });
}

TEST_F(DrawTest, TransformPaths) {
  const GuestPtr<Image> img = NewImage(20, 10);  // w2 = 10, h2 = 5
  const auto reset = [&] { GraphicsSetScale(g_, 1, 1, 0, 0); };
  const auto with = [&](auto set) {
    const GuestPtr<ImageTransform> t = NewTransform();
    set(*t);
    return t;
  };
  const auto plain = with([](ImageTransform&) {});
  const auto complex = with([](ImageTransform& t) { t.complex = 1; });
  const auto rotated = with([](ImageTransform& t) {
    t.hasRotation = 1;
    t.angle = 1.0f;
    t.preTransX = -0.9f;
  });
  const auto mirrored = with([](ImageTransform& t) {
    t.hasScale = 1;
    t.scaleX = -1.0f;
    t.scaleY = 1.0f;
  });
  const auto mirrored_tall = with([](ImageTransform& t) {
    t.hasScale = 1;
    t.scaleX = -1.0f;
    t.scaleY = 2.0f;
    t.preTransX = 50.0f;  // plays no part when scaled
  });
  Check(
      {
          {"complex takes the matrix", [&] { GraphicsDrawImageTransform(g_, img, complex, 100, 50); },
           {"BltMatrix img 100,50 m02=7 src 0,0,20,10 flag"}},
          {"plain, integer", [&] { GraphicsDrawImageTransform(g_, img, plain, 100, 50); },
           {"Blt img 90,45 src 0,0,20,10 white m0"}},
          {"plain, float on a memory destination", [&] { GraphicsDrawImageTransformF(g_, img, plain, 100, 50); },
           {"BltF img 90.5,45.5 src 0,0,20,10 clip 0,0,640,480 white"}},
          {"plain and scaled by the context",
           [&] { GraphicsSetScale(g_, 2, 2, 0, 0), GraphicsDrawImageTransform(g_, img, plain, 100, 50); },
           {"StretchBlt img 180,90,40,20 src 0,0,20,10 clip 0,0,640,480 white"}},
          {"rotated, integer placement",
           [&] { GraphicsDrawImageTransformSrc(g_, img, rotated, NewRect(0, 0, 20, 10), 100, 50); },
           {"BltRotated img 89,45 src 0,0,20,10 angle 1 about 10,5"}},
          {"rotated, float placement, at natural size under a scale",
           [&] { GraphicsSetScale(g_, 2, 2, 0, 0), GraphicsDrawImageTransformSrcF(g_, img, rotated, NewRect(0, 0, 20, 10), 100, 50); },
           {"BltRotated img 89.6,45.5 src 0,0,20,10 angle 1 about 10.9,5"}},
          {"pure mirror", [&] { GraphicsDrawImageTransformF(g_, img, mirrored, 100, 50); },
           {"BltMirror img 90,45 src 0,0,20,10 white"}},
          {"mirror and scale", [&] { GraphicsDrawImageTransform(g_, img, mirrored_tall, 100, 50); },
           {"StretchBltMirror img 110,40,-20,20 src 0,0,20,10"}},
          {"no transform", [&] { GraphicsDrawImageTransform(g_, img, nullptr, 100, 50); }, {}},
          {"no source", [&] { GraphicsDrawImageTransformSrc(g_, img, plain, nullptr, 100, 50); }, {}},
      },
      reset);

  // On a destination drawn by the graphics processor the float entries take the matrix.
  const GuestPtr<Image> screen = NewImage(640, 480);
  MarkGpuDrawn(screen);
  const GuestPtr<Graphics> gpu = NewContext(screen);
  Check({
      {"float entry", [&] { GraphicsDrawImageTransformF(gpu, img, plain, 100, 50); },
       {"BltMatrix img 100,50 m02=7 src 0,0,20,10 flag"}},
      {"float mirror", [&] { GraphicsDrawImageTransformF(gpu, img, mirrored, 100, 50); },
       {"BltMatrix img 100,50 m02=7 src 0,0,20,10 flag"}},
      {"integer entry stays a blit", [&] { GraphicsDrawImageTransform(gpu, img, plain, 100, 50); },
       {"Blt img 90,45 src 0,0,20,10 white m0"}},
  });
}

TEST_F(DrawTest, RotatedCentres) {
  const GuestPtr<Image> img = NewImage(7, 5);
  g_->transX = 1.0f;
  Check({
      {"integer halves", [&] { GraphicsDrawImageRotated(g_, img, 10, 20, 0.5, NewRect(0, 0, 7, 4)); },
       {"BltRotated img 11,20 src 0,0,7,4 angle 0.5 about 3,2"}},
      {"float halves", [&] { GraphicsDrawImageRotatedF(g_, img, 10, 20, 0.5, NewRect(0, 0, 7, 4)); },
       {"BltRotated img 11,20 src 0,0,7,4 angle 0.5 about 3.5,2"}},
      {"whole image", [&] { GraphicsDrawImageRotated(g_, img, 10, 20, 0.5, nullptr); },
       {"BltRotated img 11,20 src 0,0,7,5 angle 0.5 about 3,2"}},
      {"explicit centre", [&] { GraphicsDrawImageRotatedAbout(g_, img, 10, 20, -1, 4, 6, nullptr); },
       {"BltRotated img 11,20 src 0,0,7,5 angle -1 about 4,6"}},
  });
}

}  // namespace
}  // namespace title::framework::test
