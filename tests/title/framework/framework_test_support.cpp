#include "framework_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "framework/pattern/allocator.h"
#include "rex/crt.h"
#include "rex/image.h"
#include "rex/startup/startup.h"
#include "rex/title_function.h"

namespace title::framework::test {

namespace {

// An allocator on the C-runtime heap that counts the blocks it releases and records fatal reports
// (and returns from them).
struct RecordingAllocator {
  using GuestBase = PatternEngineAllocator;
  PatternEngineAllocator allocator;
};
using RecordingAllocatorPtr = rex::GuestPtr<RecordingAllocator>;

TITLE_FUNCTION(0x837E4000, rex::GuestPtr<void>, RecordingAllocate, (RecordingAllocatorPtr self, uint32_t size));
TITLE_FUNCTION(0x837E4004, rex::GuestPtr<void>, RecordingReallocate,
               (RecordingAllocatorPtr self, rex::GuestPtr<void> block, uint32_t size));
TITLE_FUNCTION(0x837E4008, void, RecordingRelease, (RecordingAllocatorPtr self, rex::GuestPtr<void> block));
TITLE_FUNCTION(0x837E400C, void, RecordingReportError, (RecordingAllocatorPtr self, rex::GuestPtr<char> text));

const rex::image::SyntheticVtable kRecordingAllocatorVtable(
    "RecordingAllocator", PatternEngineAllocatorVt::ImageFor<RecordingAllocator>(
                              PatternEngineAllocatorVt::Allocate.Bind(RecordingAllocate),
                              PatternEngineAllocatorVt::Reallocate.Bind(RecordingReallocate),
                              PatternEngineAllocatorVt::Release.Bind(RecordingRelease),
                              PatternEngineAllocatorVt::ReportError.Bind(RecordingReportError)));
std::vector<std::string>* g_reports = nullptr;
int* g_releases = nullptr;

rex::GuestPtr<void> RecordingAllocateBody(RecordingAllocatorPtr, uint32_t size) {
  return rex::GuestPtr<void>(rex::crt::Malloc(size));
}
TITLE_ENTRY(RecordingAllocate);
rex::GuestPtr<void> RecordingReallocateBody(RecordingAllocatorPtr, rex::GuestPtr<void> block, uint32_t size) {
  rex::GuestPtr<void> fresh(rex::crt::Malloc(size));
  std::memcpy(fresh.get(), block.get(), std::min(size, rex::crt::CrtHeap().SizeOf(block.address())));
  rex::crt::Free(block.address());
  return fresh;
}
TITLE_ENTRY(RecordingReallocate);
void RecordingReleaseBody(RecordingAllocatorPtr, rex::GuestPtr<void> block) {
  ++*g_releases;
  rex::crt::Free(block.address());
}
TITLE_ENTRY(RecordingRelease);
void RecordingReportErrorBody(RecordingAllocatorPtr, rex::GuestPtr<char> text) { g_reports->push_back(text.get()); }
TITLE_ENTRY(RecordingReportError);

}  // namespace

void FrameworkTest::InstallRecordingAllocator() {
  Register(RecordingAllocate);
  Register(RecordingReallocate);
  Register(RecordingRelease);
  Register(RecordingReportError);
  g_reports = &reports_;
  g_releases = &releases_;
  RecordingAllocatorPtr allocator(rex::crt::OperatorNew(sizeof(RecordingAllocator)));
  allocator->allocator.vtable = kRecordingAllocatorVtable.address();
  PatternEngineSetAllocator(allocator);
}

void FrameworkTest::SetUp() {
  rex::test::GuestTest::SetUp();
  rex::crt::CrtHeap().Reset();
  rex::startup::RunInitialisers();  // the framework's globals, as at program start
}

void FrameworkTest::TearDown() {
  PatternEngineSetAllocator(nullptr);
  g_reports = nullptr;
  rex::startup::RunExitList();
  rex::crt::CrtHeap().Reset();
  rex::test::GuestTest::TearDown();
}

GuestBytes::GuestBytes(std::string_view bytes)
    : text_(rex::crt::OperatorNew(static_cast<uint32_t>(bytes.size() + 1))), size_(static_cast<uint32_t>(bytes.size())) {
  std::memcpy(text_.get(), bytes.data(), bytes.size());
  text_[bytes.size()] = 0;
}

GuestBytes::~GuestBytes() { rex::crt::OperatorDelete(text_.address()); }

Big::Big() : storage_(rex::crt::OperatorNew(sizeof(BigInt))) {}

Big::~Big() {
  if (!storage_) return;
  if (constructed_) BigIntDestruct(storage_);
  rex::crt::OperatorDelete(storage_.address());
}

Big::Big(Big&& other) noexcept : storage_(other.storage_), constructed_(other.constructed_) {
  other.storage_ = nullptr;
  other.constructed_ = false;
}

Big Big::Int(int64_t value) {
  return Result([&](BigIntPtr r) { BigIntFromInt64(r, value); });
}

Big Big::Hex(std::string_view text, bool negative) {
  GuestBytes bytes(text);
  Big value = Result([&](BigIntPtr r) { BigIntFromHexString(r, bytes.text(), bytes.size()); });
  if (negative) value->negative = 1;
  return value;
}

std::string Big::HexText() const {
  rex::GuestPtr<char> text = BigIntToHexString(ptr());
  std::string out(text.get());
  rex::crt::OperatorDeleteArray(text.address());
  return out;
}

std::string Big::Signed() const {
  std::string hex = HexText();
  size_t nz = hex.find_first_not_of('0');
  hex = nz == std::string::npos ? "0" : hex.substr(nz);
  bool zero = BigIntBitLength(ptr()) == 0;
  return (ptr()->negative && !zero ? "-" : "") + hex;
}

std::vector<uint16_t> Big::Digits() const {
  std::vector<uint16_t> d;
  for (int32_t i = 0; i < ptr()->used; ++i) d.push_back(ptr()->digits[static_cast<size_t>(i)]);
  return d;
}

std::string Big::Decimal() const {
  std::ostringstream out;
  BigIntWriteDecimal(ptr(), out);
  return out.str();
}

// Straight from the textbook description: sine-derived constants, per-round shift table, whole
// message padded at once; only the word byte order is most significant byte first.
std::array<uint8_t, 16> ReferenceDigest(std::string_view message) {
  uint32_t k[64];
  for (int i = 0; i < 64; ++i) k[i] = static_cast<uint32_t>(std::floor(std::fabs(std::sin(i + 1.0)) * 4294967296.0));
  static constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
  std::vector<uint8_t> m(message.begin(), message.end());
  uint64_t bit_length = uint64_t{message.size()} * 8;
  m.push_back(0x80);
  while (m.size() % 64 != 56) m.push_back(0);
  uint32_t halves[2] = {static_cast<uint32_t>(bit_length), static_cast<uint32_t>(bit_length >> 32)};
  for (uint32_t h : halves) {
    for (int s = 24; s >= 0; s -= 8) m.push_back(static_cast<uint8_t>(h >> s));
  }
  uint32_t h[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
  for (size_t block = 0; block < m.size(); block += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) {
      const uint8_t* p = &m[block + 4 * i];
      w[i] = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    for (int i = 0; i < 64; ++i) {
      uint32_t f;
      int g;
      int round = i / 16;
      if (round == 0) {
        f = (b & c) | (~b & d);
        g = i;
      } else if (round == 1) {
        f = (d & b) | (~d & c);
        g = (5 * i + 1) % 16;
      } else if (round == 2) {
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
      } else {
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
      }
      uint32_t sum = a + f + k[i] + w[g];
      int s = kShift[round][i % 4];
      uint32_t rotated = (sum << s) | (sum >> (32 - s));
      a = d;
      d = c;
      c = b;
      b = b + rotated;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
  }
  std::array<uint8_t, 16> out{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) out[static_cast<size_t>(4 * i + j)] = static_cast<uint8_t>(h[i] >> (24 - 8 * j));
  }
  return out;
}

}  // namespace title::framework::test
