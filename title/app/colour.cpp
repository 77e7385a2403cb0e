// Colour conversion between RGB and the framework's 8-bit HSL form, user identity, the pad relay, the
// locale's digit-group separator, the diagnostic log file and the application base's fixed answers.
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

#include "app/app_base.h"
#include "app/app_images.h"
#include "app/app_internal.h"
#include "app/app_data.h"
#include "app/image_data.h"
#include "rex/calls.h"
#include "rex/image.h"
#include "rex/kernel/clock.h"
#include "rex/kernel/file.h"
#include "rex/kernel/object.h"
#include "rex/numeric.h"
#include "rex/platform/users.h"
#include "rex/startup/startup.h"

namespace title::app {

namespace {

const rex::image::SyntheticData kDefaultSeparator{rex::image::WideText(data::kDefaultSeparator),
                                                  "AppBase default digit separator"};
const rex::image::SyntheticData kLocaleSeparators[4] = {
    {rex::image::WideText(data::kLocaleSeparators[0]), "AppBase digit separator 3"},
    {rex::image::WideText(data::kLocaleSeparators[1]), "AppBase digit separator 4"},
    {rex::image::WideText(data::kLocaleSeparators[2]), "AppBase digit separator 5"},
    {rex::image::WideText(data::kLocaleSeparators[3]), "AppBase digit separator 6"},
};
const rex::image::SyntheticData kDigitGroupSeparator{rex::image::Words({0}), "digitGroupSeparator"};
// Set when the title starts: the first log line of a run starts the file afresh.
const rex::image::SyntheticData kLogFirstLine{{1}, "logFirstLine"};

// A channel as the packed word holds it.
uint32_t Channel(int32_t value) { return static_cast<uint32_t>(std::clamp(value, 0, 255)); }

// Hue in 256ths of a sextant, lightness and saturation, unpacked (the hue quotient and the saturation
// reach 256 at the ends of their ranges).
struct Hsl {
  int32_t h, s, l;
};

Hsl ToHsl(int32_t r, int32_t g, int32_t b) {
  const int32_t max = std::max({r, g, b});
  const int32_t min = std::min({r, g, b});
  const int32_t d = max - min;
  const int32_t l = (max + min) / 2;
  if (d == 0) return {0, 0, l};
  const int32_t q = max + min < 258 ? max + min : 512 - (max + min);
  const int32_t s = d * 256 / q;
  int32_t hue;
  if (r == max) {
    hue = g == min ? 1280 + (max - b) * 256 / d : 256 + (g - max) * 256 / d;
  } else if (g == max) {
    hue = b == min ? 256 + (max - r) * 256 / d : 768 + (b - max) * 256 / d;
  } else {
    hue = r != min ? 1280 + (r - max) * 256 / d : 768 + (max - g) * 256 / d;
  }
  return {hue / 6, s, l};
}

}  // namespace

uint32_t DigitGroupSeparatorAddress() { return kDigitGroupSeparator.address(); }
uint32_t LocaleSeparatorText(int index) { return kLocaleSeparators[index].address(); }
uint32_t DefaultSeparatorText() { return kDefaultSeparator.address(); }
uint32_t LogFirstLineAddress() { return kLogFirstLine.address(); }

// The separator starts at the title's default; the start-up list sets it.
void AppImagesInitGlobalsBody() {
  rex::Store<uint32_t>(kDigitGroupSeparator.address(), kDefaultSeparator.address());
  rex::Store<uint8_t>(kLogFirstLine.address(), 1);
}

namespace {
struct InitialiserRegistrar {
  InitialiserRegistrar() { rex::startup::AddInitialiser(rex::startup::InitGroup::kAppStatics, AppImagesInitGlobals); }
};
const InitialiserRegistrar g_initialiser_registrar;
}  // namespace

uint32_t RgbToHsl(int32_t r, int32_t g, int32_t b) {
  const Hsl hsl = ToHsl(r, g, b);
  // The hue circle has 256 steps (256 is red again); saturation tops out at 255.
  return 0xFF000000u | Channel(hsl.l) << 16 | Channel(hsl.s) << 8 | (static_cast<uint32_t>(hsl.h) & 0xFF);
}

uint32_t HslToRgb(int32_t h, int32_t s, int32_t l) {
  const int32_t v = l < 128 ? (255 + s) * l / 255 : l + s - l * s / 255;
  const int32_t y = 2 * l - v;
  const int32_t sector = 6 * h / 256;
  const int32_t f = 6 * (h - sector * 256 / 6);
  const double step = static_cast<double>(v - y) * f / data::kHueScale;
  const int32_t x = std::min(rex::TruncateToInt32(y + step), 255);
  const int32_t z = std::max(rex::TruncateToInt32(v - step), 0);
  int32_t r = v, g = x, b = y;  // sector 0, below 0 and 6 or more
  switch (sector) {
    case 1: r = z, g = v, b = y; break;
    case 2: r = y, g = v, b = x; break;
    case 3: r = y, g = z, b = v; break;
    case 4: r = x, g = y, b = v; break;
    case 5: r = v, g = y, b = z; break;
    default: break;
  }
  // Each channel stays in its own byte (out-of-range saturations would otherwise spill into the next).
  return 0xFF000000u | Channel(r) << 16 | Channel(g) << 8 | Channel(b);
}

namespace detail {
// The hue shift of one pixel, by the same rules (unpacked, so a saturation of 256 is kept).
uint32_t ShiftPixelHue(uint32_t pixel, int32_t delta) {
  Hsl hsl = ToHsl(pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF);
  hsl.h += delta;
  if (hsl.h >= 256) hsl.h -= 256;
  return (pixel & 0xFF000000u) | (HslToRgb(hsl.h, hsl.s, hsl.l) & 0x00FFFFFFu);
}
}  // namespace detail

uint32_t AppBaseRgbToHslBody(GuestPtr<AppBase>, int32_t r, int32_t g, int32_t b) { return RgbToHsl(r, g, b); }
uint32_t AppBaseHslToRgbBody(GuestPtr<AppBase>, int32_t h, int32_t s, int32_t l) { return HslToRgb(h, s, l); }

void AppBaseRgbToHslArrayBody(GuestPtr<AppBase>, GuestPtr<be<uint32_t>> source, GuestPtr<be<uint32_t>> destination,
                              int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t p = source.get()[i];
    destination.get()[i] = (p & 0xFF000000u) | (RgbToHsl(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF) & 0x00FFFFFFu);
  }
}

void AppBaseHslToRgbArrayBody(GuestPtr<AppBase>, GuestPtr<be<uint32_t>> source, GuestPtr<be<uint32_t>> destination,
                              int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t p = source.get()[i];
    destination.get()[i] = (p & 0xFF000000u) | (HslToRgb(p & 0xFF, p >> 8 & 0xFF, p >> 16 & 0xFF) & 0x00FFFFFFu);
  }
}

uint32_t AppBaseGetUserXuidBody(GuestPtr<AppBase>, GuestPtr<be<uint64_t>> out, int32_t userIndex) {
  if (userIndex == -1) return 0;
  rex::platform::XUserGetXUID(static_cast<uint32_t>(userIndex), out);
  return 1;
}

uint32_t AppBaseCheckSigninStateBody(GuestPtr<AppBase>, int32_t userIndex) {
  if (userIndex == -1) return 0;
  return rex::platform::XUserGetSigninState(static_cast<uint32_t>(userIndex)) != rex::platform::kSigninStateLocal;
}

uint32_t AppBaseIsPadActiveBody(GuestPtr<AppBase> app, int32_t index) {
  // Only the four pads exist; another index would read a neighbouring field as a pad.
  if (index < 0 || index > 3) return 0;
  return PadInputIsActive(app->gamepads[index].address()) ? 1 : 0;
}

namespace {
uint32_t ManagerOfPadListener(uint32_t listener) {
  return GuestPtr<AppBase>(listener - kPadListenerOffset)->widgetManager.address();
}
}  // namespace

void AppBasePadButtonDownBody(uint32_t listener, uint32_t button, uint32_t user, uint32_t flags) {
  const uint32_t manager = ManagerOfPadListener(listener);
  if (manager) WidgetManagerGamepadButtonDown(manager, button, user, flags);
}

void AppBasePadButtonUpBody(uint32_t listener, uint32_t button, uint32_t user, uint32_t flags) {
  const uint32_t manager = ManagerOfPadListener(listener);
  if (manager) WidgetManagerGamepadButtonUp(manager, button, user, flags);
}

void AppBasePadAxisEventBody(uint32_t listener, uint32_t pad, uint32_t first, uint32_t second) {
  if (const uint32_t manager = ManagerOfPadListener(listener)) WidgetManagerGamepadAxis(manager, pad, second, first);
}

void AppBaseApplyLocaleSeparatorBody(GuestPtr<AppBase> app) {
  const int32_t locale = app->locale;
  if (locale < 3 || locale > 6) return;
  rex::Store<uint32_t>(kDigitGroupSeparator.address(), LocaleSeparatorText(locale - 3));
}

void AppBaseWriteLogLineBody(GuestPtr<AppBase>, GuestPtr<StlString> text) {
  using namespace rex::kernel;
  const bool first = rex::Load<uint8_t>(kLogFirstLine.address()) != 0;
  rex::Store<uint8_t>(kLogFirstLine.address(), 0);
  rex::GuestFrame frame(rex::detail::CallingContext());
  const std::string_view name = data::kLogFileName;
  const uint32_t path = frame.Allocate(static_cast<uint32_t>(name.size() + 1));
  std::memcpy(rex::GuestToHost(path), name.data(), name.size());
  const uint32_t file = CreateFile(GuestPtr<char>(path), kGenericWrite, 0, 0, first ? kCreateAlways : kOpenAlways,
                                   kFileAttributeNormal, 0);
  if (file == 0xFFFFFFFF) return;
  if (!first) SetFilePointer(file, 0, GuestPtr<be<int32_t>>(), kFileEnd);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string line = fmt::format(fmt::runtime(data::kLogLineFormat), rex::stl::Read(text), local.tm_hour,
                                       local.tm_min, local.tm_sec, GetTickCount());
  const uint32_t buffer = frame.Allocate(static_cast<uint32_t>(line.size()));
  std::memcpy(rex::GuestToHost(buffer), line.data(), line.size());
  const auto done = frame.Allocate<be<uint32_t>>();
  WriteFile(file, buffer, static_cast<uint32_t>(line.size()), done, GuestPtr<FileOverlapped>());
  CloseHandle(file);
}

SharedImageRef AppBaseGetEmptySharedImageBody(GuestPtr<AppBase>) { return SharedImageRef{}; }

uint32_t AppBaseReturnArgumentBody(GuestPtr<AppBase>, uint32_t value) { return value; }

}  // namespace title::app
