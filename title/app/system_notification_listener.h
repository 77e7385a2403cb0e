// The platform layer's system notification listener, as far as the application base uses it: it is
// stepped once per update and deleted with the application. The layout is partial.
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"

namespace title::app {

using rex::be;

struct SystemNotificationListener {
  be<uint32_t> vtable;
};
GUEST_FIELD(SystemNotificationListener, vtable, 0);

// Byte offsets of the listener's virtual slots.
namespace system_notification_listener_slot {
inline constexpr uint32_t kDeletingDestructor = 0;  // (listener, flags): bit 0 frees the memory
inline constexpr uint32_t kUpdate = 16;             // ()
}  // namespace system_notification_listener_slot

}  // namespace title::app
