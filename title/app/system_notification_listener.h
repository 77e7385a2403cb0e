// The platform layer's system notification listener, as far as the application base uses it: it is
// stepped once per update and deleted with the application. The layout is partial.
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/virtual.h"

namespace title::app {

using rex::be;
using rex::GuestPtr;

struct SystemNotificationListener {
  be<uint32_t> vtable;
};
GUEST_FIELD(SystemNotificationListener, vtable, 0);

// The listener's virtual interface as far as it is used (the deleting destructor frees the memory when
// bit 0 of the flags is set). The table's length is not known; the interface ends at the last slot used
// here.
#define SYSTEM_NOTIFICATION_LISTENER_VIRTUALS(X)                                  \
  X(0, DeletingDestructor, GuestPtr<SystemNotificationListener>,                  \
    (GuestPtr<SystemNotificationListener> listener, uint32_t flags), REX_NO_BASE) \
  X(16, Update, void, (GuestPtr<SystemNotificationListener> listener), REX_NO_BASE)
REX_VIRTUAL_INTERFACE(SystemNotificationListenerVt, 5, SYSTEM_NOTIFICATION_LISTENER_VIRTUALS);

}  // namespace title::app
