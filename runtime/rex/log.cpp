#include "rex/log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <map>
#include <mutex>
#include <string>

#include "rex/cvar/cvar.h"

namespace rex {
namespace {

struct Registry {
  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks = std::make_shared<spdlog::sinks::dist_sink_mt>();
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
  spdlog::level::level_enum level = spdlog::level::info;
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

void ApplyLevelSettings() {
  auto level = spdlog::level::from_str(log_level.Get());
  if (log_verbose.Get() && level > spdlog::level::debug) level = spdlog::level::debug;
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
    GetLoggerRaw("rex")->warn("Cannot open log file {}: {}", path.string(), e.what());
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
  for (auto& [name, logger] : r.loggers) logger->flush();
}

spdlog::logger* RegisterLogCategory(std::string_view name) {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.loggers.find(name);
  if (it != r.loggers.end()) return it->second.get();
  auto logger = std::make_shared<spdlog::logger>(std::string(name), r.sinks);
  logger->set_level(r.level);
  logger->flush_on(spdlog::level::warn);
  return r.loggers.emplace(std::string(name), std::move(logger)).first->second.get();
}

spdlog::logger* GetLoggerRaw(std::string_view name) { return RegisterLogCategory(name); }

void AddLogSink(std::shared_ptr<spdlog::sinks::sink> sink) { GetRegistry().sinks->add_sink(std::move(sink)); }

void RemoveLogSink(const std::shared_ptr<spdlog::sinks::sink>& sink) { GetRegistry().sinks->remove_sink(sink); }

void SetLogLevel(spdlog::level::level_enum level) {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  r.level = level;
  for (auto& [name, logger] : r.loggers) logger->set_level(level);
}

}  // namespace rex
