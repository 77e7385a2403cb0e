// The console's online services, offline: every statistics, friends, storage and session request is
// refused at once with kOnlineStatusOffline, before it writes anything. No request is ever left
// pending and no size query is ever answered, so the title treats each as not started.
#pragma once

#include <cstdint>

#include "rex/kernel/overlapped.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::platform {

// "Not logged on": there is no online service to reach.
inline constexpr uint32_t kOnlineStatusOffline = 1245;

// Statistics: (title, first rank, rows, column-set count, column sets, out buffer size, out
// enumerator handle) and (title, the player's id, rows, ...).
TITLE_FUNCTION_AUTO(uint32_t, XUserCreateStatsEnumerator,
                    (uint32_t titleId, uint32_t firstRank, uint32_t rows, uint32_t columnSetCount,
                     GuestPtr<uint8_t> columnSets, GuestPtr<be<uint32_t>> bufferSize, GuestPtr<be<uint32_t>> handle));
TITLE_FUNCTION_AUTO(uint32_t, XUserCreateStatsEnumeratorB,
                    (uint32_t titleId, uint64_t xuid, uint32_t rows, uint32_t columnSetCount,
                     GuestPtr<uint8_t> columnSets, GuestPtr<be<uint32_t>> bufferSize, GuestPtr<be<uint32_t>> handle));
// (enumerator handle, buffer, its size, out item count, overlapped request).
TITLE_FUNCTION_AUTO(uint32_t, XEnumerate,
                    (uint32_t handle, GuestPtr<uint8_t> buffer, uint32_t size, GuestPtr<be<uint32_t>> items,
                     GuestPtr<kernel::XOverlapped> overlapped));
// The statistics of a list of players: (title, player count, player ids, column-set count,
// column sets, in/out size, results, overlapped request).
TITLE_FUNCTION_AUTO(uint32_t, XamUserMsgBatch,
                    (uint32_t titleId, uint32_t xuidCount, GuestPtr<be<uint64_t>> xuids, uint32_t columnSetCount,
                     GuestPtr<uint8_t> columnSets, GuestPtr<be<uint32_t>> size, GuestPtr<uint8_t> results,
                     GuestPtr<kernel::XOverlapped> overlapped));

// Online storage: download (user, path, size, buffer, result size, result, overlapped), describe
// (user, path, 0, count, result size, result, overlapped), upload (user, destination, size, data,
// overlapped), rank (count, request, request size, reply, overlapped), friends enumerator (user, first,
// count, out buffer size, out handle) and the progress of an upload (overlapped, three outs).
TITLE_FUNCTION_AUTO(uint32_t, XLiveRequestA,
                    (uint32_t user, GuestPtr<char16_t> path, uint32_t size, GuestPtr<uint8_t> buffer,
                     uint32_t resultSize, GuestPtr<uint8_t> result, GuestPtr<kernel::XOverlapped> overlapped));
TITLE_FUNCTION_AUTO(uint32_t, XLiveRequestB,
                    (uint32_t user, GuestPtr<char16_t> path, uint32_t reserved, uint32_t count, uint32_t resultSize,
                     GuestPtr<uint8_t> result, GuestPtr<kernel::XOverlapped> overlapped));
TITLE_FUNCTION_AUTO(uint32_t, XLiveRequestC,
                    (uint32_t user, GuestPtr<char16_t> destination, uint32_t size, GuestPtr<uint8_t> data,
                     GuestPtr<kernel::XOverlapped> overlapped));
TITLE_FUNCTION_AUTO(uint32_t, XLiveRequestD,
                    (uint32_t count, GuestPtr<uint8_t> request, uint32_t requestSize, GuestPtr<uint8_t> reply,
                     GuestPtr<kernel::XOverlapped> overlapped));
TITLE_FUNCTION_AUTO(uint32_t, XLiveRequestE,
                    (uint32_t user, uint32_t first, uint32_t count, GuestPtr<be<uint32_t>> bufferSize,
                     GuestPtr<be<uint32_t>> handle));
TITLE_FUNCTION_AUTO(uint32_t, XLiveRequestHelper,
                    (GuestPtr<kernel::XOverlapped> overlapped, GuestPtr<be<uint32_t>> first,
                     GuestPtr<be<uint32_t>> second, GuestPtr<be<uint32_t>> third));
// The remote path of a stored item, for a user or for another player's id: (who, storage kind, two
// words, item name, out path, in/out path length in characters).
TITLE_FUNCTION_AUTO(uint32_t, XLiveInProcessCallA,
                    (uint32_t user, uint32_t kind, uint32_t word1, uint32_t word2, GuestPtr<char16_t> name,
                     GuestPtr<char16_t> path, GuestPtr<be<uint32_t>> length));
TITLE_FUNCTION_AUTO(uint32_t, XLiveInProcessCallB,
                    (uint64_t player, uint32_t kind, uint32_t word1, uint32_t word2, GuestPtr<char16_t> name,
                     GuestPtr<char16_t> path, GuestPtr<be<uint32_t>> length));

// Sessions: create (flags, user, two counts, out nonce, out information, overlapped, out handle), then
// its messages: add users (handle, count, users, their flags, overlapped), start (handle, flags,
// overlapped), write statistics (handle, player id, count, views, overlapped), end and delete (handle,
// overlapped).
TITLE_FUNCTION_AUTO(uint32_t, XSessionCreate,
                    (uint32_t flags, uint32_t user, uint32_t publicSlots, uint32_t privateSlots,
                     GuestPtr<be<uint64_t>> nonce, GuestPtr<uint8_t> info, GuestPtr<kernel::XOverlapped> overlapped,
                     GuestPtr<be<uint32_t>> handle));
TITLE_FUNCTION_AUTO(uint32_t, XSessionMsgB0012,
                    (uint32_t session, uint32_t count, GuestPtr<be<uint32_t>> users, GuestPtr<uint8_t> userFlags,
                     GuestPtr<kernel::XOverlapped> overlapped));
TITLE_FUNCTION_AUTO(uint32_t, XSessionMsgB0014,
                    (uint32_t session, uint32_t flags, GuestPtr<kernel::XOverlapped> overlapped));
TITLE_FUNCTION_AUTO(uint32_t, XSessionMsgB0025,
                    (uint32_t session, uint64_t xuid, uint32_t count, GuestPtr<uint8_t> views,
                     GuestPtr<kernel::XOverlapped> overlapped));
TITLE_FUNCTION_AUTO(uint32_t, XSessionMsgB0015, (uint32_t session, GuestPtr<kernel::XOverlapped> overlapped));
TITLE_FUNCTION_AUTO(uint32_t, XSessionMsgB0011, (uint32_t session, GuestPtr<kernel::XOverlapped> overlapped));

}  // namespace rex::platform
