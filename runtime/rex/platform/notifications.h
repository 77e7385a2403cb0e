// The console's system notifications as the title calls them: a listener handle per caller, each with
// its own bounded queue, read one notification at a time in the order they were posted.
//
// Every notification id belongs to one area; a listener receives the ids of the areas its mask names
// (area n is bit n). The host posts with PostNotification.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::platform {

// The notification ids the title knows. Only kNotifySystemUi and kNotifyInputDevicesChanged are ever
// posted: one local profile, one storage device, and the title keeps its own music.
inline constexpr uint32_t kNotifySystemUi = 9;                // parameter: 1 a system dialog opened, 0 closed
inline constexpr uint32_t kNotifySigninChanged = 10;
inline constexpr uint32_t kNotifyStorageDevicesChanged = 11;
inline constexpr uint32_t kNotifyInputDevicesChanged = 0x12;
inline constexpr uint32_t kNotifyMediaPlaybackControl = 0x0A000003;

// The area of an id: the id's bits 25 to 30. The system ids above are area 0, the media player's
// control id area 5.
constexpr uint32_t NotificationArea(uint32_t id) { return (id >> 25) & 0x3F; }
inline constexpr uint64_t kNotifyAreaSystem = 1;

// Notifications a listener keeps unread; past that the oldest is dropped (and logged).
inline constexpr size_t kNotificationQueueCapacity = 64;

// (area mask) -> a listener handle, or 0 for an empty mask (or when no handle is left).
TITLE_FUNCTION_AUTO(uint32_t, XNotifyCreateListener, (uint64_t areas));
// (listener handle, id filter (0: any), out id, out parameter) -> non-zero when one was delivered: the
// oldest queued notification (with the filter's id). 0, with nothing taken or written, when none is
// queued, for a wrong handle or a null out pointer.
TITLE_FUNCTION_AUTO(uint32_t, XNotifyGetNext,
                    (uint32_t listener, uint32_t filter, GuestPtr<be<uint32_t>> id, GuestPtr<be<uint32_t>> param));

// Host side: queues (id, parameter) on every live listener whose mask covers the id's area.
void PostNotification(uint32_t id, uint32_t param);

}  // namespace rex::platform
