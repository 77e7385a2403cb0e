// Title objects thrown through overrides and calls through the function table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "rex/calls.h"
#include "rex/crt.h"
#include "rex/crt/exceptions.h"
#include "rex/override.h"
#include "rex/title_function.h"
#include "support/guest_test.h"

namespace exceptions_test {

using rex::GuestPtr;
using rex::be;
using rex::crt::GuestException;

// A thrown title object: a code and a pointer back to itself, which a plain byte copy would get wrong.
struct Failure {
  be<uint32_t> self;
  be<int32_t> code;
};
GUEST_SIZE(Failure, 8);

constexpr uint32_t kFailureType = 0x83812340;  // a type descriptor's address
constexpr uint32_t kBaseType = 0x83812380;
constexpr uint32_t kOtherType = 0x838123C0;

std::vector<std::string> g_trace;

struct Noted {
  std::string what;
  ~Noted() { g_trace.push_back("~" + what); }
};

TITLE_FUNCTION(0x837E9000, void, FailureCopy, (GuestPtr<Failure> to, GuestPtr<Failure> from));
void FailureCopyBody(GuestPtr<Failure> to, GuestPtr<Failure> from) {
  to->self = to.address();
  to->code = from->code.get();
  g_trace.push_back("copy " + std::to_string(from->code.get()));
}
TITLE_ENTRY(FailureCopy);

TITLE_FUNCTION(0x837E9004, void, FailureDestroy, (GuestPtr<Failure> failure));
void FailureDestroyBody(GuestPtr<Failure> failure) {
  g_trace.push_back(failure->self == failure.address() ? "destroy" : "destroy-bad");
  failure->code = -1;
}
TITLE_ENTRY(FailureDestroy);

// Throws a Failure built in its own guest frame.
TITLE_FUNCTION(0x837E9008, void, Fail, (int32_t code, GuestPtr<rex::crt::ThrowInfo> info));
void FailBody(int32_t code, GuestPtr<rex::crt::ThrowInfo> info) {
  rex::GuestFrame frame(rex::CallingContext());
  const GuestPtr<Failure> failure = frame.Allocate<Failure>();
  failure->self = failure.address();
  failure->code = code;
  rex::crt::CxxThrow(failure.address(), info);
}
TITLE_ENTRY(Fail);

// Calls Fail through the table on the register path (a recognisable call site), with a guest frame
// and a host object of its own.
TITLE_FUNCTION(0x837E900C, int32_t, Middle, (int32_t code, GuestPtr<rex::crt::ThrowInfo> info));
int32_t MiddleBody(int32_t code, GuestPtr<rex::crt::ThrowInfo> info) {
  Noted noted{"middle"};
  rex::GuestFrame frame(rex::CallingContext());
  frame.Allocate(64);
  rex::CallIndirectFrom<void>({0x837E9100, {{31, 7}}}, Fail.address(), code, info);
  return 0;
}
TITLE_ENTRY(Middle);

class ExceptionsTest : public rex::test::GuestTest {
 protected:
  void SetUp() override {
    GuestTest::SetUp();
    g_trace.clear();
    Register(FailureCopy);
    Register(FailureDestroy);
    Register(Fail);
    Register(Middle);
    // Failure can be caught as itself or as its base, which starts 4 bytes in.
    const uint32_t own = rex::crt::Malloc(sizeof(rex::crt::CatchableType));
    const uint32_t base = rex::crt::Malloc(sizeof(rex::crt::CatchableType));
    const uint32_t types = rex::crt::Malloc(12);
    info_ = GuestPtr<rex::crt::ThrowInfo>(rex::crt::Malloc(sizeof(rex::crt::ThrowInfo)));
    auto* own_type = GuestPtr<rex::crt::CatchableType>(own).get();
    std::memset(own_type, 0, sizeof(*own_type));
    own_type->typeDescriptor = kFailureType;
    own_type->vbtableDisplacement = -1;
    own_type->size = sizeof(Failure);
    own_type->copyFunction = FailureCopy.address();
    auto* base_type = GuestPtr<rex::crt::CatchableType>(base).get();
    *base_type = *own_type;
    base_type->typeDescriptor = kBaseType;
    base_type->memberDisplacement = 4;
    rex::Store<int32_t>(types, 2);
    rex::Store<uint32_t>(types + 4, own);
    rex::Store<uint32_t>(types + 8, base);
    std::memset(info_.get(), 0, sizeof(rex::crt::ThrowInfo));
    info_->destructor = FailureDestroy.address();
    info_->catchableTypes = types;
  }

  GuestPtr<rex::crt::ThrowInfo> info_{nullptr};
};

TEST_F(ExceptionsTest, ThrowPassesAnOverrideAndATableCallRunningDestructorsAndRestoringR1) {
  ASSERT_TRUE(rex::Override<&Fail>([](auto original, int32_t code, GuestPtr<rex::crt::ThrowInfo> info) {
    Noted noted{"override"};
    rex::GuestFrame frame(rex::CallingContext());
    frame.Allocate(32);
    original(code, info);
  }));
  const uint64_t r1 = ctx_.r[1];
  const uint64_t r31 = ctx_.r[31];
  uint32_t copy = 0;
  try {
    Middle(42, info_);
    FAIL() << "nothing was thrown";
  } catch (const GuestException& e) {
    copy = e.object();
    EXPECT_EQ(ctx_.r[1], r1);
    EXPECT_EQ(ctx_.r[31], r31);
    // The handler sees the heap copy, whole; the thrower's frame is gone.
    EXPECT_GE(copy, rex::guest_map::kHeapBase);
    EXPECT_EQ(e.As(kFailureType), copy);
    EXPECT_EQ(e.As(kBaseType), copy + 4);
    EXPECT_FALSE(e.Is(kOtherType));
    EXPECT_EQ(GuestPtr<Failure>(copy)->code.get(), 42);
    EXPECT_EQ(GuestPtr<Failure>(copy)->self.get(), copy);
    const std::vector<std::string> at_handler = {"copy 42", "destroy", "~override", "~middle"};
    EXPECT_EQ(g_trace, at_handler);
  }
  // The copy is destroyed once the handler is done, and its block freed.
  const std::vector<std::string> after = {"copy 42", "destroy", "~override", "~middle", "destroy"};
  EXPECT_EQ(g_trace, after);
  EXPECT_EQ(ctx_.r[1], r1);
  EXPECT_EQ(rex::crt::CrtHeap().SizeOf(copy), 0u);
}

TEST_F(ExceptionsTest, RethrowKeepsTheObjectUntilTheLastHandler) {
  uint32_t copy = 0;
  try {
    try {
      Fail(5, info_);
    } catch (const GuestException&) {
      rex::crt::CxxThrow(0, GuestPtr<rex::crt::ThrowInfo>(nullptr));  // the title's "throw;"
    }
  } catch (const GuestException& e) {
    copy = e.object();
    EXPECT_EQ(GuestPtr<Failure>(copy)->code.get(), 5);
    EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), "destroy"), 1);
  }
  EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), "destroy"), 2);
  EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), "destroy-bad"), 0);
}

TEST_F(ExceptionsTest, RuntimeErrorsAreTheStandardOnes) {
  EXPECT_THROW(rex::crt::OperatorNew(0x40000000), std::bad_alloc);
  EXPECT_THROW(throw rex::crt::GuestLengthError("string too long"), std::length_error);
  EXPECT_THROW(throw rex::crt::GuestOutOfRange("invalid string position"), std::out_of_range);
  try {
    throw rex::crt::GuestLocaleError("xx");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "bad locale name: \"xx\"");
  }
}

}  // namespace exceptions_test
