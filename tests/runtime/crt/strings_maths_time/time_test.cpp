// Calendar time from the runtime clock's wall time, in a fixed time zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "crt_test.h"
#include "rex/crt/time.h"
#include "rex/kernel/clock.h"

namespace rex::crt::test {
namespace {

class TimeTest : public CrtTest {
 protected:
  void SetUp() override {
    CrtTest::SetUp();
    const char* zone = std::getenv("TZ");
    saved_zone_ = zone ? std::optional<std::string>(zone) : std::nullopt;
  }
  void TearDown() override {
    if (saved_zone_) {
      setenv("TZ", saved_zone_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    CrtTest::TearDown();
  }
  static void Zone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
  GuestPtr<be<uint32_t>> TimeValue(uint32_t seconds) {
    GuestPtr<be<uint32_t>> value = Block(4).cast<be<uint32_t>>();
    *value.get() = seconds;
    return value;
  }
  GuestPtr<CalendarTime> Record() { return Block(sizeof(CalendarTime), 0x77).cast<CalendarTime>(); }

 private:
  std::optional<std::string> saved_zone_;
};

TEST_F(TimeTest, TimeNowReadsTheClocksWallTimeAndMovesWithIt) {
  fake_clock().SetWallSeconds(1'700'000'000);
  GuestPtr<be<uint32_t>> out = TimeValue(0);
  EXPECT_EQ(TimeNow(nullptr), 1'700'000'000u);
  EXPECT_EQ(TimeNow(out), 1'700'000'000u);
  EXPECT_EQ(out->get(), 1'700'000'000u);
  fake_clock().AdvanceMilliseconds(2'500);
  EXPECT_EQ(TimeNow(nullptr), 1'700'000'002u);
  fake_clock().AdvanceMilliseconds(500);
  EXPECT_EQ(TimeNow(nullptr), 1'700'000'003u);
  // Past 2038 the unsigned value goes on.
  fake_clock().SetWallSeconds(int64_t{3'000'000'000});
  EXPECT_EQ(TimeNow(nullptr), 3'000'000'000u);
}

TEST_F(TimeTest, LocalTimeBreaksDownAFixedDate) {
  struct Case {
    const char* zone;
    uint32_t time;
    int second, minute, hour, day, month, year, weekday, day_of_year, summer;
  } cases[] = {
      // 2023-11-14 22:13:20 UTC, a Tuesday, day 318 of the year.
      {"UTC0", 1'700'000'000, 20, 13, 22, 14, 10, 123, 2, 317, 0},
      // The same instant is already Wednesday one hour east.
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1'700'000'000, 20, 13, 23, 14, 10, 123, 2, 317, 0},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1'700'003'600, 20, 13, 0, 15, 10, 123, 3, 318, 0},
      // 2024-07-01 00:30 UTC in summer time: 02:30, daylight saving.
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1'719'793'800, 0, 30, 2, 1, 6, 124, 1, 182, 1},
      // The last day of a leap year.
      {"UTC0", 1'735'603'200, 0, 0, 0, 31, 11, 124, 2, 365, 0},
      {"UTC0", 0, 0, 0, 0, 1, 0, 70, 4, 0, 0},
      // Past 2038: the time value is unsigned.
      {"UTC0", 3'000'000'000u, 0, 20, 5, 24, 0, 165, 6, 23, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zone << " " << c.time);
    Zone(c.zone);
    GuestPtr<CalendarTime> record = Record();
    ASSERT_EQ(LocalTime(record, TimeValue(c.time)), 0);
    const CalendarTime& r = *record.get();
    EXPECT_EQ(r.second.get(), c.second);
    EXPECT_EQ(r.minute.get(), c.minute);
    EXPECT_EQ(r.hour.get(), c.hour);
    EXPECT_EQ(r.dayOfMonth.get(), c.day);
    EXPECT_EQ(r.month.get(), c.month);
    EXPECT_EQ(r.year.get(), c.year);
    EXPECT_EQ(r.weekday.get(), c.weekday);
    EXPECT_EQ(r.dayOfYear.get(), c.day_of_year);
    EXPECT_EQ(r.daylightSaving.get(), c.summer);
    // The offsets that callers read by number.
    EXPECT_EQ(Load<int32_t>(record.address() + 20), c.year);
    EXPECT_EQ(Load<int32_t>(record.address() + 28), c.day_of_year);
  }
}

TEST_F(TimeTest, LocalTimeRefusesNullArguments) {
  GuestPtr<CalendarTime> record = Record();
  EXPECT_EQ(LocalTime(record, nullptr), kInvalidArgument);
  for (uint32_t offset = 0; offset < sizeof(CalendarTime); offset += 4) {
    EXPECT_EQ(Load<int32_t>(record.address() + offset), -1) << offset;
  }
  EXPECT_EQ(LocalTime(nullptr, TimeValue(0)), kInvalidArgument);
}

TEST_F(TimeTest, ClockCountsMillisecondsOfTheRuntimeClock) {
  const int32_t start = Clock();
  fake_clock().AdvanceMilliseconds(1'234);
  EXPECT_EQ(Clock() - start, 1'234);
  EXPECT_EQ(kClocksPerSecond, 1000);
}

}  // namespace
}  // namespace rex::crt::test
