#include "rex/kernel/object.h"

#include <atomic>
#include <utility>

#include "rex/kernel/errors.h"

namespace rex::kernel {

namespace {
thread_local uint32_t t_last_error = 0;
std::atomic<bool> g_terminating{false};
}  // namespace

uint32_t LastError() { return t_last_error; }
void SetLastErrorCode(uint32_t code) { t_last_error = code; }
uint32_t GetLastErrorBody() { return t_last_error; }
TITLE_ENTRY(GetLastError);
void SetLastErrorBody(uint32_t code) { t_last_error = code; }
TITLE_ENTRY(SetLastError);

HandleTable& HandleTable::Get() {
  static HandleTable* table = new HandleTable();
  return *table;
}

uint32_t HandleTable::Insert(std::shared_ptr<KernelObject> object) {
  std::lock_guard guard(mutex_);
  if (!object || next_ < kFirstHandle || next_ >= 0xFFFFFFF0) return 0;
  uint32_t handle = next_;
  next_ += 4;
  objects_.emplace(handle, std::move(object));
  return handle;
}

std::shared_ptr<KernelObject> HandleTable::Lookup(uint32_t handle) const {
  std::lock_guard guard(mutex_);
  auto it = objects_.find(handle);
  return it == objects_.end() ? nullptr : it->second;
}

bool HandleTable::Close(uint32_t handle) {
  std::shared_ptr<KernelObject> dropped;  // destroyed outside the table's lock
  std::lock_guard guard(mutex_);
  auto it = objects_.find(handle);
  if (it == objects_.end()) return false;
  dropped = std::move(it->second);
  objects_.erase(it);
  return true;
}

size_t HandleTable::size() const {
  std::lock_guard guard(mutex_);
  return objects_.size();
}

void HandleTable::Reset() {
  std::unordered_map<uint32_t, std::shared_ptr<KernelObject>> dropped;
  std::lock_guard guard(mutex_);
  dropped.swap(objects_);
  next_ = kFirstHandle;
}

uint32_t CloseHandleBody(uint32_t handle) {
  detail::ReleaseFailure() = 0;
  if (!HandleTable::Get().Close(handle)) {
    SetLastErrorCode(kErrorInvalidHandle);
    return 0;
  }
  if (uint32_t failure = std::exchange(detail::ReleaseFailure(), 0)) {
    SetLastErrorCode(failure);  // the handle is closed all the same
    return 0;
  }
  return 1;
}
TITLE_ENTRY(CloseHandle);

namespace detail {

uint32_t& ReleaseFailure() {
  thread_local uint32_t failure = 0;
  return failure;
}

std::mutex& DispatcherMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

std::condition_variable& DispatcherChanged() {
  static std::condition_variable* cv = new std::condition_variable();
  return *cv;
}

void WakeAllWaiters() {
  std::lock_guard guard(DispatcherMutex());
  DispatcherChanged().notify_all();
}

bool Terminating() { return g_terminating.load(); }
void SetTerminating(bool on) { g_terminating.store(on); }

void ThrowIfTerminating() {
  if (g_terminating.load() && OnGuestThread()) throw GuestThreadTerminated{};
}

}  // namespace detail
}  // namespace rex::kernel
