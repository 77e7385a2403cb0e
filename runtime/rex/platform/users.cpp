#include "rex/platform/users.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/core.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "rex/log.h"
#include "rex/platform/user_name.h"
#include "rex/ui/achievements.h"

namespace rex::platform {
namespace {

// The local profile's unlocked achievements: their ids as big-endian 32-bit words, in unlock order.
constexpr char kAchievementsFile[] = "achievements.bin";
constexpr size_t kMaxAchievementsFileBytes = 4 * 65536;

bool IsKnownUser(uint32_t user) { return user < kUserCount; }

}  // namespace

uint32_t CheckSignedInUser(uint32_t user) {
  if (!IsKnownUser(user)) return kUserStatusInvalidParameter;
  return user == kLocalUser ? kUserStatusOk : kUserStatusNoSuchUser;
}

std::string ProfileNameFromUserName(const std::optional<std::string>& user_name) {
  if (!user_name || user_name->empty()) return kDefaultProfileName;
  std::string name = *user_name;
  if (name.size() > kMaxProfileNameBytes) {
    size_t cut = kMaxProfileNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name.empty() ? kDefaultProfileName : name;
}

const std::string& LocalProfileName() {
  static const std::string name = ProfileNameFromUserName(SystemUserName());
  return name;
}

namespace detail {

bool ReplaceFile(const std::filesystem::path& path, std::span<const std::byte> bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) {
    RuntimeLog().warn("cannot create the folder {}: {}", path.parent_path().string(), ec.message());
    return false;
  }
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    RuntimeLog().warn("cannot write {}: {}", temporary.string(), std::strerror(errno));
    return false;
  }
  const auto* at = reinterpret_cast<const char*>(bytes.data());
  size_t left = bytes.size();
  bool ok = true;
  while (left > 0) {
    ssize_t written = ::write(fd, at, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      ok = false;
      break;
    }
    at += written;
    left -= static_cast<size_t>(written);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok) {
    std::filesystem::rename(temporary, path, ec);
    ok = !ec;
  }
  if (!ok) {
    RuntimeLog().warn("cannot write {}: {}", path.string(), ec ? ec.message() : std::strerror(errno));
    std::filesystem::remove(temporary, ec);
  }
  return ok;
}

std::optional<std::vector<std::byte>> ReadWholeFile(const std::filesystem::path& path, size_t limit) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > limit) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  std::vector<std::byte> bytes(static_cast<size_t>(size));
  if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace detail

UserServices& UserServices::Get() {
  static UserServices* services = new UserServices();
  return *services;
}

void UserServices::Configure(std::filesystem::path user_data_root, system::AchievementManager* achievements) {
  std::lock_guard lock(mutex_);
  root_ = std::move(user_data_root);
  achievements_ = achievements;
  unlocked_.clear();
  if (root_.empty()) return;
  std::filesystem::path path = root_ / "profiles" / fmt::format("user{}", kLocalUser) / kAchievementsFile;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;
  auto bytes = detail::ReadWholeFile(path, kMaxAchievementsFileBytes);
  if (!bytes) {
    RuntimeLog().warn("cannot read the unlocked achievements in {}", path.string());
    return;
  }
  if (bytes->size() % 4 != 0) {
    RuntimeLog().warn("{} ends in a partial entry, which is ignored", path.string());
  }
  for (size_t at = 0; at + 4 <= bytes->size(); at += 4) {
    uint32_t word;
    std::memcpy(&word, bytes->data() + at, 4);
    uint32_t id = __builtin_bswap32(word);
    if (std::find(unlocked_.begin(), unlocked_.end(), id) == unlocked_.end()) unlocked_.push_back(id);
  }
  if (achievements_) achievements_->Restore(unlocked_);
}

std::filesystem::path UserServices::ProfileFolder(uint32_t user) const {
  std::lock_guard lock(mutex_);
  if (root_.empty()) return {};
  return root_ / "profiles" / fmt::format("user{}", user);
}

uint32_t UserServices::UnlockAchievements(std::span<const uint32_t> ids) {
  std::vector<uint32_t> fresh;
  system::AchievementManager* achievements = nullptr;
  {
    std::lock_guard lock(mutex_);
    for (uint32_t id : ids) {
      bool seen = std::find(unlocked_.begin(), unlocked_.end(), id) != unlocked_.end() ||
                  std::find(fresh.begin(), fresh.end(), id) != fresh.end();
      if (!seen) fresh.push_back(id);
    }
    if (fresh.empty()) return kUserStatusOk;
    if (root_.empty()) {
      RuntimeLog().warn("no user data folder: {} achievement(s) cannot be stored", fresh.size());
      return kUserStatusWriteFault;
    }
    std::vector<uint32_t> all = unlocked_;
    all.insert(all.end(), fresh.begin(), fresh.end());
    std::vector<std::byte> bytes(all.size() * 4);
    for (size_t i = 0; i < all.size(); ++i) {
      uint32_t word = __builtin_bswap32(all[i]);
      std::memcpy(bytes.data() + i * 4, &word, 4);
    }
    std::filesystem::path path = root_ / "profiles" / fmt::format("user{}", kLocalUser) / kAchievementsFile;
    if (!detail::ReplaceFile(path, bytes)) return kUserStatusWriteFault;
    unlocked_ = std::move(all);
    achievements = achievements_;
  }
  // Events go out without the services' lock: their receivers may call back in.
  for (uint32_t id : fresh) {
    RuntimeLog().info("achievement {} unlocked", id);
    if (achievements) achievements->Unlock(id);
  }
  return kUserStatusOk;
}

std::vector<uint32_t> UserServices::UnlockedAchievements() const {
  std::lock_guard lock(mutex_);
  return unlocked_;
}

uint32_t XUserGetSigninInfoBody(uint32_t user, uint32_t flags, GuestPtr<SigninInfo> info) {
  (void)flags;  // the record is the same whatever is asked: the profile is offline
  if (uint32_t status = CheckSignedInUser(user)) return status;
  if (!info) return kUserStatusInvalidParameter;
  std::memset(info.get(), 0, sizeof(SigninInfo));
  info->xuid = kLocalProfileXuid;
  info->state = kSigninStateLocal;
  const std::string& name = LocalProfileName();
  std::memcpy(info->name, name.data(), std::min(name.size(), kMaxProfileNameBytes));
  return kUserStatusOk;
}
TITLE_ENTRY(XUserGetSigninInfo);

uint32_t XUserGetSigninStateBody(uint32_t user) { return user == kLocalUser ? kSigninStateLocal : kSigninStateNone; }
TITLE_ENTRY(XUserGetSigninState);

uint32_t XUserGetXUIDBody(uint32_t user, GuestPtr<be<uint64_t>> xuid) {
  if (uint32_t status = CheckSignedInUser(user)) return status;
  if (!xuid) return kUserStatusInvalidParameter;
  xuid->set(kLocalProfileXuid);
  return kUserStatusOk;
}
TITLE_ENTRY(XUserGetXUID);

uint32_t XamUserGetSigninInfoBody(uint32_t user, uint32_t flags, GuestPtr<SigninInfo> info) {
  return XUserGetSigninInfoBody(user, flags, info);
}
TITLE_ENTRY(XamUserGetSigninInfo);

uint32_t XamUserGetSigninStateBody(uint32_t user) { return XUserGetSigninStateBody(user); }
TITLE_ENTRY(XamUserGetSigninState);

uint32_t XamUserGetXUIDBody(uint32_t user, GuestPtr<be<uint64_t>> xuid) { return XUserGetXUIDBody(user, xuid); }
TITLE_ENTRY(XamUserGetXUID);

uint32_t XMsgStartIORequestBody(uint32_t service, uint32_t message, GuestPtr<AchievementSubmission> payload,
                                GuestPtr<kernel::XOverlapped> overlapped) {
  if (service != kAchievementService || message != kUnlockAchievementsMessage) {
    RuntimeLog().warn("message {:X} of service {:X} is not served", message, service);
    return kUserStatusInvalidParameter;
  }
  if (!payload || !overlapped) return kUserStatusInvalidParameter;
  uint32_t count = payload->count;
  GuestPtr<AchievementEntry> entries = payload->entries;
  if (count > kMaxAchievementEntries || (count > 0 && !entries)) return kUserStatusInvalidParameter;
  // Every entry is checked before anything is unlocked.
  std::vector<uint32_t> ids;
  ids.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const AchievementEntry& entry = entries.get()[i];
    if (uint32_t status = CheckSignedInUser(entry.user)) return status;
    ids.push_back(entry.id);
  }
  return kernel::StartAsyncRequest(overlapped, [ids = std::move(ids)]() -> kernel::RequestResult {
    return {UserServices::Get().UnlockAchievements(ids), static_cast<uint32_t>(ids.size()), 0};
  });
}
TITLE_ENTRY(XMsgStartIORequest);

uint32_t XamUserMsgB0006Body(uint32_t user, uint32_t, uint32_t, GuestPtr<kernel::XOverlapped>) {
  return IsKnownUser(user) ? kUserStatusOk : kUserStatusInvalidParameter;
}
TITLE_ENTRY(XamUserMsgB0006);

uint32_t XamUserMsgB0006ThunkBody(uint32_t user, uint32_t context, uint32_t value,
                                  GuestPtr<kernel::XOverlapped> overlapped) {
  return XamUserMsgB0006(user, context, value, overlapped);
}
TITLE_ENTRY(XamUserMsgB0006Thunk);

uint32_t XamUserMsgB0007Body(uint32_t user, uint32_t, uint32_t size, GuestPtr<uint8_t> value) {
  if (!IsKnownUser(user) || (size > 0 && !value)) return kUserStatusInvalidParameter;
  return kUserStatusOk;
}
TITLE_ENTRY(XamUserMsgB0007);

}  // namespace rex::platform
