#include "windows_identity/windows_identity.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "rex/log.h"
#include "rex/override.h"
#include "rex/platform/user_name.h"
#include "rex/platform/users.h"

namespace vesk {
namespace {

rex::Logger Log() {
  static const rex::Logger logger = rex::LogCategory("core");
  return logger;
}

constexpr char kSecondPlayerName[] = "Player 2";
constexpr uint32_t kSecondUser = 1;

std::atomic<bool> g_name_logged{false};

using rex::platform::SigninInfo;

// Player 2's id: player 1's with the lowest bit flipped.
void FlipXuidLowBit(rex::be<uint64_t>& xuid) { xuid = xuid.get() ^ 1; }

}  // namespace

std::string PlayerNameFromUserName(const std::optional<std::string>& user_name) {
  return rex::platform::ProfileNameFromUserName(user_name);
}

const std::string& LocalPlayerName() { return rex::platform::LocalProfileName(); }

bool InstallLocalIdentity(bool (*local_players_started)()) {
  auto second_player = [local_players_started](uint64_t user) {
    return user == kSecondUser && local_players_started && local_players_started();
  };
  bool info = rex::Override<&rex::platform::XUserGetSigninInfo>(
      [second_player](auto original, uint32_t user, uint32_t flags, rex::GuestPtr<SigninInfo> info) -> uint32_t {
        if (second_player(user)) {
          // Player 2 is player 1's record under its own name, id and state.
          const uint32_t status = original(0, flags, info);
          if (info && status == rex::platform::kUserStatusOk) {
            std::memset(info->name, 0, sizeof(info->name));
            std::memcpy(info->name, kSecondPlayerName, sizeof(kSecondPlayerName) - 1);
            FlipXuidLowBit(info->xuid);
            info->state = rex::platform::kSigninStateLocal;
          }
          return status;
        }
        const uint32_t status = original(user, flags, info);
        if (user != 0 || !info || status != rex::platform::kUserStatusOk) return status;
        const std::string& name = LocalPlayerName();
        std::memset(info->name, 0, sizeof(info->name));
        std::memcpy(info->name, name.data(), std::min(name.size(), kMaxPlayerNameBytes));
        if (!g_name_logged.exchange(true)) Log().info("Vesk local player name {}", name);
        return status;
      });
  bool state = rex::Override<&rex::platform::XUserGetSigninState>(
      [second_player](auto original, uint32_t user) -> uint32_t {
        if (second_player(user)) return rex::platform::kSigninStateLocal;
        return original(user);
      });
  bool xuid = rex::Override<&rex::platform::XUserGetXUID>(
      [second_player](auto original, uint32_t user, rex::GuestPtr<rex::be<uint64_t>> xuid) -> uint32_t {
        if (!second_player(user)) return original(user, xuid);
        const uint32_t status = original(0, xuid);
        if (xuid && status == rex::platform::kUserStatusOk) FlipXuidLowBit(*xuid);
        return status;
      });
  return info && state && xuid;
}

}  // namespace vesk
