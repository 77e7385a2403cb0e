#include "rex/log.h"

#include <fmt/format.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rex/cvar/cvar.h"
#include "rex/log_sinks.h"

namespace rex {
namespace {

// The lines written before logging starts (before any sink but this one exists, and while the settings
// that choose the level and the file are still being read). A sink that starts later gets them first,
// so a warning from that time reaches standard error, the log file and the console overlay once each.
class HeldLines : public spdlog::sinks::base_sink<std::mutex> {
 public:
  static constexpr size_t kCapacity = 1000;

  // Writes the kept lines at `level` or above to `sink`, in their order and with their times.
  void Replay(spdlog::sinks::sink& sink, LogLevel level) {
    std::lock_guard lock(mutex_);
    for (const Line& line : lines_) {
      if (line.level < level) continue;
      spdlog::details::log_msg msg(line.time, spdlog::source_loc{}, line.logger,
                                   static_cast<spdlog::level::level_enum>(line.level), line.text);
      msg.thread_id = line.thread_id;
      sink.log(msg);
    }
    if (dropped_ > 0 && level <= LogLevel::kWarn) {
      std::string text = fmt::format("{} more lines from before logging started were not kept", dropped_);
      spdlog::details::log_msg msg("rex", spdlog::level::warn, text);
      sink.log(msg);
    }
    sink.flush();
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
    dropped_ = 0;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (lines_.size() >= kCapacity) {
      ++dropped_;
      return;
    }
    lines_.push_back(Line{msg.time, static_cast<LogLevel>(msg.level),
                          std::string(msg.logger_name.begin(), msg.logger_name.end()),
                          std::string(msg.payload.begin(), msg.payload.end()), msg.thread_id});
  }
  void flush_() override {}

 private:
  struct Line {
    spdlog::log_clock::time_point time;
    LogLevel level;
    std::string logger;
    std::string text;
    size_t thread_id;
  };
  std::vector<Line> lines_;
  size_t dropped_ = 0;
};

struct Registry {
  Registry() { sinks->add_sink(held); }

  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks = std::make_shared<spdlog::sinks::dist_sink_mt>();
  // Records every line until StartLogging; keeps what it recorded for sinks that start later.
  std::shared_ptr<HeldLines> held = std::make_shared<HeldLines>();
  bool holding = true;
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

// Adds a sink after giving it the held lines (the caller holds the registry's lock).
void AddWithHeldLinesLocked(Registry& r, const std::shared_ptr<spdlog::sinks::sink>& sink) {
  r.held->Replay(*sink, r.level);
  r.sinks->add_sink(sink);
}

// From here on lines go only to the sinks that exist; the held lines stay for sinks added later.
void StopHolding() {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  if (!r.holding) return;
  r.holding = false;
  r.sinks->remove_sink(r.held);
}

}  // namespace

void InitLoggingEarly() {
  ApplyLevelSettings();
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  if (!r.console) {
    r.console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    AddWithHeldLinesLocked(r, r.console);
  }
}

bool StartLogging(const std::filesystem::path& default_file) {
  Registry& r = GetRegistry();
  std::filesystem::path path = log_file.Get().empty() ? default_file : std::filesystem::path(log_file.Get());
  ApplyLevelSettings();
  if (path.empty()) {
    StopHolding();
    return true;
  }
  std::shared_ptr<spdlog::sinks::sink> sink;
  try {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.string(), true);
  } catch (const std::exception& e) {
    LogCategory("rex").warn("Cannot open log file {}: {}", path.string(), e.what());
    StopHolding();
    return false;
  }
  {
    std::lock_guard lock(r.mutex);
    if (r.file) r.sinks->remove_sink(r.file);
    r.file = sink;
    AddWithHeldLinesLocked(r, sink);
  }
  StopHolding();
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

void AddLogSinkWithHeldLines(std::shared_ptr<spdlog::sinks::sink> sink) {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  AddWithHeldLinesLocked(r, sink);
}

void RestartLoggingForTesting() {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  if (r.console) r.sinks->remove_sink(r.console);
  if (r.file) r.sinks->remove_sink(r.file);
  r.console.reset();
  r.file.reset();
  r.held->Clear();
  if (!r.holding) r.sinks->add_sink(r.held);
  r.holding = true;
}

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
