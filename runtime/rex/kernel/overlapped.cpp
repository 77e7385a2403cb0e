#include "rex/kernel/overlapped.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "rex/kernel/errors.h"
#include "rex/kernel/file.h"
#include "rex/kernel/object.h"
#include "rex/kernel/sync.h"
#include "rex/log.h"

namespace rex::kernel {
namespace {

// The status word is what pollers read without any lock: it is written last, with release order.
void StoreStatus(be<uint32_t>& word, uint32_t value) {
  auto* p = reinterpret_cast<uint32_t*>(word.raw);
  if ((reinterpret_cast<uintptr_t>(p) & 3) == 0) {
    __atomic_store_n(p, __builtin_bswap32(value), __ATOMIC_RELEASE);
  } else {
    __atomic_thread_fence(__ATOMIC_RELEASE);
    word.set(value);
  }
}

uint32_t LoadStatus(const be<uint32_t>& word) {
  auto* p = reinterpret_cast<const uint32_t*>(word.raw);
  if ((reinterpret_cast<uintptr_t>(p) & 3) == 0) return __builtin_bswap32(__atomic_load_n(p, __ATOMIC_ACQUIRE));
  uint32_t value = word.get();
  __atomic_thread_fence(__ATOMIC_ACQUIRE);
  return value;
}

// Waits (on the dispatcher) until the status word is no longer pending.
uint32_t WaitForStatus(const be<uint32_t>& word) {
  std::unique_lock lock(detail::DispatcherMutex());
  for (;;) {
    uint32_t status = LoadStatus(word);
    if (status != kErrorIoPending) return status;
    detail::ThrowIfTerminating();
    detail::DispatcherChanged().wait(lock);
  }
}

void SignalCompletion(uint32_t event) {
  if (event != 0 && !SignalEvent(event)) {
    RuntimeLog().warn("overlapped request completed with an invalid event handle {:08X}", event);
  }
  detail::WakeAllWaiters();
}

class RequestWorker {
 public:
  void Post(std::function<void()> job) {
    std::lock_guard guard(mutex_);
    queue_.push_back(std::move(job));
    if (!running_) {
      running_ = true;
      std::thread([this] { Run(); }).detach();
    }
    changed_.notify_all();
  }

  bool Stop(std::chrono::milliseconds guard) {
    std::unique_lock lock(mutex_);
    if (!queue_.empty()) {
      RuntimeLog().debug("dropping {} asynchronous request(s) not yet started", queue_.size());
      queue_.clear();
    }
    stop_ = true;
    changed_.notify_all();
    bool ended = changed_.wait_for(lock, guard, [&] { return !running_; });
    if (!ended) RuntimeLog().error("the asynchronous request worker did not end");
    stop_ = false;
    return ended;
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (stop_ || queue_.empty()) break;
      std::function<void()> job = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      try {
        job();
      } catch (const std::exception& e) {
        RuntimeLog().error("asynchronous request failed: {}", e.what());
      } catch (...) {
        RuntimeLog().error("asynchronous request failed with an exception of unknown type");
      }
      lock.lock();
    }
    running_ = false;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
  bool running_ = false;
  bool stop_ = false;
};

RequestWorker& Worker() {
  static RequestWorker* worker = new RequestWorker();
  return *worker;
}

// The requests begun and not yet completed, by record address, each with the number of its start; and
// the records whose request was cancelled while it was pending, whose late result is dropped.
struct RequestBook {
  std::mutex mutex;
  uint64_t next = 0;
  std::map<uint32_t, uint64_t> pending;
  std::set<uint32_t> cancelled;
};
RequestBook& Book() {
  static auto* book = new RequestBook();
  return *book;
}

uint64_t NoteBegun(uint32_t record) {
  auto& book = Book();
  std::lock_guard guard(book.mutex);
  book.cancelled.erase(record);
  return book.pending[record] = ++book.next;
}

// True when the result of the request (start number, 0 when not known) should complete the record;
// then outputs, when given, writes the request's results before a cancellation can come between.
bool TakeCompletion(uint32_t record, uint64_t start, const std::function<void()>* outputs = nullptr) {
  auto& book = Book();
  std::lock_guard guard(book.mutex);
  auto it = book.pending.find(record);
  if (start != 0 && (it == book.pending.end() || it->second != start)) return false;  // cancelled or begun again
  if (start == 0 && book.cancelled.erase(record) != 0) return false;
  if (it != book.pending.end()) book.pending.erase(it);
  if (outputs && *outputs) (*outputs)();
  return true;
}

void Complete(GuestPtr<XOverlapped> overlapped, const RequestResult& result) {
  overlapped->length = result.length;
  overlapped->extended_error = result.extended_error;
  uint32_t event = overlapped->event;
  {
    std::lock_guard guard(detail::DispatcherMutex());
    StoreStatus(overlapped->status, result.status);
  }
  SignalCompletion(event);
}

void CompleteStarted(GuestPtr<XOverlapped> overlapped, uint64_t start, const RequestResult& result) {
  if (!TakeCompletion(overlapped.address(), start)) {
    RuntimeLog().debug("the result of a cancelled request on {:08X} is dropped", overlapped.address());
    return;
  }
  Complete(overlapped, result);
}

}  // namespace

uint32_t BeginRequest(GuestPtr<XOverlapped> overlapped) {
  overlapped->length = 0;
  overlapped->extended_error = 0;
  NoteBegun(overlapped.address());
  StoreStatus(overlapped->status, kErrorIoPending);
  return kErrorIoPending;
}

void CompleteRequest(GuestPtr<XOverlapped> overlapped, const RequestResult& result) {
  CompleteStarted(overlapped, 0, result);
}

void CompleteRequest(GuestPtr<XOverlapped> overlapped, const RequestResult& result,
                     const std::function<void()>& outputs) {
  if (!TakeCompletion(overlapped.address(), 0, &outputs)) {
    RuntimeLog().debug("the result of a cancelled request on {:08X} is dropped", overlapped.address());
    return;
  }
  Complete(overlapped, result);
}

uint32_t StartAsyncRequest(GuestPtr<XOverlapped> overlapped, std::function<RequestResult()> work) {
  overlapped->length = 0;
  overlapped->extended_error = 0;
  const uint64_t start = NoteBegun(overlapped.address());
  StoreStatus(overlapped->status, kErrorIoPending);
  Worker().Post([overlapped, start, work = std::move(work)] {
    RequestResult result;
    try {
      result = work();
    } catch (...) {
      result.status = kErrorInvalidParameter;  // a request that throws fails, and the record still completes
      CompleteStarted(overlapped, start, result);
      throw;
    }
    CompleteStarted(overlapped, start, result);
  });
  return kErrorIoPending;
}

uint32_t XCancelOverlappedBody(GuestPtr<XOverlapped> overlapped) {
  if (!overlapped) return kErrorInvalidParameter;
  {
    auto& book = Book();
    std::lock_guard guard(book.mutex);
    // A request whose completion has begun (no longer in the book) is left to complete.
    auto it = book.pending.find(overlapped.address());
    if (it == book.pending.end() || LoadStatus(overlapped->status) != kErrorIoPending) return kErrorSuccess;
    book.pending.erase(it);
    book.cancelled.insert(overlapped.address());
  }
  RuntimeLog().debug("request on {:08X} cancelled", overlapped.address());
  RequestResult cancelled;
  cancelled.status = kErrorCancelled;
  Complete(overlapped, cancelled);
  return kErrorSuccess;
}
TITLE_ENTRY(XCancelOverlapped);

bool StopRequestWorker(std::chrono::milliseconds guard) { return Worker().Stop(guard); }

void CompleteFileRequest(GuestPtr<FileOverlapped> overlapped, uint32_t status, uint32_t transferred) {
  overlapped->transferred = transferred;
  uint32_t event = overlapped->event;
  {
    std::lock_guard guard(detail::DispatcherMutex());
    StoreStatus(overlapped->status, status);
  }
  SignalCompletion(event);
}

uint32_t XGetOverlappedResultBody(GuestPtr<XOverlapped> overlapped, GuestPtr<be<uint32_t>> result, uint32_t wait) {
  if (!overlapped) return kErrorInvalidParameter;
  uint32_t status = LoadStatus(overlapped->status);
  if (status == kErrorIoPending) {
    if (!wait) return kErrorIoIncomplete;
    status = WaitForStatus(overlapped->status);
  }
  if (result) result->set(overlapped->length);
  return status;
}
TITLE_ENTRY(XGetOverlappedResult);

uint32_t XGetOverlappedExtendedErrorBody(GuestPtr<XOverlapped> overlapped) {
  if (!overlapped) return kErrorInvalidParameter;
  uint32_t status = LoadStatus(overlapped->status);
  if (status == kErrorIoPending) return kErrorIoIncomplete;
  uint32_t extended = overlapped->extended_error;
  return extended ? extended : status;
}
TITLE_ENTRY(XGetOverlappedExtendedError);

uint32_t GetOverlappedResultBody(uint32_t, GuestPtr<FileOverlapped> overlapped, GuestPtr<be<uint32_t>> transferred,
                                 uint32_t wait) {
  if (!overlapped) {
    SetLastErrorCode(kErrorInvalidParameter);
    return 0;
  }
  uint32_t status = LoadStatus(overlapped->status);
  if (status == kErrorIoPending) {
    if (!wait) {
      SetLastErrorCode(kErrorIoIncomplete);
      return 0;
    }
    status = WaitForStatus(overlapped->status);
  }
  if (transferred) transferred->set(overlapped->transferred);
  if (status != 0) {
    SetLastErrorCode(status);
    return 0;
  }
  return 1;
}
TITLE_ENTRY(GetOverlappedResult);

uint32_t SysCallViaGlobalPointerBody(uint32_t file, uint32_t buffer, uint32_t count,
                                     GuestPtr<FileOverlapped> overlapped, uint32_t completion_routine) {
  if (!overlapped) {
    SetLastErrorCode(kErrorInvalidParameter);
    return 0;
  }
  if (completion_routine != 0) {
    RuntimeLog().warn("overlapped read with completion routine {:08X}, which is not called", completion_routine);
  }
  return ReadFile(file, buffer, count, GuestPtr<be<uint32_t>>(), overlapped);
}
TITLE_ENTRY(SysCallViaGlobalPointer);

}  // namespace rex::kernel
