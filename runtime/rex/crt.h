// The title's C runtime allocation entries, over the C-runtime heap of the guest space.
#pragma once

#include <cstdint>
#include <new>

#include "rex/crt/exceptions.h"
#include "rex/heap.h"
#include "rex/title_function.h"

namespace rex::crt {

// The C-runtime heap: 0x40000000-0x6FFFFFFF.
GuestHeap& CrtHeap();

// The guest new-handler (a title function address, 0 for none). OperatorNew calls it on exhaustion
// and retries while it returns non-zero. Returns the previous one.
uint32_t SetNewHandler(uint32_t handler);

// Allocates through Malloc; never returns 0: exhaustion without a new-handler that frees memory
// throws GuestBadAlloc (crt/exceptions.h).
TITLE_FUNCTION(0x825DDB78, uint32_t, OperatorNew, (uint32_t size));
TITLE_FUNCTION(0x825DDD38, uint32_t, OperatorNewArray, (uint32_t size));
// Accept 0.
TITLE_FUNCTION(0x825F8F50, void, OperatorDelete, (uint32_t block));
TITLE_FUNCTION(0x825F9538, void, OperatorDeleteArray, (uint32_t block));
// 0 on exhaustion.
TITLE_FUNCTION(0x825F91C8, uint32_t, Malloc, (uint32_t size));
// Accepts 0.
TITLE_FUNCTION(0x825F8FB0, void, Free, (uint32_t block));

}  // namespace rex::crt
