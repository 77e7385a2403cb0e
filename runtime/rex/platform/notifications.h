// The console's system notifications as the title calls them: a listener handle per caller, read one
// notification at a time.
#pragma once

#include <cstdint>

#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::platform {

// (area mask) -> a listener handle, or 0.
TITLE_IMPORT(0x837FE028, uint32_t, XNotifyCreateListener, (uint64_t areas));
// (listener handle, id filter (0: any), out id, out parameter) -> non-zero when one was delivered.
TITLE_IMPORT(0x837FE02C, uint32_t, XNotifyGetNext,
             (uint32_t listener, uint32_t filter, GuestPtr<be<uint32_t>> id, GuestPtr<be<uint32_t>> param));

}  // namespace rex::platform
