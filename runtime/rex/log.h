// Logging: named categories over one shared set of sinks.
#pragma once

#include <spdlog/spdlog.h>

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

// The runtime's own category.
inline spdlog::logger& RuntimeLog() {
  static spdlog::logger* logger = GetLoggerRaw("rex");
  return *logger;
}

}  // namespace rex
