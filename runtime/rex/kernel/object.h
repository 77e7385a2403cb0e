// Kernel objects and the handle table. Guest handles are 32-bit values; a handle names one object until
// it is closed. Waitable objects keep their state under one dispatcher lock, so a wait on several objects
// sees them all at one instant.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "rex/title_function.h"

namespace rex::kernel {

enum class ObjectType : uint8_t { kEvent, kSemaphore, kThread, kFile, kFindSearch, kNotificationListener };

class KernelObject {
 public:
  explicit KernelObject(ObjectType type) : type_(type) {}
  virtual ~KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;

  ObjectType type() const { return type_; }

  // Waitable objects answer these under the dispatcher lock.
  virtual bool waitable() const { return false; }
  virtual bool IsSignalled() const { return false; }
  // A satisfied wait takes its share: an auto-reset event resets, a semaphore counts down.
  virtual void Acquire() {}

 private:
  ObjectType type_;
};

class HandleTable {
 public:
  // Handles are handed out from here upwards in steps of 4 and not reused until Reset.
  static constexpr uint32_t kFirstHandle = 0xF8000004;

  static HandleTable& Get();

  // A new handle for the object; 0 when the handle space is exhausted.
  uint32_t Insert(std::shared_ptr<KernelObject> object);
  // The object of a live handle; null for a wrong or closed one.
  std::shared_ptr<KernelObject> Lookup(uint32_t handle) const;
  template <typename T>
  std::shared_ptr<T> LookupAs(uint32_t handle, ObjectType type) const {
    std::shared_ptr<KernelObject> object = Lookup(handle);
    if (!object || object->type() != type) return nullptr;
    return std::static_pointer_cast<T>(std::move(object));
  }
  // Drops the handle; false for a wrong or closed one. The object lives on while others hold it (a
  // running thread holds its own).
  bool Close(uint32_t handle);
  size_t size() const;
  // Forgets every handle and starts numbering afresh.
  void Reset();

 private:
  HandleTable() = default;
  mutable std::mutex mutex_;
  std::unordered_map<uint32_t, std::shared_ptr<KernelObject>> objects_;
  uint32_t next_ = kFirstHandle;
};

// Closes a handle of any kind: 1, or 0 with last error 6 for a wrong or closed handle. Closing the last
// handle of a file opened for writing puts its new content in place; when that fails (a write failed
// before, or the disk refused), the file keeps its old content and the close returns 0 with the error,
// the handle being closed all the same.
TITLE_FUNCTION(0x822CA5E0, uint32_t, CloseHandle, (uint32_t handle));

namespace detail {

// The dispatcher lock guards the state of every waitable object; its condition variable is notified
// whenever that state changes (and when the clock jumps), and every blocked wait re-checks.
std::mutex& DispatcherMutex();
std::condition_variable& DispatcherChanged();
void WakeAllWaiters();

// An object whose release by this thread could not finish its work (a written file whose new content
// could not replace the old) leaves its error here; CloseHandle takes it and reports the failure.
uint32_t& ReleaseFailure();

// Set while the kernel ends its guest threads: every blocking call of a guest thread then throws
// GuestThreadTerminated instead of waiting.
bool Terminating();
void SetTerminating(bool on);
// True on a guest thread (created by CreateThread).
bool OnGuestThread();
void ThrowIfTerminating();

}  // namespace detail

// Thrown inside a guest thread to end it while the kernel shuts its threads down. Not a std::exception,
// so title handlers for ordinary errors do not mistake it for one.
struct GuestThreadTerminated {};

}  // namespace rex::kernel
