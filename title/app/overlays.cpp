// The diagnostic overlays (frame rate, mouse position, demo clock) and the screen-image option.
#include "app/app_overlays.h"

#include <vector>

#include "app/app_data.h"
#include "app/app_images.h"
#include "app/app_internal.h"
#include "app/platform_display.h"
#include "framework/graphics/color.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/system_font.h"
#include "framework/images/memory_image.h"
#include "framework/images/perf_timer.h"
#include "framework/images/texture_image.h"
#include "framework/util/text_format.h"
#include "framework/widgets/widget_manager.h"
#include "rex/calls.h"
#include "rex/containers/frame_text.h"
#include "rex/containers/string.h"
#include "rex/crt.h"
#include "rex/image.h"
#include "rex/kernel/clock.h"
#include "rex/numeric.h"
#include "rex/startup/startup.h"

namespace title::app {

using namespace framework;

namespace {

const rex::image::SyntheticData kFrameRateCount{rex::image::Words({0}), "AppBase frame rate count"};
const rex::image::SyntheticData kFrameRateValue{rex::image::Words({0}), "AppBase frame rate value"};
const rex::image::SyntheticData kFrameRateFirstCall{{1, 0, 0, 0}, "AppBase frame rate first call"};
const rex::image::SyntheticData kFrameRateTimer{std::vector<uint8_t>(sizeof(PerfTimer) + 8),
                                                "AppBase frame rate timer"};
const rex::image::SyntheticData kLastClockTick{rex::image::Words({0}), "AppBase last clock tick"};

const rex::image::SyntheticData kFrameRateFormat{rex::image::WideText(data::kFrameRateFormat),
                                                 "AppBase frame rate format"};
const rex::image::SyntheticData kMousePositionFormat{rex::image::WideText(data::kMousePositionFormat),
                                                     "AppBase mouse position format"};
const rex::image::SyntheticData kPlaybackClockFormat{rex::image::WideText(data::kPlaybackClockFormat),
                                                     "AppBase playback clock format"};

// A title-wide font: its storage and a word that holds the font once it is made.
struct FontSlot {
  const rex::image::SyntheticData& storage;
  const rex::image::SyntheticData& made;
};
const rex::image::SyntheticData kFrameRateFontStorage{std::vector<uint8_t>(sizeof(SystemFont)),
                                                      "AppBase frame rate font"};
const rex::image::SyntheticData kFrameRateFontMade{rex::image::Words({0}), "AppBase frame rate font made"};
const rex::image::SyntheticData kMouseFontStorage{std::vector<uint8_t>(sizeof(SystemFont)),
                                                  "AppBase mouse position font"};
const rex::image::SyntheticData kMouseFontMade{rex::image::Words({0}), "AppBase mouse position font made"};
const rex::image::SyntheticData kClockFontStorage{std::vector<uint8_t>(sizeof(SystemFont)), "AppBase clock font"};
const rex::image::SyntheticData kClockFontMade{rex::image::Words({0}), "AppBase clock font made"};
const FontSlot kFrameRateFont{kFrameRateFontStorage, kFrameRateFontMade};
const FontSlot kMouseFont{kMouseFontStorage, kMouseFontMade};
const FontSlot kClockFont{kClockFontStorage, kClockFontMade};

// The stopwatch is built together with the frame-rate font: a word after its 24 bytes says so.
GuestPtr<be<uint32_t>> TimerMade() { return (kFrameRateTimer.As<PerfTimer>() + 1).cast<be<uint32_t>>(); }

// A packed 0xAARRGGBB colour; an alpha of 0 is taken as opaque.
Color ColorFromArgb(uint32_t argb) {
  const int32_t alpha = static_cast<int32_t>(argb >> 24);
  return Color{static_cast<int32_t>((argb >> 16) & 0xFF), static_cast<int32_t>((argb >> 8) & 0xFF),
               static_cast<int32_t>(argb & 0xFF), alpha == 0 ? 255 : alpha};
}

// The font of a slot, made (and its exit handler, a title function, registered) on first use.
template <typename ExitHandler>
GuestPtr<SystemFont> FontFor(const FontSlot& slot, const ExitHandler& exit_handler, GuestPtr<AppBase> app) {
  const GuestPtr<SystemFont> font = slot.storage.As<SystemFont>();
  const GuestPtr<be<uint32_t>> made = slot.made.As<be<uint32_t>>();
  if (*made) return font;
  {
    rex::GuestFrame frame(rex::CallingContext());
    const rex::stl::FrameText<StlString> face(frame, data::kOverlayFontFace);
    SystemFontConstruct(font, app, face.get(), data::kOverlayFontSize, 0, 0, 0);
  }
  *made = 1;
  rex::startup::AtExit(exit_handler.address());
  return font;
}

void DestroyFont(const FontSlot& slot) {
  const GuestPtr<be<uint32_t>> made = slot.made.As<be<uint32_t>>();
  if (!*made) return;
  *made = 0;
  FontVt::DeletingDestructor(slot.storage.As<Font>(), 0);
}

// The font of a slot once it is made, else null.
GuestPtr<SystemFont> MadeFont(const FontSlot& slot) {
  return *slot.made.As<be<uint32_t>>() ? slot.storage.As<SystemFont>() : GuestPtr<SystemFont>(nullptr);
}

// The overlay image held in a title-wide word, made on the application's display on first use: 50 pixels
// wide and four more than the font's height.
GuestPtr<TextureImage> ImageFor(GuestPtr<GuestPtr<TextureImage>> holder, GuestPtr<SystemFont> font,
                                GuestPtr<AppBase> app) {
  GuestPtr<TextureImage> image = *holder;
  if (image) return image;
  image = GuestPtr<TextureImage>(rex::crt::OperatorNew(sizeof(TextureImage)));
  image = TextureImageConstruct(image, app->display);
  const int32_t height = FontVt::GetHeight(font);
  MemoryImageCreate(image, data::kOverlayImageWidth, height + data::kOverlayImageExtraHeight);
  *holder = image;
  return image;
}

// Closes a drawing context and destroys a formatted text on every way out.
class TextDrawing {
 public:
  TextDrawing(rex::GuestFrame& frame, GuestPtr<Image> image)
      : graphics_(GraphicsForImage(frame.Allocate<Graphics>(), image)), text_(frame.Allocate<StlWString>()) {}
  ~TextDrawing() {
    if (formatted_) rex::stl::Destroy(text_);
    GraphicsDestruct(graphics_);
  }
  TextDrawing(const TextDrawing&) = delete;
  TextDrawing& operator=(const TextDrawing&) = delete;

  GuestPtr<Graphics> graphics() const { return graphics_; }
  GuestPtr<StlWString> text() const { return text_; }
  void Format(GuestPtr<char16_t> format, int32_t first_value, int32_t second_value, int32_t third_value) {
    WStrFormat(text_, format, first_value, second_value, third_value);
    formatted_ = true;
  }

 private:
  GuestPtr<Graphics> graphics_;
  GuestPtr<StlWString> text_;
  bool formatted_ = false;
};

// Redraws an overlay image: the formatted text in white on black, then tells the image that its
// pixels changed. The values fill the format's placeholders in order (a frame rate; a position's x and y;
// hours, minutes and seconds).
void RedrawText(GuestPtr<TextureImage> image, GuestPtr<SystemFont> font, GuestPtr<char16_t> format,
                int32_t first_value, int32_t second_value = 0, int32_t third_value = 0) {
  rex::GuestFrame frame(rex::CallingContext());
  GuestPtr<Color> color = frame.Allocate<Color>();
  TextDrawing drawing(frame, image);
  const GuestPtr<Graphics> g = drawing.graphics();
  GraphicsSetFont(g, font);
  drawing.Format(format, first_value, second_value, third_value);
  *color = ColorFromArgb(data::kOverlayBackground);
  GraphicsSetColor(g, color);
  GraphicsFillRect(g, 0, 0, image->memoryImage.image.width, image->memoryImage.image.height);
  *color = ColorFromArgb(data::kOverlayForeground);
  GraphicsSetColor(g, color);
  GraphicsDrawString(g, drawing.text(), data::kOverlayTextX, FontVt::GetAscent(font));
  image->memoryImage.changeCount = image->memoryImage.changeCount + 1;
}

}  // namespace

GuestPtr<be<int32_t>> OverlayFrameRateCountAddress() { return kFrameRateCount.As<be<int32_t>>(); }
GuestPtr<be<int32_t>> OverlayFrameRateValueAddress() { return kFrameRateValue.As<be<int32_t>>(); }
GuestPtr<uint8_t> OverlayFrameRateFirstCallAddress() { return kFrameRateFirstCall.As<uint8_t>(); }
GuestPtr<PerfTimer> OverlayFrameRateTimerAddress() { return kFrameRateTimer.As<PerfTimer>(); }
GuestPtr<be<uint32_t>> OverlayLastClockTickAddress() { return kLastClockTick.As<be<uint32_t>>(); }
GuestPtr<SystemFont> OverlayFrameRateFont() { return MadeFont(kFrameRateFont); }
GuestPtr<SystemFont> OverlayMousePositionFont() { return MadeFont(kMouseFont); }
GuestPtr<SystemFont> OverlayClockFont() { return MadeFont(kClockFont); }

void OverlayFrameRateFontExitBody() { DestroyFont(kFrameRateFont); }
TITLE_ENTRY(OverlayFrameRateFontExit);
void OverlayMousePositionFontExitBody() { DestroyFont(kMouseFont); }
TITLE_ENTRY(OverlayMousePositionFontExit);
void OverlayClockFontExitBody() { DestroyFont(kClockFont); }
TITLE_ENTRY(OverlayClockFontExit);

void AppBaseUpdateFrameRateImageBody(GuestPtr<AppBase> app) {
  be<int32_t>& frame_count = *OverlayFrameRateCountAddress();
  const int32_t count = frame_count + 1;
  frame_count = count;
  const GuestPtr<SystemFont> font = FontFor(kFrameRateFont, OverlayFrameRateFontExit, app);
  const GuestPtr<PerfTimer> timer = OverlayFrameRateTimerAddress();
  if (!*TimerMade()) {
    PerfTimerConstruct(timer);
    *TimerMade() = 1;
  }
  const GuestPtr<TextureImage> image = ImageFor(StatisticsImageAddress(), font, app);

  const bool first = *OverlayFrameRateFirstCallAddress() != 0;
  const double elapsed = PerfTimerGetDuration(timer);
  if (elapsed < data::kMillisecondsPerSecond && !first) return;

  PerfTimerStop(timer);
  int32_t rate = 0;
  if (first) {
    *OverlayFrameRateFirstCallAddress() = 0;
  } else {
    rate = rex::TruncateToInt32(count * 1000.0 / PerfTimerGetDuration(timer) + data::kFrameRateRounding);
  }
  *OverlayFrameRateValueAddress() = rate;
  PerfTimerStart(timer);
  frame_count = 0;
  RedrawText(image, font, kFrameRateFormat.As<char16_t>(), rate);
}
TITLE_ENTRY(AppBaseUpdateFrameRateImage);

void AppBaseUpdateMousePositionImageBody(GuestPtr<AppBase> app, int32_t x, int32_t y) {
  const GuestPtr<SystemFont> font = FontFor(kMouseFont, OverlayMousePositionFontExit, app);
  const GuestPtr<TextureImage> image = ImageFor(StatisticsImageAddress(), font, app);
  RedrawText(image, font, kMousePositionFormat.As<char16_t>(), x, y);
}
TITLE_ENTRY(AppBaseUpdateMousePositionImage);

void AppBaseUpdatePlaybackClockBody(GuestPtr<AppBase> app) {
  const AppBase& a = *app;
  const GuestPtr<SystemFont> font = FontFor(kClockFont, OverlayClockFontExit, app);
  const GuestPtr<TextureImage> image = ImageFor(ClockImageAddress(), font, app);

  const uint32_t now = rex::kernel::GetTickCount();
  be<uint32_t>& last_tick = *OverlayLastClockTickAddress();
  const double since = static_cast<double>(now - last_tick);
  if (since < data::kMillisecondsPerSecond / a.speedFactor.get()) return;
  last_tick = now;

  // Signed 32-bit arithmetic as the title does it: a demo played past its end shows negative values.
  const uint32_t left_updates = static_cast<uint32_t>(a.demoLength.get()) - static_cast<uint32_t>(a.updateCount.get());
  const int32_t total = static_cast<int32_t>(static_cast<uint32_t>(a.updateIntervalMs.get()) * left_updates) / 1000;
  const int32_t hours = total / 3600;
  const int32_t minutes = total / 60 - hours * 60;
  const int32_t seconds = total - (total / 60) * 60;
  RedrawText(image, font, kPlaybackClockFormat.As<char16_t>(), hours, minutes, seconds);
}
TITLE_ENTRY(AppBaseUpdatePlaybackClock);

void AppBaseSetScreenImageOptionBody(GuestPtr<AppBase> app, uint32_t value) {
  const uint8_t option = static_cast<uint8_t>(value) != 0 ? 1 : 0;
  if (option == app->screenImageOption) return;
  app->screenImageOption = option;
  const GuestPtr<WidgetManager> manager = app->widgetManager;
  manager->screenImage = app->display->screenImage;
  WidgetContainerMarkAllDirty(manager);
}
TITLE_ENTRY(AppBaseSetScreenImageOption);

}  // namespace title::app
