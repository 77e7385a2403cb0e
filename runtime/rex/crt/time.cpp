#include "rex/crt/time.h"

#include <ctime>

#include "rex/kernel/clock.h"

namespace rex::crt {

uint32_t TimeNowBody(GuestPtr<be<uint32_t>> out) {
  const auto now = static_cast<uint32_t>(kernel::CurrentClock().WallSeconds());
  if (out) *out.get() = now;
  return now;
}
TITLE_ENTRY(TimeNow);

int32_t LocalTimeBody(GuestPtr<CalendarTime> out, GuestPtr<be<uint32_t>> time) {
  if (!out || !time) {
    if (out) {
      for (be<int32_t>* field = &out->second; field <= &out->daylightSaving; ++field) *field = -1;
    }
    return kInvalidArgument;
  }
  const std::time_t seconds = static_cast<std::time_t>(time.get()->get());
  std::tm local{};
  localtime_r(&seconds, &local);
  CalendarTime& record = *out.get();
  record.second = local.tm_sec;
  record.minute = local.tm_min;
  record.hour = local.tm_hour;
  record.dayOfMonth = local.tm_mday;
  record.month = local.tm_mon;
  record.year = local.tm_year;
  record.weekday = local.tm_wday;
  record.dayOfYear = local.tm_yday;
  record.daylightSaving = local.tm_isdst > 0 ? 1 : 0;
  return 0;
}
TITLE_ENTRY(LocalTime);

int32_t ClockBody() { return static_cast<int32_t>(kernel::CurrentClock().Nanoseconds() / 1'000'000); }
TITLE_ENTRY(Clock);

}  // namespace rex::crt
