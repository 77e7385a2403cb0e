// The signed-in user's id and sign-in test, the relay from the pad objects to the widget manager, the
// digit-group separator chosen by the console locale, and the diagnostic log file.
#include <string>
#include <vector>

#include "app/app_base.h"
#include "app/app_data.h"
#include "app/app_internal.h"
#include "app/app_user_pads_locale_log.h"
#include "framework/services/gamepad.h"
#include "framework/util/text_format.h"
#include "framework/widgets/widget_manager.h"
#include "rex/calls.h"
#include "rex/containers/frame_text.h"
#include "rex/crt/format.h"
#include "rex/crt/time.h"
#include "rex/image.h"
#include "rex/kernel/clock.h"
#include "rex/kernel/file.h"
#include "rex/kernel/object.h"
#include "rex/platform/users.h"
#include "rex/startup/startup.h"

namespace title::app {

namespace {

// Set when the title starts: the first log line of a run starts the file afresh.
const rex::image::SyntheticData kLogFirstLine{{1}, "logFirstLine"};

}  // namespace

GuestPtr<uint8_t> LogFirstLineAddress() { return kLogFirstLine.As<uint8_t>(); }

// The separator starts at the title's default; the start-up list sets it.
void InitDigitSeparatorAndLogBody() {
  *framework::ThousandsSeparator() = framework::DefaultThousandsSeparator();
  *LogFirstLineAddress() = 1;
}
TITLE_ENTRY(InitDigitSeparatorAndLog);

namespace {
struct InitialiserRegistrar {
  InitialiserRegistrar() {
    rex::startup::AddInitialiser(rex::startup::InitGroup::kAppStatics, InitDigitSeparatorAndLog);
  }
};
const InitialiserRegistrar g_initialiser_registrar;
}  // namespace

uint32_t AppBaseGetUserXuidBody(GuestPtr<AppBase>, GuestPtr<be<uint64_t>> out, int32_t userIndex) {
  if (userIndex == -1) return 0;
  rex::platform::XUserGetXUID(static_cast<uint32_t>(userIndex), out);
  return 1;
}
TITLE_ENTRY(AppBaseGetUserXuid);

uint32_t AppBaseCheckSigninStateBody(GuestPtr<AppBase>, int32_t userIndex) {
  if (userIndex == -1) return 0;
  return rex::platform::XUserGetSigninState(static_cast<uint32_t>(userIndex)) != rex::platform::kSigninStateLocal;
}
TITLE_ENTRY(AppBaseCheckSigninState);

uint32_t AppBaseIsPadActiveBody(GuestPtr<AppBase> app, int32_t index) {
  // Only the four pads exist; another index would read a neighbouring field as a pad.
  if (index < 0 || index > 3) return 0;
  return framework::GamepadIsConnected(app->gamepads[index]) ? 1 : 0;
}
TITLE_ENTRY(AppBaseIsPadActive);

namespace {
GuestPtr<WidgetManager> ManagerOfPadListener(GuestPtr<framework::GamepadListener> listener) {
  return detail::AppOfPart(listener)->widgetManager;
}
}  // namespace

void AppBasePadButtonDownBody(GuestPtr<framework::GamepadListener> listener, uint32_t button, uint32_t user,
                              uint32_t flags) {
  const GuestPtr<WidgetManager> manager = ManagerOfPadListener(listener);
  if (manager) framework::WidgetManagerGamepadButtonDown(manager, button, user, flags);
}
TITLE_ENTRY(AppBasePadButtonDown);

void AppBasePadButtonUpBody(GuestPtr<framework::GamepadListener> listener, uint32_t button, uint32_t user,
                            uint32_t flags) {
  const GuestPtr<WidgetManager> manager = ManagerOfPadListener(listener);
  if (manager) framework::WidgetManagerGamepadButtonUp(manager, button, user, flags);
}
TITLE_ENTRY(AppBasePadButtonUp);

void AppBasePadAxisEventBody(GuestPtr<framework::GamepadListener> listener, uint32_t pad, uint32_t first,
                             uint32_t second) {
  if (const GuestPtr<WidgetManager> manager = ManagerOfPadListener(listener)) {
    framework::WidgetManagerForwardPadInput(manager, pad, second, first);
  }
}
TITLE_ENTRY(AppBasePadAxisEvent);

void AppBaseApplyLocaleSeparatorBody(GuestPtr<AppBase> app) {
  const int32_t locale = app->locale;
  if (locale < 3 || locale > 6) return;
  *framework::ThousandsSeparator() = framework::LocaleThousandsSeparator(locale - 3);
}
TITLE_ENTRY(AppBaseApplyLocaleSeparator);

void AppBaseWriteLogLineBody(GuestPtr<AppBase>, GuestPtr<StlString> text) {
  using namespace rex::kernel;
  const bool first = *LogFirstLineAddress() != 0;
  *LogFirstLineAddress() = 0;
  rex::GuestFrame frame(rex::CallingContext());
  const uint32_t file = CreateFile(rex::stl::FrameCText(frame, data::kLogFileName), kGenericWrite, 0, 0,
                                   first ? kCreateAlways : kOpenAlways, kFileAttributeNormal, 0);
  if (file == 0xFFFFFFFF) return;
  if (!first) SetFilePointer(file, 0, GuestPtr<be<int32_t>>(), kFileEnd);
  const auto now = frame.Allocate<be<uint32_t>>();
  rex::crt::TimeNow(now);
  const auto local = frame.Allocate<rex::crt::CalendarTime>();
  rex::crt::LocalTime(local, now);
  const std::string line =
      rex::crt::FormatText(data::kLogLineFormat, {rex::stl::CStr(text), int32_t{local->hour}, int32_t{local->minute},
                                                  int32_t{local->second}, GetTickCount()});
  const GuestPtr<char> buffer = rex::stl::FrameCText(frame, line);
  const auto done = frame.Allocate<be<uint32_t>>();
  WriteFile(file, buffer.address(), static_cast<uint32_t>(line.size()), done, GuestPtr<FileOverlapped>());
  CloseHandle(file);
}
TITLE_ENTRY(AppBaseWriteLogLine);

}  // namespace title::app
