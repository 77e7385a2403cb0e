#include "rex/crt/jump.h"

#include <stdexcept>
#include <vector>

#include "rex/log.h"

namespace rex::crt {
namespace {

struct LiveScope {
  uint32_t index;
  const JumpBuffer* buffer;
};

// The live scopes of this thread, innermost last, and the next index to hand out.
thread_local std::vector<LiveScope> t_scopes;
thread_local uint32_t t_next_index = 1;

}  // namespace

namespace detail {

JumpScope::JumpScope(JumpBuffer& buffer) : buffer_(buffer), index_(t_next_index++) {
  if (t_next_index == 0) t_next_index = 1;
  t_scopes.push_back({index_, &buffer});
  buffer.marker = kJumpBufferMarker;
  buffer.scope = index_;
}

JumpScope::~JumpScope() {
  t_scopes.pop_back();
  // A buffer armed again by an inner scope (the same record reused) is back with this one's marks only
  // while this scope lives; once it ends, the buffer holds nothing.
  buffer_.marker = 0;
  buffer_.scope = 0;
  for (const LiveScope& live : t_scopes) {
    if (live.buffer == &buffer_) {
      buffer_.marker = kJumpBufferMarker;
      buffer_.scope = live.index;
    }
  }
}

}  // namespace detail

void LongJumpTo(JumpBuffer& buffer, int32_t value) {
  const uint32_t index = buffer.scope;
  if (buffer.marker == kJumpBufferMarker) {
    for (auto it = t_scopes.rbegin(); it != t_scopes.rend(); ++it) {
      if (it->index == index && it->buffer == &buffer) throw detail::JumpUnwind{index, value};
    }
  }
  RuntimeLog().error("a long jump to a buffer that no live scope of this thread holds (marker {:08X}, scope {})",
                     buffer.marker.get(), index);
  throw std::logic_error("long jump to a buffer without a live scope");
}

void LongJumpBody(GuestPtr<JumpBuffer> buffer, int32_t value) {
  if (!buffer) {
    RuntimeLog().error("a long jump to a null buffer");
    throw std::logic_error("long jump to a null buffer");
  }
  LongJumpTo(*buffer.get(), value);
}
TITLE_ENTRY(LongJump);

}  // namespace rex::crt
