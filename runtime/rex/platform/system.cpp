#include "rex/platform/system.h"

#include <cstring>
#include <mutex>
#include <string>

#include "rex/kernel/object.h"
#include "rex/log.h"

namespace rex::platform {
namespace {

// The longest text read from a guest pointer here; a longer one is cut.
constexpr size_t kMaxText = 260;

std::string GuestText(GuestPtr<char> text) {
  if (!text) return {};
  const char* p = text.get();
  return std::string(p, strnlen(p, kMaxText));
}

std::mutex& HandlerMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}
TitleExitHandler& Handler() {
  static auto* handler = new TitleExitHandler();
  return *handler;
}

}  // namespace

TitleExitHandler SetTitleExitHandler(TitleExitHandler handler) {
  std::lock_guard guard(HandlerMutex());
  std::swap(Handler(), handler);
  return handler;
}

int32_t XGetLanguageBody() { return kConsoleLanguage; }
TITLE_ENTRY(XGetLanguage);

int32_t XGetRegionBody() { return kConsoleRegion; }
TITLE_ENTRY(XGetRegion);

void SysDebugPrintBody(float value, GuestPtr<char> name) {
  static const Logger trace = LogCategory("title trace");
  trace.trace("{}: {}", GuestText(name), value);
}
TITLE_ENTRY(SysDebugPrint);

int32_t SysStartWorkerServiceBody(uint32_t) { return 0; }
TITLE_ENTRY(SysStartWorkerService);

void XLaunchNewImageBody(GuestPtr<char> path, uint32_t flags) {
  RuntimeLog().info("The title leaves for \"{}\" (flags {:X}); the program ends", GuestText(path), flags);
  LeaveTitle();
}
TITLE_ENTRY(XLaunchNewImage);

void LeaveTitle() {
  TitleExitHandler handler;
  {
    std::lock_guard guard(HandlerMutex());
    handler = Handler();
  }
  if (handler) {
    handler();
  } else {
    RuntimeLog().warn("nothing ends the program when the title leaves");
  }
  if (!kernel::detail::OnGuestThread()) return;
  // The title does not go on: the thread waits until the kernel ends its threads.
  std::unique_lock lock(kernel::detail::DispatcherMutex());
  for (;;) {
    kernel::detail::ThrowIfTerminating();
    kernel::detail::DispatcherChanged().wait(lock);
  }
}

}  // namespace rex::platform
