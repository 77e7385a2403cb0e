// The console's system dialogs as the title calls them.
#pragma once

#include <cstdint>

#include "rex/kernel/overlapped.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::platform {

// The system message box: (user index, title, text (wide characters), button count, button labels (an
// array of guest addresses of wide characters), focus button, flags, pressed-button result,
// overlapped request) -> status.
TITLE_IMPORT(0x822CA148, uint32_t, XShowMessageBoxUI,
             (uint32_t user, GuestPtr<char16_t> title, GuestPtr<char16_t> text, uint32_t buttonCount,
              GuestPtr<GuestPtr<char16_t>> buttons, uint32_t focusButton, uint32_t flags, GuestPtr<be<uint32_t>> result,
              GuestPtr<kernel::XOverlapped> overlapped));

}  // namespace rex::platform
