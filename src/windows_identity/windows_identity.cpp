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

spdlog::logger& Log() {
  static spdlog::logger* logger = rex::GetLoggerRaw("core");
  return *logger;
}

constexpr char kDefaultName[] = "Player";
constexpr char kSecondPlayerName[] = "Player 2";
constexpr uint32_t kSecondUser = 1;

std::atomic<bool> g_name_logged{false};

using rex::platform::SigninInfo;

void FlipXuidLowBit(uint32_t xuid_address) {
  uint8_t* low = rex::GuestToHost(xuid_address + 7);
  *low ^= 1;
}

}  // namespace

std::string PlayerNameFromUserName(const std::optional<std::string>& user_name) {
  if (!user_name || user_name->empty()) return kDefaultName;
  std::string name = *user_name;
  if (name.size() > kMaxPlayerNameBytes) {
    size_t cut = kMaxPlayerNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name.empty() ? kDefaultName : name;
}

const std::string& LocalPlayerName() {
  static const std::string name = PlayerNameFromUserName(rex::platform::SystemUserName());
  return name;
}

bool InstallLocalIdentity(bool (*local_players_started)()) {
  auto second_player = [local_players_started](uint64_t user) {
    return user == kSecondUser && local_players_started && local_players_started();
  };
  bool info = rex::InstallOverride(
      rex::platform::XUserGetSigninInfo,
      [second_player](rex::PPCContext& ctx, uint8_t* base, const rex::Original& original) {
        uint32_t user = static_cast<uint32_t>(ctx.r[3]);
        uint32_t record = static_cast<uint32_t>(ctx.r[5]);
        if (second_player(user)) {
          ctx.r[3] = 0;
          original(ctx, base);
          if (record != 0 && static_cast<uint32_t>(ctx.r[3]) == 0) {
            SigninInfo* signin = rex::GuestToHost<SigninInfo>(record);
            std::memset(signin->name, 0, sizeof(signin->name));
            std::memcpy(signin->name, kSecondPlayerName, sizeof(kSecondPlayerName) - 1);
            FlipXuidLowBit(record);
            signin->state = rex::platform::kSigninStateLocal;
          }
          return;
        }
        original(ctx, base);
        if (user != 0 || record == 0 || static_cast<uint32_t>(ctx.r[3]) != 0) return;
        SigninInfo* signin = rex::GuestToHost<SigninInfo>(record);
        const std::string& name = LocalPlayerName();
        std::memset(signin->name, 0, sizeof(signin->name));
        std::memcpy(signin->name, name.data(), std::min(name.size(), kMaxPlayerNameBytes));
        if (!g_name_logged.exchange(true)) Log().info("Vesk local player name {}", name);
      });
  bool state = rex::InstallOverride(
      rex::platform::XUserGetSigninState,
      [second_player](rex::PPCContext& ctx, uint8_t* base, const rex::Original& original) {
        if (second_player(static_cast<uint32_t>(ctx.r[3]))) {
          ctx.r[3] = rex::platform::kSigninStateLocal;
          return;
        }
        original(ctx, base);
      });
  bool xuid = rex::InstallOverride(
      rex::platform::XUserGetXUID,
      [second_player](rex::PPCContext& ctx, uint8_t* base, const rex::Original& original) {
        if (!second_player(static_cast<uint32_t>(ctx.r[3]))) {
          original(ctx, base);
          return;
        }
        uint32_t out = static_cast<uint32_t>(ctx.r[4]);
        ctx.r[3] = 0;
        original(ctx, base);
        if (out != 0 && static_cast<uint32_t>(ctx.r[3]) == 0) FlipXuidLowBit(out);
      });
  return info && state && xuid;
}

}  // namespace vesk
