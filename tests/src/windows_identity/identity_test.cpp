// Player 1's name from the system user, and the second local player derived from player 1.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "rex/platform/users.h"
#include "support/guest_test.h"
#include "windows_identity/windows_identity.h"

namespace vesk::test {
namespace {

using rex::GuestPtr;
using rex::platform::SigninInfo;

TEST(PlayerName, IsTheUserNameCutToFifteenBytesWithoutSplittingACharacter) {
  const struct {
    std::optional<std::string> user;
    std::string name;
  } kCases[] = {
      {"abcdefghijklmnopqrst", "abcdefghijklmno"},             // 20 ASCII characters
      {"abcdefghijklmno", "abcdefghijklmno"},                  // exactly 15
      {"abcdefghijklmn\xC3\xA9xyz", "abcdefghijklmn"},         // a 2-byte character at bytes 15 and 16
      {"abcdefghijklm\xE2\x82\xAC", "abcdefghijklm"},          // a 3-byte character at bytes 14 to 16
      {"abcdefghijklmn\xC3\xA9", "abcdefghijklmn"},              // 16 bytes ending in a 2-byte character
      {"J\xC3\xBCrgen", "J\xC3\xBCrgen"},                      // short names stay whole
      {std::nullopt, "Player"},                                // no user name
      {"", "Player"},                                          // an empty one
      {std::string(16, '\x80'), "Player"},                     // the cut leaves nothing
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(PlayerNameFromUserName(c.user), c.name) << (c.user ? *c.user : "(none)");
  }
}

bool g_started = false;
uint32_t g_user0_status = 0;

// The runtime's answer for user 0 with a chosen status.
void SigninInfoDouble(rex::PPCContext& ctx, uint8_t* base) {
  if (static_cast<uint32_t>(ctx.r[3]) == 0 && g_user0_status != 0) {
    ctx.r[3] = g_user0_status;
    return;
  }
  rex::platform::XUserGetSigninInfo.entry()(ctx, base);
}

class IdentityTest : public rex::test::GuestTest {
 protected:
  static constexpr uint32_t kRecord = 0x40000100;
  static constexpr uint32_t kXuid = 0x40000200;

  void SetUp() override {
    GuestTest::SetUp();
    ASSERT_TRUE(rex::GuestMemory::Get().Commit(0x40000000, 0x1000));
    g_started = false;
    g_user0_status = 0;
    rex::FunctionTable::Get().Set(rex::platform::XUserGetSigninInfo.address(), &SigninInfoDouble);
    ASSERT_TRUE(InstallLocalIdentity([] { return g_started; }));
    std::memset(Record(), 0xAB, sizeof(SigninInfo));
  }
  SigninInfo* Record() { return rex::GuestToHost<SigninInfo>(kRecord); }
  std::string Name() { return std::string(Record()->name, strnlen(Record()->name, 16)); }
  uint32_t GetSigninInfo(uint32_t user) {
    return rex::platform::XUserGetSigninInfo(user, 0, GuestPtr<rex::platform::SigninInfo>(kRecord));
  }
};

TEST_F(IdentityTest, PlayerOneCarriesTheLocalNameLoggedOnce) {
  ASSERT_EQ(GetSigninInfo(0), 0u);
  EXPECT_EQ(Name(), LocalPlayerName());
  EXPECT_EQ(Record()->xuid.get(), rex::platform::kLocalProfileXuid);
  for (int i = 0; i < 16; ++i) {
    if (i >= static_cast<int>(Name().size())) {
      EXPECT_EQ(Record()->name[i], 0) << i;
    }
  }
  GetSigninInfo(0);
  int lines = 0;
  for (const auto& line : LogLines()) lines += line.text.rfind("Vesk local player name ", 0) == 0;
  EXPECT_LE(lines, 1);  // once per process: an earlier test may have logged it
}

TEST_F(IdentityTest, PlayerTwoExistsOnlyOnceLocalPlayersStarted) {
  EXPECT_EQ(GetSigninInfo(1), rex::platform::kUserStatusNoSuchUser);
  EXPECT_EQ(Record()->state.get(), 0xABABABABu);  // untouched
  EXPECT_EQ(rex::platform::XUserGetSigninState(1), rex::platform::kSigninStateNone);
  EXPECT_EQ(rex::platform::XUserGetXUID(1, GuestPtr<rex::be<uint64_t>>(kXuid)), rex::platform::kUserStatusNoSuchUser);

  g_started = true;
  ASSERT_EQ(GetSigninInfo(1), 0u);
  EXPECT_EQ(Name(), "Player 2");
  EXPECT_EQ(std::string(Record()->name, 16), std::string("Player 2\0\0\0\0\0\0\0\0", 16));
  EXPECT_EQ(Record()->xuid.get(), rex::platform::kLocalProfileXuid ^ 1);
  EXPECT_EQ(Record()->state.get(), rex::platform::kSigninStateLocal);
  EXPECT_EQ(rex::platform::XUserGetSigninState(1), rex::platform::kSigninStateLocal);
  ASSERT_EQ(rex::platform::XUserGetXUID(1, GuestPtr<rex::be<uint64_t>>(kXuid)), 0u);
  EXPECT_EQ(rex::Load<uint64_t>(kXuid), rex::platform::kLocalProfileXuid ^ 1);
  // Player 1 is unchanged by it.
  ASSERT_EQ(rex::platform::XUserGetXUID(0, GuestPtr<rex::be<uint64_t>>(kXuid)), 0u);
  EXPECT_EQ(rex::Load<uint64_t>(kXuid), rex::platform::kLocalProfileXuid);
}

TEST_F(IdentityTest, NothingIsWrittenWhenPlayerOneIsNotSignedIn) {
  g_user0_status = rex::platform::kUserStatusNoSuchUser;
  EXPECT_EQ(GetSigninInfo(0), rex::platform::kUserStatusNoSuchUser);
  g_started = true;
  EXPECT_EQ(GetSigninInfo(1), rex::platform::kUserStatusNoSuchUser);
  EXPECT_EQ(Record()->state.get(), 0xABABABABu);
  EXPECT_EQ(static_cast<uint8_t>(Record()->name[0]), 0xABu);
}

}  // namespace
}  // namespace vesk::test
