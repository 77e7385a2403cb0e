// Asynchronous requests. A request that goes on in the background returns 997 (pending) at once and
// later completes its overlapped record: the transferred length and extended error first, then the
// status word (no longer 997), then the record's event is signalled. The title learns completion by
// polling the status word or XGetOverlappedResult.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::kernel {

// The 28-byte overlapped record of the system services.
struct XOverlapped {
  be<uint32_t> status;              // 997 while pending; 0 success; else an error code
  be<uint32_t> length;              // the request's result length (bytes, items)
  be<uint32_t> context;             // kept for the service
  be<uint32_t> event;               // event handle signalled on completion, 0 for none
  be<uint32_t> completion_routine;  // kept, not called
  be<uint32_t> completion_context;
  be<uint32_t> extended_error;
};
GUEST_FIELD(XOverlapped, status, 0);
GUEST_FIELD(XOverlapped, length, 4);
GUEST_FIELD(XOverlapped, event, 12);
GUEST_FIELD(XOverlapped, extended_error, 24);
GUEST_SIZE(XOverlapped, 28);

// The 20-byte overlapped record of file reads and writes.
struct FileOverlapped {
  be<uint32_t> status;       // 997 while pending; 0 success; else an error code
  be<uint32_t> transferred;  // bytes transferred
  be<uint32_t> offset;       // file position of the transfer, low and high word
  be<uint32_t> offset_high;
  be<uint32_t> event;        // event handle signalled on completion, 0 for none
};
GUEST_FIELD(FileOverlapped, status, 0);
GUEST_FIELD(FileOverlapped, transferred, 4);
GUEST_FIELD(FileOverlapped, offset, 8);
GUEST_FIELD(FileOverlapped, offset_high, 12);
GUEST_FIELD(FileOverlapped, event, 16);
GUEST_SIZE(FileOverlapped, 20);

struct RequestResult {
  uint32_t status = 0;
  uint32_t length = 0;
  uint32_t extended_error = 0;
};

// For the service stand-ins. Marks the record pending (status 997, length and extended error 0) and
// returns 997.
uint32_t BeginRequest(GuestPtr<XOverlapped> overlapped);
// Completes a record begun with BeginRequest and signals its event.
void CompleteRequest(GuestPtr<XOverlapped> overlapped, const RequestResult& result);
// The same for a request with outputs besides the record: outputs writes them, unless the request was
// cancelled (then nothing is written to the guest).
void CompleteRequest(GuestPtr<XOverlapped> overlapped, const RequestResult& result,
                     const std::function<void()>& outputs);
// Begins the request, runs work on the kernel's request worker (a host thread) and completes the record
// with its result. Returns 997.
uint32_t StartAsyncRequest(GuestPtr<XOverlapped> overlapped, std::function<RequestResult()> work);
// Ends the request worker: requests not yet started are dropped, the running one is waited for (at most
// guard). Returns true when the worker ended in time.
bool StopRequestWorker(std::chrono::milliseconds guard = std::chrono::seconds(5));

// Completes a file record (status, transferred count) and signals its event.
void CompleteFileRequest(GuestPtr<FileOverlapped> overlapped, uint32_t status, uint32_t transferred);

// The status a cancelled request completes with.
inline constexpr uint32_t kErrorCancelled = 1223;

// Cancels a request: one still pending completes at once with kErrorCancelled (length 0, its event
// signalled), and the result its work brings later is dropped; a completed record is left as it is.
// 0, or 87 for a null record.
TITLE_FUNCTION_AUTO(uint32_t, XCancelOverlapped, (GuestPtr<XOverlapped> overlapped));

// The status of the request (0 success, 996 still pending when not waiting, else its error) and its
// length in *result when given. With wait, returns once the request has completed. A zeroed record
// counts as a completed, successful request.
TITLE_FUNCTION_AUTO(uint32_t, XGetOverlappedResult,
                    (GuestPtr<XOverlapped> overlapped, GuestPtr<be<uint32_t>> result, uint32_t wait));
TITLE_FUNCTION_AUTO(uint32_t, XGetOverlappedExtendedError, (GuestPtr<XOverlapped> overlapped));
// The file form: 1 with the count in *transferred; 0 with last error 996 while pending without wait, or
// the request's error.
TITLE_FUNCTION(0x822CB4E0, uint32_t, GetOverlappedResult,
                    (uint32_t file, GuestPtr<FileOverlapped> overlapped, GuestPtr<be<uint32_t>> transferred,
                     uint32_t wait));

// The overlapped read of the title's start-up: reads up to count bytes at the record's file position
// into buffer and completes the record (status, transferred count, event) before it returns, as
// ReadFile does with a record; the file may be closed at once. A completion routine is not called.
// Nonzero on success; 0 with the last error set (87 for a null record).
TITLE_FUNCTION(0x822CB450, uint32_t, SysCallViaGlobalPointer,
               (uint32_t file, uint32_t buffer, uint32_t count, GuestPtr<FileOverlapped> overlapped,
                uint32_t completion_routine));

}  // namespace rex::kernel
