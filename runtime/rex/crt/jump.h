// Non-local exits of the title's C runtime. A jump buffer is a guest record (it may sit inside a
// larger title record, after a decoder's error manager); while a SetJump scope holds it, it carries a
// marker and the host index of that scope. LongJump throws a host exception that only that scope
// catches: on the way, destructors of the C++ frames in between run and guest frames give back their
// stack (r1), and C library frames (the image codecs') are passed through. Nothing here uses the host's
// longjmp.
//
//   JumpBuffer jump{};
//   if (rex::crt::SetJump(jump, [&] { ... decode; an error handler calls LongJump(jump, 1) ... }) != 0) {
//     ... the recovery point: release what the body left ...
//   }
#pragma once

#include <cstdint>
#include <utility>

#include "rex/layout.h"
#include "rex/title_function.h"

namespace rex::crt {

// The marker of a jump buffer held by a live SetJump scope ("JMPB").
inline constexpr uint32_t kJumpBufferMarker = 0x4A4D5042;

struct JumpBuffer {
  be<uint32_t> marker;  // kJumpBufferMarker while a scope holds the buffer, else 0
  be<uint32_t> scope;   // the host index of that scope on its thread
};
GUEST_FIELD(JumpBuffer, marker, 0);
GUEST_FIELD(JumpBuffer, scope, 4);
GUEST_SIZE(JumpBuffer, 8);

namespace detail {

// The exception LongJump throws; only the scope with its index catches it. It derives from no
// standard exception, so handlers of std::exception let it pass.
struct JumpUnwind {
  uint32_t scope;
  int32_t value;
};

// A SetJump scope on the current thread: marks the buffer, keeps the scope on the thread's list, and
// clears both when it ends however it ends.
class JumpScope {
 public:
  explicit JumpScope(JumpBuffer& buffer);
  ~JumpScope();
  JumpScope(const JumpScope&) = delete;
  JumpScope& operator=(const JumpScope&) = delete;
  uint32_t index() const { return index_; }

 private:
  JumpBuffer& buffer_;
  uint32_t index_;
};

}  // namespace detail

// Runs body with buffer armed. Returns 0 when body ends normally, or the value of the LongJump to
// buffer that ended it (1 for a value of 0). Any other exception passes on.
template <typename Body>
int32_t SetJump(JumpBuffer& buffer, Body&& body) {
  detail::JumpScope scope(buffer);
  try {
    std::forward<Body>(body)();
  } catch (const detail::JumpUnwind& jump) {
    if (jump.scope != scope.index()) throw;
    return jump.value == 0 ? 1 : jump.value;
  }
  return 0;
}
template <typename Body>
int32_t SetJump(GuestPtr<JumpBuffer> buffer, Body&& body) {
  return SetJump(*buffer.get(), std::forward<Body>(body));
}

// Returns to the SetJump scope that holds buffer, with value. Never returns. A buffer that no live
// scope of this thread holds (never armed, its scope ended, another thread's) is an error: it is
// logged and std::logic_error is thrown instead.
TITLE_FUNCTION_AUTO(void, LongJump, (GuestPtr<JumpBuffer> buffer, int32_t value));
[[noreturn]] void LongJumpTo(JumpBuffer& buffer, int32_t value);

}  // namespace rex::crt
