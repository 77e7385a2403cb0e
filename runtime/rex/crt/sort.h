// The title's C runtime: sorting an array in guest memory.
#pragma once

#include <cstdint>

#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::crt {

// Sorts count elements of size bytes at base into ascending order by the comparison function at the
// guest address compare, called through the function table as (element a, element b) -> int32
// (negative, 0 or positive). Equal elements end in no particular order. A count or size of 0 does
// nothing. An exception from the comparison leaves the array a permutation of what it held.
TITLE_FUNCTION_AUTO(void, Qsort, (GuestPtr<void> base, uint32_t count, uint32_t size, uint32_t compare));

}  // namespace rex::crt
