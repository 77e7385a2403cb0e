// The local profile's user services: sign-in, settings kept across runs, achievements.
#include <stdlib.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../kernel/kernel_test.h"
#include "rex/platform/profile_settings.h"
#include "rex/platform/users.h"
#include "rex/ui/achievements.h"

namespace rex::platform {
namespace {

namespace fs = std::filesystem;
using kernel::XOverlapped;
using kernel::test::Peek;
using kernel::test::PollUntil;

constexpr uint32_t kBlockCount = 3;

// A small double of the title's profile record: reads its three setting blocks, clears them to its
// defaults when nothing usable is stored, and writes them; polled once a frame, never waiting.
class ProfileDouble {
 public:
  enum State { kFailed = -1, kIdle = 0, kReading = 1, kClearing = 2, kWriting = 3 };
  using Alloc = std::function<uint32_t(uint32_t)>;

  explicit ProfileDouble(Alloc alloc) : alloc_(std::move(alloc)) {
    request_ = GuestPtr<XOverlapped>(alloc_(sizeof(XOverlapped)));
    ids_ = GuestPtr<be<uint32_t>>(alloc_(4 * kBlockCount));
    size_ = GuestPtr<be<uint32_t>>(alloc_(4));
    records_ = GuestPtr<ProfileSetting>(alloc_(sizeof(ProfileSetting) * kBlockCount));
    for (uint32_t i = 0; i < kBlockCount; ++i) ids_.get()[i] = kTitleSettingIds[i];
  }

  bool BeginRead() {
    if (state != kIdle && state != kFailed) return false;
    if (XamUserGetSigninState(kUser) == kSigninStateNone) return false;
    size_->set(0);
    if (XamUserReadProfileSettings(0, kUser, kBlockCount, ids_, size_, nullptr, nullptr) !=
        kUserStatusInsufficientBuffer) {
      return false;
    }
    size_reported = size_->get();
    result = GuestPtr<ProfileSettingsResult>(alloc_(size_reported));
    std::memset(request_.get(), 0, sizeof(XOverlapped));
    if (XamUserReadProfileSettings(0, kUser, kBlockCount, ids_, size_, result, request_) != kUserStatusPending) {
      state = kFailed;
      return false;
    }
    loaded = false;
    state = kReading;
    return true;
  }

  bool BeginWrite() {
    if (state != kIdle && state != kFailed) return false;
    std::memset(records_.get(), 0, sizeof(ProfileSetting) * kBlockCount);
    for (uint32_t i = 0; i < kBlockCount; ++i) {
      uint32_t data = alloc_(static_cast<uint32_t>(blocks[i].size()) + 1);
      std::memcpy(GuestBase() + data, blocks[i].data(), blocks[i].size());
      ProfileSetting& record = records_.get()[i];
      record.source = kSettingSourceTitle;
      record.id = kTitleSettingIds[i];
      record.type = kSettingTypeBinary;
      record.size = static_cast<uint32_t>(blocks[i].size());
      record.data = GuestPtr<uint8_t>(data);
    }
    std::memset(request_.get(), 0, sizeof(XOverlapped));
    if (XamUserWriteProfileSettings(kUser, kBlockCount, records_, request_) != kUserStatusPending) {
      state = kFailed;
      return false;
    }
    written = false;
    state = kWriting;
    return true;
  }

  void Update() {
    if (state == kIdle || state == kFailed || Pending()) return;
    uint32_t status = kernel::XGetOverlappedResult(request_, nullptr, 0);
    uint32_t extended = kernel::XGetOverlappedExtendedError(request_);
    bool ok = status == 0 && extended == 0;
    switch (state) {
      case kReading: {
        if (!ok) {
          state = kFailed;
          return;
        }
        const ProfileSetting* records = result->settings.get();
        const ProfileSetting& first = records[0];
        if (result->count != kBlockCount || first.source == 0 || first.source == 3 ||
            first.type != kSettingTypeBinary || first.size == 0) {
          BeginClear();
          return;
        }
        for (uint32_t i = 0; i < kBlockCount; ++i) {
          const uint8_t* data = records[i].size ? records[i].data.get() : nullptr;
          blocks[i].assign(data, data + records[i].size);
        }
        state = kIdle;
        loaded = true;
        return;
      }
      case kClearing:
        if (ok) {
          for (uint32_t i = 0; i < kBlockCount; ++i) blocks[i] = Defaults(i);
          defaults_applied = true;
          state = kIdle;
          loaded = true;
        } else {
          loaded = false;
          state = kFailed;
        }
        return;
      case kWriting:
        written = ok;
        state = ok ? kIdle : kFailed;
        return;
      default:
        return;
    }
  }

  bool Settled() const { return state == kIdle || state == kFailed; }
  static std::vector<uint8_t> Defaults(uint32_t block) { return {0xDE, 0xFA, static_cast<uint8_t>(block)}; }

  int state = kIdle;
  bool loaded = false;
  bool written = false;
  bool defaults_applied = false;
  uint32_t size_reported = 0;
  GuestPtr<ProfileSettingsResult> result;
  std::array<std::vector<uint8_t>, kBlockCount> blocks;

 private:
  static constexpr uint32_t kUser = 0;

  bool Pending() const { return Peek(request_->status) == kUserStatusPending; }

  void BeginClear() {
    std::memset(request_.get(), 0, sizeof(XOverlapped));
    std::memset(records_.get(), 0, sizeof(ProfileSetting) * kBlockCount);
    ProfileSetting& record = records_.get()[0];
    record.source = kSettingSourceTitle;
    record.user = kUser;
    record.id = kTitleSettingIds[0];
    record.type = kSettingTypeBinary;
    state = XamUserWriteProfileSettings(kUser, 1, records_, request_) == kUserStatusPending ? kClearing : kFailed;
  }

  Alloc alloc_;
  GuestPtr<XOverlapped> request_;
  GuestPtr<be<uint32_t>> ids_;
  GuestPtr<be<uint32_t>> size_;
  GuestPtr<ProfileSetting> records_;
};

class UserServicesTest : public kernel::test::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    char pattern[] = "/tmp/vesk-users-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    StartProcess();
  }
  void TearDown() override {
    kernel::StopRequestWorker();
    UserServices::Get().Configure({}, nullptr);
    std::error_code ec;
    fs::remove_all(root_, ec);
    KernelTest::TearDown();
  }

  // The services as a new process finds them: the same folder, a fresh achievement list (register runs
  // before the services read the folder).
  void StartProcess(const std::function<void(system::AchievementManager&)>& register_early = {}) {
    achievements_ = std::make_unique<system::AchievementManager>();
    achievements_->SetCallback([this](const system::AchievementEvent& event) { events_.push_back(event.id); });
    if (register_early) register_early(*achievements_);
    UserServices::Get().Configure(root_, achievements_.get());
  }

  std::unique_ptr<ProfileDouble> NewProfile() {
    return std::make_unique<ProfileDouble>([this](uint32_t size) { return Alloc(size); });
  }

  // Frames of 16 ms on the fake clock until the profile has settled.
  bool RunFrames(ProfileDouble& profile) {
    return PollUntil([&] {
      fake_clock().AdvanceMilliseconds(16);
      profile.Update();
      return profile.Settled();
    });
  }

  std::vector<fs::path> StoredFiles() const {
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto& entry : fs::recursive_directory_iterator(root_, ec)) {
      if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root_));
    }
    return files;
  }

  GuestPtr<AchievementSubmission> Submission(std::vector<std::pair<uint32_t, uint32_t>> entries) {
    auto list = GuestPtr<AchievementEntry>(Alloc(static_cast<uint32_t>(8 * entries.size() + 8)));
    for (size_t i = 0; i < entries.size(); ++i) list.get()[i] = {entries[i].first, entries[i].second};
    auto submission = AllocRecord<AchievementSubmission>();
    submission->count = static_cast<uint32_t>(entries.size());
    submission->entries = list;
    return submission;
  }

  uint32_t Submit(std::vector<std::pair<uint32_t, uint32_t>> entries) {
    auto request = AllocRecord<XOverlapped>();
    uint32_t status = XMsgStartIORequest(kAchievementService, kUnlockAchievementsMessage, Submission(entries), request);
    if (status != kUserStatusPending) return status;
    return kernel::XGetOverlappedResult(request, nullptr, 1);
  }

  bool Unlocked(uint32_t id) const {
    for (const auto& a : achievements_->List()) {
      if (a.id == id) return a.unlocked;
    }
    return false;
  }

  fs::path root_;
  std::unique_ptr<system::AchievementManager> achievements_;
  std::vector<uint32_t> events_;
};

TEST_F(UserServicesTest, FirstRunFindsNothingStoredAndClearsToDefaults) {
  auto profile = NewProfile();
  ASSERT_TRUE(profile->BeginRead());
  EXPECT_EQ(profile->size_reported, 8u + 3 * 40u);  // head and three records, no data
  EXPECT_EQ(profile->state, ProfileDouble::kReading);

  // The read completes in the background; its result lists each id as never written.
  auto result = profile->result;
  ASSERT_TRUE(PollUntil([&] { return Peek(result->count) == 3; }));
  ASSERT_TRUE(RunFrames(*profile));
  EXPECT_EQ(result->settings.address(), result.address() + 8);
  for (uint32_t i = 0; i < 3; ++i) {
    const ProfileSetting& record = result->settings.get()[i];
    EXPECT_EQ(record.id.get(), kTitleSettingIds[i]);
    EXPECT_EQ(record.source.get(), kSettingSourceNone);
    EXPECT_EQ(record.size.get(), 0u);
    EXPECT_EQ(record.data.address(), 0u);
  }

  EXPECT_EQ(profile->state, ProfileDouble::kIdle);
  EXPECT_TRUE(profile->defaults_applied);
  EXPECT_TRUE(profile->loaded);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(profile->blocks[i], ProfileDouble::Defaults(i));
}

TEST_F(UserServicesTest, WrittenSettingsReadBackTheSameBytesAlsoInANewProcess) {
  auto writer = NewProfile();
  ASSERT_TRUE(writer->BeginRead());
  ASSERT_TRUE(RunFrames(*writer));
  writer->blocks[0].clear();
  for (uint32_t i = 0; i < 1000; ++i) writer->blocks[0].push_back(static_cast<uint8_t>(i * 7));
  writer->blocks[1] = {0x00};
  writer->blocks[2] = {1, 2, 3, 4, 5};
  ASSERT_TRUE(writer->BeginWrite());
  EXPECT_FALSE(writer->BeginRead());  // not while the write is in flight
  ASSERT_TRUE(RunFrames(*writer));
  ASSERT_TRUE(writer->written);

  auto check_read = [&](const char* when) {
    auto reader = NewProfile();
    ASSERT_TRUE(reader->BeginRead()) << when;
    size_t data = writer->blocks[0].size() + writer->blocks[1].size() + writer->blocks[2].size();
    EXPECT_EQ(reader->size_reported, 8u + 3 * 40u + data) << when;
    ASSERT_TRUE(RunFrames(*reader)) << when;
    EXPECT_EQ(reader->state, ProfileDouble::kIdle) << when;
    EXPECT_FALSE(reader->defaults_applied) << when;
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(reader->blocks[i], writer->blocks[i]) << when << ", block " << i;
      EXPECT_EQ(reader->result->settings.get()[i].source.get(), kSettingSourceTitle) << when;
    }
  };
  check_read("same process");
  StartProcess();
  check_read("new process");

  // Each setting sits in a file of its own, written whole: nothing is left of a temporary.
  EXPECT_EQ(StoredFiles().size(), 3u);
  for (const auto& file : StoredFiles()) EXPECT_EQ(file.extension(), ".bin") << file;

  // A shorter value replaces a longer one entirely.
  writer->blocks[0] = {9, 9};
  ASSERT_TRUE(writer->BeginWrite());
  ASSERT_TRUE(RunFrames(*writer));
  check_read("after a shorter write");
}

TEST_F(UserServicesTest, AchievementsUnlockOnceRaiseTheirEventAndSurviveARestart) {
  for (uint32_t id : {3u, 5u, 7u}) achievements_->Register({id, "name", "done", "to do", 10, false});

  EXPECT_EQ(Submit({{0, 3}, {0, 5}, {0, 3}}), kUserStatusOk);
  EXPECT_EQ(events_, (std::vector<uint32_t>{3, 5}));
  EXPECT_EQ(Submit({{0, 3}}), kUserStatusOk);
  EXPECT_EQ(Submit({}), kUserStatusOk);
  EXPECT_EQ(events_, (std::vector<uint32_t>{3, 5}));
  EXPECT_TRUE(Unlocked(3));
  EXPECT_TRUE(Unlocked(5));
  EXPECT_FALSE(Unlocked(7));

  // A new process: registered before or after the folder is read, the stored unlocks hold, quietly.
  events_.clear();
  StartProcess([](system::AchievementManager& list) { list.Register({3, "name", "done", "to do", 10, false}); });
  for (uint32_t id : {5u, 7u}) achievements_->Register({id, "name", "done", "to do", 10, false});
  EXPECT_TRUE(Unlocked(3));
  EXPECT_TRUE(Unlocked(5));
  EXPECT_FALSE(Unlocked(7));
  EXPECT_TRUE(events_.empty());

  EXPECT_EQ(Submit({{0, 5}, {0, 7}}), kUserStatusOk);
  EXPECT_EQ(events_, (std::vector<uint32_t>{7}));
  EXPECT_EQ(UserServices::Get().UnlockedAchievements(), (std::vector<uint32_t>{3, 5, 7}));
}

TEST_F(UserServicesTest, LocalProfileIsSignedInUnderTheSystemUsersNameOthersAreNot) {
  auto info = AllocRecord<SigninInfo>();
  auto framework_info = AllocRecord<SigninInfo>();
  std::memset(info.get(), 0xAB, sizeof(SigninInfo));
  std::memset(framework_info.get(), 0xCD, sizeof(SigninInfo));
  ASSERT_EQ(XUserGetSigninInfo(0, 0, info), kUserStatusOk);
  ASSERT_EQ(XamUserGetSigninInfo(0, 2, framework_info), kUserStatusOk);
  EXPECT_EQ(std::memcmp(info.get(), framework_info.get(), sizeof(SigninInfo)), 0);
  EXPECT_EQ(info->xuid.get(), kLocalProfileXuid);
  EXPECT_EQ(info->flags.get(), 0u);  // offline, not a guest
  EXPECT_EQ(info->state.get(), kSigninStateLocal);
  EXPECT_EQ(std::string(info->name), LocalProfileName());
  EXPECT_EQ(info->name[15], '\0');

  auto xuid = GuestPtr<be<uint64_t>>(Alloc(8));
  EXPECT_EQ(XamUserGetXUID(0, xuid), kUserStatusOk);
  EXPECT_EQ(xuid->get(), kLocalProfileXuid);
  EXPECT_EQ(XamUserGetSigninState(0), kSigninStateLocal);
  for (uint32_t user = 1; user < 4; ++user) {
    EXPECT_EQ(XamUserGetSigninState(user), kSigninStateNone) << user;
    EXPECT_EQ(XUserGetSigninState(user), kSigninStateNone) << user;
    EXPECT_EQ(XamUserGetSigninInfo(user, 0, info), kUserStatusNoSuchUser) << user;
  }

  // The name fits the record's field without splitting a character.
  struct NameCase {
    std::optional<std::string> system;
    std::string profile;
  };
  const NameCase names[] = {
      {"abcdefghijklmnopqrst", "abcdefghijklmno"},
      {"abcdefghijklmno", "abcdefghijklmno"},
      {"abcdefghijklmn\xC3\xA9xyz", "abcdefghijklmn"},
      {"", "Player"},
      {std::nullopt, "Player"},
      {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"},
  };
  for (const auto& c : names) EXPECT_EQ(ProfileNameFromUserName(c.system), c.profile) << c.profile;
}

TEST_F(UserServicesTest, PictureAndOnlineMessagesAreAcceptedWithoutEffect) {
  auto pixels = GuestPtr<uint8_t>(Alloc(64 * 64 * 4));
  std::memset(pixels.get(), 0x5A, 64 * 64 * 4);
  auto request = AllocRecord<XOverlapped>();
  EXPECT_EQ(XamReadTileToTexture(0, 2, pixels, 256, 64, request), kUserStatusPending);
  EXPECT_EQ(request->status.get(), kUserStatusOk);  // complete at once
  for (uint32_t i = 0; i < 64 * 64 * 4; ++i) ASSERT_EQ(pixels.get()[i], 0x5A) << i;

  auto value = GuestPtr<uint8_t>(Alloc(4));
  EXPECT_EQ(XamUserMsgB0006Thunk(0, 0x8001, 9, nullptr), kUserStatusOk);
  EXPECT_EQ(XamUserMsgB0006(1, 0x800A, 1, nullptr), kUserStatusOk);
  EXPECT_EQ(XamUserMsgB0007(0, 0x10, 4, value), kUserStatusOk);
  EXPECT_TRUE(StoredFiles().empty());
}

TEST_F(UserServicesTest, BadInputIsRefusedAndNothingIsWritten) {
  constexpr uint32_t kUntouched = 0x5EA1ED00;
  auto request = AllocRecord<XOverlapped>();
  auto ids = GuestPtr<be<uint32_t>>(Alloc(16));
  auto size = GuestPtr<be<uint32_t>>(Alloc(4));
  auto result = GuestPtr<ProfileSettingsResult>(Alloc(4096));
  auto records = GuestPtr<ProfileSetting>(Alloc(2 * sizeof(ProfileSetting)));
  auto data = GuestPtr<uint8_t>(Alloc(16));
  auto pixels = GuestPtr<uint8_t>(Alloc(16));
  auto xuid = GuestPtr<be<uint64_t>>(Alloc(8));
  auto info = AllocRecord<SigninInfo>();
  // A good write of two settings, that each case spoils in one way.
  auto good_records = [&] {
    for (uint32_t i = 0; i < 2; ++i) {
      ProfileSetting& record = records.get()[i];
      std::memset(&record, 0, sizeof(record));
      record.source = kSettingSourceTitle;
      record.id = kTitleSettingIds[i];
      record.type = kSettingTypeBinary;
      record.size = 4;
      record.data = data;
    }
  };
  auto read = [&](uint32_t title, uint32_t user, uint32_t count, bool with_ids, bool with_size, bool with_request) {
    return XamUserReadProfileSettings(title, user, count, with_ids ? ids : nullptr, with_size ? size : nullptr,
                                      result, with_request ? request : nullptr);
  };
  auto write = [&](uint32_t user, uint32_t count, const std::function<void(ProfileSetting*)>& spoil) {
    good_records();
    if (spoil) spoil(records.get());
    return XamUserWriteProfileSettings(user, count, records, request);
  };
  auto submit = [&](uint32_t service, uint32_t message, std::vector<std::pair<uint32_t, uint32_t>> entries) {
    return XMsgStartIORequest(service, message, Submission(entries), request);
  };

  struct Case {
    const char* what;
    std::function<uint32_t()> call;
    uint32_t status;
  };
  const Case cases[] = {
      {"read: user above 3", [&] { return read(0, 4, 3, true, true, true); }, 87},
      {"read: user not signed in", [&] { return read(0, 1, 3, true, true, true); }, 0x525},
      {"read: another title", [&] { return read(7, 0, 3, true, true, true); }, 87},
      {"read: no ids", [&] { return read(0, 0, 0, true, true, true); }, 87},
      {"read: more ids than settings", [&] { return read(0, 0, 4, true, true, true); }, 87},
      {"read: null id list", [&] { return read(0, 0, 3, false, true, true); }, 87},
      {"read: null size", [&] { return read(0, 0, 3, true, false, true); }, 87},
      {"read: null record", [&] { return read(0, 0, 3, true, true, false); }, 87},
      {"read: another id",
       [&] {
         ids.get()[1] = 0x10040002;
         return read(0, 0, 3, true, true, true);
       },
       87},
      {"write: user above 3", [&] { return write(4, 2, {}); }, 87},
      {"write: user not signed in", [&] { return write(3, 2, {}); }, 0x525},
      {"write: no settings", [&] { return write(0, 0, {}); }, 87},
      {"write: null settings", [&] { return XamUserWriteProfileSettings(0, 2, nullptr, request); }, 87},
      {"write: null record", [&] { good_records(); return XamUserWriteProfileSettings(0, 2, records, nullptr); }, 87},
      {"write: another id", [&] { return write(0, 2, [](ProfileSetting* r) { r[1].id = 0x10040002; }); }, 87},
      {"write: not binary", [&] { return write(0, 2, [](ProfileSetting* r) { r[1].type = 1; }); }, 87},
      {"write: data missing", [&] { return write(0, 2, [](ProfileSetting* r) { r[1].data = nullptr; }); }, 87},
      {"write: too large", [&] { return write(0, 2, [](ProfileSetting* r) { r[0].size = kMaxSettingBytes + 1; }); }, 87},
      {"picture: user above 3", [&] { return XamReadTileToTexture(5, 2, pixels, 64, 4, request); }, 87},
      {"picture: user not signed in", [&] { return XamReadTileToTexture(1, 2, pixels, 64, 4, request); }, 0x525},
      {"picture: null pixels", [&] { return XamReadTileToTexture(0, 2, nullptr, 64, 4, request); }, 87},
      {"picture: null record", [&] { return XamReadTileToTexture(0, 2, pixels, 64, 4, nullptr); }, 87},
      {"achievements: another service", [&] { return submit(0xFA, kUnlockAchievementsMessage, {{0, 1}}); }, 87},
      {"achievements: another message", [&] { return submit(kAchievementService, 0xB0009, {{0, 1}}); }, 87},
      {"achievements: null payload",
       [&] { return XMsgStartIORequest(kAchievementService, kUnlockAchievementsMessage, nullptr, request); }, 87},
      {"achievements: null record",
       [&] {
         return XMsgStartIORequest(kAchievementService, kUnlockAchievementsMessage, Submission({{0, 1}}), nullptr);
       },
       87},
      {"achievements: user above 3", [&] { return submit(0xFB, 0xB0008, {{0, 1}, {4, 2}}); }, 87},
      {"achievements: user not signed in", [&] { return submit(0xFB, 0xB0008, {{0, 1}, {2, 2}}); }, 0x525},
      {"achievements: null list",
       [&] {
         auto submission = Submission({{0, 1}});
         submission->entries = nullptr;
         return XMsgStartIORequest(0xFB, 0xB0008, submission, request);
       },
       87},
      {"achievements: too many",
       [&] {
         auto submission = Submission({{0, 1}});
         submission->count = kMaxAchievementEntries + 1;
         return XMsgStartIORequest(0xFB, 0xB0008, submission, request);
       },
       87},
      {"sign-in: user above 3", [&] { return XUserGetSigninInfo(4, 0, info); }, 87},
      {"sign-in: null record", [&] { return XamUserGetSigninInfo(0, 0, nullptr); }, 87},
      {"id: user not signed in", [&] { return XUserGetXUID(3, xuid); }, 0x525},
      {"id: null out", [&] { return XamUserGetXUID(0, nullptr); }, 87},
      {"context: user above 3", [&] { return XamUserMsgB0006Thunk(4, 0x8001, 9, nullptr); }, 87},
      {"property: user above 3", [&] { return XamUserMsgB0007(4, 0x10, 4, data); }, 87},
      {"property: null value", [&] { return XamUserMsgB0007(0, 0x10, 4, nullptr); }, 87},
  };
  for (const auto& c : cases) {
    for (uint32_t i = 0; i < 3; ++i) ids.get()[i] = kTitleSettingIds[i];
    size->set(4096);
    request->status = kUntouched;
    std::memset(info.get(), 0xAB, sizeof(SigninInfo));
    xuid->set(kUntouched);
    std::memset(result.get(), 0xEE, 16);

    EXPECT_EQ(c.call(), c.status) << c.what;
    EXPECT_EQ(request->status.get(), kUntouched) << c.what;
    EXPECT_EQ(size->get(), 4096u) << c.what;
    EXPECT_EQ(result->count.get(), 0xEEEEEEEEu) << c.what;
    EXPECT_EQ(static_cast<uint8_t>(info->name[0]), 0xAB) << c.what;
    EXPECT_EQ(xuid->get(), kUntouched) << c.what;
  }
  kernel::StopRequestWorker();
  EXPECT_TRUE(StoredFiles().empty());
  EXPECT_TRUE(UserServices::Get().UnlockedAchievements().empty());
}

TEST_F(UserServicesTest, WithoutAUserFolderNothingIsStoredAndTheRequestSaysSo) {
  UserServices::Get().Configure({}, achievements_.get());
  auto profile = NewProfile();
  ASSERT_TRUE(profile->BeginRead());
  ASSERT_TRUE(RunFrames(*profile));
  EXPECT_EQ(profile->state, ProfileDouble::kFailed);  // the clear could not be stored
  EXPECT_EQ(Submit({{0, 1}}), kUserStatusWriteFault);
  EXPECT_TRUE(UserServices::Get().UnlockedAchievements().empty());
}

}  // namespace
}  // namespace rex::platform
