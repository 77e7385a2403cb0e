// Non-local exits: a long jump returns to its SetJump scope through guest frames, calls through the
// function table and other scopes, and only there.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "rex/calls.h"
#include "rex/crt.h"
#include "rex/crt/jump.h"
#include "rex/title_function.h"
#include "support/guest_test.h"

namespace jump_test {

using rex::GuestPtr;
using rex::crt::JumpBuffer;
using rex::crt::SetJump;

std::vector<std::string> g_trace;

struct Noted {
  std::string what;
  ~Noted() { g_trace.push_back("~" + what); }
};

// An error routine deep in title code: jumps to the buffer it is given.
TITLE_FUNCTION(0x837E9200, void, RaiseError, (GuestPtr<JumpBuffer> buffer, int32_t value));
void RaiseErrorBody(GuestPtr<JumpBuffer> buffer, int32_t value) {
  Noted noted{"raise"};
  rex::GuestFrame frame(rex::CallingContext());
  frame.Allocate(48);
  rex::crt::LongJump(buffer, value);
}
TITLE_ENTRY(RaiseError);

class JumpTest : public rex::test::GuestTest {
 protected:
  void SetUp() override {
    GuestTest::SetUp();
    g_trace.clear();
    Register(RaiseError);
    Register(rex::crt::LongJump);
    buffer_ = GuestPtr<JumpBuffer>(rex::crt::Malloc(sizeof(JumpBuffer)));
  }
  GuestPtr<JumpBuffer> buffer_{nullptr};
};

TEST_F(JumpTest, BodyEndingNormallyGivesZeroAndDisarmsTheBuffer) {
  const int32_t result = SetJump(buffer_, [&] {
    EXPECT_EQ(buffer_->marker.get(), rex::crt::kJumpBufferMarker);
    EXPECT_NE(buffer_->scope.get(), 0u);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(buffer_->marker.get(), 0u);
  EXPECT_EQ(buffer_->scope.get(), 0u);
}

TEST_F(JumpTest, LongJumpReturnsTheValueThroughTableCallsWithR1Restored) {
  struct Case {
    int32_t value;
    int32_t returned;
  };
  for (const Case c : {Case{1, 1}, Case{7, 7}, Case{-3, -3}, Case{0, 1}}) {
    SCOPED_TRACE(c.value);
    g_trace.clear();
    const uint64_t r1 = ctx_.r[1];
    bool after_error = false;
    const int32_t result = SetJump(buffer_, [&] {
      Noted noted{"body"};
      rex::GuestFrame frame(ctx_);
      frame.Allocate(128);
      // Through the table on the register path, as a call site the host recognises.
      rex::CallIndirectFrom<void>({0x837E9300, {{30, 1}}}, RaiseError.address(), buffer_, c.value);
      after_error = true;
    });
    EXPECT_EQ(result, c.returned);
    EXPECT_FALSE(after_error);
    EXPECT_EQ(ctx_.r[1], r1);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"~raise", "~body"}));
    EXPECT_EQ(buffer_->marker.get(), 0u);
  }
}

TEST_F(JumpTest, JumpToAnOuterScopePassesTheInnerOneAndEachBufferFindsItsOwn) {
  const GuestPtr<JumpBuffer> inner(rex::crt::Malloc(sizeof(JumpBuffer)));
  int32_t inner_result = -100;
  const int32_t outer_result = SetJump(buffer_, [&] {
    inner_result = SetJump(inner, [&] { RaiseError(inner, 2); });
    EXPECT_EQ(inner_result, 2);
    // The inner buffer is disarmed; the outer one still holds.
    EXPECT_EQ(inner->marker.get(), 0u);
    EXPECT_EQ(buffer_->marker.get(), rex::crt::kJumpBufferMarker);
    inner_result = SetJump(inner, [&] { RaiseError(buffer_, 9); });
    ADD_FAILURE() << "the inner scope caught the outer jump";
  });
  EXPECT_EQ(outer_result, 9);
  EXPECT_EQ(inner_result, 2);
  EXPECT_EQ(inner->marker.get(), 0u);
}

TEST_F(JumpTest, SameBufferArmedAgainInsideItsScopeServesTheInnerScopeFirst) {
  int32_t inner_result = 0;
  const int32_t outer_result = SetJump(buffer_, [&] {
    inner_result = SetJump(buffer_, [&] { RaiseError(buffer_, 3); });
    // Back to the outer scope's marks once the inner one ended.
    EXPECT_EQ(buffer_->marker.get(), rex::crt::kJumpBufferMarker);
    RaiseError(buffer_, 4);
  });
  EXPECT_EQ(inner_result, 3);
  EXPECT_EQ(outer_result, 4);
}

TEST_F(JumpTest, JumpWithoutALiveScopeIsAnError) {
  SetJump(buffer_, [] {});
  ExpectError("long jump to a buffer that no live scope");
  EXPECT_THROW(RaiseError(buffer_, 1), std::logic_error);  // its scope has ended
  const GuestPtr<JumpBuffer> never(rex::crt::Malloc(sizeof(JumpBuffer)));
  EXPECT_THROW(RaiseError(never, 1), std::logic_error);
  ExpectError("long jump to a null buffer");
  EXPECT_THROW(RaiseError(GuestPtr<JumpBuffer>(nullptr), 1), std::logic_error);
  // A scope of another buffer does not catch it.
  const GuestPtr<JumpBuffer> other(rex::crt::Malloc(sizeof(JumpBuffer)));
  EXPECT_THROW(SetJump(other, [&] { RaiseError(never, 1); }), std::logic_error);
}

TEST_F(JumpTest, OtherExceptionsPassTheScope) {
  EXPECT_THROW(SetJump(buffer_, [] { throw std::runtime_error("not a jump"); }), std::runtime_error);
  EXPECT_EQ(buffer_->marker.get(), 0u);
}

}  // namespace jump_test
