#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "framework/digest/md5.h"
#include "framework_test_support.h"
#include "rex/crt.h"

namespace title::framework::test {
namespace {

class DigestTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    context_ = rex::GuestPtr<Md5Context>(rex::crt::OperatorNew(sizeof(Md5Context)));
    digest_ = rex::GuestPtr<uint8_t>(rex::crt::OperatorNew(kMd5DigestSize));
  }
  // Feeds the message in pieces of the given sizes (the last piece takes the rest).
  std::array<uint8_t, 16> Digest(const std::string& message, std::vector<size_t> pieces = {}) {
    GuestBytes bytes(message);
    Md5Init(context_);
    size_t at = 0;
    for (size_t piece : pieces) {
      piece = std::min(piece, message.size() - at);
      Md5Update(context_, bytes.bytes() + static_cast<int32_t>(at), static_cast<uint32_t>(piece));
      at += piece;
    }
    Md5Update(context_, bytes.bytes() + static_cast<int32_t>(at), static_cast<uint32_t>(message.size() - at));
    Md5Final(digest_, context_);
    std::array<uint8_t, 16> out{};
    std::memcpy(out.data(), digest_.get(), 16);
    return out;
  }
  static std::string Hex(const std::array<uint8_t, 16>& d) {
    std::string s;
    char buf[3];
    for (uint8_t b : d) {
      std::snprintf(buf, sizeof(buf), "%02x", b);
      s += buf;
    }
    return s;
  }
  rex::GuestPtr<Md5Context> context_ = nullptr;
  rex::GuestPtr<uint8_t> digest_ = nullptr;
};

TEST_F(DigestTest, KnownValuesAndThePiecesOfAMessageDoNotMatter) {
  EXPECT_EQ(Hex(Digest("")), "227b7f48d21283f63bc9bbc15b44ea1a");
  EXPECT_EQ(Hex(Digest("abc")), "142d0f234a271aa946ed858ff3a7af3e");
  EXPECT_EQ(Hex(Digest("abc", {1, 1, 1})), "142d0f234a271aa946ed858ff3a7af3e");
}

TEST_F(DigestTest, AgreesWithAnIndependentConstructionOnEveryLengthUpTo200) {
  std::mt19937 rng(17);
  for (size_t length = 0; length <= 200; ++length) {
    std::string message(length, '\0');
    for (char& c : message) c = static_cast<char>(rng());
    auto expected = ReferenceDigest(message);
    EXPECT_EQ(Digest(message), expected) << "length " << length;
    // Split so that the pieces end before, at and across block boundaries.
    EXPECT_EQ(Digest(message, {length / 3, 63, 1}), expected) << "length " << length;
    EXPECT_EQ(Digest(message, {1, 64, 64}), expected) << "length " << length;
  }
}

TEST_F(DigestTest, LargeMessageInOddPieces) {
  std::string message(100000, '\0');
  std::mt19937 rng(3);
  for (char& c : message) c = static_cast<char>(rng());
  EXPECT_EQ(Digest(message, {7, 1000, 4096, 13, 65, 129}), ReferenceDigest(message));
}

TEST_F(DigestTest, CountsBitsAndKeepsOnlyThePartialBlockWaiting) {
  GuestBytes bytes(std::string(64, 'x'));
  Md5Init(context_);
  Md5Update(context_, bytes.bytes(), 64);
  Md5Context& c = *context_;
  EXPECT_EQ(uint32_t(c.count[0]), 512u);
  EXPECT_EQ(uint32_t(c.count[1]), 0u);
  // The bit count's low half wraps into the high half.
  c.count[0] = 0xFFFFFE00u;
  Md5Update(context_, bytes.bytes(), 64);
  EXPECT_EQ(uint32_t(c.count[0]), 0u);
  EXPECT_EQ(uint32_t(c.count[1]), 1u);
  Md5Final(digest_, context_);
  // Final clears the whole context.
  std::array<uint8_t, sizeof(Md5Context)> zero{};
  EXPECT_EQ(std::memcmp(&c, zero.data(), sizeof(Md5Context)), 0);
}

}  // namespace
}  // namespace title::framework::test
