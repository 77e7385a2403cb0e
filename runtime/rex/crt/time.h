// The title's C runtime: calendar time, read from the runtime clock's wall time (so a fake clock fixes
// the date), and the processor clock.
//
// A time value is a 32-bit unsigned count of seconds since 1970-01-01 00:00 UTC.
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::crt {

// A broken-down calendar time.
struct CalendarTime {
  be<int32_t> second;      // 0-59
  be<int32_t> minute;      // 0-59
  be<int32_t> hour;        // 0-23
  be<int32_t> dayOfMonth;  // 1-31
  be<int32_t> month;       // 0-11
  be<int32_t> year;        // years since 1900
  be<int32_t> weekday;     // 0 Sunday - 6
  be<int32_t> dayOfYear;   // 0-365
  be<int32_t> daylightSaving;  // 1 in summer time, 0 otherwise
};
GUEST_FIELD(CalendarTime, year, 20);
GUEST_FIELD(CalendarTime, dayOfYear, 28);
GUEST_SIZE(CalendarTime, 36);

// The error LocalTime returns for a null argument.
inline constexpr int32_t kInvalidArgument = 22;

// Seconds since 1970 now; also stored through the pointer when it is not null.
TITLE_FUNCTION_AUTO(uint32_t, TimeNow, (GuestPtr<be<uint32_t>> out));
// The time *time as local calendar time (the host's time zone) into *out. Returns 0, or
// kInvalidArgument for a null argument (with every field of a non-null out set to -1).
TITLE_FUNCTION_AUTO(int32_t, LocalTime, (GuestPtr<CalendarTime> out, GuestPtr<be<uint32_t>> time));

// Clock units per second of Clock.
inline constexpr int32_t kClocksPerSecond = 1000;
// Milliseconds of the runtime clock since its start.
TITLE_FUNCTION_AUTO(int32_t, Clock, ());

}  // namespace rex::crt
