// Logging: named categories over one shared set of sinks.
//
// A category's lines are formatted out of line: a call site only checks the level and packs its
// arguments, so a unit that logs does not compile the formatting code itself. Format strings are
// still checked at compile time.
#pragma once

#include <fmt/core.h>

#include <atomic>
#include <filesystem>
#include <string_view>
#include <utility>

namespace spdlog {
class logger;
}

namespace rex {

// Levels from the most to the least verbose; kOff writes nothing.
enum class LogLevel : int { kTrace = 0, kDebug, kInfo, kWarn, kError, kCritical, kOff };

namespace detail {
// One registered category; lives until the process ends.
struct LogCategoryState {
  std::atomic<LogLevel> level;  // lowest level written
  spdlog::logger* logger;
};
}  // namespace detail

// A category's logger: a small handle, cheap to copy and keep.
class Logger {
 public:
  explicit Logger(detail::LogCategoryState* category) : category_(category) {}

  bool enabled(LogLevel level) const {
    return level >= category_->level.load(std::memory_order_relaxed) && level != LogLevel::kOff;
  }

  template <typename... Args>
  void log(LogLevel level, fmt::format_string<Args...> format, Args&&... args) const {
    if (enabled(level)) Write(level, format, fmt::make_format_args(args...));
  }
  template <typename... Args>
  void trace(fmt::format_string<Args...> format, Args&&... args) const {
    log(LogLevel::kTrace, format, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void debug(fmt::format_string<Args...> format, Args&&... args) const {
    log(LogLevel::kDebug, format, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void info(fmt::format_string<Args...> format, Args&&... args) const {
    log(LogLevel::kInfo, format, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void warn(fmt::format_string<Args...> format, Args&&... args) const {
    log(LogLevel::kWarn, format, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void error(fmt::format_string<Args...> format, Args&&... args) const {
    log(LogLevel::kError, format, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void critical(fmt::format_string<Args...> format, Args&&... args) const {
    log(LogLevel::kCritical, format, std::forward<Args>(args)...);
  }

  // Formats a line and hands it to the category's sinks (whatever the level).
  void Write(LogLevel level, fmt::string_view format, fmt::format_args args) const;

 private:
  detail::LogCategoryState* category_;
};

// The logger of a category by name, registered on first use (later calls give the same category).
Logger LogCategory(std::string_view name);

// Level applied to every category, present and future.
void SetLogLevel(LogLevel level);

// Settings log_level ("trace", "debug", "info", "warn", "error", "critical" or "off"; default "info"),
// log_verbose (at least "debug" when on) and log_file (the log file; empty means the default file the
// program names) decide what is written where.
//
// Lines written before StartLogging are held: every sink that starts up to then (and the sinks added
// with AddLogSinkWithHeldLines, such as the console overlay's) gets them first, so a warning from the
// reading of the settings reaches each once.
//
// Applies the level settings and adds the console sink (standard error) once, with the held lines.
void InitLoggingEarly();
// Applies the level settings again and adds the file sink (log_file, or default_file when that is
// empty; its folder is created) with the held lines; from then on lines are no longer held. False
// (with a warning line) when the file cannot be opened.
bool StartLogging(const std::filesystem::path& default_file);
// Writes out every category's buffered lines.
void FlushLogs();

// The runtime's own category.
inline Logger RuntimeLog() {
  static const Logger logger = LogCategory("rex");
  return logger;
}

}  // namespace rex
