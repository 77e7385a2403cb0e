#include "rex/platform/profile_settings.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "rex/log.h"

namespace rex::platform {
namespace {

bool IsTitleSetting(uint32_t id) {
  return std::find(kTitleSettingIds.begin(), kTitleSettingIds.end(), id) != kTitleSettingIds.end();
}

std::filesystem::path SettingFile(const std::filesystem::path& folder, uint32_t id) {
  return folder / fmt::format("setting_{:08X}.bin", id);
}

// A stored setting: none when it was never written.
struct StoredSetting {
  uint32_t id = 0;
  std::optional<std::vector<std::byte>> data;
};

// Reads the stored settings of ids; false when one exists but cannot be read.
bool ReadSettings(const std::filesystem::path& folder, const std::vector<uint32_t>& ids,
                  std::vector<StoredSetting>* out) {
  out->clear();
  for (uint32_t id : ids) {
    StoredSetting setting{id, std::nullopt};
    if (!folder.empty()) {
      std::filesystem::path path = SettingFile(folder, id);
      std::error_code ec;
      if (std::filesystem::exists(path, ec)) {
        setting.data = detail::ReadWholeFile(path, kMaxSettingBytes);
        if (!setting.data) {
          RuntimeLog().warn("cannot read the profile setting {}", path.string());
          return false;
        }
      }
    }
    out->push_back(std::move(setting));
  }
  return true;
}

// The result's size: the head, one record per setting, then the settings' data.
uint64_t ResultSize(const std::vector<StoredSetting>& settings) {
  uint64_t size = sizeof(ProfileSettingsResult) + settings.size() * sizeof(ProfileSetting);
  for (const auto& setting : settings) size += setting.data ? setting.data->size() : 0;
  return size;
}

uint32_t ClampSize(uint64_t size) { return static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX)); }

void WriteResult(uint32_t user, const std::vector<StoredSetting>& settings, GuestPtr<ProfileSettingsResult> result) {
  auto records = GuestPtr<ProfileSetting>(result.address() + sizeof(ProfileSettingsResult));
  uint32_t data_at = records.address() + static_cast<uint32_t>(settings.size() * sizeof(ProfileSetting));
  result->count = static_cast<uint32_t>(settings.size());
  result->settings = records;
  for (size_t i = 0; i < settings.size(); ++i) {
    ProfileSetting& record = records.get()[i];
    std::memset(&record, 0, sizeof(record));
    record.user = user;
    record.id = settings[i].id;
    record.type = kSettingTypeBinary;
    if (!settings[i].data) continue;  // never written: source 0, size 0
    const auto& data = *settings[i].data;
    record.source = kSettingSourceTitle;
    record.size = static_cast<uint32_t>(data.size());
    if (data.empty()) continue;
    record.data = GuestPtr<uint8_t>(data_at);
    std::memcpy(GuestBase() + data_at, data.data(), data.size());
    data_at += static_cast<uint32_t>(data.size());
  }
}

}  // namespace

uint32_t XamUserReadProfileSettingsBody(uint32_t titleId, uint32_t user, uint32_t idCount,
                                        GuestPtr<be<uint32_t>> ids, GuestPtr<be<uint32_t>> size,
                                        GuestPtr<ProfileSettingsResult> result,
                                        GuestPtr<kernel::XOverlapped> overlapped) {
  if (uint32_t status = CheckSignedInUser(user)) return status;
  if (titleId != 0 || idCount == 0 || idCount > kTitleSettingIds.size() || !ids || !size) {
    return kUserStatusInvalidParameter;
  }
  std::vector<uint32_t> wanted;
  for (uint32_t i = 0; i < idCount; ++i) {
    uint32_t id = ids.get()[i];
    if (!IsTitleSetting(id)) {
      RuntimeLog().warn("profile setting {:08X} is not one of the title's", id);
      return kUserStatusInvalidParameter;
    }
    wanted.push_back(id);
  }
  std::filesystem::path folder = UserServices::Get().ProfileFolder(user);
  std::vector<StoredSetting> settings;
  if (!ReadSettings(folder, wanted, &settings)) return kUserStatusReadFault;
  uint64_t needed = ResultSize(settings);
  uint32_t capacity = size->get();
  if (!result || capacity < needed) {
    size->set(ClampSize(needed));
    return kUserStatusInsufficientBuffer;
  }
  if (!overlapped) return kUserStatusInvalidParameter;
  return kernel::StartAsyncRequest(
      overlapped, [user, folder, wanted = std::move(wanted), capacity, result]() -> kernel::RequestResult {
        // Read again: a write may have completed since the size was asked.
        std::vector<StoredSetting> settings;
        if (!ReadSettings(folder, wanted, &settings)) return {kUserStatusReadFault, 0, 0};
        uint64_t needed = ResultSize(settings);
        if (needed > capacity) return {kUserStatusInsufficientBuffer, 0, 0};
        WriteResult(user, settings, result);
        return {kUserStatusOk, static_cast<uint32_t>(needed), 0};
      });
}
TITLE_ENTRY(XamUserReadProfileSettings);

uint32_t XamUserWriteProfileSettingsBody(uint32_t user, uint32_t count, GuestPtr<ProfileSetting> settings,
                                         GuestPtr<kernel::XOverlapped> overlapped) {
  if (uint32_t status = CheckSignedInUser(user)) return status;
  if (count == 0 || count > kTitleSettingIds.size() || !settings || !overlapped) return kUserStatusInvalidParameter;
  // Every setting is checked and copied before anything is stored.
  std::vector<std::pair<uint32_t, std::vector<std::byte>>> values;
  for (uint32_t i = 0; i < count; ++i) {
    const ProfileSetting& setting = settings.get()[i];
    uint32_t id = setting.id;
    uint32_t bytes = setting.size;
    if (!IsTitleSetting(id) || setting.type != kSettingTypeBinary || bytes > kMaxSettingBytes ||
        (bytes > 0 && !setting.data)) {
      RuntimeLog().warn("profile setting {:08X} (type {}, {} bytes) refused", id, setting.type, bytes);
      return kUserStatusInvalidParameter;
    }
    std::vector<std::byte> value(bytes);
    if (bytes > 0) std::memcpy(value.data(), setting.data.get(), bytes);
    values.emplace_back(id, std::move(value));
  }
  std::filesystem::path folder = UserServices::Get().ProfileFolder(user);
  return kernel::StartAsyncRequest(overlapped, [folder, values = std::move(values)]() -> kernel::RequestResult {
    if (folder.empty()) {
      RuntimeLog().warn("no user data folder: profile settings cannot be stored");
      return {kUserStatusWriteFault, 0, 0};
    }
    for (const auto& [id, value] : values) {
      if (!detail::ReplaceFile(SettingFile(folder, id), value)) return {kUserStatusWriteFault, 0, 0};
    }
    return {kUserStatusOk, static_cast<uint32_t>(values.size()), 0};
  });
}
TITLE_ENTRY(XamUserWriteProfileSettings);

uint32_t XamReadTileToTextureBody(uint32_t user, uint32_t, GuestPtr<uint8_t> pixels, uint32_t, uint32_t,
                                  GuestPtr<kernel::XOverlapped> overlapped) {
  if (uint32_t status = CheckSignedInUser(user)) return status;
  if (!pixels || !overlapped) return kUserStatusInvalidParameter;
  uint32_t status = kernel::BeginRequest(overlapped);
  kernel::CompleteRequest(overlapped, {kUserStatusOk, 0, 0});
  return status;
}
TITLE_ENTRY(XamReadTileToTexture);

}  // namespace rex::platform
