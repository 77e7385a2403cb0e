// Message boxes: shown by a worker thread of their own while the title keeps running, one at a time.
#include <string>

#include "app/app_base.h"
#include "app/app_data.h"
#include "app/app_internal.h"
#include "rex/atomic.h"
#include "rex/calls.h"
#include "rex/containers/frame_text.h"
#include "rex/containers/string.h"
#include "rex/kernel/object.h"
#include "rex/kernel/overlapped.h"
#include "rex/kernel/thread.h"
#include "rex/log.h"
#include "rex/platform/system_dialogs.h"

namespace title::app {

using detail::PointerTo;

namespace {

// Narrow text as the system code page widens it, in a buffer of 1024 wide characters.
std::u16string Widen(std::string_view narrow) {
  std::u16string wide;
  for (char c : narrow) {
    if (wide.size() >= data::kPopupMaxChars) break;
    wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  }
  return wide;
}

// Calls MsgBox with wide texts made on the calling context's frame.
int32_t ShowWide(GuestPtr<AppBase> app, std::u16string_view text, std::u16string_view title) {
  using namespace rex::stl;
  rex::GuestFrame frame(rex::CallingContext());
  const FrameText<StlWString> guest_text(frame, text);
  const FrameText<StlWString> guest_title(frame, title);
  return AppBaseVt::MsgBox(app, guest_text.get(), guest_title.get(), int32_t{1});
}

be<uint32_t>& CountWord(GuestPtr<AppBase> app) {
  return *reinterpret_cast<be<uint32_t>*>(&app->messageBoxCount);
}

}  // namespace

int32_t AppBaseMsgBoxBody(GuestPtr<AppBase> app, GuestPtr<StlWString> text, GuestPtr<StlWString> title, int32_t) {
  using namespace rex::stl;
  if (rex::AtomicCompareExchangeBE(CountWord(app), 0, 1) != 0) return 0;
  AssignGuest(PointerTo(app->messageBoxText), Data(text), Size(text));
  AssignGuest(PointerTo(app->messageBoxTitle), Data(title), Size(title));
  uint32_t thread = rex::kernel::CreateThread(0, 0, AppBaseMessageBoxThreadProc.address(), app.address(), 0, nullptr);
  if (thread == 0) {
    // No thread will ever close this message: let the next one through.
    rex::LogCategory("app").error("the message box thread could not be created");
    rex::AtomicDecrementBE(CountWord(app));
    return 0;
  }
  rex::kernel::CloseHandle(thread);
  return 0;
}
TITLE_ENTRY(AppBaseMsgBox);

uint32_t AppBaseMessageBoxThreadProcBody(GuestPtr<AppBase> app) {
  using namespace rex::stl;
  {
    rex::GuestFrame frame(rex::CallingContext());
    const FrameText<StlWString> label(frame, data::kMessageBoxButton);
    GuestPtr<GuestPtr<char16_t>> buttons = frame.Allocate<GuestPtr<char16_t>>();
    *buttons = Data(label.get());
    GuestPtr<be<uint32_t>> pressed = frame.Allocate<be<uint32_t>>();
    GuestPtr<rex::kernel::XOverlapped> request = frame.Allocate<rex::kernel::XOverlapped>();
    rex::platform::XShowMessageBoxUI(data::kMessageBoxAnyUser, Data(PointerTo(app->messageBoxTitle)),
                                     Data(PointerTo(app->messageBoxText)), 1, buttons, 0, 1, pressed, request);
    rex::kernel::XGetOverlappedResult(request, nullptr, 1);
  }
  rex::AtomicDecrementBE(CountWord(app));
  return 0;
}
TITLE_ENTRY(AppBaseMessageBoxThreadProc);

int32_t AppBaseMsgBoxNarrowBody(GuestPtr<AppBase> app, GuestPtr<StlString> text, GuestPtr<StlString> title) {
  return ShowWide(app, Widen(rex::stl::Read(text)), Widen(rex::stl::Read(title)));
}
TITLE_ENTRY(AppBaseMsgBoxNarrow);

void AppBasePopupBody(GuestPtr<AppBase> app, GuestPtr<StlString> text) {
  ShowWide(app, Widen(rex::stl::Read(text)), data::kPopupTitle);
}
TITLE_ENTRY(AppBasePopup);

void AppBasePopupWideBody(GuestPtr<AppBase> app, GuestPtr<StlWString> text) {
  ShowWide(app, rex::stl::Read(text), data::kPopupWideTitle);
}
TITLE_ENTRY(AppBasePopupWide);

}  // namespace title::app
