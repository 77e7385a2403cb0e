// Logging: level checks before any formatting, lines formatted once and written as they are, and a
// line that cannot be formatted still written.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/formatter.h>

#include <string>
#include <vector>

#include "rex/cvar/cvar.h"
#include "rex/log.h"
#include "rex/log_sinks.h"
#include "support/log_capture.h"

namespace {

// Counts how often it is formatted.
struct Counted {
  int* formatted;
};

}  // namespace

template <>
struct fmt::formatter<Counted> : fmt::formatter<int> {
  auto format(const Counted& value, fmt::format_context& context) const {
    return fmt::formatter<int>::format(++*value.formatted, context);
  }
};

namespace rex::test {
namespace {

class LogTest : public ::testing::Test {
 protected:
  void TearDown() override { SetLogLevel(LogLevel::kInfo); }
};

TEST_F(LogTest, LinesBelowTheLevelAreNeitherFormattedNorWritten) {
  LogCapture capture;
  Logger log = LogCategory("log_test_levels");
  int formatted = 0;
  log.debug("debug {}", Counted{&formatted});
  log.info("info {}", Counted{&formatted});
  EXPECT_EQ(formatted, 1);

  SetLogLevel(LogLevel::kError);  // applies to a category already in use and to a new one
  Logger later = LogCategory("log_test_levels_later");
  log.warn("warn {}", Counted{&formatted});
  later.warn("warn later {}", Counted{&formatted});
  log.error("error {}", Counted{&formatted});
  later.critical("critical later {}", Counted{&formatted});
  EXPECT_EQ(formatted, 3);

  SetLogLevel(LogLevel::kOff);
  log.critical("off {}", Counted{&formatted});
  EXPECT_EQ(formatted, 3);
  EXPECT_FALSE(log.enabled(LogLevel::kCritical));

  SetLogLevel(LogLevel::kTrace);
  log.trace("trace {}", Counted{&formatted});
  EXPECT_EQ(formatted, 4);

  std::vector<std::string> texts;
  for (const LogLine& line : capture.Lines()) texts.push_back(line.logger + " " + line.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"log_test_levels info 1", "log_test_levels error 2",
                                             "log_test_levels_later critical later 3", "log_test_levels trace 4"}));
}

TEST_F(LogTest, ALineKeepsItsCategoryLevelAndFormattedTextWithBracesInArgumentsLeftAsTheyAre) {
  LogCapture capture;
  LogCategory("log_test_text").warn("{:08X} {:.2f} {:>4} '{}' {{literal}}", 0xBEEFu, 2.5, 7, "{} {:x}");
  std::vector<LogLine> lines = capture.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, LogLevel::kWarn);
  EXPECT_EQ(lines[0].logger, "log_test_text");
  EXPECT_EQ(lines[0].text, "0000BEEF 2.50    7 '{} {:x}' {literal}");
}

TEST_F(LogTest, ALineThatCannotBeFormattedIsWrittenWithTheReasonAndThrowsNothing) {
  LogCapture capture;
  EXPECT_NO_THROW(LogCategory("log_test_bad").error(fmt::runtime("width {:{}}"), 5, "not a width"));
  std::vector<LogLine> lines = capture.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, LogLevel::kError);
  EXPECT_NE(lines[0].text.find("cannot format log line \"width {:{}}\""), std::string::npos) << lines[0].text;
}

// Lines from before logging starts wait for the sinks that start later; the level chosen meanwhile
// applies to them, and a flood of them is cut with a note of how many were not kept.
TEST_F(LogTest, LinesFromBeforeLoggingStartsReachALaterSinkAtTheLevelChosenMeanwhile) {
  RestartLoggingForTesting();
  Logger log = LogCategory("log_test_held");
  log.info("held info");
  log.warn("held warning");
  for (int i = 0; i < 1200; ++i) log.error("flood {}", i);
  ASSERT_TRUE(cvar::SetFlagByName("log_level", "warn"));
  ASSERT_TRUE(StartLogging({}));  // applies the level; no file; nothing is held from here on
  cvar::SetFlagByName("log_level", "info");
  log.warn("live warning");

  LogCapture capture;  // a sink without the held lines
  std::vector<std::string> texts;
  {
    // A sink added with the held lines, as the console overlay's is.
    class Collect : public spdlog::sinks::sink {
     public:
      explicit Collect(std::vector<std::string>* texts) : texts_(texts) {}
      void log(const spdlog::details::log_msg& msg) override {
        texts_->emplace_back(msg.payload.data(), msg.payload.size());
      }
      void flush() override {}
      void set_pattern(const std::string&) override {}
      void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

     private:
      std::vector<std::string>* texts_;
    };
    auto sink = std::make_shared<Collect>(&texts);
    AddLogSinkWithHeldLines(sink);
    log.warn("after the sink");
    RemoveLogSink(sink);
  }
  RestartLoggingForTesting();
  // 1000 lines are kept: the info line (not written: below the level chosen since), the warning and
  // 998 of the flood.
  ASSERT_EQ(texts.size(), 1001u);
  EXPECT_EQ(texts[0], "held warning");
  EXPECT_EQ(texts[1], "flood 0");
  EXPECT_EQ(texts[998], "flood 997");
  EXPECT_EQ(texts[999], "202 more lines from before logging started were not kept");
  EXPECT_EQ(texts[1000], "after the sink");  // "live warning" came after the start: not held
  EXPECT_EQ(capture.Count("held warning"), 0);
}

}  // namespace
}  // namespace rex::test
