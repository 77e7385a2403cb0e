// The local profile's settings as the title reads and writes them: three binary settings of the
// title's own, kept per user and id in the profile's folder; and the profile's picture.
#pragma once

#include <array>
#include <cstdint>

#include "rex/kernel/overlapped.h"
#include "rex/layout.h"
#include "rex/platform/users.h"
#include "rex/title_function.h"

namespace rex::platform {

// The title's three setting ids, each a binary setting.
inline constexpr std::array<uint32_t, 3> kTitleSettingIds = {0x63E83FFF, 0x63E83FFE, 0x63E83FFD};
// Where a setting's value comes from.
inline constexpr uint32_t kSettingSourceNone = 0;   // never written
inline constexpr uint32_t kSettingSourceTitle = 2;  // written by the title
inline constexpr uint8_t kSettingTypeBinary = 6;
// The largest binary setting kept.
inline constexpr uint32_t kMaxSettingBytes = 1u << 20;

// One setting as the settings calls exchange it.
struct ProfileSetting {
  be<uint32_t> source;
  Pad<4> pad4;
  be<uint32_t> user;  // the user index
  Pad<4> pad12;
  be<uint32_t> id;
  Pad<4> pad20;
  uint8_t type;
  Pad<7> pad25;
  be<uint32_t> size;  // binary data: its size and address
  GuestPtr<uint8_t> data;
};
GUEST_FIELD(ProfileSetting, source, 0);
GUEST_FIELD(ProfileSetting, user, 8);
GUEST_FIELD(ProfileSetting, id, 16);
GUEST_FIELD(ProfileSetting, type, 24);
GUEST_FIELD(ProfileSetting, size, 32);
GUEST_FIELD(ProfileSetting, data, 36);
GUEST_SIZE(ProfileSetting, 40);

// The head of a read's result buffer: the settings follow it, then their data.
struct ProfileSettingsResult {
  be<uint32_t> count;
  GuestPtr<ProfileSetting> settings;
};
GUEST_FIELD(ProfileSettingsResult, count, 0);
GUEST_FIELD(ProfileSettingsResult, settings, 4);
GUEST_SIZE(ProfileSettingsResult, 8);

// (title id, 0 for this title; user index; id count; ids; in: the buffer's size, out: the size needed;
// result buffer; request record) -> 122 with the size needed when there is no buffer or it is too
// small, 997 while the read goes on (the record completes with the result written), else an error.
TITLE_FUNCTION_AUTO(uint32_t, XamUserReadProfileSettings,
                    (uint32_t titleId, uint32_t user, uint32_t idCount, GuestPtr<be<uint32_t>> ids,
                     GuestPtr<be<uint32_t>> size, GuestPtr<ProfileSettingsResult> result,
                     GuestPtr<kernel::XOverlapped> overlapped));
// (user index, setting count, settings, request record) -> 997 while the settings are stored, else an
// error. Each setting's file is replaced whole.
TITLE_FUNCTION_AUTO(uint32_t, XamUserWriteProfileSettings,
                    (uint32_t user, uint32_t count, GuestPtr<ProfileSetting> settings,
                     GuestPtr<kernel::XOverlapped> overlapped));
// (user index, tile type, pixels, row pitch, rows, request record) -> 997, completing at once with
// success. The profile has no picture of its own, so the pixels keep the title's default picture.
TITLE_FUNCTION_AUTO(uint32_t, XamReadTileToTexture,
                    (uint32_t user, uint32_t tileType, GuestPtr<uint8_t> pixels, uint32_t pitch, uint32_t rows,
                     GuestPtr<kernel::XOverlapped> overlapped));

}  // namespace rex::platform
