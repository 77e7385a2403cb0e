// The console's user services for one local profile, offline: user 0 is signed in locally under the
// system user's name, users 1 to 3 are not signed in. The profile's files (its settings and the
// achievements it unlocked) live in a folder of the user data root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rex/kernel/overlapped.h"
#include "rex/layout.h"
#include "rex/title_function.h"

namespace rex::system {
class AchievementManager;
}

namespace rex::platform {

inline constexpr uint32_t kUserStatusOk = 0;
inline constexpr uint32_t kUserStatusWriteFault = 29;
inline constexpr uint32_t kUserStatusReadFault = 30;
inline constexpr uint32_t kUserStatusInvalidParameter = 87;
inline constexpr uint32_t kUserStatusInsufficientBuffer = 122;
inline constexpr uint32_t kUserStatusPending = 997;
inline constexpr uint32_t kUserStatusNoSuchUser = 0x525;

// User indexes 0 to 3; only the local profile's, 0, is signed in.
inline constexpr uint32_t kUserCount = 4;
inline constexpr uint32_t kLocalUser = 0;
inline constexpr uint32_t kSigninStateNone = 0;
inline constexpr uint32_t kSigninStateLocal = 1;
// The local profile's user id.
inline constexpr uint64_t kLocalProfileXuid = 0xE00000005645534BULL;
// The profile's name when the system gives none; a name has at most 15 bytes (with its terminator it
// fills the record's 16-byte field).
inline constexpr char kDefaultProfileName[] = "Player";
inline constexpr size_t kMaxProfileNameBytes = 15;

// The sign-in record the title passes, in guest memory.
struct SigninInfo {
  be<uint64_t> xuid;
  be<uint32_t> flags;
  be<uint32_t> state;
  be<uint32_t> guest_number;
  be<uint32_t> sponsor_index;
  char name[16];
};
GUEST_FIELD(SigninInfo, xuid, 0);
GUEST_FIELD(SigninInfo, flags, 8);
GUEST_FIELD(SigninInfo, state, 12);
GUEST_FIELD(SigninInfo, name, 24);
GUEST_SIZE(SigninInfo, 40);

// One achievement the title reports as earned: the user index and the achievement id.
struct AchievementEntry {
  be<uint32_t> user;
  be<uint32_t> id;
};
GUEST_FIELD(AchievementEntry, user, 0);
GUEST_FIELD(AchievementEntry, id, 4);
GUEST_SIZE(AchievementEntry, 8);

// The payload of the achievement message: the number of entries and their list.
struct AchievementSubmission {
  be<uint32_t> count;
  GuestPtr<AchievementEntry> entries;
};
GUEST_FIELD(AchievementSubmission, count, 0);
GUEST_FIELD(AchievementSubmission, entries, 4);
GUEST_SIZE(AchievementSubmission, 8);

// The message service and message that unlock achievements; at most this many entries a message.
inline constexpr uint32_t kAchievementService = 0xFB;
inline constexpr uint32_t kUnlockAchievementsMessage = 0xB0008;
inline constexpr uint32_t kMaxAchievementEntries = 256;

// 0 for the signed-in local profile's index; 0x525 for the other users, 87 for an index above 3.
uint32_t CheckSignedInUser(uint32_t user);

// The profile's name from the system user's: cut to 15 bytes without splitting a UTF-8 character, the
// default name when nothing is left.
std::string ProfileNameFromUserName(const std::optional<std::string>& user_name);
// The local profile's name (from SystemUserName, computed once).
const std::string& LocalProfileName();

// The state of the user services that outlives a call: the user data root and the runtime's
// achievement list. One per process; the runtime configures it.
class UserServices {
 public:
  static UserServices& Get();

  // Points the services at a user data root (empty: nothing is stored) and an achievement list (may be
  // null), and reads the achievements the local profile unlocked in earlier runs, which are marked
  // unlocked in the list without events.
  void Configure(std::filesystem::path user_data_root, system::AchievementManager* achievements);
  // The folder of a user's files under the root; empty when no root is set.
  std::filesystem::path ProfileFolder(uint32_t user) const;
  // Unlocks achievements of the local profile: each id not unlocked before is stored, then unlocked in
  // the list (which raises its event). Returns a status: 0, or a write fault when they could not be
  // stored (those ids stay locked).
  uint32_t UnlockAchievements(std::span<const uint32_t> ids);
  // The ids unlocked so far, in unlock order.
  std::vector<uint32_t> UnlockedAchievements() const;

 private:
  mutable std::mutex mutex_;
  std::filesystem::path root_;
  system::AchievementManager* achievements_ = nullptr;
  std::vector<uint32_t> unlocked_;
};

namespace detail {
// Writes a file whole: into a temporary beside it, flushed to disk, then renamed over the file; the
// folder is created when missing. False (with the old file intact) on failure.
bool ReplaceFile(const std::filesystem::path& path, std::span<const std::byte> bytes);
// Reads a whole file of at most limit bytes; none when it is missing, unreadable or larger.
std::optional<std::vector<std::byte>> ReadWholeFile(const std::filesystem::path& path, size_t limit);
}  // namespace detail

// (user index, flags, record) -> status.
TITLE_FUNCTION_AUTO(uint32_t, XUserGetSigninInfo, (uint32_t user, uint32_t flags, GuestPtr<SigninInfo> info));
// (user index) -> sign-in state.
TITLE_FUNCTION_AUTO(uint32_t, XUserGetSigninState, (uint32_t user));
// (user index, out id) -> status.
TITLE_FUNCTION_AUTO(uint32_t, XUserGetXUID, (uint32_t user, GuestPtr<be<uint64_t>> xuid));

// The same answers under the names the title's framework calls.
TITLE_FUNCTION_AUTO(uint32_t, XamUserGetSigninInfo, (uint32_t user, uint32_t flags, GuestPtr<SigninInfo> info));
TITLE_FUNCTION_AUTO(uint32_t, XamUserGetSigninState, (uint32_t user));
TITLE_FUNCTION_AUTO(uint32_t, XamUserGetXUID, (uint32_t user, GuestPtr<be<uint64_t>> xuid));

// (message service, message, payload, request record) -> 997 while the message is handled, else an
// error status. The one message served unlocks achievements (AchievementSubmission payload).
TITLE_FUNCTION_AUTO(uint32_t, XMsgStartIORequest,
                    (uint32_t service, uint32_t message, GuestPtr<AchievementSubmission> payload,
                     GuestPtr<kernel::XOverlapped> overlapped));

// A user's context value for the online service: (user index, context id, value, request record, 0 for
// none) -> status. Accepted without effect, as no one is online.
TITLE_FUNCTION(0x822C9D18, uint32_t, XamUserMsgB0006,
               (uint32_t user, uint32_t context, uint32_t value, GuestPtr<kernel::XOverlapped> overlapped));
// The title's calls reach it through this thunk.
TITLE_FUNCTION(0x822C9DA8, uint32_t, XamUserMsgB0006Thunk,
               (uint32_t user, uint32_t context, uint32_t value, GuestPtr<kernel::XOverlapped> overlapped));
// A user's property for the online service: (user index, property id, value size, value) -> status.
// Accepted without effect.
TITLE_FUNCTION_AUTO(uint32_t, XamUserMsgB0007,
                    (uint32_t user, uint32_t property, uint32_t size, GuestPtr<uint8_t> value));

}  // namespace rex::platform
