// The signed-in user's id and sign-in test, the relay from the four pad objects to the widget manager,
// the digit-group separator chosen by the console locale, and the diagnostic log file.
#pragma once

#include <cstdint>

#include "app/app_base.h"
#include "rex/containers/string.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {
struct GamepadListener;
}

namespace title::app {

TITLE_FUNCTION_AUTO(uint32_t, AppBaseGetUserXuid, (GuestPtr<AppBase> app, GuestPtr<be<uint64_t>> out, int32_t userIndex));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseCheckSigninState, (GuestPtr<AppBase> app, int32_t userIndex));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseIsPadActive, (GuestPtr<AppBase> app, int32_t index));
// Pad listener part: `listener` is the application + 8.
TITLE_FUNCTION(0x82477C88, void, AppBasePadButtonDown,
               (GuestPtr<framework::GamepadListener> listener, uint32_t button, uint32_t user, uint32_t flags));
TITLE_FUNCTION(0x82477CA0, void, AppBasePadButtonUp,
               (GuestPtr<framework::GamepadListener> listener, uint32_t button, uint32_t user, uint32_t flags));
TITLE_FUNCTION(0x82477CB8, void, AppBasePadAxisEvent,
               (GuestPtr<framework::GamepadListener> listener, uint32_t pad, uint32_t first, uint32_t second));
TITLE_FUNCTION_AUTO(void, AppBaseApplyLocaleSeparator, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(void, AppBaseWriteLogLine, (GuestPtr<AppBase> app, GuestPtr<StlString> text));
// The byte that makes the next log line start the file afresh.
GuestPtr<uint8_t> LogFirstLineAddress();
// Start-up initialiser: the separator at its default, the log's first-line byte set.
TITLE_FUNCTION_AUTO(void, InitDigitSeparatorAndLog, ());

}  // namespace title::app
