// The data-file signature arithmetic: D = digest value of the message with 94 bits, S = signature
// text, accepted when S^E mod N equals D. The signature here is made with an independent library
// (raw exponentiation with the private exponent of a 96-bit key).
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <memory>
#include <string>

#include "framework/bigint/bigint.h"
#include "framework_test_support.h"

namespace title::framework::test {
namespace {

constexpr int kDigestBits = 94;

std::string Hex(const BIGNUM* b, size_t width = 0) {
  char* raw = BN_bn2hex(b);
  std::string s(raw);
  OPENSSL_free(raw);
  while (s.size() < width) s.insert(s.begin(), '0');
  return s;
}

bool Verify(const std::string& message, const std::string& signature, const std::string& exponent,
            const std::string& modulus) {
  GuestBytes m(message), s(signature), e(exponent), n(modulus);
  Big bn = Result([&](BigIntPtr r) { BigIntFromHexString(r, n.text(), n.size()); });
  Big be = Result([&](BigIntPtr r) { BigIntFromHexString(r, e.text(), e.size()); });
  Big bd = Result([&](BigIntPtr r) { BigIntFromMd5Digest(r, m.bytes(), m.size(), kDigestBits); });
  Big bs = Result([&](BigIntPtr r) { BigIntFromHexString(r, s.text(), s.size()); });
  Big br = Result([&](BigIntPtr r) { BigIntPowMod(r, bs, be, bn); });
  return BigIntEquals(br, bd);
}

class SignatureTest : public FrameworkTest {};

TEST_F(SignatureTest, SignatureMadeElsewhereVerifiesAndAFlippedByteFails) {
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), &BN_CTX_free);
  BIGNUM *p = BN_new(), *q = BN_new(), *n = BN_new(), *phi = BN_new(), *e = BN_new(), *d = BN_new();
  BIGNUM *digest = BN_new(), *sig = BN_new(), *p1 = BN_new(), *q1 = BN_new();
  BN_set_word(e, 65537);
  // A 96-bit modulus above every 94-bit digest value.
  do {
    BN_generate_prime_ex(p, 48, 0, nullptr, nullptr, nullptr);
    BN_generate_prime_ex(q, 48, 0, nullptr, nullptr, nullptr);
    BN_mul(n, p, q, ctx.get());
    BN_sub(p1, p, BN_value_one());
    BN_sub(q1, q, BN_value_one());
    BN_mul(phi, p1, q1, ctx.get());
  } while (BN_num_bits(n) != 96 || BN_mod_inverse(d, e, phi, ctx.get()) == nullptr);

  std::string message = "\x07\x00\x00\x00level=1;sun=50;waves=12,13,14;name=test-file";
  message.resize(4 + 44);
  auto full = ReferenceDigest(message);
  BN_bin2bn(full.data(), 16, digest);
  BN_rshift(digest, digest, BN_num_bits(digest) - kDigestBits);
  BN_mod_exp(sig, digest, d, n, ctx.get());

  std::string signature = Hex(sig, 24), exponent = Hex(e), modulus = Hex(n);
  ASSERT_EQ(signature.size(), 24u);
  EXPECT_TRUE(Verify(message, signature, exponent, modulus));

  std::string tampered = message;
  tampered[10] ^= 0x01;
  EXPECT_FALSE(Verify(tampered, signature, exponent, modulus));
  std::string bad_signature = signature;
  bad_signature[5] = bad_signature[5] == '0' ? '1' : '0';
  EXPECT_FALSE(Verify(message, bad_signature, exponent, modulus));

  for (BIGNUM* b : {p, q, n, phi, e, d, digest, sig, p1, q1}) BN_free(b);
}

}  // namespace
}  // namespace title::framework::test
