#include "rex/platform/users.h"

#include <cstring>

namespace rex::platform {

uint32_t XUserGetSigninInfoBody(uint32_t user, uint32_t flags, GuestPtr<SigninInfo> info) {
  (void)flags;
  if (user != 0) return kUserStatusNoSuchUser;
  if (!info) return kUserStatusOk;
  std::memset(info.get(), 0, sizeof(SigninInfo));
  info->xuid = kLocalProfileXuid;
  info->state = kSigninStateLocal;
  std::memcpy(info->name, "Player", 7);
  return kUserStatusOk;
}
TITLE_ENTRY(XUserGetSigninInfo);

uint32_t XUserGetSigninStateBody(uint32_t user) { return user == 0 ? kSigninStateLocal : kSigninStateNone; }
TITLE_ENTRY(XUserGetSigninState);

uint32_t XUserGetXUIDBody(uint32_t user, GuestPtr<be<uint64_t>> xuid) {
  if (user != 0) return kUserStatusNoSuchUser;
  if (xuid) xuid->set(kLocalProfileXuid);
  return kUserStatusOk;
}
TITLE_ENTRY(XUserGetXUID);

}  // namespace rex::platform
