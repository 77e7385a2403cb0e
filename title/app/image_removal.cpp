// The network state relay, the clipboard and the fixed texts of the application base.
#include "app/app_base.h"
#include "app/app_images.h"
#include "app/app_data.h"
#include "rex/calls.h"
#include "rex/containers/string.h"

namespace title::app {

namespace {
// A narrow string value holding text (its buffer is the receiver's to release).
StlString Text(std::string_view text) {
  rex::GuestFrame frame(rex::detail::CallingContext());
  GuestPtr<StlString> s = frame.Allocate<StlString>();
  rex::stl::Construct(s);
  rex::stl::Assign(s, text);
  return *s;
}
}  // namespace

void AppBaseRelayNetworkStateBody(uint32_t callback, uint32_t a, uint32_t b, uint32_t c) {
  const GuestPtr<AppBase> app(callback - kNetworkCallbackOffset);
  if (const uint32_t listener = app->networkListener.address()) {
    rex::CallVirtual(listener, kNetworkListenerStateSlot, a, b, c);
  }
}

StlString AppBaseGetClipboardBody(GuestPtr<AppBase>) { return Text({}); }
StlString AppBaseGetProgramNameBody(GuestPtr<AppBase>) { return Text(data::kProgramName); }
StlString AppBaseGetProgramVersionBody(GuestPtr<AppBase>) { return Text(data::kProgramVersion); }

}  // namespace title::app
