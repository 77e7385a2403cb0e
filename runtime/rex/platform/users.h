// The console's user services for one local profile, offline: user 0 is signed in locally, no other
// user exists.
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/title_function.h"

namespace rex::platform {

inline constexpr uint32_t kUserStatusOk = 0;
inline constexpr uint32_t kUserStatusNoSuchUser = 0x525;
inline constexpr uint32_t kSigninStateNone = 0;
inline constexpr uint32_t kSigninStateLocal = 1;
// The local profile's user id.
inline constexpr uint64_t kLocalProfileXuid = 0xE00000005645534BULL;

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
GUEST_FIELD(SigninInfo, state, 12);
GUEST_FIELD(SigninInfo, name, 24);
GUEST_SIZE(SigninInfo, 40);

// (user index, flags, record) -> status.
TITLE_FUNCTION_AUTO(uint32_t, XUserGetSigninInfo, (uint32_t user, uint32_t flags, GuestPtr<SigninInfo> info));
// (user index) -> sign-in state.
TITLE_FUNCTION_AUTO(uint32_t, XUserGetSigninState, (uint32_t user));
// (user index, out id) -> status.
TITLE_FUNCTION_AUTO(uint32_t, XUserGetXUID, (uint32_t user, GuestPtr<be<uint64_t>> xuid));

}  // namespace rex::platform
