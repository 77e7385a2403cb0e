#include "rex/log.h"

#include <spdlog/sinks/dist_sink.h>

#include <map>
#include <mutex>
#include <string>

namespace rex {
namespace {

struct Registry {
  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks = std::make_shared<spdlog::sinks::dist_sink_mt>();
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
  spdlog::level::level_enum level = spdlog::level::info;
};

Registry& GetRegistry() {
  static Registry* registry = new Registry();  // lives until the process ends
  return *registry;
}

}  // namespace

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
