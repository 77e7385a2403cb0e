// Logging: named categories over one shared set of sinks.
#pragma once

#include <spdlog/spdlog.h>

#include <filesystem>
#include <memory>
#include <string_view>

namespace rex {

// Registers a log category by name (once; later calls return the same logger).
spdlog::logger* RegisterLogCategory(std::string_view name);
// The logger of a category, registered on first use.
spdlog::logger* GetLoggerRaw(std::string_view name);

// Sinks shared by every category. The program adds its console and file sinks at start;
// tests add a capturing sink.
void AddLogSink(std::shared_ptr<spdlog::sinks::sink> sink);
void RemoveLogSink(const std::shared_ptr<spdlog::sinks::sink>& sink);
// Level applied to every category, present and future.
void SetLogLevel(spdlog::level::level_enum level);

// Settings log_level ("trace", "debug", "info", "warn", "error", "critical" or "off"; default "info"),
// log_verbose (at least "debug" when on) and log_file (the log file; empty means the default file the
// program names) decide what is written where.
//
// Adds the console sink (standard error) once and applies the level settings.
void InitLoggingEarly();
// Adds the file sink (log_file, or default_file when that is empty; its folder is created) and applies
// the level settings again. False (with a warning line) when the file cannot be opened.
bool StartLogging(const std::filesystem::path& default_file);
// Writes out every category's buffered lines.
void FlushLogs();

// The runtime's own category.
inline spdlog::logger& RuntimeLog() {
  static spdlog::logger* logger = GetLoggerRaw("rex");
  return *logger;
}

}  // namespace rex
