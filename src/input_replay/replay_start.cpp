#include "input_replay/replay_start.h"

#include <mutex>

namespace vesk {
namespace {

struct ReplayPath {
  std::mutex mutex;
  std::string value;
};

ReplayPath& Stored() {
  static ReplayPath path;
  return path;
}

}  // namespace

void SetInputReplayPath(std::string_view path) {
  ReplayPath& stored = Stored();
  std::lock_guard lock(stored.mutex);
  stored.value.assign(path);
}

std::string InputReplayPath() {
  ReplayPath& stored = Stored();
  std::lock_guard lock(stored.mutex);
  return stored.value;
}

std::jthread StartInputReplay(const InputReplayLoader& loader) {
  std::string path = InputReplayPath();
  if (path.empty() || !loader) return {};
  return std::jthread([loader, path = std::move(path)](std::stop_token stop) { loader(stop, path); });
}

}  // namespace vesk
