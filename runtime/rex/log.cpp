#include "rex/log.h"

#include <fmt/format.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "rex/cvar/cvar.h"
#include "rex/log_sinks.h"

namespace rex {
namespace {

struct Registry {
  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks = std::make_shared<spdlog::sinks::dist_sink_mt>();
  struct Category {
    std::shared_ptr<spdlog::logger> logger;
    detail::LogCategoryState state;
  };
  std::map<std::string, std::unique_ptr<Category>, std::less<>> categories;
  LogLevel level = LogLevel::kInfo;
  std::shared_ptr<spdlog::sinks::sink> console;
  std::shared_ptr<spdlog::sinks::sink> file;
};

Registry& GetRegistry() {
  static Registry* registry = new Registry();  // lives until the process ends
  return *registry;
}

cvar::Var<std::string> log_file("log_file", "", "Logging", "Log file (empty: the program's default file)",
                                 cvar::Lifecycle::kRequiresRestart);
cvar::Var<std::string> log_level("log_level", "info", "Logging",
                                  "Lowest level written: trace, debug, info, warn, error, critical or off");
const bool log_level_checked =
    (log_level.allowed({"trace", "debug", "info", "warn", "error", "critical", "off"}), true);
cvar::Var<bool> log_verbose("log_verbose", false, "Logging", "Write debug lines too");

constexpr spdlog::level::level_enum ToSpdlog(LogLevel level) { return static_cast<spdlog::level::level_enum>(level); }

static_assert(ToSpdlog(LogLevel::kTrace) == spdlog::level::trace && ToSpdlog(LogLevel::kDebug) == spdlog::level::debug &&
              ToSpdlog(LogLevel::kInfo) == spdlog::level::info && ToSpdlog(LogLevel::kWarn) == spdlog::level::warn &&
              ToSpdlog(LogLevel::kError) == spdlog::level::err && ToSpdlog(LogLevel::kCritical) == spdlog::level::critical &&
              ToSpdlog(LogLevel::kOff) == spdlog::level::off);

void ApplyLevelSettings() {
  auto level = static_cast<LogLevel>(spdlog::level::from_str(log_level.Get()));
  if (log_verbose.Get() && level > LogLevel::kDebug) level = LogLevel::kDebug;
  SetLogLevel(level);
}

}  // namespace

void InitLoggingEarly() {
  Registry& r = GetRegistry();
  {
    std::lock_guard lock(r.mutex);
    if (!r.console) {
      r.console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
      r.sinks->add_sink(r.console);
    }
  }
  ApplyLevelSettings();
}

bool StartLogging(const std::filesystem::path& default_file) {
  Registry& r = GetRegistry();
  std::filesystem::path path = log_file.Get().empty() ? default_file : std::filesystem::path(log_file.Get());
  ApplyLevelSettings();
  if (path.empty()) return true;
  std::shared_ptr<spdlog::sinks::sink> sink;
  try {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.string(), true);
  } catch (const std::exception& e) {
    LogCategory("rex").warn("Cannot open log file {}: {}", path.string(), e.what());
    return false;
  }
  std::lock_guard lock(r.mutex);
  if (r.file) r.sinks->remove_sink(r.file);
  r.file = sink;
  r.sinks->add_sink(sink);
  return true;
}

void FlushLogs() {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  for (auto& [name, category] : r.categories) category->logger->flush();
}

Logger LogCategory(std::string_view name) {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.categories.find(name);
  if (it != r.categories.end()) return Logger(&it->second->state);
  auto category = std::make_unique<Registry::Category>();
  category->logger = std::make_shared<spdlog::logger>(std::string(name), r.sinks);
  category->logger->set_level(ToSpdlog(r.level));
  category->logger->flush_on(spdlog::level::warn);
  category->state.level.store(r.level);
  category->state.logger = category->logger.get();
  return Logger(&r.categories.emplace(std::string(name), std::move(category)).first->second->state);
}

void Logger::Write(LogLevel level, fmt::string_view format, fmt::format_args args) const {
  fmt::memory_buffer text;
  try {
    fmt::vformat_to(fmt::appender(text), format, args);
  } catch (const std::exception& e) {
    // A line that cannot be formatted is still written, with its format and the reason.
    text.clear();
    fmt::format_to(fmt::appender(text), "cannot format log line \"{}\": {}", format, e.what());
  }
  category_->logger->log(ToSpdlog(level), spdlog::string_view_t(text.data(), text.size()));
}

void AddLogSink(std::shared_ptr<spdlog::sinks::sink> sink) { GetRegistry().sinks->add_sink(std::move(sink)); }

void RemoveLogSink(const std::shared_ptr<spdlog::sinks::sink>& sink) { GetRegistry().sinks->remove_sink(sink); }

void SetLogLevel(LogLevel level) {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  r.level = level;
  for (auto& [name, category] : r.categories) {
    category->logger->set_level(ToSpdlog(level));
    category->state.level.store(level, std::memory_order_relaxed);
  }
}

}  // namespace rex
