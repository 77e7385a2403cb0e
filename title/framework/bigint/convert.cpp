// Big integers from and to text, and from the digest of a byte range.
#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>

#include "framework/bigint/bigint.h"
#include "framework/bigint/host_arithmetic.h"
#include "framework/digest/md5.h"
#include "framework/framework_data.h"
#include "rex/crt.h"

namespace title::framework {

using namespace detail;

namespace {

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;  // any other byte still takes a digit position
}

// Appends 4-bit digits below the value: value = value * 16 + digit.
void AppendNibble(Magnitude& m, uint32_t digit) {
  uint32_t carry = digit;
  for (auto& d : m) {
    uint32_t t = (uint32_t{d} << 4) | carry;
    d = static_cast<uint16_t>(t);
    carry = t >> 16;
  }
  if (carry) m.push_back(static_cast<uint16_t>(carry));
}

void Store(BigIntPtr self, const Magnitude& m) {
  BigIntConstruct(self);
  if (m.empty()) return;
  int32_t cap = kBigIntFirstCapacity;
  while (static_cast<size_t>(cap) < m.size()) cap *= 2;
  BigIntReserve(self, cap);
  for (size_t i = 0; i < m.size(); ++i) self->digits[i] = m[i];
  self->used = static_cast<int32_t>(m.size());
}

}  // namespace

BigIntPtr BigIntFromHexStringBody(BigIntPtr self, rex::GuestPtr<char> text, uint32_t length) {
  Magnitude m;
  const uint8_t* p = length ? reinterpret_cast<const uint8_t*>(text.get()) : nullptr;
  for (uint32_t i = 0; i < length; ++i) AppendNibble(m, static_cast<uint32_t>(HexValue(p[i])));
  Trim(m);
  Store(self, m);
  return self;
}
TITLE_ENTRY(BigIntFromHexString);

BigIntPtr BigIntFromMd5DigestBody(BigIntPtr self, rex::GuestPtr<uint8_t> bytes, uint32_t length, int32_t bits) {
  // The context with the digest behind it, in one block.
  rex::GuestPtr<Md5Context> context(rex::crt::OperatorNew(sizeof(Md5Context) + kMd5DigestSize));
  rex::GuestPtr<uint8_t> digest = (context + 1).cast<uint8_t>();
  Md5Init(context);
  Md5Update(context, bytes, length);
  Md5Final(digest, context);
  // The first digest byte is the most significant.
  Magnitude m(8);
  for (int i = 0; i < 8; ++i) m[static_cast<size_t>(7 - i)] = rex::LoadBE<uint16_t>(digest.get() + 2 * i);
  rex::crt::OperatorDelete(context.address());
  Trim(m);
  int32_t hex_digits = bits > 0 ? (bits + 3) / 4 : 0;
  for (int32_t i = 0; i + 32 < hex_digits; ++i) AppendNibble(m, static_cast<uint32_t>(i % 16));
  Trim(m);
  Store(self, m);
  int32_t shift = BigIntBitLength(self) - bits;
  // A value shorter than the requested bit count is kept whole.
  if (shift > 0) BigIntShiftRightBits(self, shift);
  return self;
}
TITLE_ENTRY(BigIntFromMd5Digest);

rex::GuestPtr<char> BigIntToHexStringBody(BigIntPtr self) {
  static constexpr char kLower[] = "0123456789abcdef";
  static constexpr char kUpper[] = "0123456789ABCDEF";
  const char* digits = data::kBigIntHexUpperCase ? kUpper : kLower;
  std::string text;
  int32_t n = self->used;
  if (n == 0) {
    text.append(data::kBigIntZeroHexText);
  } else {
    for (int32_t i = n - 1; i >= 0; --i) {
      uint16_t d = self->digits[static_cast<size_t>(i)];
      int start = 3;
      if (i == n - 1) {
        while (start > 0 && ((d >> (4 * start)) & 0xF) == 0) --start;
      }
      for (int k = start; k >= 0; --k) text.push_back(digits[(d >> (4 * k)) & 0xF]);
    }
  }
  rex::GuestPtr<char> out(rex::crt::OperatorNewArray(static_cast<uint32_t>(text.size() + 1)));
  std::memcpy(out.get(), text.c_str(), text.size() + 1);
  return out;
}
TITLE_ENTRY(BigIntToHexString);

std::ostream& BigIntWriteDecimal(BigIntPtr self, std::ostream& stream) {
  HostBigInt v = ReadValue(self);
  Trim(v.magnitude);
  if (LessThan(v, HostBigInt{})) {
    stream << data::kBigIntNegativeSignText;
    v.negative = false;
  }
  std::string buffer;
  Magnitude ten{10};
  while (!IsZero(v.magnitude)) {
    Magnitude q, r;
    DivModMagnitudes(v.magnitude, ten, q, r);
    buffer.push_back(static_cast<char>('0' + (r.empty() ? 0 : r[0])));
    v.magnitude = std::move(q);
  }
  if (buffer.empty()) buffer.push_back('0');
  std::reverse(buffer.begin(), buffer.end());
  for (char c : buffer) stream << c;
  return stream;
}

}  // namespace title::framework
