// Digest records that the title drops without a final digest (a stack record reused for something else)
// do not use up host digest contexts.
#include <openssl/sha.h>

#include <array>
#include <cstring>

#include "kernel_test.h"
#include "rex/kernel/sha1.h"

namespace rex::kernel {
namespace {

class ShaAbandonedRecordTest : public test::KernelTest {};

TEST_F(ShaAbandonedRecordTest, ARecordStartedAgainAfterItsBytesWereOverwrittenReusesItsContext) {
  const size_t baseline = LiveShaContexts();
  auto state = AllocRecord<ShaState>();
  GuestPtr<uint8_t> input(Alloc(4));
  std::memcpy(input.get(), "abc", 3);
  for (int i = 0; i < 100; ++i) {
    XeCryptShaInit(state);
    XeCryptShaUpdate(state, GuestPtr<uint8_t>(input), 1);
    std::memset(state.get(), 0x5A, sizeof(ShaState));  // the stack slot is used for something else
  }
  EXPECT_EQ(LiveShaContexts(), baseline + 1);

  // The overwritten record holds no digest; started again it digests afresh.
  XeCryptShaInit(state);
  XeCryptShaUpdate(state, input, 3);
  GuestPtr<uint8_t> out(Alloc(kShaDigestSize));
  XeCryptShaFinal(state, out, kShaDigestSize);
  std::array<uint8_t, kShaDigestSize> expected{};
  SHA1(reinterpret_cast<const unsigned char*>("abc"), 3, expected.data());
  EXPECT_EQ(std::memcmp(out.get(), expected.data(), kShaDigestSize), 0);
  EXPECT_EQ(LiveShaContexts(), baseline);
}

}  // namespace
}  // namespace rex::kernel
