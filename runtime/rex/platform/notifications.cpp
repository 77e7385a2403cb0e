#include "rex/platform/notifications.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "rex/kernel/object.h"
#include "rex/log.h"

namespace rex::platform {
namespace {

struct Notification {
  uint32_t id;
  uint32_t param;
};

class NotificationListener : public kernel::KernelObject {
 public:
  explicit NotificationListener(uint64_t areas)
      : KernelObject(kernel::ObjectType::kNotificationListener), areas_(areas) {}

  bool Covers(uint32_t id) const {
    uint32_t area = NotificationArea(id);
    return area < 64 && ((areas_ >> area) & 1) != 0;
  }

  void Push(Notification n) {
    std::lock_guard guard(mutex_);
    if (queue_.size() >= kNotificationQueueCapacity) {
      // Logged once until the listener is read again: a listener nobody reads any more would log every
      // notification otherwise.
      if (!dropping_) {
        RuntimeLog().warn("notification queue full: dropping notification {:X} ({:X}) and older ones until read",
                          queue_.front().id, queue_.front().param);
      }
      dropping_ = true;
      queue_.pop_front();
    }
    queue_.push_back(n);
  }

  bool Take(uint32_t filter, Notification* out) {
    std::lock_guard guard(mutex_);
    auto it = std::find_if(queue_.begin(), queue_.end(),
                           [filter](const Notification& n) { return filter == 0 || n.id == filter; });
    if (it == queue_.end()) return false;
    dropping_ = false;
    *out = *it;
    queue_.erase(it);
    return true;
  }

 private:
  uint64_t areas_;
  std::mutex mutex_;
  std::deque<Notification> queue_;
  bool dropping_ = false;
};

struct Listeners {
  std::mutex mutex;
  std::vector<std::weak_ptr<NotificationListener>> live;
};

Listeners& AllListeners() {
  static Listeners* listeners = new Listeners;
  return *listeners;
}

}  // namespace

uint32_t XNotifyCreateListenerBody(uint64_t areas) {
  if (areas == 0) return 0;
  auto listener = std::make_shared<NotificationListener>(areas);
  uint32_t handle = kernel::HandleTable::Get().Insert(listener);
  if (handle == 0) return 0;
  Listeners& all = AllListeners();
  std::lock_guard guard(all.mutex);
  std::erase_if(all.live, [](const std::weak_ptr<NotificationListener>& l) { return l.expired(); });
  all.live.push_back(listener);
  return handle;
}
TITLE_ENTRY(XNotifyCreateListener);

uint32_t XNotifyGetNextBody(uint32_t listener, uint32_t filter, GuestPtr<be<uint32_t>> id,
                            GuestPtr<be<uint32_t>> param) {
  if (!id || !param) return 0;
  auto object = kernel::HandleTable::Get().LookupAs<NotificationListener>(
      listener, kernel::ObjectType::kNotificationListener);
  if (!object) return 0;
  Notification n{};
  if (!object->Take(filter, &n)) return 0;
  id->set(n.id);
  param->set(n.param);
  return 1;
}
TITLE_ENTRY(XNotifyGetNext);

void PostNotification(uint32_t id, uint32_t param) {
  std::vector<std::shared_ptr<NotificationListener>> targets;
  {
    Listeners& all = AllListeners();
    std::lock_guard guard(all.mutex);
    for (const auto& weak : all.live) {
      if (auto listener = weak.lock(); listener && listener->Covers(id)) targets.push_back(std::move(listener));
    }
  }
  for (const auto& listener : targets) listener->Push({id, param});
}

}  // namespace rex::platform
