// The texts the application hands out: the information text that describes the running application,
// the overridable text, the class name, the program's name and version, and the (empty) clipboard.

#include <string>

#include "app/app_base.h"
#include "app/app_data.h"
#include "app/app_internal.h"
#include "app/app_properties.h"
#include "rex/containers/frame_text.h"
#include "rex/containers/string.h"
#include "rex/crt/format.h"
#include "rex/kernel/clock.h"

namespace title::app {

using detail::PointerTo;
using rex::stl::StringValue;

StlString AppBaseGetInfoTextBody(GuestPtr<AppBase> app) {
  const uint32_t elapsed = rex::kernel::GetTickCount() - app->startTick;
  const uint32_t hours = elapsed / 3'600'000;
  const uint32_t minutes = elapsed / 60'000 - hours * 60;
  const uint32_t seconds = elapsed / 1'000 - (elapsed / 60'000) * 60;
  const auto& t = data::kInfoTexts;
  std::string text;
  text += t.productLabel;
  text += rex::stl::Read(PointerTo(app->productName));
  text += t.productEnd;
  text += t.versionLabel;
  text += rex::stl::Read(PointerTo(app->versionText));
  text += t.versionEnd;
  text += t.uptimeLabel;
  text += rex::crt::FormatText(data::kUptimeFormat, {hours, minutes, seconds});
  text += t.windowedLabel;
  text += app->wantWindowed ? t.windowedYes : t.windowedNo;
  text += t.threadLabel;
  text += rex::crt::FormatText(data::kThreadFormat, {app->mainThreadId.get()});
  text += t.threadEnd;
  return StringValue(text);
}
TITLE_ENTRY(AppBaseGetInfoText);

void AppBaseRefreshOverridableTextBody(GuestPtr<AppBase> app) {
  bool found = false;
  std::u16string value = StringProperty(app, data::kOverridableTextKey, &found);
  if (!found) return;  // the default is overridableText itself
  std::string narrow;
  for (char16_t c : value) narrow.push_back(static_cast<char>(c));
  rex::stl::Assign(PointerTo(app->overridableText), narrow);
}
TITLE_ENTRY(AppBaseRefreshOverridableText);

StlString AppBaseGetClassNameBody(GuestPtr<AppBase>) { return StringValue(data::kClassName); }
TITLE_ENTRY(AppBaseGetClassName);

StlString AppBaseGetProgramNameBody(GuestPtr<AppBase>) { return StringValue(data::kProgramName); }
TITLE_ENTRY(AppBaseGetProgramName);
StlString AppBaseGetProgramVersionBody(GuestPtr<AppBase>) { return StringValue(data::kProgramVersion); }
TITLE_ENTRY(AppBaseGetProgramVersion);

// The application base has no clipboard: a paste gets an empty text and a copy is dropped.
StlString AppBaseGetClipboardBody(GuestPtr<AppBase>) { return StringValue({}); }
TITLE_ENTRY(AppBaseGetClipboard);
void AppBaseSetClipboardBody(GuestPtr<AppBase>, GuestPtr<StlString>) {}
TITLE_ENTRY(AppBaseSetClipboard);

}  // namespace title::app
