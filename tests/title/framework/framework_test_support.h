// Shared helpers of the framework tests: a fixture with a fresh C-runtime heap and the framework's
// globals built by their initialisers (and torn down by the exit list), guest buffers, guest big
// integers and the reference digest.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/bigint/bigint.h"
#include "support/guest_test.h"

namespace title::framework::test {

class FrameworkTest : public rex::test::GuestTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Installs a pattern-engine allocator whose error report records the text and returns.
  void InstallRecordingAllocator();
  std::vector<std::string> reports_;
  int releases_ = 0;  // blocks the recording allocator released
};

// A guest copy of some bytes (freed with the object).
class GuestBytes {
 public:
  explicit GuestBytes(std::string_view bytes);
  ~GuestBytes();
  GuestBytes(const GuestBytes&) = delete;
  GuestBytes& operator=(const GuestBytes&) = delete;
  rex::GuestPtr<char> text() const { return text_; }
  rex::GuestPtr<uint8_t> bytes() const { return text_.cast<uint8_t>(); }
  uint32_t size() const { return size_; }

 private:
  rex::GuestPtr<char> text_;
  uint32_t size_;
};

// A guest big integer in heap storage, destroyed with the object. Made by one of the constructors.
class Big {
 public:
  Big();                                        // uninitialised storage, for results
  static Big Int(int64_t value);                // BigIntFromInt64
  static Big Hex(std::string_view text, bool negative = false);
  ~Big();
  Big(Big&& other) noexcept;
  Big(const Big&) = delete;
  Big& operator=(const Big&) = delete;

  BigIntPtr ptr() const { return storage_; }
  operator BigIntPtr() const { return ptr(); }  // NOLINT
  BigInt* operator->() const { return ptr().get(); }

  std::string HexText() const;                 // the magnitude, from BigIntToHexString
  std::string Signed() const;                  // "-" + hex for negative non-zero values
  std::vector<uint16_t> Digits() const;        // the used digits
  std::string Decimal() const;

 private:
  BigIntPtr storage_;
  bool constructed_ = false;
 public:
  void MarkConstructed() { constructed_ = true; }
};

// Runs a by-value operation into a fresh Big: Result([&](BigIntPtr r) { BigIntSum(r, a, b); }).
template <typename F>
Big Result(F&& f) {
  Big r;
  f(r.ptr());
  r.MarkConstructed();
  return r;
}

// The big-endian-word digest written independently of the component under test.
std::array<uint8_t, 16> ReferenceDigest(std::string_view message);

}  // namespace title::framework::test
